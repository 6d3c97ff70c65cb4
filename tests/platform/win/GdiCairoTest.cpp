// cairo over a DC: the surface is the selected bitmap's pixels in device coordinates; the
// context adds the DC's clip and its origin.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "GdiTestSupport.h"
#include "platform/rtl/System.Events.h"
#include "platform/win/GdiCairo.h"

namespace {

using GdiCairo = TGdiTest;

// Opaque blue as cairo writes it into ARGB32: 'f' in the pictures.
constexpr DWORD Blue = 0xFF0000FF;

// A paint without a path fills the whole current clip, so the picture it leaves is the clip
// itself.
void PaintBlue(cairo_t* Context) {
  cairo_set_source_rgb(Context, 0, 0, 1);
  cairo_paint(Context);
}

TEST_F(GdiCairo, TheSurfaceIsTheSelectedBitmapsPixels) {
  TSurface S(4, 3);
  SetWindowOrgEx(S.DC, 100, 100, nullptr);  // the surface takes device coordinates
  cairo_surface_t* Surface = CreateCairoSurfaceForDC(S.DC);
  ASSERT_NE(Surface, nullptr);
  // cairo works on the bitmap's own bits, not a copy, so what it draws needs no copying back.
  EXPECT_EQ(cairo_image_surface_get_data(Surface), S.Bits);
  EXPECT_EQ(cairo_image_surface_get_format(Surface), CAIRO_FORMAT_ARGB32);
  EXPECT_EQ(cairo_image_surface_get_width(Surface), 4);
  EXPECT_EQ(cairo_image_surface_get_height(Surface), 3);
  // 4 pixels of 4 bytes make 16 bytes a row, with no padding.
  EXPECT_EQ(cairo_image_surface_get_stride(Surface), 16);
  cairo_t* Context = cairo_create(Surface);
  cairo_rectangle(Context, 1, 1, 2, 1);
  cairo_set_source_rgb(Context, 0, 0, 1);
  cairo_fill(Context);
  cairo_destroy(Context);
  // The picture below is read straight from the bits, so cairo has to finish any pending drawing
  // first.
  cairo_surface_flush(Surface);
  cairo_surface_destroy(Surface);
  // The rectangle at 1, 1 lands on pixel 1, 1. Had the origin of 100, 100 been applied, it would
  // lie at -99, -99 and nothing would show.
  EXPECT_EQ(Picture(S, 4, 3, Blue), "....\n.ff.\n....\n");
}

TEST_F(GdiCairo, TheContextHonoursClipAndOrigin) {
  struct TCase {
    const char* Name;
    POINT Origin;
    std::vector<RECT> Intersect, Exclude;  // logical
    RECT Fill;                             // logical; empty: paint everything
    const char* Picture;
  } const Cases[] = {
      {"no clip", {0, 0}, {}, {}, {}, "ffff\nffff\nffff\n"},
      {"a clip", {0, 0}, {{1, 0, 4, 3}}, {{2, 1, 3, 2}}, {}, ".fff\n.f.f\n.fff\n"},
      {"a clip through the origin",
       {10, 20},
       {{11, 20, 14, 23}},
       {{12, 21, 13, 22}},
       {},
       ".fff\n.f.f\n.fff\n"},
      {"logical coordinates", {10, 20}, {}, {}, {12, 21, 14, 22}, "....\n..ff\n....\n"},
      {"an empty clip", {0, 0}, {{0, 0, 0, 0}}, {}, {}, "....\n....\n....\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSurface S(4, 3);
    // The origin comes before the clip: the clip calls take logical rectangles and convert them
    // with the origin then in force. With origin 10, 20 the rectangle 11, 20, 14, 23 becomes 1, 0,
    // 4, 3 on the device.
    SetWindowOrgEx(S.DC, C.Origin.x, C.Origin.y, nullptr);
    for (const RECT& R : C.Intersect)
      IntersectClipRect(S.DC, R.left, R.top, R.right, R.bottom);
    for (const RECT& R : C.Exclude)
      ExcludeClipRect(S.DC, R.left, R.top, R.right, R.bottom);
    cairo_t* Context = CreateCairoForDC(S.DC);
    ASSERT_NE(Context, nullptr);
    // A case without a fill has an all-zero rectangle, so right equals left and the whole clip is
    // painted instead.
    if (C.Fill.right > C.Fill.left) {
      cairo_rectangle(Context, C.Fill.left, C.Fill.top, C.Fill.right - C.Fill.left,
                      C.Fill.bottom - C.Fill.top);
      cairo_set_source_rgb(Context, 0, 0, 1);
      cairo_fill(Context);
    } else {
      PaintBlue(Context);
    }
    cairo_destroy(Context);
    EXPECT_EQ(Picture(S, 4, 3, Blue), C.Picture);
  }
}

TEST_F(GdiCairo, ThePixelsOutliveADeletedBitmapAndBadDCsAreRefused) {
  HDC DC = CreateCompatibleDC(nullptr);
  HBITMAP Bitmap = CreateCompatibleBitmap(nullptr, 8, 8);
  HGDIOBJ Old = SelectObject(DC, Bitmap);
  cairo_t* Context = CreateCairoForDC(DC);
  // GDI does not delete a bitmap while it is selected into a DC, so the old one goes back first.
  SelectObject(DC, Old);
  EXPECT_TRUE(DeleteObject(Bitmap));
  PaintBlue(Context);  // into pixels cairo still holds
  EXPECT_EQ(cairo_status(Context), CAIRO_STATUS_SUCCESS);
  cairo_destroy(Context);

  // The handle keeps its value but no longer names a DC. The last error is zeroed before each
  // call, so the code read afterwards comes from that call.
  DeleteDC(DC);
  SetLastError(0);
  EXPECT_EQ(CreateCairoSurfaceForDC(DC), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(0);
  EXPECT_EQ(CreateCairoForDC(DC), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
