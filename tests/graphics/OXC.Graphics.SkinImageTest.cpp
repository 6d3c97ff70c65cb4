// The skin image: frame states and sizing, drawing through each of the renderer's paths, the
// setters and listeners, and dormant pixels. Pictures are read back from DIBs.
#include "graphics/OXC.Graphics.SkinImage.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <atomic>
#include <cstring>
#include <thread>

#include "DibTestSupport.h"
#include "TestSupport.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.ZLib.h"

namespace {

// The members stand in the order blue, green, red, alpha, so red is {0, 0, 255, 255}. The
// TAlphaColor values further down are written 0xAARRGGBB instead, where opaque green is
// 0xFF00FF00.
constexpr TOXCPixel32 Red{0, 0, 255, 255};
constexpr TOXCPixel32 Green{0, 255, 0, 255};
constexpr TOXCPixel32 Blue{255, 0, 0, 255};
constexpr TOXCPixel32 White{255, 255, 255, 255};
constexpr TOXCPixel32 Magenta{255, 0, 255, 255};
constexpr TOXCPixel32 HalfRed{0, 0, 128, 128};  // premultiplied red at alpha 128
constexpr TOXCPixel32 HalfGreen{0, 128, 0, 128};

// An image of the pixels, marked premultiplied unless said otherwise (the flag is set while the
// new pixels are all 0, so nothing is converted), with nothing computed yet.
TOwned<TOXCSkinImage> ImageOf(Integer Width, Integer Height, const TPixels& Pixels,
                              Boolean Premultiplied = true) {
  auto Image = MakeOwned<TOXCSkinImage>();
  Image->SetSize(Width, Height);
  if (Premultiplied) Image->SetPremultiplied(true);
  std::copy(Pixels.begin(), Pixels.end(), Image->Pixels());
  // Writing through Pixels() goes unnoticed by the image, so Changed() has to follow it. Without
  // the call, answers computed earlier about alpha and frame states would stay in use.
  Image->Changed();
  return Image;
}

TOwned<TOXCSkinImage> FilledImage(Integer Width, Integer Height, TOXCPixel32 Pixel) {
  // ImageOf marks the image premultiplied, so the pixel has to be given premultiplied:
  // half-transparent red is HalfRed, not {0, 0, 255, 128}.
  return ImageOf(Width, Height, TPixels(size_t(Width) * size_t(Height), Pixel));
}

// One letter per pixel: '.' zero, 'R', 'G', 'B', 'W', 'M' opaque red, green, blue, white,
// magenta, 'r', 'g' the half-transparent red and green, '?' anything else; rows split by '|'.
std::string PictureOf(const TOXCBaseDib& Dib) {
  std::string Text;
  for (Integer Y = 0; Y < Dib.Height(); ++Y) {
    if (Y > 0) Text += '|';
    for (Integer X = 0; X < Dib.Width(); ++X) {
      // Rows lie one after another without padding, top row first, so pixel (X, Y) is at Y * Width
      // + X. The tests below index Colors() the same way.
      const TOXCPixel32 P = Dib.Colors()[Y * Dib.Width() + X];
      Text += P == TOXCPixel32{} ? '.'
              : P == Red         ? 'R'
              : P == Green       ? 'G'
              : P == Blue        ? 'B'
              : P == White       ? 'W'
              : P == Magenta     ? 'M'
              : P == HalfRed     ? 'r'
              : P == HalfGreen   ? 'g'
                                 : '?';
    }
  }
  return Text;
}

// One row of the DIB as letters.
std::string RowOf(const TOXCBaseDib& Dib, Integer Y) {
  const std::string All = PictureOf(Dib);
  // Each row takes Width + 1 characters because of the '|' between rows. In a DIB 4 wide, row 2
  // starts at character 10. Y must be a row of the DIB.
  return All.substr(size_t(Y) * size_t(Dib.Width() + 1), size_t(Dib.Width()));
}

// The reverse of PictureOf for one row: a letter gives its pixel, and '.' or a character without a
// colour gives the zero pixel. Repeat appends the row that many times, so "RRRR" with 5 makes a 4
// x 5 block.
TPixels PixelsOfRow(const std::string& Row, Integer Repeat = 1) {
  TPixels Pixels;
  for (Integer I = 0; I < Repeat; ++I)
    for (char C : Row)
      Pixels.push_back(C == 'R'   ? Red
                       : C == 'G' ? Green
                       : C == 'B' ? Blue
                       : C == 'W' ? White
                       : C == 'M' ? Magenta
                       : C == 'r' ? HalfRed
                       : C == 'g' ? HalfGreen
                                  : TOXCPixel32{});
  return Pixels;
}

// An image whose rows are given as letters.
TOwned<TOXCSkinImage> ImageOfRows(const std::vector<std::string>& Rows) {
  TPixels Pixels;
  for (const std::string& Row : Rows) {
    const TPixels P = PixelsOfRow(Row);
    Pixels.insert(Pixels.end(), P.begin(), P.end());
  }
  // The width comes from the first row alone, so there must be at least one row and the others
  // must be as long as it. Otherwise the pixel count does not match the size given to ImageOf.
  return ImageOf(Integer(Rows[0].size()), Integer(Rows.size()), Pixels);
}

// The renderer's counts since the object was made.
struct TStatsDelta {
  // Now refers to the running counters and is read again at each call, while the members after it
  // keep the values at construction. It must be declared first, since members are initialised in
  // declaration order and the four copies read through it.
  const TOXCSkinImageRenderStats& Now = oxSkinImageRenderStats();
  // The counters are not tied to one image, so a delta is made right before the drawing it
  // measures. Draws made in between would be counted too.
  const Integer B = Now.Blends, C = Now.Copies, F = Now.Fills, T = Now.TemporaryDibs;
  Integer Blends() const { return Now.Blends - B; }
  Integer Copies() const { return Now.Copies - C; }
  Integer Fills() const { return Now.Fills - F; }
  Integer TemporaryDibs() const { return Now.TemporaryDibs - T; }
};

// The pixels of a DIB of that size filled with the colour through the canvas routine itself.
TPixels FilledThroughCanvas(Integer Width, Integer Height, TAlphaColor Color) {
  // The expected pixels come from the same fill routine on a fresh DIB, so the tests need not
  // repeat how it rounds when it premultiplies a half-transparent colour.
  TOXCDib Dib(Width, Height);
  oxFillRectAlpha(Dib.Canvas(), Dib.ClientRect(), Color);
  return PixelsOf(Dib);
}

class SkinImageTest : public ::testing::Test {};

// ---------------------------------------------------------------------------------------------
TEST_F(SkinImageTest, NewImageIsEmptyAndDrawsNothing) {
  TOXCSkinImage Image;
  EXPECT_TRUE(Image.IsEmpty());
  EXPECT_EQ(Image.FrameCount(), 1);
  EXPECT_TRUE(Image.AllowColoration());
  TOXCDib Dib(4, 4);
  TStatsDelta Stats;
  Image.Draw(Dib.Canvas(), Dib.ClientRect());
  EXPECT_EQ(PictureOf(Dib), "....|....|....|....");
  EXPECT_EQ(Stats.Blends() + Stats.Copies() + Stats.Fills(), 0);
  // Without pixels there is nothing to divide, so the count stays at 1 whatever is asked for.
  Image.SetFrameCount(5);
  EXPECT_EQ(Image.FrameCount(), 1);
}

TEST_F(SkinImageTest, FramesFollowTheLayoutAndAnIndexOutsideDrawsFrameZero) {
  // 4 x 10, stacked: frame 0 red on top, frame 1 blue below.
  TPixels Pixels = PixelsOfRow("RRRR", 5);
  const TPixels Lower = PixelsOfRow("BBBB", 5);
  Pixels.insert(Pixels.end(), Lower.begin(), Lower.end());
  auto Image = ImageOf(4, 10, Pixels);
  Image->SetLayout(TOXCSkinImageLayout::Vertical);
  Image->SetFrameCount(2);
  EXPECT_EQ(Image->FrameWidth(), 4);
  EXPECT_EQ(Image->FrameHeight(), 5);
  EXPECT_EQ(Image->FrameRect(1), TRect(0, 5, 4, 10));
  // An index past the last frame gives the rectangle of frame 0. Draw falls back in the same way
  // for 7 and for -1 in the cases below.
  EXPECT_EQ(Image->FrameRect(7), TRect(0, 0, 4, 5));
  struct TCase {
    Integer Index;
    const char* Row;
  } Cases[] = {{0, "RRRR"}, {1, "BBBB"}, {7, "RRRR"}, {-1, "RRRR"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Index);
    TOXCDib Dib(4, 5);
    Image->Draw(Dib.Canvas(), Dib.ClientRect(), 255, C.Index);
    // Row 4 is the last of the frame's five rows. If the source rectangle were a row too low,
    // frame 0 would show blue here.
    EXPECT_EQ(RowOf(Dib, 4), C.Row);
  }
  // The count is held to the layout's extent: 10 rows stacked, then 4 columns side by side.
  Image->SetFrameCount(50);
  EXPECT_EQ(Image->FrameCount(), 10);
  Image->SetLayout(TOXCSkinImageLayout::Horizontal);
  Image->SetFrameCount(50);
  EXPECT_EQ(Image->FrameCount(), 4);
  // Four frames side by side in 4 columns leave one column each, the narrowest a frame can get.
  EXPECT_EQ(Image->FrameWidth(), 1);
  // The lower limit is 1, so 0 is raised to it and the frame size never comes from a division by
  // zero.
  Image->SetFrameCount(0);
  EXPECT_EQ(Image->FrameCount(), 1);
}

TEST_F(SkinImageTest, FrameStatesTellTransparentBlendOpaqueAndOneColour) {
  struct TCase {
    const char* Name;
    std::string Row;
    // The state is either one of the sifs constants or, for a frame of one colour, that colour
    // itself cast to the state type. The colour is held unpremultiplied: 'r' is {0, 0, 128, 128},
    // and 128 * 255 / 128 gives red 255, hence 0x80FF0000.
    TOXCSkinImageFrameState State;
  } Cases[] = {
      {"all zero", "....", sifsTransparent},
      {"alphas differ", "R.RR", sifsBlend},
      {"one alpha below 255, several colours", "rgrg", sifsBlend},
      {"opaque, several colours", "RGRG", sifsOpaque},
      {"one opaque colour", "GGGG", TOXCSkinImageFrameState(0xFF00FF00)},
      {"one half-transparent colour, unpremultiplied", "rrrr", TOXCSkinImageFrameState(0x80FF0000)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Image = ImageOf(4, 1, PixelsOfRow(C.Row));
    // The states are computed on the first question and then kept, which is why StatesValid()
    // holds right after it.
    EXPECT_EQ(Image->GetFrameState(0), C.State);
    EXPECT_TRUE(Image->StatesValid());
  }
  // Per frame, with the inner states by the margins.
  auto Image = ImageOfRows({"RRRRGGGG", "RBBRGGGG", "RRRRGGGG"});
  Image->SetFrameCount(2);
  // The image splits into two frames of 4 x 3 side by side. A margin of 1 on each side leaves 2 x
  // 1 pixels inside: "BB" in frame 0 and "GG" in frame 1.
  Image->SetMargins(TRect(1, 1, 1, 1));
  EXPECT_EQ(Image->GetFrameState(0), sifsOpaque);
  EXPECT_EQ(Image->GetInnerFrameState(0), TOXCSkinImageFrameState(0xFF0000FF));  // the two blue pixels
  EXPECT_EQ(Image->GetFrameState(1), TOXCSkinImageFrameState(0xFF00FF00));
  EXPECT_EQ(Image->GetInnerFrameState(1), TOXCSkinImageFrameState(0xFF00FF00));
  // Without margins the inner states are the frame states; an empty inner part is transparent.
  Image->SetMargins(TRect(2, 2, 2, 2));
  EXPECT_EQ(Image->GetInnerFrameState(0), sifsTransparent);
  Image->SetMargins(TRect());
  EXPECT_EQ(Image->GetInnerFrameState(0), sifsOpaque);
  // Asking for a state is stricter than drawing: an index outside the frames raises here instead
  // of falling back on frame 0. With two frames, 2 is the first invalid index.
  ExpectRaises<EInvalidArgument>([&] { Image->GetFrameState(2); },
                                 u"TOXCSkinImage: 2 is invalid FrameInfo index");
  ExpectRaises<EInvalidArgument>([&] { Image->GetFrameState(-1); },
                                 u"TOXCSkinImage: -1 is invalid FrameInfo index");
}

TEST_F(SkinImageTest, ActualSizingFollowsTheSizingMode) {
  struct TCase {
    const char* Name;
    TOXCSkinImageSizingMode Mode;
    Boolean Margins, Areas;
    TOXCSkinImageActualSizing Expected;
  } Cases[] = {
      {"auto, nothing set", TOXCSkinImageSizingMode::Auto, false, false, TOXCSkinImageActualSizing::None},
      {"auto prefers tiled areas", TOXCSkinImageSizingMode::Auto, true, true,
       TOXCSkinImageActualSizing::TiledAreas},
      {"auto, margins", TOXCSkinImageSizingMode::Auto, true, false, TOXCSkinImageActualSizing::Margins},
      {"margins only never tiles", TOXCSkinImageSizingMode::Margins, true, true,
       TOXCSkinImageActualSizing::Margins},
      {"margins only, none set", TOXCSkinImageSizingMode::Margins, false, true,
       TOXCSkinImageActualSizing::None},
      {"tiled areas only never uses margins", TOXCSkinImageSizingMode::TiledAreas, true, false,
       TOXCSkinImageActualSizing::None},
      {"tiled areas only", TOXCSkinImageSizingMode::TiledAreas, true, true,
       TOXCSkinImageActualSizing::TiledAreas},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOXCSkinImage Image;
    Image.SetSizingMode(C.Mode);
    // One side above 0 is enough for the image to count as having margins.
    if (C.Margins) Image.SetMargins(TRect(0, 0, 0, 3));
    // The four numbers are the start and length of area 1, then the start and length of area 2.
    // Here area 1 has length 0 and area 2 length 1, so a single non-empty area is enough for tiled
    // areas to count.
    if (C.Areas) Image.SetTiledAreas({2, 0, 4, 1});
    EXPECT_EQ(Image.ActualSizing(), C.Expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Single colours

TEST_F(SkinImageTest, OneColourFramesAreFilledAtTheirAlphaTimesTheConstantAlpha) {
  auto Image = FilledImage(4, 4, HalfRed);
  ASSERT_EQ(Image->GetFrameState(0), TOXCSkinImageFrameState(0x80FF0000));
  struct TCase {
    Byte Alpha;
    // The colour's alpha is scaled by the constant alpha: 128 * 128 / 255 is about 64, so 0x80
    // becomes 0x40 while the colour part stays as it is. A value of 0 stands for no fill at all.
    TAlphaColor Fill;
  } Cases[] = {{255, 0x80FF0000}, {128, 0x40FF0000}, {0, 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Alpha));
    // The target is larger than the 4 x 4 frame, yet a single fill covers it, since stretching one
    // colour needs no source pixels.
    TOXCDib Dib(6, 6);
    TStatsDelta Stats;
    Image->Draw(Dib.Canvas(), Dib.ClientRect(), C.Alpha);
    EXPECT_EQ(Stats.Blends(), 0);
    EXPECT_EQ(Stats.Fills(), C.Fill ? 1 : 0);
    // TPixels(36) is 36 zero pixels, the untouched 6 x 6 DIB expected at alpha 0.
    EXPECT_EQ(PixelsOf(Dib), C.Fill ? FilledThroughCanvas(6, 6, C.Fill) : TPixels(36));
  }
  // isCenter without sizing fills only a box of the frame's size in the middle.
  Image->SetStretchMode(isCenter);
  TOXCDib Dib(8, 6);
  Image->Draw(Dib.Canvas(), Dib.ClientRect());
  // The box is x 2..6, y 1..5.
  EXPECT_EQ(Dib.Colors()[1 * 8 + 1], TOXCPixel32{});
  // Pixels (2, 1) and (5, 4) are the first and last of the box. The probes after them at (5, 5)
  // and (6, 2) lie just below and just right of it, since the right and bottom edges are
  // exclusive.
  EXPECT_NE(Dib.Colors()[1 * 8 + 2], TOXCPixel32{});
  EXPECT_NE(Dib.Colors()[4 * 8 + 5], TOXCPixel32{});
  EXPECT_EQ(Dib.Colors()[5 * 8 + 5], TOXCPixel32{});
  EXPECT_EQ(Dib.Colors()[2 * 8 + 6], TOXCPixel32{});
}

// ---------------------------------------------------------------------------------------------
// Alpha from pictures without one

TEST_F(SkinImageTest, HasAlphaKeepsAllZeroImagesTransparentAndMakesColouredOnesOpaque) {
  // A new image is all zero: it stays transparent and draws nothing.
  TOXCSkinImage Empty;
  Empty.SetSize(4, 2);
  // All-zero pixels count as having alpha. Otherwise they would be taken for a black picture
  // without alpha and be drawn as opaque black.
  EXPECT_TRUE(Empty.HasAlpha());
  EXPECT_EQ(Empty.GetFrameState(0), sifsTransparent);
  TOXCDib Dib(4, 2);
  Empty.Draw(Dib.Canvas(), Dib.ClientRect());
  EXPECT_EQ(PictureOf(Dib), "....|....");

  // Colour with alpha 0 everywhere is a picture without alpha: opaque, magenta transparent.
  struct TCase {
    const char* Name;
    std::vector<TOXCPixel32> Pixels;
    Boolean HasAlpha;
    const char* Picture;
  } Cases[] = {
      {"no magenta: opaque", {{0, 0, 255, 0}, {0, 255, 0, 0}}, false, "RG"},
      {"magenta becomes transparent", {{255, 0, 255, 0}, {0, 255, 0, 0}}, true, ".G"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Image = ImageOf(2, 1, C.Pixels);
    // Without magenta the pixels all become opaque, so the answer is false. With magenta, that
    // pixel turns transparent while the green one gets alpha 255, and the mix of alphas makes the
    // answer true.
    EXPECT_EQ(Image->HasAlpha(), C.HasAlpha);
    TOXCDib Target(2, 1);
    Image->Draw(Target.Canvas(), Target.ClientRect());
    EXPECT_EQ(PictureOf(Target), C.Picture);
  }
  // Answered once: until a change the pixels are not looked at again.
  auto Image = FilledImage(2, 1, Red);
  EXPECT_FALSE(Image->HasAlpha());
  // The write alone does not drop the kept answer, so HasAlpha() is still false although a pixel
  // is now half transparent. Only Changed() makes the image look again.
  Image->Pixels()[0] = HalfRed;
  EXPECT_FALSE(Image->HasAlpha());
  Image->Changed();
  EXPECT_TRUE(Image->HasAlpha());
}

TEST_F(SkinImageTest, SetPremultipliedConvertsOnlyPixelsWithAlpha) {
  // Red 255 at alpha 128 premultiplies to 255 * 128 / 255 = 128, which is HalfRed. Going back, 128
  // * 255 / 128 is 255 again, so this pixel loses nothing on the way.
  auto Image = ImageOf(2, 1, {TOXCPixel32{0, 0, 255, 128}, TOXCPixel32{0, 255, 0, 255}}, false);
  Image->SetPremultiplied(true);
  EXPECT_TRUE(Image->Premultiplied());
  EXPECT_EQ(Image->Pixels()[0], HalfRed);
  Image->SetPremultiplied(false);
  EXPECT_EQ(Image->Pixels()[0], (TOXCPixel32{0, 0, 255, 128}));
  // Opaque pixels are the same either way: only the flag moves.
  auto Opaque = ImageOf(2, 1, TPixels(2, Green), false);
  Opaque->SetPremultiplied(true);
  EXPECT_TRUE(Opaque->Premultiplied());
  EXPECT_EQ(Opaque->Pixels()[1], Green);
}

TEST_F(SkinImageTest, A24BitBitmapWithMagentaCornersDrawsThemTransparent) {
  TBitmap Bitmap;
  // This format has no alpha channel, so the image has to find out for itself which pixels are
  // opaque. clFuchsia is the magenta that becomes transparent, and clLime is full green, the
  // letter 'G' in the picture.
  Bitmap.SetPixelFormat(pf24bit);
  Bitmap.SetSize(3, 3);
  for (Integer Y = 0; Y < 3; ++Y)
    for (Integer X = 0; X < 3; ++X) {
      // A pixel is a corner when both X and Y are 0 or 2, so the middle row and the middle column
      // form a green cross.
      const Boolean Corner = (X != 1) && (Y != 1);
      Bitmap.Canvas()->Brush()->SetColor(Corner ? clFuchsia : clLime);
      Bitmap.Canvas()->FillRect(TRect(X, Y, X + 1, Y + 1));
    }
  TOXCSkinImage Image;
  Image.LoadFromBitmap(&Bitmap);
  EXPECT_EQ(Image.Width(), 3);
  EXPECT_TRUE(Image.HasAlpha());
  TOXCDib Dib(3, 3);
  Image.Draw(Dib.Canvas(), Dib.ClientRect());
  EXPECT_EQ(PictureOf(Dib), ".G.|GGG|.G.");
}

// ---------------------------------------------------------------------------------------------
// Margins and tiled areas

TEST_F(SkinImageTest, CentredMarginsKeepTheCentreAndWidenTheSides) {
  // A 40 x 40 frame: 10 columns red on the left, blue on the right, green between.
  std::string Row = std::string(10, 'R') + std::string(20, 'G') + std::string(10, 'B');
  auto Image = ImageOf(40, 40, PixelsOfRow(Row, 40));
  Image->SetMargins(TRect(10, 10, 10, 10));
  Image->SetStretchMode(isCenter);
  TOXCDib Dib(60, 40);
  TStatsDelta Stats;
  Image->Draw(Dib.Canvas(), Dib.ClientRect());
  // In this mode the centre keeps its 20 pixels and the other 40 of the 60 are shared by the
  // sides, so each grows from 10 to 20.
  EXPECT_EQ(RowOf(Dib, 20), std::string(20, 'R') + std::string(20, 'G') + std::string(20, 'B'));
  // Opaque at 255: the borders are copied, the one-colour centre filled.
  EXPECT_EQ(Stats.Blends(), 0);
  // The margins cut the frame into nine pieces. The eight around the edge are copied, and the
  // inner 20 x 20 is plain green, so it goes down as the one fill.
  EXPECT_EQ(Stats.Copies(), 8);
  EXPECT_EQ(Stats.Fills(), 1);

  // Stretched, the centre takes the growth instead.
  Image->SetStretchMode(isStretch);
  TOXCDib Stretched(60, 40);
  Image->Draw(Stretched.Canvas(), Stretched.ClientRect());
  // The sides keep their 10 pixels each and the centre is stretched from 20 to 60 - 10 - 10 = 40.
  EXPECT_EQ(RowOf(Stretched, 20), std::string(10, 'R') + std::string(40, 'G') + std::string(10, 'B'));
}

TEST_F(SkinImageTest, MarginsDrawTheCentreByItsInnerState) {
  // The border is blended red, the centre one colour (green), transparent or blended.
  struct TCase {
    const char* Name;
    const char* Centre;
    const char* Middle;
    Integer Fills;
  } Cases[] = {
      {"one colour: filled", "GG", "rGGr", 1},
      {"transparent: left out", "..", "r..r", 0},
      {"several alphas: drawn", "G.", "rG.r", 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Middle = std::string("r") + C.Centre + "r";
    // With margins of 1, the inner part is the middle 2 x 2, two rows of Centre. Its own state
    // decides how it is drawn, apart from the state of the whole frame.
    auto Image = ImageOfRows({"rrrr", Middle, Middle, "rrrr"});
    Image->SetMargins(TRect(1, 1, 1, 1));
    TOXCDib Dib(4, 4);
    TStatsDelta Stats;
    Image->Draw(Dib.Canvas(), Dib.ClientRect());
    EXPECT_EQ(RowOf(Dib, 0), "rrrr");
    // The target has the frame's size and starts out zero, so blending a premultiplied pixel onto
    // it leaves that pixel unchanged. This is why the letters drawn equal the letters of the
    // source.
    EXPECT_EQ(RowOf(Dib, 1), C.Middle);
    EXPECT_EQ(Stats.Fills(), C.Fills);
  }
}

TEST_F(SkinImageTest, SplitTiledAreasGivesFiveParts) {
  struct TCase {
    const char* Name;
    TOXCSkinImageTiledAreas Areas;
    Integer Length;
    std::array<Integer, 6> Bounds;
  } Cases[] = {
      {"both areas grow, the middle stays centred", {5, 10, 30, 10}, 70, {0, 5, 25, 40, 60, 70}},
      {"drawn at the frame's size, the parts are the frame's", {5, 10, 30, 10}, 50, {0, 5, 15, 30, 40, 50}},
      {"only area 2: the middle follows the start", {0, 0, 20, 10}, 70, {0, 0, 0, 20, 50, 70}},
      {"only area 1: the middle keeps to the end", {10, 10, 30, 0}, 70, {0, 10, 40, 50, 50, 70}},
      {"odd slack: the smaller half on the left", {5, 10, 30, 10}, 71, {0, 5, 25, 40, 61, 71}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (Boolean Vertical : {false, true}) {
      // The target starts away from 0 in both directions, so a part computed from the origin
      // instead of from R would be noticed. Across the split, all five parts keep the extent of R,
      // 3 to 9.
      const TRect R = Vertical ? TRect(3, 100, 9, 100 + C.Length) : TRect(100, 3, 100 + C.Length, 9);
      TOXCSkinImageTiledParts Parts;
      // The frame is 50 long in the direction of the split and 8 across it, so width and height
      // change places for the vertical run.
      oxSplitTiledAreas(R, C.Areas, Vertical ? 8 : 50, Vertical ? 50 : 8, Vertical, Parts);
      for (size_t I = 0; I < 5; ++I) {
        const TRect Expected = Vertical ? TRect(3, 100 + C.Bounds[I], 9, 100 + C.Bounds[I + 1])
                                        : TRect(100 + C.Bounds[I], 3, 100 + C.Bounds[I + 1], 9);
        EXPECT_EQ(Parts[I], Expected) << "part " << I << (Vertical ? " vertical" : "");
      }
    }
  }
}

TEST_F(SkinImageTest, TiledAreasStretchOnlyTheAreas) {
  // 50 wide: fixed 5 red, area 10 green, fixed middle 15 blue, area 10 green, fixed end 10 white.
  const std::string Row = std::string(5, 'R') + std::string(10, 'G') + std::string(15, 'B') +
                          std::string(10, 'G') + std::string(10, 'W');
  auto Image = ImageOf(50, 2, PixelsOfRow(Row, 2));
  // Area 1 covers columns 5 to 15 and area 2 columns 30 to 40. The target is 20 wider than the
  // frame, so each area grows from 10 to 20 and the three fixed parts keep their widths.
  Image->SetTiledAreas({5, 10, 30, 10});
  TOXCDib Dib(70, 2);
  Image->Draw(Dib.Canvas(), Dib.ClientRect());
  EXPECT_EQ(RowOf(Dib, 1), std::string(5, 'R') + std::string(20, 'G') + std::string(15, 'B') +
                               std::string(20, 'G') + std::string(10, 'W'));
}

// ---------------------------------------------------------------------------------------------
// Tiles

TEST_F(SkinImageTest, TenTilesOrFewerBlendOneByOneMoreGoThroughATemporaryDib) {
  // An 8 x 8 blended tile: a half-red cross on a half-green ground, so every tile shows its place.
  TPixels Pixels;
  for (Integer Y = 0; Y < 8; ++Y)
    for (Integer X = 0; X < 8; ++X)
      Pixels.push_back(X == 2 || Y == 5 ? HalfRed : (X == 7 && Y == 7 ? Red : HalfGreen));
  auto Image = ImageOf(8, 8, Pixels);
  Image->SetStretchMode(isTile);
  struct TCase {
    Integer Width, Height;
    // The count includes tiles that are cut off: 20 x 20 needs 3 x 3 = 9, drawn one by one, and 40
    // x 16 needs 5 x 2 = 10, still one by one. 44 x 16 needs 6 x 2 = 12, so it is tiled into a
    // temporary DIB and blended once, as is 32 x 24 with 4 x 3 = 12.
    Integer Blends, TemporaryDibs;
  } Cases[] = {{32, 24, 1, 1}, {24, 24, 9, 0}, {20, 20, 9, 0}, {40, 16, 10, 0}, {44, 16, 1, 1}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Width) + "x" + std::to_string(C.Height));
    // The DIB is 2 pixels larger on each side than the target, so tiles that are not cut at the
    // target's edge would show in the border.
    TOXCDib Dib(C.Width + 4, C.Height + 4);
    TStatsDelta Stats;
    Image->Draw(Dib.Canvas(), TRect(2, 2, 2 + C.Width, 2 + C.Height));
    EXPECT_EQ(Stats.Blends(), C.Blends);
    EXPECT_EQ(Stats.TemporaryDibs(), C.TemporaryDibs);
    for (Integer Y = 0; Y < Dib.Height(); ++Y)
      for (Integer X = 0; X < Dib.Width(); ++X) {
        const Boolean Inside = X >= 2 && Y >= 2 && X < 2 + C.Width && Y < 2 + C.Height;
        // The pattern starts at the target's corner, not at the canvas origin, so 2 is taken off
        // before the remainder by the tile size. Outside the target the DIB must still be zero.
        const TOXCPixel32 Expected = Inside ? Pixels[size_t(((Y - 2) % 8) * 8 + (X - 2) % 8)] : TOXCPixel32{};
        ASSERT_EQ(Dib.Colors()[Y * Dib.Width() + X], Expected) << X << "," << Y;
      }
  }
  // Only the part of a huge target that the canvas shows is pre-tiled.
  TOXCDib Small(16, 16);
  TStatsDelta Stats;
  // The target is two million pixels each way while the canvas shows 16 x 16, so a temporary DIB
  // of the full target size could not be made.
  Image->Draw(Small.Canvas(), TRect(-1000000, -1000000, 1000000, 1000000));
  EXPECT_EQ(Stats.TemporaryDibs(), 1);
  // Canvas pixel (0, 0) lies 1000000 pixels from the target's corner in both directions. As
  // 1000000 is a multiple of 8, the tile's first pixel belongs there, so cutting to the visible
  // part must not shift the pattern.
  EXPECT_EQ(Small.Colors()[0], Pixels[size_t((1000000 % 8) * 8 + 1000000 % 8)]);
}

// ---------------------------------------------------------------------------------------------
// Every sizing with every stretch mode and frame state: the paths taken and what lands.

TEST_F(SkinImageTest, SizingStretchAndStateTable) {
  enum class TState { Opaque, Blend, Color };
  struct TSizing {
    const char* Name;
    TRect Margins;
    // Margins of 2 leave a 4 x 4 centre in the 8 x 8 frame. The areas {2, 2, 4, 2} cover columns 2
    // to 4 and 4 to 6, so the fixed middle is empty and the fixed ends are 2 wide.
    TOXCSkinImageTiledAreas Areas;
  } Sizings[] = {{"none", {}, {}}, {"margins", {2, 2, 2, 2}, {}}, {"tiled areas", {}, {2, 2, 4, 2}}};
  const TOXCStretchMode Modes[] = {isStretch, isTile, isCenter};
  for (const TSizing& Sizing : Sizings)
    for (TOXCStretchMode Mode : Modes)
      for (TState State : {TState::Opaque, TState::Blend, TState::Color}) {
        SCOPED_TRACE(std::string(Sizing.Name) + ", mode " + std::to_string(int(Mode)) + ", state " +
                     std::to_string(int(State)));
        // 8 x 8 of one main colour; the first pixel differs for the opaque and blended frames.
        const TOXCPixel32 Main = State == TState::Blend ? HalfGreen : Green;
        TPixels Pixels(64, Main);
        // One pixel of another opaque colour keeps the frame from counting as one colour, so it is
        // copied rather than filled.
        if (State == TState::Opaque) Pixels[0] = Red;
        // An opaque pixel among half-transparent ones makes the alphas differ, which gives the
        // blend state.
        if (State == TState::Blend) Pixels[0] = Red;
        auto Image = ImageOf(8, 8, Pixels);
        Image->SetMargins(Sizing.Margins);
        Image->SetTiledAreas(Sizing.Areas);
        Image->SetStretchMode(Mode);
        TOXCDib Dib(16, 16);
        TStatsDelta Stats;
        Image->Draw(Dib.Canvas(), Dib.ClientRect());
        switch (State) {
          case TState::Opaque:  // a one-colour centre inside margins is filled
            EXPECT_GT(Stats.Copies(), 0);
            EXPECT_EQ(Stats.Blends(), 0);
            break;
          case TState::Blend:
            EXPECT_GT(Stats.Blends(), 0);
            EXPECT_EQ(Stats.Copies(), 0);
            break;
          case TState::Color:
            // A frame of one colour is filled in one piece whatever the sizing and stretch mode,
            // since cutting or tiling it would not change the result.
            EXPECT_EQ(Stats.Fills(), 1);
            EXPECT_EQ(Stats.Blends() + Stats.Copies(), 0);
            break;
        }
        // The middle of the target shows the main colour; the corner is covered unless the whole
        // frame is centred.
        EXPECT_EQ(Dib.Colors()[9 * 16 + 9], Main);
        // Only a centred frame without sizing leaves the corner free. With margins or tiled areas,
        // the fixed outer parts still reach the target's edges.
        const Boolean Centred = Mode == isCenter && std::string(Sizing.Name) == "none";
        if (Centred)
          EXPECT_EQ(Dib.Colors()[1 * 16 + 1], TOXCPixel32{});
        else
          EXPECT_NE(Dib.Colors()[1 * 16 + 1], TOXCPixel32{});
        // Drawn at alpha 128 nothing is copied: opaque frames blend.
        TStatsDelta Faded;
        TOXCDib Dib2(16, 16);
        Image->Draw(Dib2.Canvas(), Dib2.ClientRect(), 128);
        EXPECT_EQ(Faded.Copies(), 0);
      }
}

TEST_F(SkinImageTest, NothingIsDrawnOutsideTheVisiblePartOrForTransparentFrames) {
  auto Image = FilledImage(4, 4, HalfRed);
  // This makes the frame one that has to be blended, so a draw that failed to stop early would
  // show up in the counts. Nothing has been computed for the image yet, so no Changed() is needed.
  Image->Pixels()[0] = Red;
  TOXCDib Dib(4, 4);
  TStatsDelta Stats;
  // The first target lies wholly outside the 4 x 4 canvas, and the one after it has width 0. Both
  // must end before the renderer is asked for anything.
  Image->Draw(Dib.Canvas(), TRect(10, 10, 20, 20));
  Image->Draw(Dib.Canvas(), TRect(0, 0, 0, 4));
  auto Transparent = FilledImage(4, 4, TOXCPixel32{});
  Transparent->SetPremultiplied(true);
  Transparent->Draw(Dib.Canvas(), Dib.ClientRect());
  EXPECT_EQ(Stats.Blends() + Stats.Copies() + Stats.Fills(), 0);
}

// ---------------------------------------------------------------------------------------------
TEST_F(SkinImageTest, DisabledFramesAreGreyedAndKeepTheirMaskPixels) {
  auto Image = ImageOfRows({"RM", "GB"});
  TOXCDib Enabled(2, 2);
  Image->DrawWithState(Enabled.Canvas(), Enabled.ClientRect(), 255, true);
  EXPECT_EQ(PictureOf(Enabled), "RM|GB");

  TOXCDib Reference(2, 2);
  Image->Draw(Reference.Canvas(), Reference.ClientRect());
  // Greying the finished picture through the DIB's own routine gives the reference, so the test
  // holds DrawWithState to that result without repeating the grey formula.
  Reference.MakeDisabled(false);
  TOXCDib Disabled(2, 2);
  Image->DrawWithState(Disabled.Canvas(), Disabled.ClientRect(), 255, false);
  EXPECT_EQ(PixelsOf(Disabled), PixelsOf(Reference));
  // The opaque magenta pixel counts as mask and keeps its colour, while the red pixel before it
  // turns into a grey with equal red, green and blue.
  EXPECT_EQ(Disabled.Colors()[1], Magenta);
  const TOXCPixel32 Grey = Disabled.Colors()[0];
  EXPECT_TRUE(Grey.R == Grey.G && Grey.G == Grey.B)
      << int(Grey.R) << "," << int(Grey.G) << "," << int(Grey.B);
  // At alpha 0 nothing lands.
  TOXCDib Nothing(2, 2);
  Image->DrawWithState(Nothing.Canvas(), Nothing.ClientRect(), 0, false);
  EXPECT_EQ(PictureOf(Nothing), "..|..");
}

// ---------------------------------------------------------------------------------------------
// Changes and listeners

TEST_F(SkinImageTest, SettersTellOfRealChangesOnly) {
  auto Image = FilledImage(8, 8, Red);
  Integer Heard = 0;
  TObject* Sender = nullptr;
  Image->ListenerAdd(TNotifyEvent([&](TObject* S) {
    ++Heard;
    Sender = S;
  }));
  struct TCase {
    const char* Name;
    // Same sets the value the property already has, the default of a new image, and Other sets a
    // different one. The cases share one image and leave their changes in place, so each property
    // appears only once.
    std::function<void()> Same, Other;
  } Cases[] = {
      {"AllowColoration", [&] { Image->SetAllowColoration(true); },
       [&] { Image->SetAllowColoration(false); }},
      {"AuxRect", [&] { Image->SetAuxRect({}); },
       [&] {
         Image->SetAuxRect({1, 2, 3, 4});
       }},
      {"FrameCount", [&] { Image->SetFrameCount(1); }, [&] { Image->SetFrameCount(2); }},
      {"FrameByte", [&] { Image->SetFrameByte(0); }, [&] { Image->SetFrameByte(3); }},
      {"FrameValue", [&] { Image->SetFrameValue(0); }, [&] { Image->SetFrameValue(-3); }},
      {"Layout", [&] { Image->SetLayout(TOXCSkinImageLayout::Horizontal); },
       [&] { Image->SetLayout(TOXCSkinImageLayout::Vertical); }},
      {"Margins", [&] { Image->SetMargins({}); },
       [&] {
         Image->SetMargins({0, 1, 0, 0});
       }},
      {"SizingMode", [&] { Image->SetSizingMode(TOXCSkinImageSizingMode::Auto); },
       [&] { Image->SetSizingMode(TOXCSkinImageSizingMode::Margins); }},
      {"StretchMode", [&] { Image->SetStretchMode(isStretch); }, [&] { Image->SetStretchMode(isTile); }},
      {"TiledAreas", [&] { Image->SetTiledAreas({}); },
       [&] {
         Image->SetTiledAreas({1, 1, 3, 1});
       }},
      {"TiledAreasMode", [&] { Image->SetTiledAreasMode(TOXCSkinImageLayout::Horizontal); },
       [&] { Image->SetTiledAreasMode(TOXCSkinImageLayout::Vertical); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Heard = 0;
    C.Same();
    EXPECT_EQ(Heard, 0);
    // The states are computed first, so that StatesValid() turning false afterwards is the work of
    // the setter and not left over from the case before.
    Image->GetFrameState(0);
    C.Other();
    EXPECT_EQ(Heard, 1);
    EXPECT_EQ(Sender, Image.get());
    EXPECT_FALSE(Image->StatesValid());
  }
  // An update gathers its changes into one; a removed listener hears nothing.
  Heard = 0;
  Image->BeginUpdate();
  Image->SetFrameValue(7);
  Image->SetFrameByte(7);
  // Changes made between BeginUpdate and EndUpdate are held back. The listener is told once when
  // the update ends, although two values were set.
  EXPECT_EQ(Heard, 0);
  Image->EndUpdate();
  EXPECT_EQ(Heard, 1);
  Integer Other = 0;
  // The event is kept in a variable because ListenerRemove has to be given the same event that was
  // added. It hears the change to 8 but not the one to 9, so Other ends at 1.
  const TNotifyEvent Listener([&](TObject*) { ++Other; });
  Image->ListenerAdd(Listener);
  Image->SetFrameValue(8);
  Image->ListenerRemove(Listener);
  Image->SetFrameValue(9);
  EXPECT_EQ(Other, 1);
}

TEST_F(SkinImageTest, ClearFreesThePixelsAndKeepsTheParameters) {
  auto Image = FilledImage(16, 16, Red);
  Image->SetMargins({1, 2, 3, 4});
  Image->SetStretchMode(isTile);
  // 16 x 16 is 256 pixels, the fewest that MakeDormant packs, so Clear has packed data to release
  // here rather than plain pixels.
  Image->MakeDormant();
  Image->Clear();
  EXPECT_TRUE(Image->IsEmpty());
  EXPECT_FALSE(Image->IsDormant());
  EXPECT_EQ(Image->Width(), 0);
  EXPECT_EQ(Image->Pixels(), nullptr);
  EXPECT_EQ(Image->Margins(), TRect(1, 2, 3, 4));
  EXPECT_EQ(Image->StretchMode(), isTile);
}

TEST_F(SkinImageTest, AssignCopiesPixelsOrDormantDataAndEveryParameter) {
  // The source has 256 pixels so that it can be made dormant further down. With fewer, MakeDormant
  // would leave it as it is and the dormant half of the test would check nothing.
  auto Source = ImageOf(16, 16, RandomPixels(256, 7));
  Source->SetLayout(TOXCSkinImageLayout::Vertical);
  Source->SetFrameCount(4);
  Source->SetMargins({1, 2, 3, 4});
  Source->SetAuxRect({5, 6, 7, 8});
  Source->SetTiledAreas({1, 2, 3, 4});
  Source->SetTiledAreasMode(TOXCSkinImageLayout::Vertical);
  Source->SetSizingMode(TOXCSkinImageSizingMode::Margins);
  Source->SetStretchMode(isCenter);
  Source->SetAllowColoration(false);
  Source->SetFrameByte(9);
  Source->SetFrameValue(-9);

  TOXCSkinImage Copy;
  Integer Heard = 0;
  Copy.ListenerAdd(TNotifyEvent([&](TObject*) { ++Heard; }));
  Copy.Assign(Source.get());
  // The pixels and all the parameters arrive as one change, so listeners never hear of a
  // half-copied image.
  EXPECT_EQ(Heard, 1);
  EXPECT_TRUE(Copy.Equals(Source.get()));
  EXPECT_EQ(Copy.FrameCount(), 4);
  // The copy has a buffer of its own, so later changes to the pixels of one image do not reach the
  // other.
  EXPECT_NE(Copy.Pixels(), Source->Pixels());

  // A dormant source gives a dormant copy; the two compare by their packed bytes.
  Source->MakeDormant();
  TOXCSkinImage Dormant;
  Dormant.Assign(Source.get());
  EXPECT_TRUE(Dormant.IsDormant());
  EXPECT_EQ(Dormant.Pixels(), nullptr);
  EXPECT_TRUE(Dormant.Equals(Source.get()));
  EXPECT_EQ(Dormant.DormantData()->Bytes(), Source->DormantData()->Bytes());
  // Unpacked, the copy still has the source's pixels.
  EXPECT_TRUE(Dormant.HasAlpha());
  EXPECT_FALSE(Dormant.IsDormant());
  // Copy was assigned before the source was packed, so this comparison shows that packing and
  // unpacking kept each pixel and parameter.
  EXPECT_TRUE(Dormant.Equals(&Copy));

  // A bitmap loads as a picture; something else is refused.
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(pf24bit);
  Bitmap.SetSize(2, 3);
  Copy.Assign(&Bitmap);
  EXPECT_EQ(Copy.Width(), 2);
  EXPECT_EQ(Copy.Height(), 3);
  TOXCRect Other;
  EXPECT_THROW(Copy.Assign(&Other), EConvertError);
  // Assigning the image to itself changes nothing and tells nobody.
  Heard = 0;
  Copy.Assign(&Copy);
  EXPECT_EQ(Heard, 0);
}

TEST_F(SkinImageTest, EqualsComparesParametersThenPixelsAndGetHashCodeIsRefused) {
  auto A = ImageOf(4, 4, RandomPixels(16, 3));
  // The same arguments give the same random pixels, so the two images are equal in content while
  // each has its own buffer.
  auto B = ImageOf(4, 4, RandomPixels(16, 3));
  EXPECT_TRUE(A->Equals(B.get()));
  B->SetAuxRect({0, 0, 1, 0});
  EXPECT_FALSE(A->Equals(B.get()));
  B->SetAuxRect({});
  // Flipping the lowest bit of the last pixel's alpha is the smallest difference there can be, at
  // the very end of the buffer, so a comparison that stops early would miss it.
  B->Pixels()[15].A ^= 1;
  EXPECT_FALSE(A->Equals(B.get()));
  TOXCSkinImage EmptyA, EmptyB;
  EXPECT_FALSE(EmptyA.Equals(&EmptyB));  // no pixels on either side
  EXPECT_FALSE(A->Equals(nullptr));
  ExpectRaises<ENotSupportedException>([&] { A->GetHashCode(); }, u"TOXCSkinImage.GetHashCode");
}

TEST_F(SkinImageTest, ColourSchemaTintsOnlyImagesThatAllowIt) {
  const TOXCColorSchema Schema = TOXCColorSchema::Create(100, 255, 100);
  auto Allowed = FilledImage(2, 2, HalfRed);
  Allowed->SetPremultiplied(true);
  Integer Heard = 0;
  Allowed->ListenerAdd(TNotifyEvent([&](TObject*) { ++Heard; }));
  // The schema works on unpremultiplied colours, so HalfRed is written here as {0, 0, 255, 128}.
  // The image converts its pixels first and drops the premultiplied flag, as the check below
  // shows.
  TPixels Expected(4, TOXCPixel32{0, 0, 255, 128});
  TOXCColors::ApplyColorSchema(Expected.data(), 4, Schema);
  // The call goes through the interface, the way code that knows only IOXCColorSchema would reach
  // the image.
  static_cast<IOXCColorSchema*>(Allowed.get())->ApplyColorSchema(Schema);
  EXPECT_FALSE(Allowed->Premultiplied());
  EXPECT_EQ(TPixels(Allowed->Pixels(), Allowed->Pixels() + 4), Expected);
  EXPECT_EQ(Heard, 1);

  auto Refused = FilledImage(2, 2, Red);
  Refused->SetAllowColoration(false);
  Refused->ApplyColorSchema(Schema);
  EXPECT_EQ(Refused->Pixels()[0], Red);
  auto Unassigned = FilledImage(2, 2, Red);
  // The default schema stands for no tint, so the pixels stay as they are although the image
  // allows coloration.
  Unassigned->ApplyColorSchema(TOXCColorSchema::Default());
  EXPECT_EQ(Unassigned->Pixels()[0], Red);
}

// ---------------------------------------------------------------------------------------------
// Dormant pixels

TEST_F(SkinImageTest, MakeDormantPacksFrom256PixelsAndDrawingUnpacks) {
  // 15 x 17 is 255 pixels, one below the limit, so MakeDormant leaves the image unpacked and its
  // pixels in place.
  auto Small = ImageOf(15, 17, RandomPixels(255, 1));
  Small->MakeDormant();
  EXPECT_FALSE(Small->IsDormant());
  EXPECT_NE(Small->Pixels(), nullptr);

  const TPixels Pixels = RandomPixels(256, 2);
  auto Image = ImageOf(16, 16, Pixels);
  auto Twin = ImageOf(16, 16, Pixels);
  TOXCDib Before(16, 16);
  Image->Draw(Before.Canvas(), Before.ClientRect());
  // The pixels are saved after the first draw, since that draw may have adjusted them while
  // working out alpha. They are compared with the pixels unpacked at the end.
  const TPixels Premultiplied(Image->Pixels(), Image->Pixels() + 256);
  Image->MakeDormant();
  EXPECT_TRUE(Image->IsDormant());
  EXPECT_EQ(Image->Pixels(), nullptr);
  EXPECT_EQ(Image->Bitmap(), nullptr);
  // The size is still known while the pixels are packed, so asking for the count does not unpack
  // them.
  EXPECT_EQ(Image->PixelCount(), 256);
  EXPECT_EQ(Image->LastCompressedSize(), Image->DormantData()->Size());
  // Dormant data compares only with dormant data.
  TOXCDib TwinDib(16, 16);
  // The twin is drawn as well before it is packed, so both images have been through the same
  // preparation and their packed bytes can match.
  Twin->Draw(TwinDib.Canvas(), TwinDib.ClientRect());
  // Equals does not unpack: the pixels are the same, but one side is packed and the other is not,
  // so the answer is false in both directions. Once the twin is dormant too, they are equal.
  EXPECT_FALSE(Image->Equals(Twin.get()));
  EXPECT_FALSE(Twin->Equals(Image.get()));
  Twin->MakeDormant();
  EXPECT_TRUE(Image->Equals(Twin.get()));
  EXPECT_EQ(Image->DormantData()->GetHashCode(), Twin->DormantData()->GetHashCode());

  TOXCDib After(16, 16);
  Image->Draw(After.Canvas(), After.ClientRect());
  EXPECT_FALSE(Image->IsDormant());
  EXPECT_EQ(PixelsOf(After), PixelsOf(Before));
  EXPECT_EQ(TPixels(Image->Pixels(), Image->Pixels() + 256), Premultiplied);
  EXPECT_TRUE(Image->Premultiplied());
  EXPECT_TRUE(Image->StatesValid());
}

TEST_F(SkinImageTest, EveryCompressionLevelPacksToAZLibStreamOfThePixels) {
  const TPixels Pixels = RandomPixels(64 * 64, 5, 40);
  struct TCase {
    TOXCSkinImageCompressionLevel Level;
    Boolean Stored;  // level 0 keeps the bytes as they are
  } Cases[] = {{TOXCSkinImageCompressionLevel::None, true},
               {TOXCSkinImageCompressionLevel::Fastest, false},
               {TOXCSkinImageCompressionLevel::Default, false},
               {TOXCSkinImageCompressionLevel::Max, false}};
  // The level is shared by all images, so it is put back when the test ends. The scope object does
  // this even when an ASSERT leaves the test early.
  TScopeExit Restore([] { TOXCSkinImage::SetCompressionLevel(TOXCSkinImageCompressionLevel::Fastest); });
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Level));
    TOXCSkinImage::SetCompressionLevel(C.Level);
    auto Image = ImageOf(64, 64, Pixels);
    Image->MakeDormant();
    const std::vector<Byte> Data = Image->DormantData()->Bytes();
    // The pixels take 64 * 64 * 4 = 16384 bytes. A stored stream adds the zlib framing and comes
    // out larger than that, while the other levels come out no larger.
    EXPECT_EQ(Data.size() > Pixels.size() * 4, C.Stored);
    // The extra byte gives room for a stream that unpacks to one byte too many, so the length
    // check can see it instead of the buffer hiding it.
    std::vector<Byte> Plain(Pixels.size() * 4 + 1);
    // Length goes in as the size of the buffer and comes back from uncompress as the number of
    // bytes unpacked.
    uLongf Length = uLongf(Plain.size());
    ASSERT_EQ(uncompress(Plain.data(), &Length, Data.data(), uLong(Data.size())), Z_OK);
    ASSERT_EQ(Length, Pixels.size() * 4);
    EXPECT_EQ(std::memcmp(Plain.data(), Pixels.data(), Length), 0);
    // Packing again starts from the last size: the same bytes come out.
    ASSERT_TRUE(Image->HasAlpha());
    Image->MakeDormant();
    EXPECT_EQ(Image->DormantData()->Bytes(), Data);
  }
}

TEST_F(SkinImageTest, CorruptedDormantDataRaisesAndIsKept) {
  // A "bitz" stream of a 16 x 16 image whose packed bytes are given by the case.
  auto StreamWith = [](const std::vector<Byte>& Packed, Integer Side = 16) {
    TBytes Bytes = BytesOf("OXCIMG32");
    auto Int = [&](Integer V) {
      for (int I = 0; I < 4; ++I)
        Bytes.push_back(Byte(Cardinal(V) >> (8 * I)));
    };
    Int(1);
    Int(1);
    Bytes.insert(Bytes.end(), {'b', 'i', 't', 'z'});
    // The block length covers the four integers that follow, 4 bytes each, plus the packed bytes
    // themselves.
    Int(16 + Integer(Packed.size()));
    Int(0);  // no alpha, not premultiplied
    Int(Side);
    Int(Side);
    Int(Integer(Packed.size()));
    Bytes.insert(Bytes.end(), Packed.begin(), Packed.end());
    return StreamOf(Bytes);
  };
  auto Packed = [](size_t Length) {
    // compressBound gives the most that compress can need for this length. The buffer is cut down
    // to the real size afterwards.
    std::vector<Byte> Plain(Length, 7), Out(compressBound(uLong(Length)));
    uLongf Size = uLongf(Out.size());
    compress(Out.data(), &Size, Plain.data(), uLong(Length));
    Out.resize(Size);
    return Out;
  };
  // 16 x 16 pixels of 4 bytes are 1024 bytes, so this stream has exactly the right length. The
  // cases use 1000 and 1100 bytes to miss it on either side, and the first 6 bytes alone to break
  // off in the middle.
  const std::vector<Byte> Whole = Packed(1024);
  const std::vector<Byte> CutOff(Whole.begin(), Whole.begin() + 6);
  struct TCase {
    const char* Name;
    std::vector<Byte> Data;
    const char16_t* ClassName;
    const char16_t* Message;
  } Cases[] = {
      {"too short", Packed(1000), u"EOXCSkinImageException", u"Dormant data has been corrupted"},
      {"too long", Packed(1100), u"EOXCSkinImageException", u"Dormant data has been corrupted"},
      {"cut off", CutOff, u"EOXCSkinImageException", u"Dormant data has been corrupted"},
      {"no bytes", {}, u"EOXCSkinImageException", u"Dormant data has been corrupted"},
      {"not a zlib header",
       {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
       u"EZLibDecompressError",
       u"data error"},
      {"a block of no type",
       {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       u"EZLibDecompressError",
       u"data error"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOXCSkinImage Image;
    auto Stream = StreamWith(C.Data);
    // Loading only stores the packed bytes and does not unpack them, so damaged data loads without
    // an error. The exception comes at the first use that needs the pixels.
    Image.LoadFromStream(Stream.get());
    ASSERT_TRUE(Image.IsDormant());
    TOXCDib Dib(16, 16);
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
      try {
        Image.Draw(Dib.Canvas(), Dib.ClientRect());
        ADD_FAILURE() << "nothing raised";
      } catch (const Exception& E) {
        EXPECT_EQ(E.ClassName(), C.ClassName);
        EXPECT_EQ(E.Message(), C.Message);
      }
      // The packed bytes stay: nothing is lost, and the next use fails the same way.
      EXPECT_TRUE(Image.IsDormant());
      EXPECT_EQ(Image.DormantData()->Size(), Integer(C.Data.size()));
      EXPECT_EQ(Image.Pixels(), nullptr);
    }
    // The failed draws must leave the target as it was, equal to a new DIB.
    EXPECT_EQ(PictureOf(Dib), PictureOf(TOXCDib(16, 16)));
  }
  // The check before the inflater: 8192 x 8192 pixels (within the caps) cannot come from
  // 8 bytes, and their 256 MiB are never asked for.
  TOXCSkinImage Huge;
  auto Stream = StreamWith(Packed(1024), 8192);
  Huge.LoadFromStream(Stream.get());
  // Changing the premultiplied flag needs the pixels, so this setter unpacks just as drawing does
  // and meets the same check.
  ExpectRaises<EOXCSkinImageException>([&] { Huge.SetPremultiplied(true); }, u"Dormant data has been corrupted");
  EXPECT_TRUE(Huge.IsDormant());
}

// ---------------------------------------------------------------------------------------------
// Two threads drawing at once take turns on the renderer's DC.

TEST_F(SkinImageTest, DrawingFromTwoThreadsSerialisesOnTheRenderer) {
  auto RedImage = FilledImage(8, 8, HalfRed);
  // One opaque pixel makes the frame a blended one, so drawing goes through the renderer's
  // blending instead of a plain fill. The green image is prepared in the same way.
  RedImage->Pixels()[0] = Red;
  auto GreenImage = FilledImage(8, 8, HalfGreen);
  GreenImage->Pixels()[0] = Green;
  // Analysed here: the states are not what is being shared.
  RedImage->GetFrameState(0);
  GreenImage->GetFrameState(0);
  std::atomic<Integer> Wrong{0};
  auto Work = [&](TOXCSkinImage* Image, TOXCPixel32 Expected) {
    // Each thread draws into a DIB of its own, so the renderer is what the two have in common.
    TOXCDib Dib(8, 8);
    for (int I = 0; I < 200; ++I) {
      // The DIB is cleared before each round. Otherwise the half-transparent pixels would blend
      // over those of the round before and no longer match Expected.
      Dib.Reset();
      Image->Draw(Dib.Canvas(), TRect(0, 0, 8, 8));
      // Pixel 63 is the last of the 8 x 8 and has the image's main colour. If the two draws mixed,
      // it could show the other image's colour. The counter is atomic because both threads add to
      // it.
      if (Dib.Colors()[63] != Expected) ++Wrong;
    }
  };
  std::thread A(Work, RedImage.get(), HalfRed);
  std::thread B(Work, GreenImage.get(), HalfGreen);
  A.join();
  B.join();
  EXPECT_EQ(Wrong.load(), 0);
}

}  // namespace
