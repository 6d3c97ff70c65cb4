// What the tests of the Direct3D, DXGI and Direct2D stand-in share: the feature levels the render
// asks for, a window of a given client size, and owners for the interfaces the calls hand out.
#pragma once

#include <gtest/gtest.h>

#include "platform/d2d/D3D11.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowClient.h"

namespace d2d_test {

inline const D3D_FEATURE_LEVEL Levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_1};

// A plain window of the class (registered on first use) with the client size given.
inline HWND MakeWindow(const char16_t* ClassName, Integer Width, Integer Height) {
  WNDCLASSW C;
  if (!GetClassInfoW(HInstance, ClassName, &C)) {
    C = WNDCLASSW{};
    C.lpfnWndProc = DefWindowProcW;
    C.hInstance = HInstance;
    C.lpszClassName = ClassName;
    EXPECT_NE(RegisterClassW(&C), 0);
  }
  return CreateWindowExW(0, ClassName, nullptr, 0, 0, 0, Width, Height, nullptr, nullptr, HInstance, nullptr);
}

}  // namespace d2d_test
