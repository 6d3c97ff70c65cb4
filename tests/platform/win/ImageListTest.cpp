#include "platform/win/ImageList.h"

#include <gtest/gtest.h>

#include <vector>

#include "GdiTestSupport.h"
#include "WindowTestSupport.h"
#include "platform/win/Input.h"

namespace {

// Pixels as 0xAARRGGBB words, premultiplied.
constexpr DWORD Semi = 0x80643214;    // straight (200, 100, 40) at alpha 128: R 100, G 50, B 20
constexpr DWORD Solid = 0xFF0A14FA;   // opaque R 10, G 20, B 250
constexpr DWORD Clear = 0x00000000;   // transparent
constexpr DWORD Ground = 0xFF204060;  // the opaque destination: R 32, G 64, B 96

// A 16 x 16 image: columns 0-7 half transparent, 8-11 opaque, 12-15 transparent.
std::vector<DWORD> TestImage() {
  std::vector<DWORD> Words(256);
  for (Integer Y = 0; Y < 16; ++Y)
    for (Integer X = 0; X < 16; ++X)
      Words[size_t(Y * 16 + X)] = X < 8 ? Semi : X < 12 ? Solid : Clear;
  return Words;
}

// A list that goes with the object.
struct TList {
  HIMAGELIST Handle;
  explicit TList(UINT Flags, Integer cx = 16, Integer cy = 16)
      : Handle(ImageList_Create(cx, cy, Flags, 0, 4)) {}
  ~TList() { ImageList_Destroy(Handle); }
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  operator HIMAGELIST() const { return Handle; }
};

// Adds the words as images side by side (Width a multiple of the list's side).
Integer AddWords(HIMAGELIST List, Integer Width, Integer Height, const std::vector<DWORD>& Words,
                 const std::vector<DWORD>* Mask = nullptr) {
  HBITMAP Image = BitmapOf(Width, Height, Words);
  HBITMAP MaskBitmap = Mask ? BitmapOf(Width, Height, *Mask) : nullptr;
  const Integer Index = ImageList_Add(List, Image, MaskBitmap);
  DeleteObject(Image);
  if (MaskBitmap) DeleteObject(MaskBitmap);
  return Index;
}

// Image Index as the list holds it: drawn transparently onto pixels of 0, row by row.
std::vector<DWORD> Held(HIMAGELIST List, Integer Index, Integer Side = 16) {
  TSurface S(Side, Side);
  ImageList_Draw(List, Index, S.DC, 0, 0, ILD_TRANSPARENT);
  return S.Words();
}

class ImageList : public TGdiTest {};

// Each byte through Mul(I, J) = round(I * J / 255), worked out by hand for the three kinds of
// pixel over the destination Ground (B 96, G 64, R 32, A 255):
// - over the DC, T' = Mul(T, 255 - a) + S: the half-transparent pixel gives B Mul(96, 127) + 20 =
//   68, G 32 + 50 = 82, R 16 + 100 = 116, A 127 + 128 = 255; the opaque one replaces T, the clear
//   one leaves it.
// - over the background Bk = RGB(250, 0, 128), opaque: c' = Mul(Bk.c, 255 - a) + c.
// - ILD_BLEND50 with blue: c' = Mul(c, 127) + Mul(Mul(F.c, a), 128), alpha kept; with CLR_NONE
//   every byte x' = Mul(x, 127), so the half-transparent pixel keeps alpha 64 over T.
TEST_F(ImageList, DrawExOfAHalfTransparentImageFollowsTheTableArithmetic) {
  constexpr COLORREF Bk = RGB(250, 0, 128);
  constexpr COLORREF Blue = RGB(0, 0, 255);
  struct TRow {
    const char* Name;
    UINT Style;
    COLORREF ListBk;  // the list's own background
    COLORREF RgbBk, RgbFg;
    DWORD Semi, Solid, Clear;  // what the three kinds of pixel leave on Ground
  };
  const TRow Rows[] = {
      {"normal, no background anywhere", ILD_NORMAL, CLR_NONE, CLR_DEFAULT, CLR_DEFAULT, 0xFF745244, Solid,
       Ground},
      {"normal, rgbBk none over a list background", ILD_NORMAL, Bk, CLR_NONE, CLR_DEFAULT, 0xFF745244, Solid,
       Ground},
      {"transparent wins over rgbBk", ILD_TRANSPARENT, CLR_NONE, Bk, CLR_DEFAULT, 0xFF745244, Solid, Ground},
      // B Mul(128, 127) + 20 = 84, G 0 + 50, R Mul(250, 127) + 100 = 225; the clear pixel is Bk.
      {"rgbBk set", ILD_NORMAL, CLR_NONE, Bk, CLR_DEFAULT, 0xFFE13254, Solid, 0xFFFA0080},
      {"the list's background by CLR_DEFAULT", ILD_NORMAL, Bk, CLR_DEFAULT, CLR_DEFAULT, 0xFFE13254, Solid,
       0xFFFA0080},
      // Semi: B Mul(20, 127) + Mul(128, 128) = 10 + 64 = 74, then over T: Mul(96, 127) + 74 = 122;
      // G 25 then 57; R 50 then 66. Solid: B Mul(250, 127) + Mul(255, 128) = 253, G 10, R 5.
      {"blend 50 with blue", ILD_BLEND50, CLR_NONE, CLR_DEFAULT, Blue, 0xFF42397A, 0xFF050AFD, Ground},
      // Semi: bytes 10, 25, 50, alpha 64; over T: Mul(96, 191) + 10 = 82, Mul(64, 191) + 25 = 73,
      // Mul(32, 191) + 50 = 74. Solid: 125, 10, 5 at alpha 127 over T.
      {"blend 50 fading (CLR_NONE)", ILD_BLEND50, CLR_NONE, CLR_DEFAULT, CLR_NONE, 0xFF4A4952, 0xFF152AAD,
       Ground},
      // Weight 64: Semi B Mul(20, 191) + Mul(128, 64) = 15 + 32 = 47, then over Bk: Mul(128, 127) + 47
      // = 111; G 37 + 0; R 75 + Mul(250, 127) = 200.
      {"blend 25 with blue over rgbBk", ILD_BLEND25, CLR_NONE, Bk, Blue, 0xFFC8256F, 0xFF070FFB, 0xFFFA0080},
      // The mask: black where the image shows, white where it is clear, alpha 0 as raster steps.
      {"mask", ILD_MASK, CLR_NONE, Bk, Blue, 0x00000000, 0x00000000, 0x00FFFFFF},
  };
  TList List(ILC_COLOR32);
  ASSERT_EQ(AddWords(List, 16, 16, TestImage()), 0);
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Name);
    ImageList_SetBkColor(List, R.ListBk);
    TSurface S(16, 16);
    S.Fill(Ground);
    ASSERT_TRUE(ImageList_DrawEx(List, 0, S.DC, 0, 0, 0, 0, R.RgbBk, R.RgbFg, R.Style));
    EXPECT_EQ(S.Word(3, 5), R.Semi);
    EXPECT_EQ(S.Word(9, 5), R.Solid);
    EXPECT_EQ(S.Word(14, 5), R.Clear);
  }
}

