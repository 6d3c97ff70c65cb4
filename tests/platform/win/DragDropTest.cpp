/*
 * Runs OLE drag and drop against the headless back end: drags of our own through DoDragDrop, from
 * the main thread and from a worker, and drags that other programs bring over our windows. In our
 * own drags the loop drives the test: it asks the scripted source whether to go on, and the source
 * answers after playing the next user input. Targets log their calls into a shared TCalls, which
 * the tests compare with the expected order. The fixture presses the left button before a test
 * body starts, because the source takes a drag with no button held as a drop. Time comes from a
 * virtual clock, so repeated DragOver calls happen only when a test moves it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "GdiTestSupport.h"
#include "TestWait.h"
#include "platform/backend/headless/Headless.h"
#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.Thread.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Cursors.h"
#include "platform/win/Ole.h"
#include "platform/win/SelectionData.h"
#include "platform/win/WindowBackend.h"
#include "platform/win/WindowObjects.h"
#include "platform/win/WindowTestSupport.h"
#include "support/GoldenImage.h"

using namespace wintest;

namespace {

// ---------------------------------------------------------------------------------------------
// Test doubles: a data object with one text, a source that plays a script of inputs, and targets
// that log their calls.

// What the doubles share with the test: the calls in order as "name:call", and the threads.
struct TCalls {
  // The logs and thread lists are written under Lock; the tests read the thread lists without it,
  // once the worker has been joined.
  std::vector<std::string> Log;
  std::vector<Cardinal> SourceThreads;
  std::vector<Cardinal> DataThreads;
  std::vector<Cardinal> TargetThreads;
  std::mutex Lock;  // the source and data may run on a worker
  void Add(const std::string& Entry) {
    std::lock_guard G(Lock);
    Log.push_back(Entry);
  }
  // Gives the calls of one target without its name: "C:Enter" becomes "Enter". The colon is part
  // of the match, so asking for "C" does not also return the entries of "Child".
  std::vector<std::string> Of(const std::string& Name) {
    std::lock_guard G(Lock);
    std::vector<std::string> R;
    for (const std::string& E : Log)
      if (E.rfind(Name + ":", 0) == 0) R.push_back(E.substr(Name.size() + 1));
    return R;
  }
};

// Offers its text in one format and one medium, and notes the calling thread in the calls a drag
// makes to read or list data, so that a test can tell where they ran.
class TTextData : public TInterfacedObject, public IDataObject {
  OXC_CLASS(TTextData, TInterfacedObject)
 public:
  TTextData(TCalls& Calls, std::shared_ptr<std::atomic<bool>> Gone) : FCalls(Calls), FGone(std::move(Gone)) {}
  // The flag is shared with the test, so it can still be read after this object is gone.
  ~TTextData() override { *FGone = true; }

  HRESULT GetData(FORMATETC* Format, STGMEDIUM* Medium) override {
    Note();
    // tymed is a mask of the media the caller accepts, hence the bit test rather than a
    // comparison.
    if (Format->cfFormat != CF_UNICODETEXT || !(Format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
    const char16_t Text[] = u"dragged";
    Medium->tymed = TYMED_HGLOBAL;
    Medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, sizeof Text);
    // The size includes the closing zero, 8 units or 16 bytes for "dragged"; TextOf reads up to
    // that zero. Each call hands out a new block, which the receiver frees with ReleaseStgMedium.
    std::memcpy(GlobalLock(Medium->hGlobal), Text, sizeof Text);
    GlobalUnlock(Medium->hGlobal);
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* Format) override {
    Note();
    return Format->cfFormat == CF_UNICODETEXT ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, Boolean) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(Cardinal, IEnumFORMATETC** Enum) override {
    Note();
    const FORMATETC F{CLIPFORMAT(CF_UNICODETEXT), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &F, Enum);
  }
  HRESULT DAdvise(FORMATETC*, Cardinal, IAdviseSink*, Cardinal*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(Cardinal) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  void Note() {
    std::lock_guard G(FCalls.Lock);
    FCalls.DataThreads.push_back(CurrentThreadId());
  }
  // Held by reference, so the TCalls must outlive the object.
  TCalls& FCalls;
  std::shared_ptr<std::atomic<bool>> FGone;
};

// A source as a framework writes one: cancel on Escape, drop when no button is held. Each of its
// QueryContinueDrag calls first plays the next step of its script (the input the user gives next).
class TScriptSource : public TInterfacedObject, public IDropSource {
  OXC_CLASS(TScriptSource, TInterfacedObject)
 public:
  TScriptSource(TCalls& Calls, std::vector<std::function<void()>> Script)
      : FCalls(Calls), FScript(std::move(Script)) {}

  // The arguments were taken before this call, so an input played here is seen by a later call.
  // With the script {move, release}, the call that plays the release still has the button in
  // KeyState and returns S_OK; a later one finds no button and answers DRAGDROP_S_DROP. Once the
  // script is used up, the calls only judge the state they are given.
  HRESULT QueryContinueDrag(Boolean EscapePressed, DWORD KeyState) override {
    {
      // The lock ends with this block, before the script step runs: the mutex is not recursive,
      // and a step that led to another logged call would deadlock.
      std::lock_guard G(FCalls.Lock);
      FCalls.SourceThreads.push_back(CurrentThreadId());
    }
    // Recorded before the step, so the entry shows the cursor left by the feedback so far and not
    // what this step is about to cause.
    Cursors.push_back(GetCursor());
    if (FNext < FScript.size()) FScript[FNext++]();
    // Escape is tested first, so it cancels even when the button has been let go as well.
    if (EscapePressed) return DRAGDROP_S_CANCEL;
    if (!(KeyState & (MK_LBUTTON | MK_RBUTTON))) return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT GiveFeedback(DWORD Effect) override {
    {
      std::lock_guard G(FCalls.Lock);
      FCalls.SourceThreads.push_back(CurrentThreadId());
    }
    Feedback.push_back(Effect);
    // S_OK tells the drag loop that the source has set a cursor itself; the other answer asks the
    // loop to show its default for the effect.
    return OwnCursors ? S_OK : DRAGDROP_S_USEDEFAULTCURSORS;
  }

  // Filled without the lock by the thread that runs the source, so read it after the drag has
  // returned.
  std::vector<DWORD> Feedback;
  std::vector<HCURSOR> Cursors;  // in force at each QueryContinueDrag
  Boolean OwnCursors = false;

 private:
  TCalls& FCalls;
  std::vector<std::function<void()>> FScript;
  std::size_t FNext = 0;
};

// A target that logs "Name:Enter" etc. and answers DROPEFFECT_COPY with Ctrl held, else
// DROPEFFECT_MOVE; hooks may act inside a call first (and raise).
class TLogTarget : public TInterfacedObject, public IDropTarget {
  OXC_CLASS(TLogTarget, TInterfacedObject)
 public:
  TLogTarget(TCalls& Calls, std::string Name) : FCalls(Calls), FName(std::move(Name)) {}
  ~TLogTarget() override {
    if (Gone) *Gone = true;
  }

  HRESULT DragEnter(IDataObject* Data, DWORD KeyState, POINT Point, DWORD* Effect) override {
    // Logged before the hook runs, so a call whose hook raises still appears in the log. The
    // effect is not written in that case.
    Note("Enter", KeyState, Point);
    if (OnEnter) OnEnter();
    *Effect = Answer(KeyState, *Effect);
    EXPECT_NE(Data, nullptr);
    return S_OK;
  }
  HRESULT DragOver(DWORD KeyState, POINT Point, DWORD* Effect) override {
    Note("Over", KeyState, Point);
    if (OnOver) OnOver();
    *Effect = Answer(KeyState, *Effect);
    return S_OK;
  }
  HRESULT DragLeave() override {
    // Key state and point are placeholders here; Note leaves LastKeys and LastPoint as the last
    // real call set them.
    Note("Leave", 0, {});
    return S_OK;
  }
  HRESULT Drop(IDataObject* Data, DWORD KeyState, POINT Point, DWORD* Effect) override {
    Note("Drop", KeyState, Point);
    if (OnDrop) OnDrop(Data);
    *Effect = Answer(KeyState, *Effect);
    return S_OK;
  }

  // Run inside the matching call, after it is logged and before it answers. An empty function is
  // skipped.
  std::function<void()> OnEnter, OnOver;
  std::function<void(IDataObject*)> OnDrop;
  std::shared_ptr<std::atomic<bool>> Gone;
  DWORD LastKeys = 0;
  POINT LastPoint;
  // The tick count at each DragOver, read from the clock the fixture overrides.
  std::vector<DWORD> OverTicks;

 private:
  static DWORD Answer(DWORD Keys, DWORD Allowed) {
    // The incoming effect is the mask the source allows, and the answer is cut down to it: Ctrl
    // asks for a copy, and where only DROPEFFECT_MOVE is allowed the result is DROPEFFECT_NONE.
    return (Keys & MK_CONTROL ? DROPEFFECT_COPY : DROPEFFECT_MOVE) & Allowed;
  }
  void Note(const char* Call, DWORD Keys, POINT P) {
    // Add takes the lock itself, so it has to finish before the block below locks again.
    FCalls.Add(FName + ":" + Call);
    {
      std::lock_guard G(FCalls.Lock);
      FCalls.TargetThreads.push_back(CurrentThreadId());
    }
    // Compared as std::string because two const char pointers would compare addresses and not
    // text.
    if (std::string(Call) == "Over") OverTicks.push_back(GetTickCount());
    if (std::string(Call) != "Leave") {
      LastKeys = Keys;
      LastPoint = P;
    }
  }
  TCalls& FCalls;
  std::string FName;
};

template <class T, class... A>
TIntfPtr<T> Make(A&&... Args) {
  // A new object starts with no references and the pointer adds the first. An interface received
  // through an out parameter already carries one, which is why the tests call _Release on those
  // after wrapping them.
  return TIntfPtr<T>(new T(std::forward<A>(Args)...));
}
TIntfPtr<TScriptSource> MakeSource(TCalls& Calls, std::vector<std::function<void()>> Script) {
  return Make<TScriptSource>(Calls, std::move(Script));
}

const std::vector<std::string> EnterOverLeave{"Enter", "Over", "Leave"};

// The text of a CF_UNICODETEXT medium.
std::u16string TextOf(IDataObject* Data) {
  FORMATETC F{CLIPFORMAT(CF_UNICODETEXT), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM M;
  if (Data->GetData(&F, &M) != S_OK) return u"(no data)";
  // The text must be copied out before the block is unlocked and released below.
  const auto* P = static_cast<const char16_t*>(GlobalLock(M.hGlobal));
  std::u16string S(P);
  GlobalUnlock(M.hGlobal);
  ReleaseStgMedium(&M);
  return S;
}

// ---------------------------------------------------------------------------------------------
// The fixture: source window A on the left, registered B in the middle and registered C on the
// right, the left button pressed in A, and time standing still unless a test moves it.

class DragDropTest : public PointerAwayWindowCore {
 protected:
  // The order matters: the clock is replaced before windows and targets exist, the targets are
  // registered before any input, and the press comes last so that a test body begins with the
  // button held. A stays unregistered, which makes it the place where a drag finds no target.
  void SetUp() override {
    PointerAwayWindowCore::SetUp();
    FClock = std::make_shared<TVirtualClock>(100000);
    FOverride = std::make_unique<TClockOverride>(FClock);
    A = std::make_unique<TLogWindow>(WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 100, 100});
    B = std::make_unique<TLogWindow>(WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 0, 200, 100});
    C = std::make_unique<TLogWindow>(WS_POPUP | WS_VISIBLE, nullptr, RECT{200, 0, 300, 100});
    BT = Make<TLogTarget>(Calls, "B");
    CT = Make<TLogTarget>(Calls, "C");
    ASSERT_EQ(RegisterDragDrop(*B, BT.Get()), S_OK);
    ASSERT_EQ(RegisterDragDrop(*C, CT.Get()), S_OK);
    Data = Make<TTextData>(Calls, DataGone);
    PressInA();
  }
  void TearDown() override {
    // Every key and button up again, whatever the test left.
    for (UINT K : {VK_CONTROL, VK_ESCAPE})
      if (GetKeyState(Integer(K)) & 0x8000) Headless::Key(K, false);
    // The high bit of GetKeyState means held. Input still down would otherwise reach the next
    // test.
    if (GetKeyState(VK_LBUTTON) & 0x8000) Headless::Button(0, false);
    Pump();
    EXPECT_EQ(GetCapture(), nullptr);
    // A test's hook may capture its locals by reference, and those are gone by now.
    Headless::SetOutsideDropHook(nullptr);
    // Destroying the windows ends their registrations and so releases the targets they hold. The
    // clock override goes after them.
    A.reset();
    B.reset();
    C.reset();
    FOverride.reset();
    ExpectNoKeyDown();
    PointerAwayWindowCore::TearDown();
  }

  // The left button pressed (again) in A.
  void PressInA() {
    // Letting go first makes the next call a real press even when the drag before it ended with
    // the button still held. The point (50, 50) is the middle of A.
    Headless::Button(0, false);
    Headless::MovePointer(50, 50);
    Pump();  // a button event takes the point the pointer has when it is given
    Headless::Button(0, true);
    Pump();
  }

  // Both effects are allowed by default, so the target's answer depends on Ctrl alone.
  HRESULT Drag(TScriptSource& Source, DWORD& Effect, DWORD Allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE) {
    return DoDragDrop(Data.Get(), &Source, Allowed, &Effect);
  }

  std::shared_ptr<TVirtualClock> FClock;
  std::unique_ptr<TClockOverride> FOverride;
  // Declared before the targets and the data, which refer to it, so that it is destroyed after
  // them.
  TCalls Calls;
  std::shared_ptr<std::atomic<bool>> DataGone = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<TLogWindow> A, B, C;
  TIntfPtr<TLogTarget> BT, CT;
  TIntfPtr<TTextData> Data;
};

// Returns a step for a script: the input happens when the source plays it, not when the script is
// written. The coordinates are captured by value because the step outlives this call.
auto MoveTo(Integer X, Integer Y) {
  return [X, Y] { Headless::MovePointer(X, Y); };
}
auto Release() {
  return [] { Headless::Button(0, false); };
}
auto KeyDown(UINT Vk) {
  return [Vk] { Headless::Key(Vk, true); };
}

// ---------------------------------------------------------------------------------------------
// The enumerator

TEST(FormatEnumerator, CountsPositionsAndClonesOnTheirOwn) {
  const FORMATETC Records[3] = {{1, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                                {13, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                                {15, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
  IEnumFORMATETC* Raw = nullptr;
  ASSERT_EQ(SHCreateStdEnumFmtEtc(3, Records, &Raw), S_OK);
  TIntfPtr<IEnumFORMATETC> E(Raw);
  Raw->_Release();  // the pointer holds the one reference now

  struct TStep {
    const char* What;
    std::function<HRESULT(IEnumFORMATETC&, std::vector<FORMATETC>&)> Do;
    HRESULT Expected;
    std::vector<CLIPFORMAT> Got;
  };
  // The buffer has one record more than asked, so its pointer is valid even for a count of 0.
  // Fetched starts at 99, so an enumerator that leaves it unwritten shows up as 99 records. For 5
  // asked and 2 left, Out is cut from 6 records to 2.
  auto Next = [](Cardinal Count) {
    return [Count](IEnumFORMATETC& En, std::vector<FORMATETC>& Out) {
      Out.assign(Count + 1, FORMATETC{});
      Cardinal Fetched = 99;
      const HRESULT R = En.Next(Count, Out.data(), &Fetched);
      Out.resize(Fetched);
      return R;
    };
  };
  auto Skip = [](Cardinal Count) {
    return [Count](IEnumFORMATETC& En, std::vector<FORMATETC>& Out) {
      Out.clear();
      return En.Skip(Count);
    };
  };
  // The steps share one enumerator and depend on their order. The position goes 0, 1, 3, 3, back
  // to 0 by Reset, 2 by Skip, then 3 after reading format 15, where one more Skip finds nothing.
  // S_FALSE marks a call that could not give or pass the full count.
  const TStep Steps[] = {
      {"Next 0", Next(0), S_OK, {}},
      {"Next 1", Next(1), S_OK, {1}},
      {"Next 5 of 2 left", Next(5), S_FALSE, {13, 15}},
      {"Next 1 at the end", Next(1), S_FALSE, {}},
      {"Reset",
       [](IEnumFORMATETC& En, std::vector<FORMATETC>& Out) {
         Out.clear();
         return En.Reset();
       },
       S_OK,
       {}},
      {"Skip 2", Skip(2), S_OK, {}},
      {"Next 1 after the skip", Next(1), S_OK, {15}},
      {"Skip past the end", Skip(1), S_FALSE, {}},
  };
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.What);
    std::vector<FORMATETC> Out;
    EXPECT_EQ(S.Do(*E, Out), S.Expected);
    std::vector<CLIPFORMAT> Got;
    for (const FORMATETC& F : Out)
      Got.push_back(F.cfFormat);
    EXPECT_EQ(Got, S.Got);
  }

  // A clone starts where its original is and moves on its own.
  E->Reset();
  FORMATETC One;
  // The fetched count may be left out when one record is asked for; with two, as below, a null
  // pointer is an invalid argument.
  ASSERT_EQ(E->Next(1, &One, nullptr), S_OK);
  IEnumFORMATETC* CloneRaw = nullptr;
  ASSERT_EQ(E->Clone(&CloneRaw), S_OK);
  TIntfPtr<IEnumFORMATETC> Clone(CloneRaw);
  CloneRaw->_Release();
  FORMATETC Two[2];
  Cardinal Fetched = 0;
  // Taking both remaining records moves the clone to its end. The original, still after its first
  // record, must then give 13.
  EXPECT_EQ(Clone->Next(2, Two, &Fetched), S_OK);
  EXPECT_EQ(Fetched, 2u);
  EXPECT_EQ(Two[0].cfFormat, 13);
  EXPECT_EQ(E->Next(1, &One, nullptr), S_OK);
  EXPECT_EQ(One.cfFormat, 13) << "the original did not move with its clone";

  // Bad calls.
  EXPECT_EQ(E->Next(2, Two, nullptr), E_INVALIDARG);
  // Only its being non-null matters to this test: a record with a target device is refused, and
  // the out pointer must come back null.
  DVTARGETDEVICE* Device = reinterpret_cast<DVTARGETDEVICE*>(&One);
  const FORMATETC WithDevice{1, Device, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(SHCreateStdEnumFmtEtc(1, &WithDevice, &Raw), E_INVALIDARG);
  EXPECT_EQ(Raw, nullptr);
  // An empty list is valid even with null for the records, and gives an enumerator that is at its
  // end from the start.
  ASSERT_EQ(SHCreateStdEnumFmtEtc(0, nullptr, &Raw), S_OK);
  EXPECT_EQ(Raw->Next(1, &One, &Fetched), S_FALSE);
  EXPECT_EQ(Fetched, 0u);
  Raw->_Release();
}

// ---------------------------------------------------------------------------------------------
// Registration

TEST_F(DragDropTest, RegistrationErrorsAndTheWindowsEndReleaseTheTarget) {
  auto Gone = std::make_shared<std::atomic<bool>>(false);
  TLogTarget* T = new TLogTarget(Calls, "T");
  T->Gone = Gone;
  // One reference for the test, on an object that starts with none. A registration adds its own,
  // so the count is 2 while registered and 1 after RevokeDragDrop.
  T->_AddRef();
  auto W = std::make_unique<TLogWindow>(WS_POPUP, nullptr, RECT{0, 120, 50, 150});
  // A handle value that belongs to no window here, used to tell the invalid-window error from the
  // not-registered one.
  const HWND Dead = reinterpret_cast<HWND>(NativeUInt(0x7FFFFFF0));
  EXPECT_EQ(RegisterDragDrop(Dead, T), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RegisterDragDrop(*W, nullptr), E_INVALIDARG);
  EXPECT_EQ(RevokeDragDrop(*W), DRAGDROP_E_NOTREGISTERED);
  EXPECT_EQ(RevokeDragDrop(Dead), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RegisterDragDrop(*W, T), S_OK);
  EXPECT_EQ(T->RefCount(), 2);
  // A window takes one target at a time; the refused call leaves T registered, as the successful
  // revoke below shows.
  EXPECT_EQ(RegisterDragDrop(*W, BT.Get()), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(RevokeDragDrop(*W), S_OK);
  EXPECT_EQ(T->RefCount(), 1);
  EXPECT_EQ(RegisterDragDrop(*W, T), S_OK);
  // T may be freed from here on, so the test goes on with the shared flag and does not touch the
  // pointer again.
  T->_Release();  // the window's registration holds the last reference
  EXPECT_FALSE(*Gone);
  W.reset();  // destroys the window
  EXPECT_TRUE(*Gone) << "the registration went with the window";
  EXPECT_TRUE(Calls.Of("T").empty());
}

// ---------------------------------------------------------------------------------------------
// The drag loop

TEST_F(DragDropTest, DragAcrossBIntoCDropsWithCtrlAsCopy) {
  // The main thread keeps handling the other messages: one posted to B on the way is dispatched
  // before the drop.
  const UINT Posted = WM_APP + 7;
  std::size_t PostedSeen = 0;
  // Five steps: into B, a message and a move inside B, into C, Ctrl down, release. PostedSeen is
  // taken in the step that releases the button, so a count of 1 proves that the message was
  // dispatched while the drag was still running.
  auto Source = MakeSource(Calls, {MoveTo(150, 50),
                                   [&] {
                                     PostMessageW(*B, Posted, 0, 0);
                                     Headless::MovePointer(160, 50);
                                   },
                                   MoveTo(250, 50), KeyDown(VK_CONTROL),
                                   [&] {
                                     PostedSeen = MessagesOf(*B, {Posted}).size();
                                     Headless::Button(0, false);
                                   }});
  std::u16string Dropped;
  // Reads the data inside Drop, as a real target would, and keeps its own copy of the text.
  CT->OnDrop = [&](IDataObject* D) { Dropped = TextOf(D); };
  const HCURSOR CursorBefore = GetCursor();
  // 99 is no answer the drag could give here, so an effect that was never written fails the check.
  DWORD Effect = 99;
  EXPECT_EQ(Drag(*Source, Effect), DRAGDROP_S_DROP);
  EXPECT_EQ(Effect, DROPEFFECT_COPY);
  EXPECT_EQ(GetCursor(), CursorBefore) << "the drag's cursors went with it";
  EXPECT_EQ(Calls.Of("B"), EnterOverLeave);
  EXPECT_EQ(Calls.Of("C"), (std::vector<std::string>{"Enter", "Over", "Drop"}));
  EXPECT_EQ(Dropped, u"dragged");
  EXPECT_EQ(PostedSeen, 1u);
  EXPECT_TRUE(CT->LastKeys & MK_CONTROL);
  EXPECT_FALSE(CT->LastKeys & MK_LBUTTON);
  EXPECT_EQ(CT->LastPoint.x, 250);
  // The source heard every effect, and the default cursors showed them: none over A, a move over
  // B and C, a copy once Ctrl was down.
  EXPECT_EQ(Source->Feedback, (std::vector<DWORD>{DROPEFFECT_NONE, DROPEFFECT_MOVE, DROPEFFECT_MOVE,
                                                  DROPEFFECT_MOVE, DROPEFFECT_COPY}));
  // A step shows two entries later. Step 0 moves into B during call 0, but the feedback that
  // follows is still for A, so entry 1 is the no-drop cursor and entry 2 the move cursor. In the
  // same way Ctrl, step 3, shows in entry 5. That sixth call also finds the button up and drops,
  // which is why the feedback list has five effects.
  ASSERT_GE(Source->Cursors.size(), 6u);
  EXPECT_EQ(Source->Cursors[1], win_detail::DefaultDragCursor(win_detail::TDragCursorKind::NoDrop));
  EXPECT_EQ(Source->Cursors[2], win_detail::DefaultDragCursor(win_detail::TDragCursorKind::Move));
  EXPECT_EQ(Source->Cursors[5], win_detail::DefaultDragCursor(win_detail::TDragCursorKind::Copy));
  EXPECT_EQ(GetCapture(), nullptr);
  // The drag took every pointer message: none reached the windows.
  EXPECT_TRUE(MessagesOf(*B, {WM_MOUSEMOVE, WM_LBUTTONUP}).empty());
  EXPECT_TRUE(MessagesOf(*C, {WM_MOUSEMOVE, WM_LBUTTONUP}).empty());
}

TEST_F(DragDropTest, DefaultCursorsDifferByEffect) {
  using win_detail::DefaultDragCursor;
  using win_detail::TDragCursorKind;
  // Compared pairwise below, since two effects with the same cursor would look alike to the user.
  const HCURSOR Kinds[] = {DefaultDragCursor(TDragCursorKind::NoDrop),
                           DefaultDragCursor(TDragCursorKind::Copy), DefaultDragCursor(TDragCursorKind::Move),
                           DefaultDragCursor(TDragCursorKind::Link)};
  for (std::size_t I = 0; I < 4; ++I) {
    EXPECT_NE(Kinds[I], nullptr);
    for (std::size_t J = I + 1; J < 4; ++J)
      EXPECT_NE(Kinds[I], Kinds[J]);
  }
  EXPECT_EQ(Kinds[0], LoadCursorW(nullptr, IDC_NO));

  // A source that shows its own cursors is left to them.
  const HCURSOR Mine = LoadCursorW(nullptr, IDC_HAND);
  // The step sets the cursor and then moves into C, where feedback is given again. With OwnCursors
  // set, that feedback must not replace it, so the last recorded cursor is still this one.
  auto Source = MakeSource(Calls, {[Mine] {
                                     SetCursor(Mine);
                                     Headless::MovePointer(250, 50);
                                   },
                                   Release()});
  Source->OwnCursors = true;
  DWORD Effect;
  EXPECT_EQ(Drag(*Source, Effect), DRAGDROP_S_DROP);
  EXPECT_EQ(Source->Cursors.back(), Mine);
}

// The default cursors as the pointer shows them, drawn through DrawIconEx at their own size side
// by side over a blue-grey backdrop: copy, move, link, no drop.
TEST_F(DragDropTest, DefaultCursorsLookAsTheirGolden) {
  using win_detail::DefaultDragCursor;
  using win_detail::TDragCursorKind;
  const TDragCursorKind Kinds[] = {TDragCursorKind::Copy, TDragCursorKind::Move, TDragCursorKind::Link,
                                   TDragCursorKind::NoDrop};
  // A 32-pixel cursor in a 40-pixel cell leaves a margin of 4, so the images start at x 4, 44, 84
  // and 124 on a surface of 160 by 40.
  constexpr Integer Cell = 40, Size = 32;
  TSurface S(Cell * 4, Cell);
  S.Fill(0xFF5A7890u);
  for (Integer I = 0; I < 4; ++I) {
    const HCURSOR Cursor = DefaultDragCursor(Kinds[I]);
    const TIconFacts Facts = FactsOf(static_cast<HICON>(Cursor));
    ASSERT_EQ(Facts.Width, Size) << I;
    ASSERT_EQ(Facts.Height, Size) << I;
    // A width and height of 0 without DI_DEFAULTSIZE draw the image at its actual size, which is
    // why the size is checked first.
    EXPECT_TRUE(DrawIconEx(S.DC, I * Cell + (Cell - Size) / 2, (Cell - Size) / 2, static_cast<HICON>(Cursor),
                           0, 0, 0, nullptr, DI_NORMAL))
        << I;
  }
  golden::TGoldenImage Image(Cell * 4, Cell);
  // Copies the drawn pixels into the golden image, which is then compared without tolerance: any
  // change to the drawing of these cursors needs a new golden.
  for (Integer Y = 0; Y < Cell; ++Y)
    for (Integer X = 0; X < Cell * 4; ++X)
      Image.At(X, Y) = S.Word(X, Y);
  EXPECT_TRUE(golden::MatchesGolden("drag_cursors", Image, golden::ExactTolerance));
}

// The ways a drag is called off: the drag ends with DRAGDROP_S_CANCEL and no effect, the target
// under the pointer hears DragLeave, capture is given back.
TEST_F(DragDropTest, CancelPaths) {
  struct TCase {
    const char* What;
    std::vector<std::function<void()>> Script;
  };
  // The scripts first move into C, so that there is an entered target to hear DragLeave. The point
  // (50, 50) lies over A, which has no target, and (310, 150) lies outside the three windows.
  const TCase Cases[] = {
      {"Escape", {MoveTo(250, 50), KeyDown(VK_ESCAPE)}},
      {"released over a window with no target", {MoveTo(250, 50), MoveTo(50, 50), Release()}},
      {"released over no window, nothing taking it outside", {MoveTo(250, 50), MoveTo(310, 150), Release()}},
      {"capture taken by another window", {MoveTo(250, 50), [this] { SetCapture(*A); }}},
      {"the display lost", {MoveTo(250, 50), [] { win_detail::CallDisplayLostHandler(); }}},
  };
  const TDisplayLostHandler Before = SetDisplayLostHandler(nullptr);  // a lost display posts WM_QUIT
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // The cases share one log and one button. Each starts with an empty log and a fresh press,
    // since some cases release the button and others leave it held.
    Calls.Log.clear();
    PressInA();
    auto Source = MakeSource(Calls, Case.Script);
    DWORD Effect = 99;
    EXPECT_EQ(Drag(*Source, Effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(Effect, DROPEFFECT_NONE);
    EXPECT_EQ(Calls.Of("C"), (std::vector<std::string>{"Enter", "Leave"}));
    EXPECT_TRUE(Calls.Of("B").empty());
    // After the stolen capture A still holds it, rightly, and the test gives it back. In the other
    // cases the drag itself must have done so.
    if (GetCapture() == *A) ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    MSG M;
    // PM_REMOVE takes the message out, so it cannot end a later case. It is expected only after
    // the lost display.
    const Boolean Quit = PeekMessageW(&M, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && M.message == WM_QUIT;
    EXPECT_EQ(Quit, std::string(Case.What) == "the display lost")
        << "WM_QUIT is posted again for the loops outside";
    // An Escape still held would cancel the next case on its first question.
    if (GetKeyState(VK_ESCAPE) & 0x8000) Headless::Key(VK_ESCAPE, false);
    Pump();
  }
  SetDisplayLostHandler(Before);
}

// A target whose window goes, or that revokes itself, in DragOver hears nothing more; the
// registered window now under the pointer (here C's parent) is entered in the same step.
TEST_F(DragDropTest, ATargetThatGoesInDragOverHandsTheDragToTheWindowBelow) {
  for (const Boolean Destroy : {false, true}) {
    SCOPED_TRACE(Destroy ? "window destroyed" : "target revoked");
    Calls.Log.clear();
    // The child covers x 250 to 300 on the screen, as C starts at 200 and the child at 50 within
    // it. Both points of the script, 270 and 280, lie inside it.
    TLogWindow Child(WS_CHILD | WS_VISIBLE, *C, {50, 0, 100, 100});
    auto Gone = std::make_shared<std::atomic<bool>>(false);
    {
      // The block drops the test's own reference, leaving the target to its registration and the
      // drag. The flag can then show that both have let it go.
      auto T = Make<TLogTarget>(Calls, "Child");
      T->Gone = Gone;
      ASSERT_EQ(RegisterDragDrop(Child, T.Get()), S_OK);
      // The hook captures the plain handle and not T: a target whose hook held a reference to
      // itself would never be freed.
      const HWND H = Child;
      T->OnOver = [H, Destroy] { Destroy ? (void)DestroyWindow(H) : (void)RevokeDragDrop(H); };
    }
    PressInA();
    // The first move enters the child. The second calls its DragOver, which removes it, and C is
    // entered at once; the release then drops on C. So C hears no DragOver, and the child no
    // DragLeave.
    auto Source = MakeSource(Calls, {MoveTo(270, 50), MoveTo(280, 50), Release()});
    DWORD Effect;
    EXPECT_EQ(Drag(*Source, Effect), DRAGDROP_S_DROP);
    EXPECT_EQ(Effect, DROPEFFECT_MOVE);
    EXPECT_EQ(Calls.Of("Child"), (std::vector<std::string>{"Enter", "Over"}));
    EXPECT_EQ(Calls.Of("C"), (std::vector<std::string>{"Enter", "Drop"}));
    EXPECT_TRUE(*Gone) << "the target is released once the drag lets it go";
  }
}

// Faults inside the drag: a target that raises, a nested drag, a source that lets its data go.
TEST_F(DragDropTest, ARaisingTargetEndsTheDragWithDragLeave) {
  struct TCase {
    const char* What;
    Boolean InOver;
    std::vector<std::string> CCalls;
  };
  for (const TCase& Case : {TCase{"DragOver raises", true, {"Enter", "Over", "Leave"}},
                            TCase{"Drop raises", false, {"Enter", "Over", "Drop", "Leave"}}}) {
    SCOPED_TRACE(Case.What);
    Calls.Log.clear();
    // Each case sets both hooks, one of them to nothing, so the raising hook of the first case
    // does not stay for the second.
    CT->OnOver = Case.InOver ? std::function<void()>([] { throw std::runtime_error("target"); }) : nullptr;
    CT->OnDrop = Case.InOver ? nullptr : std::function<void(IDataObject*)>([](IDataObject*) {
      throw std::runtime_error("target");
    });
    PressInA();
    auto Source = MakeSource(Calls, {MoveTo(250, 50), MoveTo(260, 50), Release()});
    DWORD Effect = 99;
    // The exception must not leave DoDragDrop: it comes back as a cancelled drag with no effect,
    // even when it was raised in Drop after the source had agreed to drop.
    EXPECT_EQ(Drag(*Source, Effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(Effect, DROPEFFECT_NONE);
    EXPECT_EQ(Calls.Of("C"), Case.CCalls);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(DragDropTest, ANestedDragIsRefusedAndTheDataOutlivesTheSourcesReference) {
  HRESULT Nested = S_OK;
  DWORD NestedEffect = 99;
  // A plain pointer, because the script clears Data while the drag runs. It is valid only as long
  // as the drag holds its reference and must not be used after the drag returns.
  TTextData* Raw = Data.Get();
  HRESULT FromWorker = S_OK;
  // Runs inside the outer drag's DragOver, so both inner calls find a drag already in progress.
  // The results start at S_OK, which makes a refusal visible.
  CT->OnOver = [&] {
    auto Inner = MakeSource(Calls, {});
    Nested = DoDragDrop(Raw, Inner.Get(), DROPEFFECT_COPY, &NestedEffect);
    // Another thread asking meanwhile is refused at once, without waiting for this drag.
    std::thread Worker([&] {
      DWORD E;
      FromWorker = DoDragDrop(Raw, Inner.Get(), DROPEFFECT_COPY, &E);
    });
    // The join blocks the main thread inside the drag, so a worker call that had to wait for this
    // thread would hang here.
    Worker.join();
  };
  std::u16string Dropped;
  CT->OnDrop = [&](IDataObject* D) { Dropped = TextOf(D); };
  auto Source = MakeSource(Calls, {MoveTo(250, 50),
                                   [this] {
                                     // Gives up the test's reference before the drop, so the text
                                     // read in OnDrop comes from an object that the drag keeps
                                     // alive.
                                     Data = nullptr;
                                     Headless::MovePointer(260, 50);
                                   },
                                   Release()});
  DWORD Effect;
  EXPECT_EQ(DoDragDrop(Raw, Source.Get(), DROPEFFECT_MOVE, &Effect), DRAGDROP_S_DROP);
  EXPECT_EQ(Nested, E_UNEXPECTED);
  EXPECT_EQ(NestedEffect, DROPEFFECT_NONE);
  EXPECT_EQ(FromWorker, E_UNEXPECTED);
  EXPECT_EQ(Dropped, u"dragged") << "the drag held the data while the source had let it go";
  EXPECT_TRUE(*DataGone) << "and let it go at the end";

  auto Any = MakeSource(Calls, {});
  EXPECT_EQ(DoDragDrop(nullptr, Any.Get(), DROPEFFECT_COPY, &Effect), E_INVALIDARG);
}

TEST_F(DragDropTest, ARestingPointerGetsDragOverEvery50Ms) {
  constexpr Integer Rests = 5;
  Integer Overs = 0;
  // The pointer does not move again, so DragOver comes from the clock alone. Entering at t and
  // advancing by 50 brings calls at t + 50, t + 100 and so on to t + 250; the fifth releases the
  // button instead of advancing, which ends the drag.
  CT->OnEnter = [&] { FClock->Advance(50); };
  CT->OnOver = [&] {
    if (++Overs < Rests)
      FClock->Advance(50);
    else
      Headless::Button(0, false);
  };
  auto Source = MakeSource(Calls, {MoveTo(250, 50)});
  DWORD Effect;
  EXPECT_EQ(Drag(*Source, Effect), DRAGDROP_S_DROP);
  ASSERT_EQ(CT->OverTicks.size(), std::size_t(Rests));
  for (std::size_t I = 1; I < CT->OverTicks.size(); ++I)
    EXPECT_EQ(CT->OverTicks[I] - CT->OverTicks[I - 1], 50u);
  EXPECT_EQ(CT->LastPoint.x, 250);
}

// ---------------------------------------------------------------------------------------------
// A drag started on a worker thread

LRESULT FlagProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Holds the thread that handled the posted message, or 0 while none has. It is atomic because the
// worker writes it and the main thread reads it.
std::atomic<Cardinal> GFlagThread{0};
LRESULT FlagProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_APP) {
    GFlagThread = CurrentThreadId();
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, wParam, lParam);
}

TEST_F(DragDropTest, ADragFromAWorkerCallsItsObjectsOnTheWorker) {
  WNDCLASSW Class{};
  // The class stays registered after the test, so a repeated run in the same process finds it and
  // must not register it twice.
  if (!GetClassInfoW(HInstance, u"DragDropTestFlag", &Class)) {
    Class.lpfnWndProc = FlagProc;
    Class.hInstance = HInstance;
    Class.lpszClassName = u"DragDropTestFlag";
    ASSERT_NE(RegisterClassW(&Class), 0);
  }
  GFlagThread = 0;
  std::atomic<HWND> Flag{nullptr};
  std::atomic<Cardinal> WorkerId{0};
  std::atomic<bool> Finished{false};
  std::atomic<Cardinal> HandledBeforeReturn{0};
  HRESULT Result = E_FAIL;
  DWORD Effect = 99;
  std::u16string Dropped;
  CT->OnOver = [&] {
    // Runs on the main thread and posts to the worker's window. It may post again at the next
    // DragOver if the first message has not been handled yet; handling it twice does no harm.
    if (!GFlagThread) PostMessageW(Flag.load(), WM_APP, 0, 0);
  };
  CT->OnDrop = [&](IDataObject* D) { Dropped = TextOf(D); };
  // Hands the only reference to the worker's variable, so that the data is also released on the
  // worker.
  TIntfPtr<TTextData> WorkerData = Data;
  Data = nullptr;
  std::thread Worker([&] {
    WorkerId = CurrentThreadId();
    // A window's messages are dispatched by the thread that created it, so this one can be served
    // only if the worker keeps handling messages while DoDragDrop waits. Being message-only, it is
    // never under the pointer.
    Flag = CreateWindowExW(0, u"DragDropTestFlag", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, HInstance,
                           nullptr);
    {
      auto Source = Make<TScriptSource>(
          Calls,
          std::vector<std::function<void()>>{MoveTo(250, 50), MoveTo(260, 50), MoveTo(270, 50), Release()});
      Result = DoDragDrop(WorkerData.Get(), Source.Get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &Effect);
      // Taken straight after the call returns. A message left for later handling would still show
      // 0 here.
      HandledBeforeReturn = GFlagThread.load();
      WorkerData = nullptr;
    }
    // A window can be destroyed only by the thread that created it.
    DestroyWindow(Flag);
    Finished = true;
  });
  // The main thread has to keep pumping while it waits, since the targets are called on it and the
  // worker's drag cannot get on without those calls.
  EXPECT_TRUE(WaitUntil([&] {
    Pump();
    return Finished.load();
  }));
  // Joined before Result, Effect and the thread lists are read, as those checks rely on the worker
  // having ended.
  Worker.join();
  EXPECT_EQ(Result, DRAGDROP_S_DROP);
  EXPECT_EQ(Effect, DROPEFFECT_MOVE);
  EXPECT_EQ(Dropped, u"dragged");
  EXPECT_EQ(Calls.Of("C"), (std::vector<std::string>{"Enter", "Over", "Over", "Drop"}));
  EXPECT_EQ(HandledBeforeReturn.load(), WorkerId.load())
      << "the posted message was handled while the worker waited";
  const Cardinal Main = CurrentThreadId();
  // The loops below would pass without checking anything on an empty list, so each list must have
  // entries first.
  ASSERT_FALSE(Calls.SourceThreads.empty());
  ASSERT_FALSE(Calls.DataThreads.empty());
  ASSERT_FALSE(Calls.TargetThreads.empty());
  for (Cardinal T : Calls.SourceThreads)
    EXPECT_EQ(T, WorkerId.load()) << "source";
  for (Cardinal T : Calls.DataThreads)
    EXPECT_EQ(T, WorkerId.load()) << "data";
  for (Cardinal T : Calls.TargetThreads)
    EXPECT_EQ(T, Main) << "target";
  EXPECT_TRUE(*DataGone);
}

// ---------------------------------------------------------------------------------------------
// Out of our windows and back

TEST_F(DragDropTest, ADropOutsideEveryWindowGoesToTheBackEnd) {
  struct TOutsideCall {
    POINT Screen;
    Boolean Dropped;
  };
  std::vector<TOutsideCall> Outside;
  std::u16string Read;
  // The hook is asked while the pointer is outside and once more for the drop, told apart by
  // Dropped. The text is read only then, as an outside program would.
  Headless::SetOutsideDropHook([&](IDataObject* D, POINT Screen, DWORD, Boolean Dropped) {
    Outside.push_back({Screen, Dropped});
    if (Dropped) Read = TextOf(D);
    return DWORD(DROPEFFECT_COPY);
  });
  const Integer EndsBefore = Headless::OutsideDragEnds();
  // Out, back into C (the outside part ends), out again and dropped there.
  auto Source = MakeSource(Calls, {MoveTo(310, 150), MoveTo(250, 50), MoveTo(310, 160), Release()});
  DWORD Effect;
  EXPECT_EQ(Drag(*Source, Effect), DRAGDROP_S_DROP);
  EXPECT_EQ(Effect, DROPEFFECT_COPY);
  EXPECT_EQ(Read, u"dragged");
  // Two moves outside and the drop make three calls; the move back into C between them goes to C's
  // target and not to the hook.
  ASSERT_EQ(Outside.size(), 3u);
  EXPECT_FALSE(Outside[0].Dropped);
  EXPECT_EQ(Outside[1].Screen.y, 160);
  EXPECT_TRUE(Outside[2].Dropped);
  EXPECT_EQ(Calls.Of("C"), (std::vector<std::string>{"Enter", "Leave"}));
  // The outside part ends twice, on the way back into C and after the drop. Ending it must also
  // let go of the data.
  EXPECT_EQ(Headless::OutsideDragEnds() - EndsBefore, 2);
  EXPECT_FALSE(Headless::HoldsOutsideData());

  // An outside target that answers nothing: the drop is no drop.
  Headless::SetOutsideDropHook([](IDataObject*, POINT, DWORD, Boolean) { return DWORD(DROPEFFECT_NONE); });
  // The drag above ended with a release, and without a new press the source would ask for a drop
  // at once.
  PressInA();
  auto Refused = MakeSource(Calls, {MoveTo(310, 150), Release()});
  EXPECT_EQ(Drag(*Refused, Effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(Effect, DROPEFFECT_NONE);
  EXPECT_FALSE(Headless::HoldsOutsideData());
}

// ---------------------------------------------------------------------------------------------
// Other programs' drags over our windows

TEST_F(DragDropTest, AnOutsideUriListDropsAsFileNames) {
  // The drag belongs to another program, so the press that the fixture made in A is taken back
  // first.
  Headless::Button(0, false);
  Pump();
  std::vector<UnicodeString> Names;
  // Preset to S_OK, so that each refusal expected below must really have been returned by the data
  // object.
  HRESULT Query = S_OK, WrongMedium = S_OK, Here = S_OK, Advise = S_OK;
  std::vector<CLIPFORMAT> Listed;
  CT->OnDrop = [&](IDataObject* D) {
    FORMATETC F{CLIPFORMAT(CF_HDROP), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    Query = D->QueryGetData(&F);
    STGMEDIUM M;
    ASSERT_EQ(D->GetData(&F, &M), S_OK);
    ASSERT_EQ(D->GetData(&F, &M), S_OK);  // asked twice, read from the other program once
    const void* P = GlobalLock(M.hGlobal);
    EXPECT_TRUE(win_detail::ReadDropFiles(P, GlobalSize(M.hGlobal), Names));
    GlobalUnlock(M.hGlobal);
    ReleaseStgMedium(&M);
    // The format is the one offered and only the medium differs, which must give DV_E_TYMED and
    // not DV_E_FORMATETC.
    FORMATETC Stream = F;
    Stream.tymed = TYMED_ISTREAM;
    WrongMedium = D->GetData(&Stream, &M);
    Here = D->GetDataHere(&F, &M);
    Cardinal Connection;
    Advise = D->DAdvise(&F, 0, nullptr, &Connection);
    IEnumFORMATETC* E = nullptr;
    ASSERT_EQ(D->EnumFormatEtc(DATADIR_GET, &E), S_OK);
    FORMATETC R;
    while (E->Next(1, &R, nullptr) == S_OK)
      Listed.push_back(R.cfFormat);
    E->_Release();
  };
  // The line starting with # is a comment in a URI list and gives no name, and %20 decodes to a
  // space, so two file names are expected.
  const std::string List = "# a comment\r\nfile:///tmp/a%20b.txt\r\nfile:///home/u/notes\r\n";
  Headless::OtherProgramDragEnters({250, 50},
                                   {{"text/uri-list", TBytes(List.begin(), List.end())},
                                    {"UTF8_STRING", TBytes{'x'}},
                                    {"text/x-unknown", TBytes{'y'}}},
                                   DROPEFFECT_COPY, MK_CONTROL);
  Pump();
  // A move and a rest at the same point each give a DragOver. With the enter and the drop, that
  // makes four steps and four answers.
  Headless::OtherProgramDragMoves({260, 50}, MK_CONTROL);
  Headless::OtherProgramDragRests();
  Headless::OtherProgramDrops(MK_CONTROL);
  Pump();
  EXPECT_EQ(Calls.Of("C"), (std::vector<std::string>{"Enter", "Over", "Over", "Drop"}));
  EXPECT_EQ(Headless::OtherProgramDragAnswers(),
            (std::vector<DWORD>{DROPEFFECT_COPY, DROPEFFECT_COPY, DROPEFFECT_COPY, DROPEFFECT_COPY}));
  EXPECT_EQ(Names, (std::vector<UnicodeString>{u"/tmp/a b.txt", u"/home/u/notes"}));
  // Counts reads from the other program: one for the file list asked twice, and none for the text,
  // which was listed but not asked for.
  EXPECT_EQ(Headless::OtherProgramDragReads(), 1);
  EXPECT_EQ(Query, S_OK);
  EXPECT_EQ(WrongMedium, DV_E_TYMED);
  EXPECT_EQ(Here, E_NOTIMPL);
  EXPECT_EQ(Advise, OLE_E_ADVISENOTSUPPORTED);
  // The unknown target has no clipboard format and is left out; the other two are listed under
  // theirs.
  EXPECT_EQ(Listed, (std::vector<CLIPFORMAT>{CLIPFORMAT(CF_HDROP), CLIPFORMAT(CF_UNICODETEXT)}));
}

TEST_F(DragDropTest, AnOutsideDragMovesAcrossTargetsAndLeaves) {
  Headless::Button(0, false);
  Pump();
  const std::string Text = "hello";
  Headless::OtherProgramDragEnters({150, 50}, {{"UTF8_STRING", TBytes(Text.begin(), Text.end())}},
                                   DROPEFFECT_COPY | DROPEFFECT_MOVE, MK_CONTROL);
  // No Ctrl here, so C answers with a move. The four answers are a copy from B, a move from C,
  // nothing over A and a copy from C again; leaving is told to the target but gives no answer.
  Headless::OtherProgramDragMoves({250, 50});  // into C
  Headless::OtherProgramDragMoves({50, 50});   // over A, which takes no drops
  Headless::OtherProgramDragMoves({255, 50}, MK_CONTROL);
  Headless::OtherProgramDragLeaves();
  Pump();
  EXPECT_EQ(Calls.Of("B"), (std::vector<std::string>{"Enter", "Leave"}));
  EXPECT_EQ(Calls.Of("C"), (std::vector<std::string>{"Enter", "Leave", "Enter", "Leave"}));
  EXPECT_EQ(Headless::OtherProgramDragAnswers(),
            (std::vector<DWORD>{DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_NONE, DROPEFFECT_COPY}));
  // Steps of a drag that has left answer nothing and call nobody.
  Headless::OtherProgramDragMoves({250, 50});
  Headless::OtherProgramDrops();
  Pump();
  EXPECT_EQ(Calls.Of("C").size(), 4u);
}

// The data object over another program's offers, read straight: which formats it lists, which
// target each one reads, and what bad or missing data gives.
TEST(OutsideDataObject, ListsEachFormatOnceAndReadsItsBestTarget) {
  struct TCase {
    const char* What;
    // The order of the offers matters in the first case: STRING comes first, yet UTF8_STRING must
    // be the one read.
    std::vector<std::pair<std::string, std::string>> Offers;  // target, bytes ("!" fails the read)
    std::vector<CLIPFORMAT> Listed;
    CLIPFORMAT Asked;
    HRESULT Expected;
    std::string ReadTarget;  // the target the read went to
  };
  // The listing goes by target names and reads nothing. That is why the web address is still
  // listed as CF_HDROP and fails only in GetData, after the read has found no file in it.
  const TCase Cases[] = {
      {"text twice: one format, its best target read",
       {{"STRING", "latin"}, {"UTF8_STRING", "utf"}},
       {CLIPFORMAT(CF_UNICODETEXT)},
       CLIPFORMAT(CF_UNICODETEXT),
       S_OK,
       "UTF8_STRING"},
      {"unknown targets are left out",
       {{"application/x-nothing", "x"}},
       {},
       CLIPFORMAT(CF_UNICODETEXT),
       DV_E_FORMATETC,
       ""},
      {"the other program gives nothing",
       {{"UTF8_STRING", "!"}},
       {CLIPFORMAT(CF_UNICODETEXT)},
       CLIPFORMAT(CF_UNICODETEXT),
       DV_E_FORMATETC,
       "UTF8_STRING"},
      {"a list of addresses is no file list",
       {{"text/uri-list", "http://example.com/a\r\n"}},
       {CLIPFORMAT(CF_HDROP)},
       CLIPFORMAT(CF_HDROP),
       DV_E_FORMATETC,
       "text/uri-list"},
      {"a format not offered",
       {{"text/uri-list", "file:///a\r\n"}},
       {CLIPFORMAT(CF_HDROP)},
       CLIPFORMAT(CF_UNICODETEXT),
       DV_E_FORMATETC,
       ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    std::vector<std::string> Targets;
    for (const auto& O : Case.Offers)
      Targets.push_back(O.first);
    // Declared before the data object, whose callback writes to it by reference, so it outlives
    // the object.
    std::vector<std::string> Reads;
    IDataObject* Raw =
        win_detail::MakeOutsideDataObject(Targets, [&](const std::string& Target, TBytes& Bytes) {
          // Noted before the outcome is known, so a failed read counts as a read too. Returning
          // false stands for a program that gives nothing.
          Reads.push_back(Target);
          for (const auto& O : Case.Offers)
            if (O.first == Target && O.second != "!") {
              Bytes.assign(O.second.begin(), O.second.end());
              return true;
            }
          return false;
        });
    TIntfPtr<IDataObject> D(Raw);
    Raw->_Release();
    std::vector<CLIPFORMAT> Listed;
    IEnumFORMATETC* E = nullptr;
    ASSERT_EQ(D->EnumFormatEtc(DATADIR_GET, &E), S_OK);
    FORMATETC R;
    while (E->Next(1, &R, nullptr) == S_OK) {
      Listed.push_back(R.cfFormat);
      EXPECT_EQ(R.tymed, TYMED_HGLOBAL);
    }
    E->_Release();
    EXPECT_EQ(Listed, Case.Listed);
    FORMATETC F{Case.Asked, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM M;
    EXPECT_EQ(D->GetData(&F, &M), Case.Expected);
    if (Case.Expected == S_OK) {
      EXPECT_EQ(M.tymed, TYMED_HGLOBAL);
      ReleaseStgMedium(&M);
    } else {
      // A failed GetData must leave no handle behind that a caller could take for data.
      EXPECT_EQ(M.hGlobal, nullptr);
    }
    // No expected target means no read at all: a format that is not offered is refused without
    // asking the other program.
    EXPECT_EQ(Reads, Case.ReadTarget.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{Case.ReadTarget});
    // Questions the object never takes.
    FORMATETC Icon = F;
    Icon.dwAspect = DVASPECT_ICON;
    EXPECT_EQ(D->QueryGetData(&Icon), DV_E_FORMATETC);
    EXPECT_EQ(D->EnumFormatEtc(DATADIR_SET, &E), E_NOTIMPL);
    EXPECT_EQ(D->SetData(&F, &M, false), E_NOTIMPL);
    // Starts as a non-null pointer, so the check below shows that a refused call clears its out
    // parameter.
    IEnumSTATDATA* Advises = reinterpret_cast<IEnumSTATDATA*>(&F);
    EXPECT_EQ(D->EnumDAdvise(&Advises), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(Advises, nullptr);
  }
}

// A target that raises during another program's drag hears DragLeave, and the drag answers
// nothing from then on.
TEST_F(DragDropTest, AnOutsideDragOverARaisingTargetAnswersNothing) {
  Headless::Button(0, false);
  Pump();
  // Entering succeeds and is answered with a move. The first DragOver raises, and from then on the
  // answers are DROPEFFECT_NONE, even over B, which would accept and is not entered.
  CT->OnOver = [] { throw std::runtime_error("target"); };
  Headless::OtherProgramDragEnters({250, 50}, {{"UTF8_STRING", TBytes{'a'}}}, DROPEFFECT_MOVE);
  Headless::OtherProgramDragMoves({260, 50});
  Headless::OtherProgramDragMoves({150, 50});  // into B: still nothing
  // The drop still gets its answer, so the other program is not left waiting, but no target is
  // called for it.
  Headless::OtherProgramDrops();
  Pump();
  EXPECT_EQ(Calls.Of("C"), EnterOverLeave);
  EXPECT_TRUE(Calls.Of("B").empty());
  EXPECT_EQ(Headless::OtherProgramDragAnswers(),
            (std::vector<DWORD>{DROPEFFECT_MOVE, DROPEFFECT_NONE, DROPEFFECT_NONE, DROPEFFECT_NONE}));
}

}  // namespace
