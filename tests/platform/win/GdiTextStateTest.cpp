// The DC's text state: its defaults, each setter answering the old value, and the saved levels
// carrying it.
#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "platform/rtl/System.Events.h"

namespace {

using GdiTextState = TGdiTest;

// The four values compared as one, so a single EXPECT_EQ covers the whole text state.
struct TText {
  COLORREF TextColor, BkColor;
  Integer BkMode;
  UINT Align;
  friend bool operator==(const TText&, const TText&) = default;
};

// gtest prints a failed comparison through this; std::dec undoes std::hex so that mode and
// alignment read as decimals.
std::ostream& operator<<(std::ostream& Out, const TText& T) {
  return Out << std::hex << "text " << T.TextColor << ", background " << T.BkColor << std::dec << ", mode "
             << T.BkMode << ", align " << T.Align;
}

TText Read(HDC DC) {
  return {GetTextColor(DC), GetBkColor(DC), GetBkMode(DC), GetTextAlign(DC)};
}

// Sets all four and checks that each setter answers what was there.
void Write(HDC DC, const TText& T) {
  // Taken before the first setter, since each call below overwrites the value it is checked
  // against.
  const TText Was = Read(DC);
  EXPECT_EQ(SetTextColor(DC, T.TextColor), Was.TextColor);
  EXPECT_EQ(SetBkColor(DC, T.BkColor), Was.BkColor);
  EXPECT_EQ(SetBkMode(DC, T.BkMode), Was.BkMode);
  EXPECT_EQ(SetTextAlign(DC, T.Align), Was.Align);
}

const TText Defaults{RGB(0, 0, 0), RGB(255, 255, 255), OPAQUE, 0};

TEST_F(GdiTextState, SaveLevelsCarryIt) {
  // First differs from both Defaults and Second in every field, so a field not saved or restored
  // shows up.
  const TText First{RGB(1, 2, 3), RGB(4, 5, 6), TRANSPARENT, 24};
  const TText Second{RGB(7, 8, 9), RGB(10, 11, 12), OPAQUE, 6};
  HDC DC = CreateCompatibleDC(nullptr);
  EXPECT_EQ(Read(DC), Defaults);
  ASSERT_EQ(SaveDC(DC), 1);
  Write(DC, First);
  ASSERT_EQ(SaveDC(DC), 2);
  Write(DC, Second);
  EXPECT_EQ(Read(DC), Second);
  // A negative level is relative: -1 undoes the latest save only, so level 1 stays and the next
  // SaveDC answers 2 again.
  EXPECT_TRUE(RestoreDC(DC, -1));
  EXPECT_EQ(Read(DC), First);
  ASSERT_EQ(SaveDC(DC), 2);
  Write(DC, Second);
  // A positive level is absolute: 1 returns to the state before the first save and drops level 2
  // with it.
  EXPECT_TRUE(RestoreDC(DC, 1)) << "two levels back at once";
  EXPECT_EQ(Read(DC), Defaults);

  // Each DC has its own.
  Write(DC, First);
  HDC Other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(Read(Other), Defaults);
  DeleteDC(Other);
  DeleteDC(DC);
}

TEST_F(GdiTextState, BadDCsAndModesAnswerTheFailureValues) {
  HDC DC = CreateCompatibleDC(nullptr);
  SetLastError(0);
  // The values on either side of TRANSPARENT (1) and OPAQUE (2), and a negative one.
  for (Integer Mode : {0, 3, -1}) {
    EXPECT_EQ(SetBkMode(DC, Mode), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(GetBkMode(DC), OPAQUE) << "unchanged";
  HDC Gone = DC;
  DeleteDC(DC);
  // The failure value varies by call: 0 is black as a colour and top-left as an alignment, but no
  // background mode.
  EXPECT_EQ(SetTextColor(Gone, 0), CLR_INVALID);
  EXPECT_EQ(GetTextColor(Gone), CLR_INVALID);
  EXPECT_EQ(SetBkColor(Gone, 0), CLR_INVALID);
  EXPECT_EQ(GetBkColor(Gone), CLR_INVALID);
  EXPECT_EQ(SetBkMode(Gone, OPAQUE), 0);
  EXPECT_EQ(GetBkMode(Gone), 0);
  EXPECT_EQ(SetTextAlign(Gone, 0), GDI_ERROR);
  EXPECT_EQ(GetTextAlign(Gone), GDI_ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