TEST_F(ImageList, DrawExTakesThePartAskedForAtThePointWithinTheClip) {
  TList List(ILC_COLOR32);
  ASSERT_EQ(AddWords(List, 16, 16, TestImage()), 0);
  TSurface S(32, 32);
  IntersectClipRect(S.DC, 0, 0, 12, 32);
  // 10 x 4 pixels of the image at (2, 3): columns 2..11 of the surface, of which 0..11 are visible.
  ASSERT_TRUE(ImageList_DrawEx(List, 0, S.DC, 2, 3, 10, 4, CLR_NONE, CLR_NONE, ILD_NORMAL));
  EXPECT_EQ(S.Word(2, 3), Semi);
  EXPECT_EQ(S.Word(11, 6), Solid);
  EXPECT_EQ(S.Word(11, 7), 0u);  // below the 4 rows
  EXPECT_EQ(S.Word(1, 3), 0u);   // left of the point
  EXPECT_EQ(S.Word(12, 3), 0u);  // the image's column 10 lies outside the clip
}

// What a list keeps of the same pixels by its depth and mask: 32 bits keep the alpha; a lower
// depth with a mask keeps whether a pixel shows (the half-transparent colour straight and
// opaque: 100 * 255 / 128 = 199, 100, 40); without a mask every pixel shows, the clear ones black.
TEST_F(ImageList, EachDepthKeepsItsAlphaOrItsMask) {
  struct TRow {
    const char* Name;
    UINT Flags;
    DWORD Semi, Clear;
  };
  const TRow Rows[] = {
      {"32 bits", ILC_COLOR32, Semi, Clear},
      {"device dependent", ILC_COLORDDB, Semi, Clear},
      {"24 bits with a mask", ILC_COLOR24 | ILC_MASK, 0xFFC76428, Clear},
      {"8 bits with a mask", ILC_COLOR8 | ILC_MASK, 0xFFC76428, Clear},
      {"24 bits without a mask", ILC_COLOR24, 0xFFC76428, 0xFF000000},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Name);
    TList List(R.Flags);
    ASSERT_EQ(AddWords(List, 16, 16, TestImage()), 0);
    const std::vector<DWORD> Pixels = Held(List, 0);
    EXPECT_EQ(Pixels[3], R.Semi);
    EXPECT_EQ(Pixels[9], Solid);
    EXPECT_EQ(Pixels[14], R.Clear);
  }
}

