// Drag and drop with another program in a real X server, through XDND: xpeer drops files on a
// registered window of ours, a position for a window of ours that is gone is refused, and a drag
// of ours carries text into xpeer's window (or is cancelled there with Escape), releasing every
// grab at its end.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend/x11/X11.h"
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
  WNDCLASSW C;
  if (!GetClassInfoW(HInstance, ClassName, &C)) {
    C = WNDCLASSW{};
    C.lpfnWndProc = DefWindowProcW;
    C.hInstance = HInstance;
    C.lpszClassName = ClassName;
    RegisterClassW(&C);
  }
  const HWND Wnd = CreateWindowExW(0, ClassName, Title, WS_POPUP | WS_VISIBLE, X, Y, W, H, nullptr, nullptr,
                                   HInstance, nullptr);
  const std::string Name = UTF8Encode(Title);
  EXPECT_TRUE(PumpUntil(
      [&] { return PropsNamed(Name).count("map_state") && PropsNamed(Name).at("map_state") == "viewable"; }));
  return Wnd;
}

// A drop target that takes copies and writes down what it heard, with the files of the drop.
class TRecordingTarget : public TInterfacedObject, public IDropTarget {
 public:
  std::vector<std::string> Calls;
  std::vector<UnicodeString> Files;
  POINT DropPoint{0, 0};

  HRESULT DragEnter(IDataObject* Data, DWORD, POINT, DWORD* Effect) override {
    Calls.push_back("enter");
    FORMATETC F{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    *Effect = Data && Data->QueryGetData(&F) == S_OK ? (*Effect & DROPEFFECT_COPY) : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINT, DWORD* Effect) override {
    if (Calls.empty() || Calls.back() != "over") Calls.push_back("over");
    *Effect &= DROPEFFECT_COPY;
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
    *Effect = DROPEFFECT_NONE;
    if (Data->GetData(&F, &M) != S_OK) return S_OK;
    if (const void* P = GlobalLock(M.hGlobal)) {
      win_detail::ReadDropFiles(P, GlobalSize(M.hGlobal), Files);
      GlobalUnlock(M.hGlobal);
    }
    ReleaseStgMedium(&M);
    *Effect = Files.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
    return S_OK;
  }
};

// A data object holding one text (CF_UNICODETEXT).
class TTextData : public TInterfacedObject, public IDataObject {
 public:
  explicit TTextData(UnicodeString Text) : FText(std::move(Text)) {}

