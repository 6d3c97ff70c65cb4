// Drag and drop with another program in a real X server, through XDND: xpeer drops files on a
// registered window of ours (its types in the message or in a list, a damaged list, the actions
// it suggests), a source that dies leaves, a position for a window of ours that is gone is
// refused, and a drag of ours carries text into xpeer's window, through a proxy, or is cancelled
// there, comes back to us, or meets a target that never finishes, releasing every grab at its end.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/x11/X11.h"
#include "platform/rtl/System.Thread.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Input.h"
#include "platform/win/Ole.h"
#include "platform/win/SelectionData.h"
#include "platform/win/WindowGeometry.h"
#include "platform/x11/X11TestSupport.h"

using namespace x11test;

namespace {

constexpr const char16_t* ClassName = u"X11DndTestWindow";

HWND ShowWindowAt(const char16_t* Title, Integer X, Integer Y, Integer W, Integer H) {
  RegisterPlainClass(ClassName);
  const HWND Wnd = CreateWindowExW(0, ClassName, Title, WS_POPUP | WS_VISIBLE, X, Y, W, H, nullptr, nullptr,
                                   HInstance, nullptr);
  const std::string Name = UTF8Encode(Title);
  EXPECT_TRUE(PumpUntil(
      [&] { return PropsNamed(Name).count("map_state") && PropsNamed(Name).at("map_state") == "viewable"; }));
  return Wnd;
}

// A drop target of file drops that answers with the effect it prefers where the source allows it,
// and writes down what it heard: the calls, the keys and effects of the enter, the drop's files.
class TRecordingTarget : public TInterfacedObject, public IDropTarget {
 public:
  DWORD Preferred = DROPEFFECT_COPY;
  std::vector<std::string> Calls;
  DWORD EnterKeys = 0;
  DWORD EnterAllowed = 0;
  std::vector<UnicodeString> Files;
  POINT DropPoint{0, 0};