// GDI writes no alpha: such a bitmap is opaque, and a mask or a mask colour makes its holes.
TEST_F(ImageList, BitmapsWithoutAlphaAreOpaqueWithTheirMaskOrMaskColour) {
  TList List(ILC_COLOR32);
  std::vector<DWORD> Drawn(256, 0x00123456), Mask(256, 0);
  Drawn[5] = 0x00FF00FF;
  Mask[7] = 0x00FFFFFF;
  ASSERT_EQ(AddWords(List, 16, 16, Drawn, &Mask), 0);
  HBITMAP Keyed = BitmapOf(16, 16, Drawn);
  ASSERT_EQ(ImageList_AddMasked(List, Keyed, RGB(255, 0, 255)), 1);
  DeleteObject(Keyed);
  const std::vector<DWORD> WithMask = Held(List, 0), WithKey = Held(List, 1);
  EXPECT_EQ(WithMask[0], 0xFF123456u);
  EXPECT_EQ(WithMask[5], 0xFFFF00FFu);
  EXPECT_EQ(WithMask[7], 0u);
  EXPECT_EQ(WithKey[5], 0u);
  EXPECT_EQ(WithKey[7], 0xFF123456u);
}

TEST_F(ImageList, AddRemoveCopyReplaceAndSizeKeepTheImagesInOrder) {
  TList List(ILC_COLOR32, 2, 2);
  // Three images side by side, one colour each; a bitmap 7 wide holds three and a leftover.
  std::vector<DWORD> Row(14);
  for (Integer Y = 0; Y < 2; ++Y)
    for (Integer X = 0; X < 7; ++X)
      Row[size_t(Y * 7 + X)] = 0xFF000000u | DWORD(X / 2 + 1);
  ASSERT_EQ(AddWords(List, 7, 2, Row), 0);
  ASSERT_EQ(ImageList_GetImageCount(List), 3);
  auto Colour = [&](Integer Index) { return Held(List, Index, 2)[3]; };
  EXPECT_EQ(Colour(2), 0xFF000003u);
  ASSERT_TRUE(ImageList_Copy(List, 0, List, 2, ILCF_SWAP));
  EXPECT_EQ(Colour(0), 0xFF000003u);
  EXPECT_EQ(Colour(2), 0xFF000001u);
  ASSERT_TRUE(ImageList_Copy(List, 1, List, 0, ILCF_MOVE));
  EXPECT_EQ(Colour(1), 0xFF000003u);
  ASSERT_TRUE(ImageList_Remove(List, 0));
  EXPECT_EQ(ImageList_GetImageCount(List), 2);
  EXPECT_EQ(Colour(1), 0xFF000001u);
  HBITMAP Other = BitmapOf(2, 2, std::vector<DWORD>(4, 0xFF0000AA));
  ASSERT_TRUE(ImageList_Replace(List, 1, Other, nullptr));
  DeleteObject(Other);
  EXPECT_EQ(Colour(1), 0xFF0000AAu);
  // Enough images to make the list grow several times keep their pixels.
  for (Integer I = 0; I < 40; ++I)
    ASSERT_EQ(AddWords(List, 2, 2, std::vector<DWORD>(4, 0xFF000100u + DWORD(I))), 2 + I);
  EXPECT_EQ(Colour(1), 0xFF0000AAu);
  EXPECT_EQ(Colour(41), 0xFF000127u);
  ASSERT_TRUE(ImageList_SetIconSize(List, 4, 3));
  Integer cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(List, &cx, &cy));
  EXPECT_EQ(cx, 4);
  EXPECT_EQ(cy, 3);
  EXPECT_EQ(ImageList_GetImageCount(List), 0);
  ASSERT_EQ(AddWords(List, 4, 3, std::vector<DWORD>(12, Solid)), 0);
  ASSERT_TRUE(ImageList_Remove(List, -1));
  EXPECT_EQ(ImageList_GetImageCount(List), 0);
}

