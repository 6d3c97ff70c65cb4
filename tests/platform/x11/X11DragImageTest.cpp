// The drag image in a real X server: an override-redirect window of the drag-and-drop kind that
// follows the pointer as XTEST moves it and never takes the focus from the window that has it.
#include <map>
#include <string>
#include <utility>

#include "platform/vcl/Vcl.ImgList.h"
#include "platform/win/Input.h"
#include "platform/win/WindowGeometry.h"
#include "platform/x11/X11TestSupport.h"

using namespace x11test;

namespace {

// Drives one drag of a 16 by 16 image from start to end and reads the result back from two sides:
// the window properties the server holds and the focus and active window. The pointer is moved
// first and each wait pumps until the server shows the new state, because a move sent through
// XTEST arrives later than the call that asks for it. The main window takes the focus before the
// drag begins, so that a later loss could only come from the drag.
constexpr const char16_t* ClassName = u"X11DragImageTestWindow";

// Asks afresh on each call, so it can be polled. An empty result means that the window or the
// property is absent, which is how the test sees a window appear and go.
std::string Prop(const std::string& Title, const std::string& Name) {
  const auto P = PropsNamed(Title);
  return P.count(Name) ? P.at(Name) : "";
}

Boolean PointerAt(Integer X, Integer Y) {
  POINT P;
  return GetCursorPos(&P) && P.x == X && P.y == Y;
}

}  // namespace

TEST(X11DragImage, FollowsXTestPointerMovesAsAnUnfocusedOverrideRedirectDndWindow) {
  RegisterPlainClass(ClassName);
  const HWND Main = CreateWindowExW(0, ClassName, u"x11-drag-main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50,
                                    50, 300, 200, nullptr, nullptr, HInstance, nullptr);
  ASSERT_TRUE(PumpUntil([] { return !Prop("x11-drag-main", "id").empty(); }));
  const std::string MainId = Prop("x11-drag-main", "id");
  SetForegroundWindow(Main);
  ASSERT_TRUE(PumpUntil([&] { return Focused() == "focus " + MainId; }));

  TDragImageList List;
  List.SetSize(16, 16);
  TBitmap Image;
  Image.SetPixelFormat(pf24bit);
  Image.SetSize(16, 16);
  List.Add(&Image, nullptr);
  // The hot spot (4, 6) is the point of the image kept under the pointer.
  ASSERT_TRUE(List.SetDragImage(0, 4, 6));
  Input({"move", "200", "150"});
  ASSERT_TRUE(PumpUntil([] { return PointerAt(200, 150); }));
  ASSERT_TRUE(List.BeginDrag(GetDesktopWindow(), 200, 150));
  ASSERT_TRUE(PumpUntil([] { return Prop("Drag image", "map_state") == "viewable"; }));
  const auto Props = PropsNamed("Drag image");
  EXPECT_EQ(Props.at("override_redirect"), "1");
  EXPECT_EQ(Props.at("_NET_WM_WINDOW_TYPE"), "ATOM _NET_WM_WINDOW_TYPE_DND");
  // The pointer at (200, 150) less the hot spot: 200 - 4 = 196 and 150 - 6 = 144.
  EXPECT_EQ(Props.at("geometry"), "196 144 16 16");

  // The drag's owner moves the image wherever the pointer goes.
  for (const auto& [X, Y] : {std::pair{320, 240}, std::pair{90, 400}}) {
    SCOPED_TRACE(X);
    Input({"move", std::to_string(X), std::to_string(Y)});
    ASSERT_TRUE(PumpUntil([&] { return PointerAt(X, Y); }));
    ASSERT_TRUE(List.DragMove(X, Y));
    // For the first move 320 - 4 = 316 and 240 - 6 = 234, so "316 234 16 16".
    const std::string Expected = std::to_string(X - 4) + " " + std::to_string(Y - 6) + " 16 16";
    EXPECT_TRUE(PumpUntil([&] { return Prop("Drag image", "geometry") == Expected; }))
        << Prop("Drag image", "geometry");
    EXPECT_EQ(Focused(), "focus " + MainId);
    EXPECT_EQ(GetActiveWindow(), Main);
  }
  ASSERT_TRUE(List.EndDrag());
  EXPECT_TRUE(PumpUntil([] { return Prop("Drag image", "id").empty(); }));
  EXPECT_EQ(Focused(), "focus " + MainId);
  DestroyWindow(Main);
  PumpFor(std::chrono::milliseconds(50));
}
