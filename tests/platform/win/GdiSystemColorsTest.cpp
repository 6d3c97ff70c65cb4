#include <gtest/gtest.h>

#include "platform/win/Gdi.h"

namespace {

TEST(GdiSystemColors, TheFixedLightPalette) {
  struct {
    Integer Index;
    DWORD Color;
  } const Cases[] = {
      {COLOR_SCROLLBAR, RGB(0xC8, 0xC8, 0xC8)},  // the first
      {COLOR_WINDOW, RGB(0xFF, 0xFF, 0xFF)},
      {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
      {COLOR_HIGHLIGHT, RGB(0x00, 0x78, 0xD7)},  // 0x00BBGGRR: blue in the high byte
      {COLOR_BTNFACE, RGB(0xF0, 0xF0, 0xF0)},
      {COLOR_INFOBK, RGB(0xFF, 0xFF, 0xE1)},
      {25, 0},  // no colour has this index
      {COLOR_HOTLIGHT, RGB(0x00, 0x66, 0xCC)},
      {COLOR_MENUBAR, RGB(0xF0, 0xF0, 0xF0)},  // the last
      {COLOR_MENUBAR + 1, 0},
      {-1, 0},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(GetSysColor(C.Index), C.Color) << "index " << C.Index;
}

}  // namespace