TEST_F(ImageList, BadHandlesIndexesAndSizesAreRefused) {
  EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR32, 0, 0), nullptr);
  EXPECT_EQ(ImageList_Create(16, ImageListMaxSide + 1, ILC_COLOR32, 0, 0), nullptr);
  EXPECT_EQ(ImageList_Create(16, 16, 0x30, 0, 0), nullptr);  // no such depth
  TList Widest(ILC_COLOR32, ImageListMaxSide, 1);
  EXPECT_NE(Widest.Handle, nullptr);
  TList List(ILC_COLOR32);
  ASSERT_EQ(AddWords(List, 16, 16, TestImage()), 0);
  TSurface S(16, 16);
  for (const Integer Index : {-1, 1, 1000}) {
    SCOPED_TRACE(Index);
    EXPECT_FALSE(ImageList_Draw(List, Index, S.DC, 0, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_DrawEx(List, Index, S.DC, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_BLEND50));
    EXPECT_FALSE(ImageList_Remove(List, Index == -1 ? -2 : Index));
    EXPECT_FALSE(ImageList_Copy(List, 0, List, Index, ILCF_SWAP));
  }
  EXPECT_EQ(S.Words(), std::vector<DWORD>(256, 0u));
  EXPECT_FALSE(ImageList_Draw(List, 0, nullptr, 0, 0, ILD_NORMAL));
  EXPECT_FALSE(ImageList_SetIconSize(List, ImageListMaxSide + 1, 16));
  EXPECT_EQ(ImageList_GetImageCount(List), 1);
  // A bitmap narrower than one image adds nothing.
  EXPECT_EQ(AddWords(List, 15, 16, std::vector<DWORD>(240, Solid)), -1);
  // 2^26 pixels hold 262,144 images of 16 x 16: a row of one more is refused before it is read.
  HBITMAP Row = CreateBitmap(16 * 262'144, 1, 1, 32, nullptr);
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(ImageList_Add(List, Row, nullptr), -1);
  DeleteObject(Row);
  EXPECT_EQ(ImageList_GetImageCount(List), 1);
  // A handle that is gone, or never was.
  HIMAGELIST Gone = ImageList_Create(16, 16, ILC_COLOR32, 0, 0);
  ASSERT_TRUE(ImageList_Destroy(Gone));
  EXPECT_FALSE(ImageList_Destroy(Gone));
  EXPECT_EQ(ImageList_GetImageCount(Gone), 0);
  EXPECT_FALSE(ImageList_Draw(Gone, 0, S.DC, 0, 0, ILD_NORMAL));
  EXPECT_EQ(AddWords(Gone, 16, 16, TestImage()), -1);
}

// ---------------------------------------------------------------------------------------------

class ImageListDrag : public wintest::WindowCore {};

TEST_F(ImageListDrag, WithoutADragEveryDragRoutineAnswersFalse) {
  EXPECT_FALSE(ImageList_DragMove(10, 10));
  EXPECT_FALSE(ImageList_DragEnter(nullptr, 10, 10));
  EXPECT_FALSE(ImageList_DragShowNolock(true));
  EXPECT_FALSE(ImageList_DragLeave(nullptr));
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
  ImageList_EndDrag();
  TList List(ILC_COLOR32);
  EXPECT_FALSE(ImageList_BeginDrag(List, 0, 0, 0));  // no image 0
  EXPECT_EQ(ImageList_DragWindow(), nullptr);
}

TEST_F(ImageListDrag, TheImageFollowsTheLockWindowsPointsAndNeverActivates) {
  wintest::TLogWindow Form(WS_POPUP | WS_VISIBLE, nullptr, {40, 30, 240, 180});
  SetActiveWindow(Form);
  TList List(ILC_COLOR32);
  ASSERT_EQ(AddWords(List, 16, 16, std::vector<DWORD>(256, Solid)), 0);
  ASSERT_TRUE(ImageList_BeginDrag(List, 0, 4, 6));
  const HWND Drag = ImageList_DragWindow();
  ASSERT_NE(Drag, nullptr);
  EXPECT_FALSE(IsWindowVisible(Drag));
  ASSERT_TRUE(ImageList_DragEnter(Form, 20, 30));
  wintest::Pump();
  RECT R;
  GetWindowRect(Drag, &R);
  EXPECT_EQ(R, (RECT{40 + 20 - 4, 30 + 30 - 6, 40 + 20 - 4 + 16, 30 + 30 - 6 + 16}));
  EXPECT_TRUE(IsWindowVisible(Drag));
  EXPECT_EQ(GetWindowTypeHint(Drag), TWindowTypeHint::Dnd);
  EXPECT_EQ(GetWindowLongPtrW(Drag, GWL_EXSTYLE) & (WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED),
            LONG_PTR(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED));
  // The pointer passes through the image to the form below it.
  wintest::Log().clear();
  Headless::MovePointer(60, 60);
  wintest::Pump();
  EXPECT_FALSE(wintest::MessagesOf(Form, {WM_MOUSEMOVE}).empty());
  ASSERT_TRUE(ImageList_DragMove(100, 50));
  GetWindowRect(Drag, &R);
  EXPECT_EQ(R.left, 40 + 100 - 4);
  EXPECT_EQ(R.top, 30 + 50 - 6);
  POINT At, Hot;
  EXPECT_NE(ImageList_GetDragImage(&At, &Hot), nullptr);
  EXPECT_EQ(At.x, 100);
  EXPECT_EQ(Hot.y, 6);
  ASSERT_TRUE(ImageList_DragShowNolock(false));
  EXPECT_FALSE(IsWindowVisible(Drag));
  ASSERT_TRUE(ImageList_DragShowNolock(true));
  EXPECT_EQ(GetActiveWindow(), Form.Handle());
  ImageList_EndDrag();
  EXPECT_FALSE(IsWindow(Drag));
  EXPECT_FALSE(ImageList_DragMove(0, 0));
  EXPECT_EQ(GetActiveWindow(), Form.Handle());
}

TEST_F(ImageListDrag, ADragWindowDestroyedBySomeoneElseEndsTheDragQuietly) {
  TList List(ILC_COLOR32);
  ASSERT_EQ(AddWords(List, 16, 16, TestImage()), 0);
  ASSERT_TRUE(ImageList_BeginDrag(List, 0, 0, 0));
  ASSERT_TRUE(ImageList_DragEnter(nullptr, 5, 5));
  DestroyWindow(ImageList_DragWindow());
  EXPECT_EQ(ImageList_DragWindow(), nullptr);
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
  EXPECT_FALSE(ImageList_DragMove(10, 10));
  ImageList_EndDrag();
  // A new drag starts as if nothing had happened.
  ASSERT_TRUE(ImageList_BeginDrag(List, 0, 0, 0));
  ImageList_EndDrag();
}

}  // namespace
