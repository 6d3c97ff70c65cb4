/*
 * Checks icons and cursors from making to destroying: drawing by mask or by alpha, stretching,
 * copying, and the calls that must be refused. Small icons are built from literal pixel words,
 * then drawn on a surface or read back through GetIconInfo, and whole words are compared, so the
 * alpha byte counts as well. An icon owns copies of its bitmaps, so the sources can be deleted at
 * once, while the bitmaps GetIconInfo hands out are the caller's to delete. Where ownership
 * matters, the count of live objects is compared before and after. Tables of refused calls clear
 * the last error before each call, so the code they read belongs to that call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GdiTestSupport.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/Gdi.h"

namespace {

// The icon tests' own forms; the support's global TSurface is the other tests'.
using gdi_test::BitmapOf;
using gdi_test::TLiveObjectsTest;
using gdi_test::TSurface;
using gdi_test::WordsOf;

using TWords = std::vector<DWORD>;

// An icon of the words given (an empty Color: a monochrome icon of a double-height mask); the
// bitmaps it was made of are deleted at once, since the icon holds copies.
HICON IconOf(Integer Width, Integer Height, const TWords& Mask, const TWords& Color) {
  // With no colour bitmap the mask carries both parts, the AND rows above the XOR rows, and so
  // needs twice the icon's height.
  HBITMAP MaskBitmap = BitmapOf(Width, Color.empty() ? 2 * Height : Height, Mask);
  HBITMAP ColorBitmap = Color.empty() ? nullptr : BitmapOf(Width, Height, Color);
  // The hot spot is not set, since an icon's is its centre whatever is given.
  ICONINFO Info;
  Info.fIcon = true;
  Info.hbmMask = MaskBitmap;
  Info.hbmColor = ColorBitmap;
  HICON Icon = CreateIconIndirect(&Info);
  DeleteObject(MaskBitmap);
  // A monochrome icon has no colour bitmap, so there is nothing to delete.
  if (ColorBitmap) DeleteObject(ColorBitmap);
  return Icon;
}

using TIconsTest = TLiveObjectsTest;

// ---------------------------------------------------------------------------------------------
// Drawing

TEST_F(TIconsTest, DrawIconExPixelRules) {
  // Four pixels drawn over 0xFF336699 (B 0x99, G 0x66, R 0x33, opaque). The mask's alpha is never
  // drawn; the alpha icon's colour is premultiplied except its last pixel, which saturates.
  const TWords Mask{0x00FFFFFF, 0xFF000000, 0x00FFFFFF, 0x000F0F0F};
  // Alpha is 0 in every pixel here, and such an image is drawn through the mask. In the next one
  // some pixels have alpha, so it is blended and its mask plays no part in DI_NORMAL.
  const TWords Plain{0x00000000, 0x00112233, 0x0000FF00, 0x00F0F0F0};
  const TWords Alpha{0x00000000, 0xFF112233, 0x80402010, 0x01FFFFFF};
  const DWORD Background = 0xFF336699;
  struct TCase {
    const char* Name;
    const TWords& Color;
    UINT Flags;
    Boolean Brush;  // a flicker-free brush of RGB(1, 2, 3)
    // The mixed nibble by hand: 0x336699 AND 0x0F0F0F is 0x030609, and XOR 0xF0F0F0 makes it
    // 0xF3F6F9. Blending rounds to the nearest: over the brush the half-covered pixel gets green 2
    // * 127 / 255 = 0.996, which adds 1 to 0x20, and red 1 * 127 / 255 = 0.498, which adds nothing
    // to 0x40.
    TWords Expected;
  } const Cases[] = {
      // dst AND mask XOR colour: kept (alpha 0), the colour, an inverted green, a mixed nibble
      {"normal without alpha", Plain, DI_NORMAL, false, {0x00336699, 0x00112233, 0x00339999, 0x00F3F6F9}},
      {"mask alone is copied", Plain, DI_MASK, false, {0x00FFFFFF, 0x00000000, 0x00FFFFFF, 0x000F0F0F}},
      {"image alone is copied", Plain, DI_IMAGE, false, {0x00000000, 0x00112233, 0x0000FF00, 0x00F0F0F0}},
      {"brush under the mask", Plain, DI_NORMAL, true, {0x00010203, 0x00112233, 0x0001FD03, 0x00F1F2F3}},
      // src + dst * (255 - srcA) / 255: kept, replaced, half over (0x99 * 127 / 255 = 76.2 -> 76 ...)
      {"normal with alpha", Alpha, DI_NORMAL, false, {0xFF336699, 0xFF112233, 0xFF59535C, 0xFFFFFFFF}},
      {"image with alpha", Alpha, DI_IMAGE, false, {0xFF336699, 0xFF112233, 0xFF59535C, 0xFFFFFFFF}},
      {"mask of an alpha icon", Alpha, DI_MASK, false, {0x00FFFFFF, 0x00000000, 0x00FFFFFF, 0x000F0F0F}},
      // over the brush's alpha 0
      {"brush under alpha", Alpha, DI_NORMAL, true, {0x00010203, 0xFF112233, 0x80402111, 0x01FFFFFF}},
  };
  HBRUSH Brush = CreateSolidBrush(RGB(1, 2, 3));
  TSurface S(4, 1);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    HICON Icon = IconOf(4, 1, Mask, C.Color);
    ASSERT_NE(Icon, nullptr);
    // The cases share one surface, so the pixels of the last one must be covered first.
    S.Fill(Background);
    // A width and height of 0 draw the icon at its own size.
    EXPECT_TRUE(DrawIconEx(S.DC, 0, 0, Icon, 0, 0, 0, C.Brush ? Brush : nullptr, C.Flags));
    EXPECT_EQ(S.Words(), C.Expected);
    EXPECT_TRUE(DestroyIcon(Icon));
  }
  DeleteObject(Brush);
}

TEST_F(TIconsTest, MonochromeIconIsAnAndMaskOverAnXorImage) {
  // The classic four: transparent, black, white and inverted, over 0xFF336699.
  const TWords DoubleMask{0x00FFFFFF, 0x00000000, 0x00000000, 0x00FFFFFF,   // AND
                          0x00000000, 0x00000000, 0x00FFFFFF, 0x00FFFFFF};  // XOR
  HICON Icon = IconOf(4, 1, DoubleMask, {});
  ASSERT_NE(Icon, nullptr);
  TSurface S(4, 1);
  S.Fill(0xFF336699);
  EXPECT_TRUE(DrawIconEx(S.DC, 0, 0, Icon, 0, 0, 0, nullptr, DI_NORMAL));
  // AND 1 with XOR 0 keeps the pixel, 0 with 0 gives black, 0 with 1 gives white, and 1 with 1
  // inverts: 0x336699 XOR 0xFFFFFF is 0xCC9966. Even the kept pixel loses its alpha of 0xFF,
  // because the mask's top byte is 0.
  EXPECT_EQ(S.Words(), (TWords{0x00336699, 0x00000000, 0x00FFFFFF, 0x00CC9966}));
  // No refill is needed here: DI_MASK and DI_IMAGE replace the pixels instead of combining with
  // them.
  EXPECT_TRUE(DrawIconEx(S.DC, 0, 0, Icon, 0, 0, 0, nullptr, DI_MASK));
  EXPECT_EQ(S.Words(), (TWords{0x00FFFFFF, 0, 0, 0x00FFFFFF})) << "the upper half";
  EXPECT_TRUE(DrawIconEx(S.DC, 0, 0, Icon, 0, 0, 0, nullptr, DI_IMAGE));
  EXPECT_EQ(S.Words(), (TWords{0, 0, 0x00FFFFFF, 0x00FFFFFF})) << "the lower half";

  ICONINFO Info;
  ASSERT_TRUE(GetIconInfo(Icon, &Info));
  EXPECT_EQ(Info.hbmColor, nullptr);
  EXPECT_EQ(WordsOf(Info.hbmMask), DoubleMask) << "the double-height mask again";
  DeleteObject(Info.hbmMask);
  DestroyIcon(Icon);
}

TEST_F(TIconsTest, DrawIconExStretchesByTheNearestPixelThroughOriginAndClip) {
  // A 2 x 2 icon of four colours; the mask is 0 everywhere, so the colour is what lands.
  const DWORD A = 0x000000A0, B = 0x000000B0, C = 0x000000C0, D = 0x000000D0;
  HICON Icon = IconOf(2, 2, TWords(4, 0), {A, B, C, D});
  // Turns the surface into text, six characters to a row, so that a failure shows as a picture. A
  // dot is a pixel nothing was drawn on, and a question mark is a word that none of the icon's
  // pixels has.
  auto Picture = [&](const TSurface& S) {
    std::string Text;
    TWords All = S.Words();
    for (size_t I = 0; I < All.size(); ++I) {
      DWORD W = All[I];
      Text += W == A ? 'a' : W == B ? 'b' : W == C ? 'c' : W == D ? 'd' : W == 0 ? '.' : '?';
      if (I % 6 == 5) Text += '\n';
    }
    return Text;
  };
  struct TCase {
    const char* Name;
    // Logical position and drawn size. With the window origin at (10, 20), X 11 is device column
    // 1. A device pixel takes the source pixel under its centre: for 3 columns from 2, (I + 0.5) *
    // 2 / 3 gives 1/3, 1 and 5/3, which are source columns 0, 1 and 1, or "abb".
    Integer X, Y, W, H;
    Boolean Clip;  // excludes logical (13, 21)-(14, 22): device (3, 1)
    const char* Picture;
  } const Cases[] = {
      {"own size", 11, 20, 0, 0, false, ".ab...\n.cd...\n......\n......\n"},
      {"doubled", 11, 20, 4, 4, false, ".aabb.\n.aabb.\n.ccdd.\n.ccdd.\n"},
      {"doubled and clipped", 11, 20, 4, 4, true, ".aabb.\n.aa.b.\n.ccdd.\n.ccdd.\n"},
      {"three wide: centres at 1/3, 1 and 5/3", 10, 20, 3, 2, false, "abb...\ncdd...\n......\n......\n"},
      {"beyond the surface", 14, 22, 4, 4, false, "......\n......\n....aa\n....aa\n"},
      {"negative width", 11, 20, -2, 2, false, "......\n......\n......\n......\n"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A new surface for each case, so that neither pixels nor an excluded clip area carry over.
    TSurface S(6, 4);
    SetWindowOrgEx(S.DC, 10, 20, nullptr);
    if (Case.Clip) ExcludeClipRect(S.DC, 13, 21, 14, 22);
    // Success is expected even where nothing lands, as with the negative width, or where part of
    // the icon falls outside the surface.
    EXPECT_TRUE(DrawIconEx(S.DC, Case.X, Case.Y, Icon, Case.W, Case.H, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(Picture(S), Case.Picture);
  }
  DestroyIcon(Icon);
}

TEST_F(TIconsTest, DrawIconExRefusesWhatItCannotDraw) {
  HICON Icon = IconOf(1, 1, {0}, {0});
  TSurface S(1, 1);
  struct TCase {
    const char* Name;
    HDC DC;
    HICON Icon;
    HBRUSH Brush;
    UINT Flags;
    // The wrong handles in the table are live ones of another kind, so what is tested is the check
    // of the kind, not of a null or stale handle.
    Cardinal Error;
  } const Cases[] = {
      {"no flags", S.DC, Icon, nullptr, 0, ERROR_INVALID_PARAMETER},
      {"an unknown flag", S.DC, Icon, nullptr, DI_NORMAL | 8, ERROR_INVALID_PARAMETER},
      {"a bitmap for the DC", reinterpret_cast<HDC>(S.Bitmap), Icon, nullptr, DI_NORMAL,
       ERROR_INVALID_HANDLE},
      {"a bitmap for the icon", S.DC, reinterpret_cast<HICON>(S.Bitmap), nullptr, DI_NORMAL,
       ERROR_INVALID_HANDLE},
      {"a bitmap for the brush", S.DC, Icon, reinterpret_cast<HBRUSH>(S.Bitmap), DI_NORMAL,
       ERROR_INVALID_HANDLE},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetLastError(0);
    EXPECT_FALSE(DrawIconEx(C.DC, 0, 0, C.Icon, 0, 0, 0, C.Brush, C.Flags));
    EXPECT_EQ(GetLastError(), C.Error);
  }
  DestroyIcon(Icon);
  // The variable still holds the old handle value after the icon is gone, and drawing with it must
  // fail.
  EXPECT_FALSE(DrawIconEx(S.DC, 0, 0, Icon, 0, 0, 0, nullptr, DI_NORMAL)) << "destroyed";
}

// ---------------------------------------------------------------------------------------------
// Objects

TEST_F(TIconsTest, IconsHoldCopiesAndGoThroughDestroyIcon) {
  const TWords Mask{0x00FFFFFF, 0, 0, 0x00FFFFFF, 0, 0};
  const TWords Color{0x80010203, 0, 0, 0, 0, 0xFF040506};
  HBITMAP MaskBitmap = BitmapOf(3, 2, Mask);
  HBITMAP ColorBitmap = BitmapOf(3, 2, Color);
  // Selected bitmaps are fine: the icon reads their pixels, it selects nothing.
  HDC DC = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, ColorBitmap);
  // Counted once the source bitmaps and the DC exist, so the differences below come from the icon
  // and its copies.
  const DWORD Start = LiveObjects();
  ICONINFO Info;
  Info.fIcon = true;
  Info.xHotspot = 7;  // an icon's hot spot is its centre whatever is given
  Info.hbmMask = MaskBitmap;
  Info.hbmColor = ColorBitmap;
  HICON Icon = CreateIconIndirect(&Info);
  ASSERT_NE(Icon, nullptr);
  EXPECT_EQ(LiveObjects(), Start + 1) << "one object, its bitmaps inside";
  SelectObject(DC, Old);
  DeleteObject(ColorBitmap);
  DeleteObject(MaskBitmap);

  ICONINFO Copy;
  ASSERT_TRUE(GetIconInfo(Icon, &Copy));
  // Start + 1 for the icon, - 2 for the deleted sources, + 2 for the new copies.
  EXPECT_EQ(LiveObjects(), Start + 1) << "two new bitmaps the caller deletes";
  EXPECT_TRUE(Copy.fIcon);
  // The centre of 3 x 2 in whole pixels is 3 / 2 = 1 and 2 / 2 = 1; the 7 given above is ignored.
  EXPECT_EQ(Copy.xHotspot, 1u);
  EXPECT_EQ(Copy.yHotspot, 1u);
  EXPECT_EQ(WordsOf(Copy.hbmMask), Mask);
  EXPECT_EQ(WordsOf(Copy.hbmColor), Color);
  ICONINFO Again;
  ASSERT_TRUE(GetIconInfo(Icon, &Again));
  EXPECT_NE(Again.hbmColor, Copy.hbmColor) << "new copies every time";
  for (HBITMAP B : {Copy.hbmMask, Copy.hbmColor, Again.hbmMask, Again.hbmColor})
    EXPECT_TRUE(DeleteObject(B));

  // Icons share the live count with the drawing objects but not their calls: DeleteObject,
  // SelectObject and GetObject all refuse one, and DestroyIcon in turn refuses a bitmap.
  EXPECT_FALSE(DeleteObject(Icon)) << "an icon goes through DestroyIcon";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SelectObject(DC, Icon), nullptr);
  EXPECT_EQ(GetObject(Icon, 0, nullptr), 0);
  HBITMAP Bitmap = CreateCompatibleBitmap(nullptr, 1, 1);
  EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(Bitmap)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  DeleteObject(Bitmap);
  EXPECT_TRUE(DestroyIcon(Icon));
  EXPECT_FALSE(DestroyIcon(Icon)) << "stale";
  EXPECT_FALSE(GetIconInfo(Icon, &Copy));
  DeleteDC(DC);

  // A cursor keeps its hot spot.
  MaskBitmap = BitmapOf(3, 2, Mask);
  // False for fIcon makes it a cursor, with hot spot (2, 1). The colour bitmap has no variable of
  // its own, so it is deleted through Info at the end.
  Info = ICONINFO{false, 2, 1, MaskBitmap, BitmapOf(3, 2, Color)};
  HICON Cursor = CreateIconIndirect(&Info);
  ASSERT_TRUE(GetIconInfo(Cursor, &Copy));
  EXPECT_FALSE(Copy.fIcon);
  EXPECT_EQ(Copy.xHotspot, 2u);
  EXPECT_EQ(Copy.yHotspot, 1u);
  DeleteObject(Copy.hbmMask);
  DeleteObject(Copy.hbmColor);
  DestroyIcon(Cursor);
  DeleteObject(Info.hbmColor);
  DeleteObject(MaskBitmap);
}

TEST_F(TIconsTest, CreateIconIndirectRefusesWhatItCannotMake) {
  HBITMAP Two = CreateCompatibleBitmap(nullptr, 2, 2);
  HBITMAP Wide = CreateCompatibleBitmap(nullptr, 3, 2);
  // Three rows cannot be split into equal AND and XOR halves, so this mask cannot stand alone.
  HBITMAP Odd = CreateCompatibleBitmap(nullptr, 2, 3);
  HBRUSH Brush = CreateSolidBrush(0);
  struct TCase {
    const char* Name;
    HBITMAP Mask, Color;
    Cardinal Error;
  } const Cases[] = {
      {"no mask", nullptr, Two, ERROR_INVALID_PARAMETER},
      {"sizes differ", Two, Wide, ERROR_INVALID_PARAMETER},
      {"odd mask alone", Odd, nullptr, ERROR_INVALID_PARAMETER},
      {"a brush for the mask", reinterpret_cast<HBITMAP>(Brush), Two, ERROR_INVALID_HANDLE},
      {"a brush for the colour", Two, reinterpret_cast<HBITMAP>(Brush), ERROR_INVALID_HANDLE},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ICONINFO Info{true, 0, 0, C.Mask, C.Color};
    SetLastError(0);
    EXPECT_EQ(CreateIconIndirect(&Info), nullptr);
    EXPECT_EQ(GetLastError(), C.Error);
  }
  EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);
  HICON Icon = IconOf(1, 1, {0}, {0});
  EXPECT_FALSE(GetIconInfo(Icon, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  DestroyIcon(Icon);
  // The casts give the braced list a single element type.
  for (HGDIOBJ O : {HGDIOBJ(Two), HGDIOBJ(Wide), HGDIOBJ(Odd), HGDIOBJ(Brush)})
    DeleteObject(O);
}

TEST_F(TIconsTest, FailedAllocationsLeaveNothingBehind) {
  HICON Icon = IconOf(2, 1, {0, 0}, {1, 2});
  HBITMAP Mask = CreateCompatibleBitmap(nullptr, 2, 1);
  ICONINFO Info{true, 0, 0, Mask, nullptr};
  Info.hbmColor = CreateCompatibleBitmap(nullptr, 2, 1);
  ICONINFO Out;
  struct TCase {
    const char* Name;
    // The number says which allocation fails. With 2 the first one succeeds, so the call has
    // something to release on its way out.
    Integer Failures;  // the first or the second of the two allocations fails
    // One signature for three different calls: lambdas without captures convert to this pointer,
    // and Boolean(...) turns a returned handle into whether there is one.
    Boolean (*Call)(HICON Icon, ICONINFO* Info, ICONINFO* Out);
  } const Cases[] = {
      {"create, mask", 1, [](HICON, ICONINFO* I, ICONINFO*) { return Boolean(CreateIconIndirect(I)); }},
      {"info, colour", 2, [](HICON Icon, ICONINFO*, ICONINFO* O) { return GetIconInfo(Icon, O); }},
      {"copy, colour", 2,
       [](HICON Icon, ICONINFO*, ICONINFO*) { return Boolean(CopyImage(Icon, IMAGE_ICON, 4, 4, 0)); }},
  };
  // Taken after all the setup, so that anything above it is left over from a failed call.
  const DWORD Start = LiveObjects();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetGdiAllocationFailures(C.Failures);
    EXPECT_FALSE(C.Call(Icon, &Info, &Out));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(LiveObjects(), Start);
    // Switched off before the next case or the clean-up, so that a failure still pending cannot
    // hit an unrelated allocation.
    SetGdiAllocationFailures(0);
  }
  DeleteObject(Info.hbmColor);
  DeleteObject(Mask);
  DestroyIcon(Icon);
}

// ---------------------------------------------------------------------------------------------
// Copies

TEST_F(TIconsTest, CopyImageAnswersTheIconItselfWhenNoCopyIsNeeded) {
  // 2 x 1: colour 1 and 2, mask 3 and 4 (words small enough to read as indexes).
  HICON Icon = IconOf(2, 1, {3, 4}, {1, 2});
  // The original may come back only when LR_COPYRETURNORG is given and the size stays the same;
  // the table varies both.
  constexpr UINT Keep = LR_COPYFROMRESOURCE | LR_COPYRETURNORG;
  struct TCase {
    const char* Name;
    // A 0 keeps that dimension, so 4 and 0 make a 4 x 1 copy. For a width of 1 the centre is 0.5 *
    // 2 / 1 = 1, which is the second pixel, hence colour 2 and mask 4.
    Integer W, H;
    UINT Flags;
    Boolean Same;
    TWords Color, Mask;  // of the copy
  } const Cases[] = {
      {"own size by zeros", 0, 0, Keep, true, {}, {}},
      {"own size given", 2, 1, Keep, true, {}, {}},
      {"own size without returning the original", 2, 1, LR_COPYFROMRESOURCE, false, {1, 2}, {3, 4}},
      {"no flags", 0, 0, 0, false, {1, 2}, {3, 4}},
      {"wider", 4, 0, Keep, false, {1, 1, 2, 2}, {3, 3, 4, 4}},
      {"taller", 0, 2, Keep, false, {1, 2, 1, 2}, {3, 4, 3, 4}},
      {"narrower: the centre falls in the second pixel", 1, 1, Keep, false, {2}, {4}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const DWORD Start = LiveObjects();
    HICON Copy = static_cast<HICON>(CopyImage(Icon, IMAGE_ICON, C.W, C.H, C.Flags));
    ASSERT_NE(Copy, nullptr);
    EXPECT_EQ(Copy == Icon, C.Same);
    // Nothing new was made, and destroying this handle would take the icon away from the cases
    // that follow.
    if (C.Same) continue;
    EXPECT_EQ(LiveObjects(), Start + 1);
    ICONINFO Info;
    ASSERT_TRUE(GetIconInfo(Copy, &Info));
    EXPECT_EQ(WordsOf(Info.hbmColor), C.Color);
    EXPECT_EQ(WordsOf(Info.hbmMask), C.Mask);
    DeleteObject(Info.hbmColor);
    DeleteObject(Info.hbmMask);
    EXPECT_TRUE(DestroyIcon(Copy));
  }

  // A stretched copy keeps drawing with alpha.
  HICON Alpha = IconOf(1, 1, {0x00FFFFFF}, {0x80000080});
  // If the copy lost its alpha, the mask rule would apply below and leave 0x00000080 in place of
  // the blended 0xFF000080.
  HICON Big = static_cast<HICON>(CopyImage(Alpha, IMAGE_ICON, 2, 2, Keep));
  TSurface S(2, 2);
  S.Fill(0xFF000000);
  DrawIconEx(S.DC, 0, 0, Big, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(S.Words(), TWords(4, 0xFF000080)) << "alpha 0x80 + 0xFF * 127 / 255";
  DestroyIcon(Big);
  DestroyIcon(Alpha);

  HBITMAP Bitmap = CreateCompatibleBitmap(nullptr, 1, 1);
  struct TBad {
    const char* Name;
    // A plain HANDLE, so that the table can hold both the icon and a bitmap passed off as one.
    HANDLE Image;
    UINT Type;
    Integer W;
    UINT Flags;
    Cardinal Error;
  } const Bad[] = {
      {"a bitmap type", Icon, 0, 0, Keep, ERROR_INVALID_PARAMETER},
      {"an unknown flag", Icon, IMAGE_ICON, 0, Keep | 0x8, ERROR_INVALID_PARAMETER},
      {"a negative width", Icon, IMAGE_ICON, -1, Keep, ERROR_INVALID_PARAMETER},
      {"a bitmap", Bitmap, IMAGE_ICON, 0, Keep, ERROR_INVALID_HANDLE},
  };
  for (const TBad& C : Bad) {
    SCOPED_TRACE(C.Name);
    SetLastError(0);
    EXPECT_EQ(CopyImage(C.Image, C.Type, C.W, 0, C.Flags), nullptr);
    EXPECT_EQ(GetLastError(), C.Error);
  }
  DeleteObject(Bitmap);
  DestroyIcon(Icon);
}

}  // namespace
