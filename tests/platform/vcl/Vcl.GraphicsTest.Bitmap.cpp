// The bitmap: its handle and size, the pixels kept across changes of size and format, its
// canvas, handles taken over and handed out, transparency, copies and drawing.
#include <functional>

#include "TestSupport.h"
#include "Vcl.GraphicsTest.h"

namespace {

using BitmapTest = VclGraphicsTest;

// Width and height must both be above 0 before there are pixels. Until then Handle() answers null
// and creates nothing, so HandleAllocated is asked after Handle() to show that the question left
// no bitmap behind.
TEST_F(BitmapTest, ANewBitmapIsEmptyWithoutAHandle) {
  TOwned<TBitmap> Bitmap = MakeOwned<TBitmap>();
  EXPECT_TRUE(Bitmap->Empty());
  EXPECT_EQ(Bitmap->Width(), 0);
  EXPECT_EQ(Bitmap->PixelFormat(), pfDevice);
  EXPECT_EQ(Bitmap->AlphaFormat(), afIgnored);
  EXPECT_EQ(Bitmap->HandleType(), bmDIB);
  EXPECT_EQ(Bitmap->Palette(), nullptr);
  EXPECT_FALSE(Bitmap->Transparent());
  EXPECT_FALSE(Bitmap->SupportsPartialTransparency());
  EXPECT_EQ(Bitmap->Handle(), nullptr);
  EXPECT_FALSE(Bitmap->HandleAllocated());
  // With no bottom-left pixel to take a colour from, the automatic transparent colour stays
  // clDefault.
  EXPECT_EQ(Bitmap->TransparentColor(), clDefault);

  Bitmap->SetWidth(3);
  EXPECT_TRUE(Bitmap->Empty()) << "no height yet";
  EXPECT_EQ(Bitmap->Handle(), nullptr);
  Bitmap->SetHeight(2);
  ASSERT_NE(Bitmap->Handle(), nullptr);
  EXPECT_EQ(BitmapPixels(*Bitmap), std::vector<DWORD>(6, 0)) << "a new bitmap's pixels are 0";
}

// The part both sizes share stays where it was; new pixels are 0.
TEST_F(BitmapTest, SetSizeKeepsTheSharedPixels) {
  // Each case starts from 3 x 2 with the rows 1 2 3 and 4 5 6, listed from the top. Growing to 4 x
  // 3 adds a 0 at the end of both rows and a third row of zeros; going to 2 x 3 cuts 3 and 6 off
  // and adds the row 0 0.
  struct {
    Integer Width, Height;
    std::vector<DWORD> Pixels;
  } const Cases[] = {
      {4, 3, {1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0}},
      {2, 1, {1, 2}},
      {2, 3, {1, 2, 4, 5, 0, 0}},
      {3, 2, {1, 2, 3, 4, 5, 6}},
      {0, 5, {}},
      {-4, 2, {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Width << "x" << Case.Height);
    TOwned<TBitmap> Bitmap = MakeBitmap(3, 2, pf32bit, {1, 2, 3, 4, 5, 6});
    Bitmap->SetSize(Case.Width, Case.Height);
    // A negative size counts as 0, so -4 reads back as 0 and not as an error. Either side being 0
    // means no pixels, and then there must be no handle either.
    EXPECT_EQ(Bitmap->Width(), std::max(Case.Width, 0));
    EXPECT_EQ(BitmapPixels(*Bitmap), Case.Pixels);
    EXPECT_EQ(Bitmap->HandleAllocated(), !Case.Pixels.empty());
  }
}

// 70000 x 70000 is 4,900,000,000 pixels, more than 32 bits can count. The old handle must survive
// by identity, not just by content, so the new bitmap has to exist before the old one is let go.
TEST_F(BitmapTest, ASizeBeyondTheGdiRaisesAndKeepsTheBitmap) {
  TOwned<TBitmap> Bitmap = MakeBitmap(2, 1, pf24bit, {7, 8});
  HBITMAP Before = Bitmap->Handle();
  ExpectRaises<EOutOfResources>([&] { Bitmap->SetSize(70000, 70000); }, u"Out of system resources");
  EXPECT_EQ(Bitmap->Width(), 2);
  EXPECT_EQ(Bitmap->Handle(), Before);
  EXPECT_EQ(BitmapPixels(*Bitmap), (std::vector<DWORD>{7, 8}));
}

// Formats below 32 bits carry alpha 0; the alpha format says whether the colours are
// premultiplied, and a change converts them so that the picture stays the same.
TEST_F(BitmapTest, FormatChangesConvertThePixels) {
  // The two constants are one picture in two forms: 200 * 128 / 255 = 100.4 and 100 * 128 / 255 =
  // 50.2, rounded to 100 and 50. Alpha itself is the same in both.
  const DWORD Straight = Argb(128, 200, 100, 0);
  const DWORD Premultiplied = Argb(128, 100, 50, 0);
  struct {
    const char* Name;
    TPixelFormat FromFormat;
    TAlphaFormat FromAlpha;
    DWORD Pixel;
    TPixelFormat ToFormat;
    TAlphaFormat ToAlpha;
    DWORD Expected;
  } const Cases[] = {
      {"to 24 bits the alpha goes", pf32bit, afIgnored, Straight, pf24bit, afIgnored, Argb(0, 200, 100, 0)},
      {"the device format is 32 bits", pfDevice, afIgnored, Straight, pf8bit, afIgnored,
       Argb(0, 200, 100, 0)},
      {"to 32 bits nothing changes", pf24bit, afIgnored, Argb(0, 1, 2, 3), pf32bit, afIgnored,
       Argb(0, 1, 2, 3)},
      {"straight to premultiplied", pf32bit, afDefined, Straight, pf32bit, afPremultiplied, Premultiplied},
      {"ignored to premultiplied", pf32bit, afIgnored, Straight, pf32bit, afPremultiplied, Premultiplied},
      // 100 * 255 / 128 = 199.2 and 50 * 255 / 128 = 99.6: what premultiplying lost stays lost.
      {"premultiplied to straight", pf32bit, afPremultiplied, Premultiplied, pf32bit, afDefined,
       Argb(128, 199, 100, 0)},
      {"premultiplied to ignored", pf32bit, afPremultiplied, Premultiplied, pf32bit, afIgnored,
       Argb(128, 199, 100, 0)},
      {"no alpha at all gives black", pf32bit, afPremultiplied, Argb(0, 0, 0, 0), pf32bit, afDefined, 0},
      {"below 32 bits the alpha format converts nothing", pf24bit, afIgnored, Argb(0, 200, 100, 0), pf24bit,
       afPremultiplied, Argb(0, 200, 100, 0)},
  };
  // The way back rounds to the nearest too: 199.2 becomes 199 and 99.6 becomes 100, so a round
  // trip through premultiplied can lose 1 in a channel.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TOwned<TBitmap> Bitmap = MakeBitmap(1, 1, Case.FromFormat, {Case.Pixel}, Case.FromAlpha);
    // The pixel format goes first, so the alpha format is applied to pixels that already have
    // their final depth. In the last case that depth is 24 bits and alpha is 0: multiplying by it
    // would turn 200, 100, 0 black, hence the rule that nothing is converted there.
    Bitmap->SetPixelFormat(Case.ToFormat);
    Bitmap->SetAlphaFormat(Case.ToAlpha);
    EXPECT_EQ(BitmapPixels(*Bitmap), std::vector<DWORD>{Case.Expected});
    // The header gives the depth of the format asked for. For pf8bit it says 8, yet the pixel
    // above came back as exactly 200, 100, 0, not as the nearest colour of a palette.
    EXPECT_EQ(Bitmap->InfoHeader().biBitCount, Case.ToFormat == pf8bit    ? 8
                                               : Case.ToFormat == pf24bit ? 24
                                                                          : 32);
  }
}

// Neither condition is enough alone: 32 bits with afIgnored fails, and so does 24 bits with
// afPremultiplied. pfDevice fails even with afDefined, although its pixels are 32 bits wide,
// because the format itself is compared and not the depth.
TEST_F(BitmapTest, PartialTransparencyNeedsThirtyTwoBitsWithAlpha) {
  struct {
    TPixelFormat Format;
    TAlphaFormat Alpha;
    bool Partial;
  } const Cases[] = {
      {pf32bit, afPremultiplied, true},  {pf32bit, afDefined, true},   {pf32bit, afIgnored, false},
      {pf24bit, afPremultiplied, false}, {pfDevice, afDefined, false},
  };
  for (const auto& Case : Cases) {
    TOwned<TBitmap> Bitmap = MakeOwned<TBitmap>();
    Bitmap->SetPixelFormat(Case.Format);
    Bitmap->SetAlphaFormat(Case.Alpha);
    EXPECT_EQ(Bitmap->SupportsPartialTransparency(), Case.Partial)
        << int(Case.Format) << " " << int(Case.Alpha);
  }
}

// Drawing on the bitmap's canvas changes its pixels and tells the bitmap; a new size gives the
// canvas a new DC over the new pixels.
TEST_F(BitmapTest, TheCanvasDrawsIntoTheBitmap) {
  TOwned<TBitmap> Bitmap = MakeOwned<TBitmap>();
  // The size is set before the handler is attached, so that the count below holds only what
  // drawing reports.
  Bitmap->SetSize(3, 1);
  int Changes = 0;
  Bitmap->SetOnChange([&](TObject* Sender) {
    EXPECT_EQ(Sender, Bitmap.get());
    ++Changes;
  });
  TCanvas* Canvas = Bitmap->Canvas();
  // Choosing a brush colour is not a change of the bitmap: after this line and one FillRect the
  // count must be 1, not 2.
  Canvas->Brush()->SetColor(clRed);
  Canvas->FillRect(TRect(0, 0, 2, 1));
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(Bitmap->Modified());
  // Right and bottom are exclusive, so the rectangle 0 to 2 covers x = 0 and 1. clRed is 0x0000FF
  // as a TColor, with red in the low byte, while a pixel has red in the third byte and reads
  // 0xFF0000.
  EXPECT_EQ(BitmapPixels(*Bitmap), (std::vector<DWORD>{0xFF0000, 0xFF0000, 0}));

  Bitmap->SetSize(4, 1);
  // The canvas object outlives the change of size, so a pointer taken before it stays usable; only
  // the DC beneath it is replaced.
  EXPECT_EQ(Bitmap->Canvas(), Canvas);
  Canvas->Brush()->SetColor(clBlue);
  // x = 3 exists only in the new pixels. A canvas still drawing through a DC on the old bitmap, 3
  // wide, would leave the fourth pixel 0.
  Canvas->FillRect(TRect(3, 0, 4, 1));
  EXPECT_EQ(BitmapPixels(*Bitmap), (std::vector<DWORD>{0xFF0000, 0xFF0000, 0, 0x0000FF}));

  // The handle can be deleted once the bitmap is selected nowhere: the canvas lets it go.
  HBITMAP Taken = Bitmap->ReleaseHandle();
  EXPECT_TRUE(DeleteObject(Taken));
  EXPECT_EQ(Canvas->ClipRect(), TRect(0, 0, 4, 1)) << "a blank bitmap of the same size";
}

TEST_F(BitmapTest, SetHandleTakesTheBitmapOver) {
  // Two rows of three, top row first. Only the fourth value, the bottom-left pixel, has an alpha
  // above 0.
  const DWORD Rows[] = {1, 2, 3, Argb(128, 100, 50, 0), 5, 6};
  struct {
    const char* Name;
    // Each case makes its handle inside the loop because SetHandle takes ownership: the bitmap
    // deletes it, and the test must not.
    std::function<HBITMAP()> Make;
    TBitmapHandleType Type;
  } const Cases[] = {
      {"a bitmap without memory of ours", [&] { return CreateBitmap(3, 2, 1, 32, Rows); }, bmDDB},
      {"a DIB section",
       [&] {
         BITMAPINFO Info{};
         // The negative height makes the section top-down, so the copy of Rows puts its first
         // three values in the top row, the order CreateBitmap uses as well.
         Info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
         void* Bits = nullptr;
         HBITMAP H = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
         std::memcpy(Bits, Rows, sizeof Rows);
         return H;
       },
       bmDIB},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TOwned<TBitmap> Bitmap = MakeOwned<TBitmap>();
    // A format other than the handle's is set first, to show that taking a handle over replaces
    // the format with that of the handle's own depth.
    Bitmap->SetPixelFormat(pf24bit);
    HBITMAP Handle = Case.Make();
    Bitmap->SetHandle(Handle);
    EXPECT_EQ(Bitmap->Handle(), Handle);
    EXPECT_EQ(Bitmap->Width(), 3);
    EXPECT_EQ(Bitmap->Height(), 2);
    EXPECT_EQ(Bitmap->PixelFormat(), pf32bit);
    EXPECT_EQ(Bitmap->HandleType(), Case.Type);
    // The pixel is R 100, G 50, B 0, which is 0x64, 0x32, 0x00; a TColor keeps blue highest,
    // giving 0x003264.
    EXPECT_EQ(Bitmap->TransparentColor(), TColor(0x003264)) << "the bottom-left pixel's R, G, B";

    // Pixel work reaches the handle's own pixels however it was made: premultiplied, the
    // pixels without alpha become 0.
    Bitmap->SetAlphaFormat(afPremultiplied);
    TTarget Target(3, 2);
    Target.Canvas->Draw(0, 0, Bitmap.get());
    // Going from ignored to premultiplied gives 100 * 128 / 255 = 50.2 and 50 * 128 / 255 = 25.1,
    // so 50 and 25. The other five pixels have alpha 0 and are multiplied away.
    EXPECT_EQ(Target.Pixels(), (std::vector<DWORD>{0, 0, 0, Argb(128, 50, 25, 0), 0, 0}));
  }
}

TEST_F(BitmapTest, ABadHandleStaysTheCallers) {
  TOwned<TBitmap> Bitmap = MakeBitmap(2, 1, pf24bit, {1, 2});
  // A brush is a valid GDI object of the wrong kind, so the refusal has to come from asking what
  // the handle is, not from the handle being dead.
  HBRUSH NotABitmap = CreateSolidBrush(0);
  ExpectRaises<EInvalidGraphic>([&] { Bitmap->SetHandle(reinterpret_cast<HBITMAP>(NotABitmap)); },
                                u"Bitmap image is not valid");
  // The check comes before the bitmap gives up its own pixels. Ownership does not pass on failure
  // either: the brush can still be deleted by the test, which must do so.
  EXPECT_EQ(BitmapPixels(*Bitmap), (std::vector<DWORD>{1, 2}));
  EXPECT_TRUE(DeleteObject(NotABitmap));

  // Null is no error, unlike a handle of the wrong kind: it empties the bitmap.
  Bitmap->SetHandle(nullptr);
  EXPECT_TRUE(Bitmap->Empty());
  EXPECT_FALSE(Bitmap->HandleAllocated());
}

TEST_F(BitmapTest, ReleaseHandleHandsTheBitmapOverAndKeepsTheSize) {
  TOwned<TBitmap> Bitmap = MakeBitmap(2, 1, pf32bit, {1, 2});
  // Windows does not delete a bitmap that is selected in a DC, so ReleaseHandle has to take it out
  // of the canvas first. Without this line the delete at the end would prove nothing.
  Bitmap->Canvas()->Handle();  // the bitmap is selected in the canvas's DC
  HBITMAP Taken = Bitmap->ReleaseHandle();
  // Asked before the pixels are read, because reading them makes the new blank bitmap and
  // allocates a handle again.
  EXPECT_FALSE(Bitmap->HandleAllocated());
  EXPECT_EQ(Bitmap->Width(), 2);
  EXPECT_EQ(BitmapPixels(*Bitmap), (std::vector<DWORD>{0, 0})) << "a new blank bitmap when asked";
  // Compared while Taken still exists; once it is deleted, GDI may give the same value to another
  // object.
  EXPECT_NE(Bitmap->Handle(), Taken);
  EXPECT_TRUE(DeleteObject(Taken)) << "selected nowhere, and the caller's";
}

TEST_F(BitmapTest, TheTransparentColourIsTheBottomLeftPixelUnlessSet) {
  // Rows run from the top, so the third value is the bottom-left pixel. Its R 0xAA, G 0xBB, B 0xCC
  // turn round into 0xCCBBAA.
  TOwned<TBitmap> Bitmap = MakeBitmap(2, 2, pf24bit, {1, 2, 0x00AABBCC, 4});
  EXPECT_EQ(Bitmap->TransparentColor(), TColor(0xCCBBAA)) << "R, G, B of the pixel as a TColor";
  Bitmap->SetTransparentColor(clRed);
  EXPECT_EQ(Bitmap->TransparentColor(), clRed);
  Bitmap->SetTransparentColor(clBtnFace);
  EXPECT_EQ(Bitmap->TransparentColor(), TColor(0xF0F0F0)) << "system colours resolved";
  // clDefault is the mark for automatic, not a colour: setting it brings the bottom-left pixel
  // back into use.
  Bitmap->SetTransparentColor(clDefault);
  EXPECT_EQ(Bitmap->TransparentColor(), TColor(0xCCBBAA));
}

TEST_F(BitmapTest, AssignCopiesPixelsAndSettings) {
  TOwned<TBitmap> Source = MakeBitmap(2, 1, pf32bit, {Argb(255, 1, 2, 3), Argb(0, 0, 0, 0)}, afPremultiplied);
  Source->SetTransparent(true);
  Source->SetTransparentColor(clRed);
  // Set to something other than the bmDDB-free default of a new bitmap, so that the copy's handle
  // type can only have come from the source.
  Source->SetHandleType(bmDDB);

  TOwned<TBitmap> Copy = MakeOwned<TBitmap>();
  Copy->Assign(Source.get());
  EXPECT_NE(Copy->Handle(), Source->Handle());
  EXPECT_EQ(BitmapPixels(*Copy), BitmapPixels(*Source));
  EXPECT_EQ(Copy->PixelFormat(), pf32bit);
  EXPECT_EQ(Copy->AlphaFormat(), afPremultiplied);
  EXPECT_EQ(Copy->HandleType(), bmDDB);
  EXPECT_TRUE(Copy->Transparent());
  EXPECT_EQ(Copy->TransparentColor(), clRed);

  // Writing to the copy would show in the source if the two shared pixels, whatever their handles
  // say.
  SetBitmapPixels(*Copy, {9, 9});
  EXPECT_EQ(BitmapPixels(*Source), (std::vector<DWORD>{Argb(255, 1, 2, 3), 0})) << "the copy is its own";

  // Assigning null empties the bitmap, while an object of a class that cannot be converted raises,
  // with source and target class named in that order.
  Copy->Assign(nullptr);
  EXPECT_TRUE(Copy->Empty());
  TOwned<TBrush> Brush = MakeOwned<TBrush>();
  ExpectRaises<EConvertError>([&] { Copy->Assign(Brush.get()); }, u"Cannot assign a TBrush to a TBitmap");
}

// What drawing a bitmap leaves on a target of 4 x 2 pixels of U. The bitmap is 2 x 2: K P on
// top, K Q below, so its automatic transparent colour is K's.
TEST_F(BitmapTest, DrawCopiesStretchesAndLeavesTheTransparentColourOut) {
  const DWORD U = Argb(255, 1, 2, 3);
  // K is magenta, which reads the same in either byte order, so TColor(0xFF00FF) means K. P is 10,
  // 20, 30, or 0x0A, 0x14, 0x1E, so TColor(0x1E140A) means P. The alpha of 0 in both shows an
  // opaque copy replacing U's 255.
  const DWORD K = Argb(0, 0xFF, 0, 0xFF);
  const DWORD P = Argb(0, 10, 20, 30);
  const DWORD Q = Argb(0, 40, 50, 60);
  struct {
    const char* Name;
    TRect Rect;
    bool Transparent;
    TColor Key;  // clDefault: the bottom-left pixel
    TRect Clip;  // empty: no clip
    // Four pixels of the top row, then four of the bottom one. Scaling samples at pixel centres:
    // shrinking to 1 x 1 reads the source at (0.5 * 2, 0.5 * 2) = (1, 1), which is Q. At {-1, 1,
    // 1, 3} only the source's right column can land, and only its top pixel P fits, at x = 0, y =
    // 1.
    std::vector<DWORD> Expected;
  } const Cases[] = {
      {"an opaque copy moves all 32 bits", {1, 0, 3, 2}, false, clDefault, {}, {U, K, P, U, U, K, Q, U}},
      {"a stretch takes the nearest pixel", {0, 0, 4, 2}, false, clDefault, {}, {K, K, P, P, K, K, Q, Q}},
      {"a shrink as well", {0, 0, 1, 1}, false, clDefault, {}, {Q, U, U, U, U, U, U, U}},
      {"a copy partly outside the target", {-1, 1, 1, 3}, false, clDefault, {}, {U, U, U, U, P, U, U, U}},
      {"transparent: K stays undrawn", {1, 0, 3, 2}, true, clDefault, {}, {U, U, P, U, U, U, Q, U}},
      {"transparent stretched", {0, 0, 4, 2}, true, clDefault, {}, {U, U, P, P, U, U, Q, Q}},
      {"transparent with a colour set", {1, 0, 3, 2}, true, TColor(0x1E140A), {}, {U, K, U, U, U, K, Q, U}},
      {"transparent within the clip", {0, 0, 4, 2}, true, clDefault, {0, 0, 3, 1}, {U, U, P, U, U, U, U, U}},
      {"transparent partly outside the target",
       {3, 1, 5, 3},
       true,
       TColor(0xFF00FF),
       {},
       {U, U, U, U, U, U, U, U}},
      {"transparent partly outside, drawn",
       {2, -1, 4, 1},
       true,
       TColor(0x1E140A),
       {},
       {U, U, K, Q, U, U, U, U}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TOwned<TBitmap> Bitmap = MakeBitmap(2, 2, pf24bit, {K, P, K, Q});
    Bitmap->SetTransparent(Case.Transparent);
    Bitmap->SetTransparentColor(Case.Key);
    TTarget Target(4, 2, U);
    // An empty rectangle stands for no clip here; passed on, it would clip everything away.
    if (!Case.Clip.IsEmpty())
      IntersectClipRect(Target.DC, Case.Clip.Left, Case.Clip.Top, Case.Clip.Right, Case.Clip.Bottom);
    Target.Canvas->StretchDraw(Case.Rect, Bitmap.get());
    EXPECT_EQ(Target.Pixels(), Case.Expected);
    EXPECT_EQ(BitmapPixels(*Bitmap), (std::vector<DWORD>{K, P, K, Q})) << "the bitmap is left as it was";
  }
}

// 32-bit bitmaps with alpha blend source-over by each pixel's alpha onto white. Over white every
// product is exact: a channel S of alpha A gives S + 255 - A.
TEST_F(BitmapTest, DrawBlendsThirtyTwoBitsWithAlpha) {
  const DWORD W = Argb(255, 255, 255, 255);
  const DWORD Half = Argb(128, 100, 50, 0);       // premultiplied
  const DWORD Straight = Argb(128, 200, 100, 0);  // the same, straight
  // Half over white: 100 + 127 = 227, 50 + 127 = 177, 0 + 127 = 127, and alpha 128 + 127 = 255.
  // Straight must reach the same result after being premultiplied.
  const DWORD Blended = Argb(255, 227, 177, 127);
  const DWORD A = Argb(255, 9, 8, 7);
  const DWORD B = Argb(255, 1, 1, 1);
  struct {
    const char* Name;
    TAlphaFormat Alpha;
    std::vector<DWORD> Pixels;  // 2 x 1
    TRect Rect;
    bool Transparent;
    std::vector<DWORD> Expected;  // 3 x 1
  } const Cases[] = {
      {"premultiplied", afPremultiplied, {Half, 0}, {0, 0, 2, 1}, false, {Blended, W, W}},
      {"straight, premultiplied first", afDefined, {Straight, 0}, {0, 0, 2, 1}, false, {Blended, W, W}},
      {"opaque pixels replace", afPremultiplied, {A, B}, {1, 0, 3, 1}, false, {W, A, B}},
      {"the nearest pixel stretched", afPremultiplied, {Half, 0}, {0, 0, 4, 1}, false, {Blended, Blended, W}},
      {"no alpha format: a copy", afIgnored, {Straight, 0}, {0, 0, 2, 1}, false, {Straight, 0, W}},
      // Alpha says more than a transparent colour, so it wins.
      {"blending before transparency", afPremultiplied, {A, A}, {0, 0, 2, 1}, true, {A, A, W}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TOwned<TBitmap> Bitmap = MakeBitmap(2, 1, pf32bit, Case.Pixels, Case.Alpha);
    // In the last case both pixels are A, so A is also the automatic transparent colour. If
    // transparency were applied, nothing would be drawn and the target would stay white.
    Bitmap->SetTransparent(Case.Transparent);
    TTarget Target(3, 1, W);
    Target.Canvas->StretchDraw(Case.Rect, Bitmap.get());
    EXPECT_EQ(Target.Pixels(), Case.Expected);
    // Matters most for the straight case: drawing needs premultiplied pixels, and they must be
    // made apart from the bitmap's own.
    EXPECT_EQ(BitmapPixels(*Bitmap), Case.Pixels) << "the bitmap is left as it was";
  }
}

TEST_F(BitmapTest, DrawHonoursTheTargetsOrigin) {
  const DWORD U = Argb(255, 1, 2, 3);
  // Opaque and transparent drawing are both run, since each has to turn logical coordinates into
  // device ones.
  for (bool Transparent : {false, true}) {
    SCOPED_TRACE(Transparent);
    TOwned<TBitmap> Bitmap = MakeBitmap(1, 1, pf24bit, {7});
    Bitmap->SetTransparent(Transparent);
    // The only pixel would otherwise be its own transparent colour, and the transparent pass would
    // draw nothing. Red differs from 7, so the pixel is drawn both times.
    Bitmap->SetTransparentColor(clRed);
    TTarget Target(3, 1, U);
    SetWindowOrgEx(Target.DC, 10, 0, nullptr);
    // With the window origin at 10, logical x = 11 is device x = 1, the middle pixel.
    Target.Canvas->Draw(11, 0, Bitmap.get());
    EXPECT_EQ(Target.Pixels(), (std::vector<DWORD>{U, 7, U}));
  }
}

}  // namespace
