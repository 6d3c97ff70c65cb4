// Pattern brushes: the bitmap's colours repeated from the brush origin (device coordinates),
// written with alpha 0, from a copy the brush owns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GdiTestSupport.h"
#include "platform/rtl/System.Events.h"

namespace {

using GdiPatterns = TGdiTest;

// A 3 x 2 bitmap whose pixels have blue bytes 'a' to 'f' and are opaque, so that a dropped
// alpha shows.
HBITMAP PatternBitmap() {
  Byte Bits[3 * 2 * 4];
  for (Integer I = 0; I < 6; ++I) {
    const Byte P[4] = {Byte('a' + I), 0x11, 0x22, 0xFF};
    std::memcpy(Bits + I * 4, P, 4);
  }
  return CreateBitmap(3, 2, 1, 32, Bits);
}

// The rows as text: the pattern's letter where a fill wrote it with alpha 0, '.' for zeros, '?'
// for anything else.
std::string Letters(const TSurface& S, Integer Width, Integer Height) {
  std::string Text;
  for (Integer Y = 0; Y < Height; ++Y) {
    for (Integer X = 0; X < Width; ++X) {
      const Byte* P = S.Pixel(X, Y);
      const Boolean Written = P[0] >= 'a' && P[0] <= 'f' && P[1] == 0x11 && P[2] == 0x22 && P[3] == 0;
      Text += S.Word(X, Y) == 0 ? '.' : Written ? char(P[0]) : '?';
    }
    Text += '\n';
  }
  return Text;
}

TEST_F(GdiPatterns, RepeatFromTheBrushOriginInDeviceCoordinates) {
  struct TCase {
    const char* Name;
    POINT WindowOrg, BrushOrg;
    RECT Rect;              // logical
    std::vector<RECT> Cut;  // logical rectangles excluded from the clip
    const char* Letters;
  } const Cases[] = {
      {"at the origin", {0, 0}, {0, 0}, {0, 0, 7, 3}, {}, "abcabca\ndefdefd\nabcabca\n"},
      {"brush origin right", {0, 0}, {1, 0}, {0, 0, 7, 3}, {}, "cabcabc\nfdefdef\ncabcabc\n"},
      {"brush origin left and down", {0, 0}, {-1, 1}, {0, 0, 7, 3}, {}, "efdefde\nbcabcab\nefdefde\n"},
      {"far brush origin", {0, 0}, {-3000001, 2000000}, {0, 0, 7, 3}, {}, "bcabcab\nefdefde\nbcabcab\n"},
      {"window origin leaves the pattern",
       {10, 20},
       {0, 0},
       {10, 20, 17, 23},
       {},
       "abcabca\ndefdefd\nabcabca\n"},
      {"part of the surface", {0, 0}, {0, 0}, {2, 1, 6, 3}, {}, ".......\n..fdef.\n..cabc.\n"},
      {"started at the rectangle through the window origin",
       {-2, -1},
       {2, 1},
       {0, 0, 4, 2},
       {},
       ".......\n..abca.\n..defd.\n"},
      {"parts of the clip share one anchor",
       {0, 0},
       {0, 0},
       {0, 0, 7, 3},
       {{2, 0, 4, 2}},
       "ab..bca\nde..efd\nabcabca\n"},
  };
  HBITMAP Bitmap = PatternBitmap();
  HBRUSH Brush = CreatePatternBrush(Bitmap);
  ASSERT_NE(Brush, nullptr);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSurface S(7, 3);
    SetWindowOrgEx(S.DC, C.WindowOrg.x, C.WindowOrg.y, nullptr);
    SetBrushOrgEx(S.DC, C.BrushOrg.x, C.BrushOrg.y, nullptr);
    for (const RECT& R : C.Cut)
      ExcludeClipRect(S.DC, R.left, R.top, R.right, R.bottom);
    EXPECT_EQ(FillRect(S.DC, &C.Rect, Brush), 1);
    EXPECT_EQ(Letters(S, 7, 3), C.Letters);
  }
  DeleteObject(Brush);
  DeleteObject(Bitmap);
}

TEST_F(GdiPatterns, TheBrushKeepsACopyAndGoesLikeOtherBrushes) {
  HBITMAP Bitmap = PatternBitmap();
  HBRUSH Brush = CreatePatternBrush(Bitmap);
  // Neither a change of the bitmap nor its deletion reaches the brush.
  {
    HDC DC = CreateCompatibleDC(nullptr);
    HGDIOBJ Old = SelectObject(DC, Bitmap);
    HBRUSH Black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT All{0, 0, 3, 2};
    FillRect(DC, &All, Black);
    SelectObject(DC, Old);
    DeleteDC(DC);
  }
  EXPECT_TRUE(DeleteObject(Bitmap));
  TSurface S(4, 1);
  RECT Row{0, 0, 4, 1};
  EXPECT_EQ(FillRect(S.DC, &Row, Brush), 1);
  EXPECT_EQ(Letters(S, 4, 1), "abca\n");

  // Selected, it cannot be deleted; once let go it can, and its handle goes stale.
  HGDIOBJ Old = SelectObject(S.DC, Brush);
  EXPECT_FALSE(DeleteObject(Brush));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SelectObject(S.DC, Old), Brush);
  EXPECT_TRUE(DeleteObject(Brush));
  SetLastError(0);
  EXPECT_EQ(FillRect(S.DC, &Row, Brush), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // Only bitmaps make patterns.
  HRGN Rgn = CreateRectRgn(0, 0, 1, 1);
  for (HGDIOBJ NotABitmap :
       {static_cast<HGDIOBJ>(nullptr), static_cast<HGDIOBJ>(Rgn), static_cast<HGDIOBJ>(Bitmap)}) {
    SetLastError(0);
    EXPECT_EQ(CreatePatternBrush(static_cast<HBITMAP>(NotABitmap)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  DeleteObject(Rgn);
}

}  // namespace