  HRESULT GetData(FORMATETC* Format, STGMEDIUM* Medium) override {
    if (QueryGetData(Format) != S_OK) return DV_E_FORMATETC;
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
  HRESULT DAdvise(FORMATETC*, Cardinal, IAdviseSink*, Cardinal*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(Cardinal) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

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

}  // namespace

TEST(X11Dnd, FilesDroppedByAnotherProgramReachTheRegisteredTargetAsAFileDrop) {
  OleInitialize(nullptr);
  const HWND Wnd = ShowWindowAt(u"x11-dnd-drop", 60, 60, 300, 200);
  TIntfPtr<TRecordingTarget> Target(new TRecordingTarget);
  ASSERT_EQ(RegisterDragDrop(Wnd, Target.Get()), S_OK);
  const std::vector<UnicodeString> Paths = {u"/tmp/plain.oxsm", u"/tmp/with space/\u00FCber 100%.txt"};
  struct TCase {
    const char* Name;
    bool TypeList;  // more than three types: they travel in XdndTypeList
  } Cases[] = {{"types in the message", false}, {"types in XdndTypeList", true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Target->Calls.clear();
    Target->Files.clear();
    std::vector<std::string> Args = {"dnd-drop", "150", "140"};
    if (C.TypeList) Args.push_back("--list");
    for (const UnicodeString& P : Paths)
      Args.push_back(UTF8Encode(P));
    TXPeer Source(Args);
    ASSERT_TRUE(Source.Started());
    std::vector<std::string> Lines;
    std::string Line;
    while (Source.ReadLine(Line)) {
      Lines.push_back(Line);
      if (Line.rfind("finished", 0) == 0 || Line == "left" || Line == "timeout" || Line == "no-target") break;
    }
    EXPECT_EQ(Source.Wait(), 0);
    const std::vector<std::string> Expected = {"status 1 XdndActionCopy", "status 1 XdndActionCopy",
                                               "finished 1 XdndActionCopy"};
    EXPECT_EQ(Lines, Expected);
    EXPECT_EQ(Target->Calls, (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(Target->Files, Paths);
    EXPECT_EQ(Target->DropPoint.x, 151);
    EXPECT_EQ(Target->DropPoint.y, 141);
  }
  EXPECT_EQ(RevokeDragDrop(Wnd), S_OK);
  DestroyWindow(Wnd);
  PumpFor(std::chrono::milliseconds(50));
  OleUninitialize();
}

TEST(X11Dnd, APositionForAWindowOfOursThatIsGoneIsRefusedEvenWithAnotherTargetBelow) {
  OleInitialize(nullptr);
  // A target that takes any text.
  class TTextTarget : public TInterfacedObject, public IDropTarget {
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
      *Effect = DROPEFFECT_NONE;
      return S_OK;
    }
  };
  TIntfPtr<TTextTarget> Target(new TTextTarget);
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

TEST(X11Dnd, OurDragCarriesTextIntoAnotherProgramOrIsCancelledThereWithEscape) {
  OleInitialize(nullptr);
  const UnicodeString Text = u"drag \u00E9t\u00E9 \U0001D11E out";
  struct TCase {
    const char* Name;
    bool Proxy;
    bool Escape;
    HRESULT Result;
    DWORD Effect;
  } Cases[] = {
      {"dropped on the target", false, false, DRAGDROP_S_DROP, DROPEFFECT_COPY},
      {"dropped on a target that names a proxy", true, false, DRAGDROP_S_DROP, DROPEFFECT_COPY},
      {"cancelled with Escape over the target", false, true, DRAGDROP_S_CANCEL, DROPEFFECT_NONE},
  };
  const HWND Wnd = ShowWindowAt(u"x11-dnd-source", 40, 40, 200, 150);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Args = {"dnd-target", "400", "100", "200", "150"};
    if (C.Proxy) Args.push_back("--proxy");
    TXPeer Target(Args);
    ASSERT_TRUE(Target.WaitFor("ready"));
    Input({"move", "100", "100", "down", "1"});
    ASSERT_TRUE(PumpUntil([] { return GetAsyncKeyState(VK_LBUTTON) < 0; }));
    // The pointer goes out to the target and rests there while the drag runs.
    std::vector<std::string> Steps = {"input", "wait", "150",  "move", "300",  "150", "wait", "100",  "move",
                                      "450",   "170",  "wait", "200",  "move", "460", "175",  "wait", "300"};
    if (C.Escape) Steps.insert(Steps.end(), {"key", "Escape", "wait", "200"});
    Steps.insert(Steps.end(), {"up", "1"});
    TXPeer Mover(Steps);
    TIntfPtr<TTextData> Data(new TTextData(Text));
    TIntfPtr<TButtonSource> Source(new TButtonSource);
    DWORD Effect = 0xFF;
    EXPECT_EQ(DoDragDrop(Data.Get(), Source.Get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &Effect), C.Result);
    EXPECT_EQ(Effect, C.Effect);
    EXPECT_TRUE(Mover.WaitFor("done"));
    EXPECT_EQ(Mover.Wait(), 0);
    if (C.Escape) {
      EXPECT_TRUE(Target.WaitFor("leave"));
    } else {
      EXPECT_TRUE(Target.WaitFor("text " + UTF8Encode(Text)));
      EXPECT_TRUE(Target.WaitFor("finished"));
      EXPECT_EQ(Target.Wait(), 0);
    }
    EXPECT_EQ(Grabs(), (std::vector<std::string>{"pointer free", "keyboard free"}));
  }
  DestroyWindow(Wnd);
  PumpFor(std::chrono::milliseconds(50));
  OleUninitialize();
}
