// What the tests of the Direct3D, DXGI and Direct2D stand-in share: the feature levels the render
// asks for, a shown window of a given client size, what its client area shows on its top-level
// window's surface, and owners for the interfaces the calls hand out.
#pragma once

#include <gtest/gtest.h>

#include "platform/backend/headless/Headless.h"
#include "platform/d2d/D3D11.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowClient.h"
#include "platform/win/WindowGeometry.h"

namespace d2d_test {

inline const D3D_FEATURE_LEVEL Levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_1};

// A plain shown window of the class (registered on first use) with the client size given: a
// hidden window takes no frames.
inline HWND MakeWindow(const char16_t* ClassName, Integer Width, Integer Height, DWORD Style = WS_VISIBLE,
                       HWND Parent = nullptr, Integer X = 0, Integer Y = 0) {
  WNDCLASSW C;
  if (!GetClassInfoW(HInstance, ClassName, &C)) {
    C = WNDCLASSW{};
    C.lpfnWndProc = DefWindowProcW;
    C.hInstance = HInstance;
    C.lpszClassName = ClassName;
    EXPECT_NE(RegisterClassW(&C), 0);
  }
  return CreateWindowExW(0, ClassName, nullptr, Style, X, Y, Width, Height, Parent, nullptr, HInstance,
                         nullptr);
}

// The window's client area as its top-level window's surface holds it: what the frames presented
// into the window left there. False for a window that does not exist or whose top-level window
// has no surface yet.
inline Boolean ClientImage(HWND Wnd, Headless::TImage& Image) {
  Headless::TImage Surface;
  RECT Client{}, TopRect{};
  POINT Origin{0, 0};
  if (!Headless::WindowSurface(Wnd, Surface) || !GetClientRect(Wnd, &Client) ||
      !ClientToScreen(Wnd, &Origin) || !GetWindowRect(GetAncestor(Wnd, GA_ROOT), &TopRect))
    return false;
  const Integer Left = Origin.x - TopRect.left, Top = Origin.y - TopRect.top;
  Image.Width = Client.right;
  Image.Height = Client.bottom;
  Image.Pixels.assign(std::size_t(Image.Width) * std::size_t(Image.Height), 0);
  for (Integer Y = 0; Y < Image.Height; ++Y)
    for (Integer X = 0; X < Image.Width; ++X)
      if (Left + X >= 0 && Top + Y >= 0 && Left + X < Surface.Width && Top + Y < Surface.Height)
        Image.Pixels[std::size_t(Y) * std::size_t(Image.Width) + std::size_t(X)] =
            Surface.Pixel(Left + X, Top + Y);
  return true;
}

}  // namespace d2d_test
