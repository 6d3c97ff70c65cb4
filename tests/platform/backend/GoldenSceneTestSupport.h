// The window core's golden image, shared by the headless screen's test and the X11 server's: the
// scene both build (a framed top window with three overlapping children, a client-edge child and
// a half-transparent layered popup over them) and the reading of the PNG it is compared with.
#pragma once

#include <png.h>

#include <cstring>
#include <string>

#include "platform/backend/headless/Headless.h"
#include "platform/win/WindowTestSupport.h"

namespace goldentest {

// The golden image's path among the fixtures.
inline std::string GoldenPath() {
  return std::string(OX_FIXTURES_DIR) + "/golden/window_core.png";
}

// A PNG file as BGRA pixels; false when it cannot be read.
inline Boolean ReadPng(const std::string& Path, Headless::TImage& Image) {
  png_image Png;
  std::memset(&Png, 0, sizeof Png);
  Png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&Png, Path.c_str())) return false;
  Png.format = PNG_FORMAT_BGRA;
  Image.Width = Integer(Png.width);
  Image.Height = Integer(Png.height);
  Image.Pixels.assign(size_t(Png.width) * Png.height, 0);
  const Boolean Ok = png_image_finish_read(&Png, nullptr, Image.Pixels.data(), 0, nullptr) != 0;
  png_image_free(&Png);
  return Ok;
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