  void Reset() {
    Calls.clear();
    Files.clear();
    EnterKeys = EnterAllowed = 0;
  }
  HRESULT DragEnter(IDataObject* Data, DWORD Keys, POINT, DWORD* Effect) override {
    Calls.push_back("enter");
    EnterKeys = Keys;
    EnterAllowed = *Effect;
    FORMATETC F{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FTakes = Data && Data->QueryGetData(&F) == S_OK;
    *Effect = FTakes ? (*Effect & Preferred) : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINT, DWORD* Effect) override {
    if (Calls.empty() || Calls.back() != "over") Calls.push_back("over");
    *Effect = FTakes ? (*Effect & Preferred) : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT DragLeave() override {
    Calls.push_back("leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject* Data, DWORD, POINT Point, DWORD* Effect) override {
    Calls.push_back("drop");
    DropPoint = Point;
    FORMATETC F{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM M;
    const DWORD Allowed = *Effect;
    *Effect = DROPEFFECT_NONE;
    if (Data->GetData(&F, &M) != S_OK) return S_OK;
    if (const void* P = GlobalLock(M.hGlobal)) {
      win_detail::ReadDropFiles(P, GlobalSize(M.hGlobal), Files);
      GlobalUnlock(M.hGlobal);
    }
    ReleaseStgMedium(&M);
    *Effect = Files.empty() ? DROPEFFECT_NONE : (Allowed & Preferred);
    return S_OK;
  }

 private:
  Boolean FTakes = false;
};

// A target that takes any data as a copy.
class TCopyTarget : public TInterfacedObject, public IDropTarget {
 public:
  HRESULT DragEnter(IDataObject*, DWORD, POINT, DWORD* Effect) override {
    *Effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINT, DWORD* Effect) override {
    *Effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject*, DWORD, POINT, DWORD* Effect) override {
    *Effect &= DROPEFFECT_COPY;
    return S_OK;
  }
};

// A data object holding one text (CF_UNICODETEXT).
class TTextData : public TInterfacedObject, public TDataObjectWithoutAdvise {
 public:
  explicit TTextData(UnicodeString Text) : FText(std::move(Text)) {}

  // The thread of the last read.
  std::atomic<Cardinal> ReadOn{0};

  HRESULT GetData(FORMATETC* Format, STGMEDIUM* Medium) override {
    if (QueryGetData(Format) != S_OK) return DV_E_FORMATETC;
    ReadOn = CurrentThreadId();
    const std::size_t Size = (FText.size() + 1) * sizeof(char16_t);
    Medium->tymed = TYMED_HGLOBAL;
    Medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, Size);
    Medium->pUnkForRelease = nullptr;
    std::memcpy(GlobalLock(Medium->hGlobal), FText.c_str(), Size);
    GlobalUnlock(Medium->hGlobal);
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* Format) override {
    return Format && Format->cfFormat == CF_UNICODETEXT && (Format->tymed & TYMED_HGLOBAL) ? S_OK
                                                                                           : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* Out) override {
    if (Out) Out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, Boolean) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(Cardinal Direction, IEnumFORMATETC** Enum) override {
    if (Direction != DATADIR_GET) return E_NOTIMPL;
    const FORMATETC F{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &F, Enum);
  }

 private:
  UnicodeString FText;
};

// Drops when the button is let go, cancels on Escape.
class TButtonSource : public TInterfacedObject, public IDropSource {
 public:
  HRESULT QueryContinueDrag(Boolean Escape, DWORD KeyState) override {
    if (Escape) return DRAGDROP_S_CANCEL;
    return (KeyState & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// Ends a drag that would never end (a release it missed) with WM_QUIT, which cancels it, so that
// the test fails instead of hanging; Fired() tells, and the quit is taken off the queue.
class TDragWatchdog {
 public:
  explicit TDragWatchdog(std::chrono::seconds Limit) : FMain(CurrentThreadId()) {
    FThread = std::thread([this, Limit] {
      std::unique_lock L(FLock);
      if (!FDone.wait_for(L, Limit, [this] { return FStop; })) {
        FFired = true;
        PostThreadMessageW(FMain, WM_QUIT, 0, 0);
      }
    });
  }
  ~TDragWatchdog() {
    {
      std::lock_guard G(FLock);
      FStop = true;
    }
    FDone.notify_one();
    FThread.join();
  }
  bool Fired() {
    if (!FFired) return false;
    MSG M;
    while (PeekMessageW(&M, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    return true;
  }

 private:
  const Cardinal FMain;
  std::mutex FLock;
  std::condition_variable FDone;
  bool FStop = false;
  std::atomic<bool> FFired{false};
  std::thread FThread;
};

std::string Hex(unsigned long Id) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "0x%lx", Id);
  return Text;
}

// What xpeer's own grabs find of the pointer and the keyboard.
std::vector<std::string> Grabs() {
  TXPeer Peer({"grabs"});
  std::vector<std::string> Lines;
  std::string Line;
  while (Lines.size() < 2 && Peer.ReadLine(Line))
    Lines.push_back(Line);
  Peer.Wait();
  return Lines;
}

// OLE, set up for as long as the object lives.
struct TOleScope {
  TOleScope() { OleInitialize(nullptr); }
  ~TOleScope() { OleUninitialize(); }
  TOleScope(const TOleScope&) = delete;
  TOleScope& operator=(const TOleScope&) = delete;
};

// A shown window of ours with a recording target for the drops of another program, under OLE;
// the window goes at the end, and OLE after it.
struct TDropWindow : TOleScope {
  explicit TDropWindow(const char16_t* Title)
      : Wnd(ShowWindowAt(Title, 60, 60, 300, 200)), Target(new TRecordingTarget) {}
  ~TDropWindow() {
    DestroyWindow(Wnd);
    PumpFor(std::chrono::milliseconds(50));
  }

  HWND Wnd;
  TIntfPtr<TRecordingTarget> Target;
};

}  // namespace

TEST(X11Dnd, FilesDroppedByAnotherProgramReachTheRegisteredTargetAsAFileDrop) {
  TDropWindow Drop(u"x11-dnd-drop");
  auto& [Wnd, Target] = Drop;
  ASSERT_EQ(RegisterDragDrop(Wnd, Target.Get()), S_OK);
  const std::vector<UnicodeString> Paths = {u"/tmp/plain.oxsm", u"/tmp/with space/\u00FCber 100%.txt"};
  using TLines = std::vector<std::string>;
  using TCalls = std::vector<std::string>;
  const TLines Copied = {"status 1 XdndActionCopy", "status 1 XdndActionCopy", "finished 1 XdndActionCopy"};
  const TCalls Dropped = {"enter", "over", "drop"};
  struct TCase {
    const char* Name;
    std::vector<std::string> Options;  // of xpeer's source
    DWORD Preferred;                   // what our target answers where it may
    TLines Lines;                      // what xpeer heard
    TCalls Calls;                      // what our target heard
    DWORD Keys;                        // the keys and effects of the enter
    DWORD Allowed;
    bool Files;  // the drop brought the paths
  } Cases[] = {
      {"types in the message",
       {},
       DROPEFFECT_COPY,
       Copied,
       Dropped,
       MK_LBUTTON | MK_CONTROL,
       DROPEFFECT_COPY,
       true},
      {"types in XdndTypeList",
       {"--list"},
       DROPEFFECT_COPY,
       Copied,
       Dropped,
       MK_LBUTTON | MK_CONTROL,
       DROPEFFECT_COPY,
       true},
      {"a type list of the wrong type offers nothing",
       {"--bad-list"},
       DROPEFFECT_COPY,
       {"status 0 None", "status 0 None", "left"},
       {"enter", "over", "leave"},
       MK_LBUTTON | MK_CONTROL,
       DROPEFFECT_COPY,
       false},
      {"a move suggested is a drag with Shift",
       {"--action", "XdndActionMove"},
       DROPEFFECT_MOVE,
       {"status 1 XdndActionMove", "status 1 XdndActionMove", "finished 1 XdndActionMove"},
       Dropped,
       MK_LBUTTON | MK_SHIFT,
       DROPEFFECT_COPY | DROPEFFECT_MOVE,
       true},
      {"asking allows what the source's action list names",
       {"--action", "XdndActionAsk"},
       DROPEFFECT_LINK,
       {"status 1 XdndActionLink", "status 1 XdndActionLink", "finished 1 XdndActionLink"},
       Dropped,
       MK_LBUTTON,
       DROPEFFECT_COPY | DROPEFFECT_LINK,
       true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Target->Reset();
    Target->Preferred = C.Preferred;
    std::vector<std::string> Args = {"dnd-drop", "150", "140"};
    Args.insert(Args.end(), C.Options.begin(), C.Options.end());
    for (const UnicodeString& P : Paths)
      Args.push_back(UTF8Encode(P));
    TXPeer Source(Args);
    ASSERT_TRUE(Source.Started());
    TLines Lines;
    std::string Line;
    while (Source.ReadLine(Line)) {
      Lines.push_back(Line);
      if (Line.rfind("finished", 0) == 0 || Line == "left" || Line == "timeout" || Line == "no-target") break;
    }
    EXPECT_EQ(Source.Wait(), 0);
    EXPECT_EQ(Lines, C.Lines);
    EXPECT_TRUE(PumpUntil([&] { return Target->Calls.size() >= C.Calls.size(); }));
    EXPECT_EQ(Target->Calls, C.Calls);
    EXPECT_EQ(Target->EnterKeys, C.Keys);
    EXPECT_EQ(Target->EnterAllowed, C.Allowed);
    if (C.Files) {
      EXPECT_EQ(Target->Files, Paths);
      // The drop comes where the last position was.
      EXPECT_EQ(Target->DropPoint.x, 151);
      EXPECT_EQ(Target->DropPoint.y, 141);
    } else {
      EXPECT_TRUE(Target->Files.empty());
    }
  }
  EXPECT_EQ(RevokeDragDrop(Wnd), S_OK);
}

TEST(X11Dnd, MessagesNoDragMakesAreDroppedAndTheNextDragIsHeardAsEver) {
  TDropWindow Drop(u"x11-dnd-junk");
  auto& [Wnd, Target] = Drop;
  ASSERT_EQ(RegisterDragDrop(Wnd, Target.Get()), S_OK);
  TXPeer Junk({"dnd-junk", Hex(X11::WindowOf(Wnd)), "150", "140"});
  EXPECT_TRUE(Junk.WaitFor("sent"));
  EXPECT_EQ(Junk.Wait(), 0);
  PumpFor(std::chrono::milliseconds(200));
  // Whatever they started has left again.
  EXPECT_TRUE(Target->Calls.empty() || Target->Calls.back() == "leave");
  Target->Reset();
  TXPeer Source({"dnd-drop", "150", "140", "/tmp/after.txt"});
  EXPECT_TRUE(Source.WaitFor("finished 1 XdndActionCopy"));
  EXPECT_EQ(Source.Wait(), 0);
  EXPECT_EQ(Target->Files, (std::vector<UnicodeString>{u"/tmp/after.txt"}));
}

TEST(X11Dnd, ASourceThatEndsInTheMiddleOfItsDragLeavesOurTarget) {
  TDropWindow Drop(u"x11-dnd-vanish");
  auto& [Wnd, Target] = Drop;
  ASSERT_EQ(RegisterDragDrop(Wnd, Target.Get()), S_OK);
  TXPeer Source({"dnd-position", Hex(X11::WindowOf(Wnd)), "150", "140", "--vanish"});
  EXPECT_TRUE(Source.WaitFor("status 0 None"));
  EXPECT_EQ(Source.Wait(), 0);
  EXPECT_TRUE(PumpUntil([&] { return Target->Calls.size() >= 2; }));
  EXPECT_EQ(Target->Calls, (std::vector<std::string>{"enter", "leave"}));
}

TEST(X11Dnd, APositionForAWindowOfOursThatIsGoneIsRefusedEvenWithAnotherTargetBelow) {
  OleInitialize(nullptr);
  TIntfPtr<TCopyTarget> Target(new TCopyTarget);
  // The message names the window on top; the window below would take the drag at that point.
  const HWND Below = ShowWindowAt(u"x11-dnd-below", 70, 70, 220, 170);
  ASSERT_EQ(RegisterDragDrop(Below, Target.Get()), S_OK);
  struct TCase {
    const char* Name;
    bool Destroy;
    const char* Status;
  } Cases[] = {{"the window lives: its target takes the text", false, "status 1 XdndActionCopy"},
               {"the window went before the position was read", true, "status 0 None"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const HWND Wnd = ShowWindowAt(u"x11-dnd-gone", 80, 80, 200, 150);
    ASSERT_EQ(RegisterDragDrop(Wnd, Target.Get()), S_OK);
    TXPeer Source({"dnd-position", Hex(X11::WindowOf(Wnd)), "120", "120"});
    std::string Line;
    // The messages wait unread while the window goes.
    ASSERT_TRUE(Source.ReadLine(Line, std::chrono::seconds(10), false));
    EXPECT_EQ(Line, "sent");
    if (C.Destroy) DestroyWindow(Wnd);
    ASSERT_TRUE(Source.ReadLine(Line));
    EXPECT_EQ(Line, C.Status);
    EXPECT_EQ(Source.Wait(), 0);
    if (!C.Destroy) DestroyWindow(Wnd);
    PumpFor(std::chrono::milliseconds(50));
  }
  DestroyWindow(Below);
  PumpFor(std::chrono::milliseconds(50));
  OleUninitialize();
}

TEST(X11Dnd, OurDragCarriesTextIntoAnotherProgramAndEndsWithEveryGrabReleased) {
  OleInitialize(nullptr);
  const UnicodeString Text = u"drag \u00E9t\u00E9 \U0001D11E out";
  enum class TEnd { Drop, Escape, Back, BackAndOut };
  struct TCase {
    const char* Name;
    std::vector<std::string> Options;  // of xpeer's target
    TEnd End;
    HRESULT Result;
    DWORD Effect;
    const char* Heard;    // the last line xpeer's target prints
    bool Thread = false;  // DoDragDrop called on another thread
  } Cases[] = {
      {"dropped on the target", {}, TEnd::Drop, DRAGDROP_S_DROP, DROPEFFECT_COPY, "finished"},
      {"dragged from another thread, its data read there",
       {},
       TEnd::Drop,
       DRAGDROP_S_DROP,
       DROPEFFECT_COPY,
       "finished",
       true},
      {"dropped on a target that names a proxy",
       {"--proxy"},
       TEnd::Drop,
       DRAGDROP_S_DROP,
       DROPEFFECT_COPY,
       "finished"},
      {"cancelled with Escape over the target",
       {},
       TEnd::Escape,
       DRAGDROP_S_CANCEL,
       DROPEFFECT_NONE,
       "leave"},
      {"dropped back on our own window", {}, TEnd::Back, DRAGDROP_S_DROP, DROPEFFECT_COPY, "leave"},
      {"back over our window and out again, dropped on the target",
       {},
       TEnd::BackAndOut,
       DRAGDROP_S_DROP,
       DROPEFFECT_COPY,
       "finished"},
      {"dropped on a target that never finishes: given up",
       {"--no-finish"},
       TEnd::Drop,
       DRAGDROP_S_CANCEL,
       DROPEFFECT_NONE,
       nullptr},
  };
  const HWND Wnd = ShowWindowAt(u"x11-dnd-source", 40, 40, 200, 150);
  TIntfPtr<TCopyTarget> Own(new TCopyTarget);
  ASSERT_EQ(RegisterDragDrop(Wnd, Own.Get()), S_OK);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Args = {"dnd-target", "400", "100", "200", "150"};
    Args.insert(Args.end(), C.Options.begin(), C.Options.end());
    TXPeer Target(Args);
    ASSERT_TRUE(Target.WaitFor("ready"));
    Input({"move", "100", "100", "down", "1"});
    ASSERT_TRUE(PumpUntil([] { return GetAsyncKeyState(VK_LBUTTON) < 0; }));
    // The pointer goes out to the target and rests there while the drag runs.
    std::vector<std::string> Steps = {"input", "wait", "150",  "move", "300",  "150", "wait", "100",  "move",
                                      "450",   "170",  "wait", "200",  "move", "460", "175",  "wait", "300"};
    if (C.End == TEnd::Escape) Steps.insert(Steps.end(), {"key", "Escape", "wait", "200"});
    if (C.End == TEnd::Back || C.End == TEnd::BackAndOut)
      Steps.insert(Steps.end(), {"move", "110", "100", "wait", "300"});
    // Out again: the pointer is still followed wherever it goes.
    if (C.End == TEnd::BackAndOut)
      Steps.insert(Steps.end(), {"move", "300", "150", "wait", "100", "move", "470", "180", "wait", "300"});
    Steps.insert(Steps.end(), {"up", "1"});
    TXPeer Mover(Steps);
    TIntfPtr<TTextData> Data(new TTextData(Text));
    TIntfPtr<TButtonSource> Source(new TButtonSource);
    DWORD Effect = 0xFF;
    HRESULT Result = E_FAIL;
    TDragWatchdog Watchdog(std::chrono::seconds(30));
    if (C.Thread) {
      std::atomic<bool> Done{false};
      std::thread Worker([&] {
        Result = DoDragDrop(Data.Get(), Source.Get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &Effect);
        Done = true;
      });
      EXPECT_TRUE(PumpUntil([&] { return Done.load(); }, std::chrono::seconds(20)));
      Worker.join();
      EXPECT_NE(Data->ReadOn, MainThreadID());
    } else {
      Result = DoDragDrop(Data.Get(), Source.Get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &Effect);
    }
    ASSERT_FALSE(Watchdog.Fired()) << "the drag never ended";
    EXPECT_EQ(Result, C.Result);
    EXPECT_EQ(Effect, C.Effect);
    EXPECT_TRUE(Mover.WaitFor("done"));
    EXPECT_EQ(Mover.Wait(), 0);
    if (C.End == TEnd::Drop || C.End == TEnd::BackAndOut) {
      EXPECT_TRUE(Target.WaitFor("text " + UTF8Encode(Text)));
    }
    if (C.Heard) {
      EXPECT_TRUE(Target.WaitFor(C.Heard));
    }
    if (C.Heard && std::string(C.Heard) == "finished") {
      EXPECT_EQ(Target.Wait(), 0);
    }
    EXPECT_EQ(Grabs(), (std::vector<std::string>{"pointer free", "keyboard free"}));
  }
  EXPECT_EQ(RevokeDragDrop(Wnd), S_OK);
  DestroyWindow(Wnd);
  PumpFor(std::chrono::milliseconds(50));
  OleUninitialize();
}
