// The window core's golden image, shared by the headless screen's test and the X11 server's: the
// scene both build (a framed top window with three overlapping children, a client-edge child and
// a half-transparent layered popup over them) and its name among the goldens.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend/headless/Headless.h"
#include "platform/win/WindowTestSupport.h"
#include "support/GoldenImage.h"

namespace goldentest {

// The golden's name under tests/golden/ (support/GoldenImage.h). The screen it shows comes out
// the same on every machine, so it is compared exactly.
inline constexpr const char* GoldenName = "window_core";

// A screen image as the golden check holds it (the same B, G, R, A words).
inline golden::TGoldenImage ToGolden(const Headless::TImage& Image) {
  golden::TGoldenImage Result(int(Image.Width), int(Image.Height));
  for (size_t I = 0; I < Result.Pixels.size() && I < Image.Pixels.size(); ++I)
    Result.Pixels[I] = uint32_t(Image.Pixels[I]);
  return Result;
}

// The scene's windows, shown while the object lives. The popup (70, 60)-(150, 100) is yellow at
// half opacity.
struct TWindowCoreScene {
  wintest::TLogWindow Top{
      WS_POPUP | WS_VISIBLE | WS_BORDER | WS_CLIPCHILDREN, nullptr, {10, 10, 130, 90}, 0, true};
  wintest::TLogWindow A{WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, Top, {6, 6, 46, 36}};
  wintest::TLogWindow B{WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, Top, {26, 20, 66, 50}};
  wintest::TLogWindow C{WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, Top, {46, 34, 86, 64}};
  wintest::TLogWindow Edge{WS_CHILD | WS_VISIBLE, Top, {90, 8, 114, 70}, WS_EX_CLIENTEDGE, true};
  wintest::TLogWindow Popup{
      WS_POPUP | WS_VISIBLE, nullptr, {70, 60, 150, 100}, WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW};

  TWindowCoreScene() {
    A.OnMessage(wintest::Filler(RGB(255, 0, 0)));
    B.OnMessage(wintest::Filler(RGB(0, 255, 0)));
    C.OnMessage(wintest::Filler(RGB(0, 0, 255)));
    Popup.OnMessage(wintest::Filler(RGB(255, 255, 0)));
    SetLayeredWindowAttributes(Popup, 0, 128, LWA_ALPHA);
  }
};

}  // namespace goldentest
