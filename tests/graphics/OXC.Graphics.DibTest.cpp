#include "graphics/OXC.Graphics.Dib.h"

#include "graphics/OXC.Graphics.Canvas.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CanvasTestSupport.h"
#include "TestSupport.h"
#include "platform/rtl/System.Events.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/GdiTestSupport.h"
#include "platform/win/Messages.h"

namespace {

// Every test ends with as many live GDI objects as it began with. The shared measuring canvas,
// which lives until the graphics end, is made before counting.
class DibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oxMeasureCanvas()->Handle();
    FStart = LiveObjects();
  }
  void TearDown() override {
    SetGdiAllocationFailures(0);
    SetGdiDCFailures(0);
    EXPECT_EQ(LiveObjects(), FStart) << "GDI objects left behind";
  }
  DWORD Start() const { return FStart; }

 private:
  DWORD FStart = 0;
};

constexpr TOXCPixel32 Magenta{0xFF, 0x00, 0xFF, 0xFF};
constexpr TOXCPixel32 Blue{0xFF, 0, 0, 0xFF};

TOXCPixel32 Pixel(Byte B, Byte G, Byte R, Byte A) {
  return {B, G, R, A};
}

// Pixel I gets bytes I + 1 ... so that a pixel out of place shows.
void FillPattern(TOXCBaseDib& Dib) {
  for (Integer I = 0; I < Dib.ColorCount(); ++I)
    Dib.Colors()[I] = Pixel(Byte(I + 1), Byte(I + 2), Byte(I + 3), Byte(I + 4));
}

Boolean AllZero(const TOXCBaseDib& Dib) {
  for (Integer I = 0; I < Dib.ColorCount(); ++I)
    if (Dib.Colors()[I] != TOXCPixel32{}) return false;
  return true;
}

// A DIB from rows of text, one character a pixel: 'm' magenta (the mask colour), '.' blue.
TOwned<TOXCDib> DibOf(const std::vector<std::string>& Rows) {
  auto Dib = TOXCDib::Create(Integer(Rows[0].size()), Integer(Rows.size()));
  for (size_t Y = 0; Y < Rows.size(); ++Y)
    for (size_t X = 0; X < Rows[Y].size(); ++X)
      Dib->Colors()[Y * Rows[0].size() + X] = Rows[Y][X] == 'm' ? Magenta : Blue;
  return Dib;
}

// The region as the runs OR-combined one by one: slow, and plainly right.
HRGN RegionOfRuns(const TOXCBaseDib& Dib) {
  HRGN Result = nullptr;
  for (Integer Y = 0; Y < Dib.Height(); ++Y)
    for (Integer X = 0; X < Dib.Width();) {
      if (TOXCColors::IsMask(Dib.Colors()[Y * Dib.Width() + X])) {
        ++X;
        continue;
      }
      Integer Left = X;
      while (X < Dib.Width() && !TOXCColors::IsMask(Dib.Colors()[Y * Dib.Width() + X]))
        ++X;
      HRGN Run = CreateRectRgn(Left, Y, X, Y + 1);
      if (!Result) {
        Result = Run;
      } else {
        CombineRgn(Result, Result, Run, RGN_OR);
        DeleteObject(Run);
      }
    }
  return Result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Size and the invariant

TEST_F(DibTest, ResizeKeepsTheInvariantForEverySize) {
  struct TCase {
    const char* Name;
    Integer Width, Height;
    Boolean Result;
    Integer ColorCount;  // and Width, Height as asked unless 0
  } Cases[] = {
      {"the same size keeps the pixels", 3, 2, false, 6},
      {"zero width empties", 0, 5, true, 0},
      {"negative height empties", 4, -1, true, 0},
      {"swapped sides are a new size", 2, 3, true, 6},
      {"a larger one", 5, 4, true, 20},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOXCDib Dib(3, 2);
    FillPattern(Dib);
    EXPECT_EQ(Dib.Resize(C.Width, C.Height), C.Result);
    EXPECT_EQ(Dib.ColorCount(), C.ColorCount);
    EXPECT_EQ(Dib.Empty(), C.ColorCount == 0);
    if (C.ColorCount == 0) {
      EXPECT_EQ(Dib.Width(), 0);
      EXPECT_EQ(Dib.Height(), 0);
      EXPECT_EQ(Dib.Colors(), nullptr);
      EXPECT_EQ(Dib.Bitmap(), nullptr);
      EXPECT_EQ(Dib.Handle(), nullptr);
    } else {
      EXPECT_EQ(Dib.Size(), TSize(C.Width, C.Height));
      EXPECT_EQ(Dib.ClientRect(), TRect(0, 0, C.Width, C.Height));
      TOXCBaseDib Pattern(C.Width, C.Height);
      FillPattern(Pattern);
      // Kept pixels are the pattern; new ones are reset.
      EXPECT_EQ(Dib.Equals(&Pattern), !C.Result);
      EXPECT_EQ(AllZero(Dib), C.Result);
    }
  }
}

TEST_F(DibTest, EveryConstructorGoesThroughResize) {
  const TOwned<TOXCBaseDib> Made[] = {
      TOXCDib::Create(10, 4),
      TOXCDib::CreateForRect(TRect(5, 6, 15, 10)),
      TOXCDib::CreateForSize(TSize(10, 4)),
      TOXCBaseDib::Create(10, 4),
      TOXCBaseDib::CreateForRect(TRect(-2, -2, 8, 2)),
      TOXCBaseDib::CreateForSize(TSize(10, 4)),
  };
  for (const auto& Dib : Made) {
    SCOPED_TRACE(U8(Dib->ClassName()));
    EXPECT_EQ(Dib->Size(), TSize(10, 4));
    EXPECT_EQ(Dib->ColorCount(), 40);
    EXPECT_TRUE(AllZero(*Dib));
  }
  EXPECT_NE(static_cast<TOXCDib&>(*Made[0]).Handle(), nullptr);
  EXPECT_NE(static_cast<TOXCDib&>(*Made[0]).Bitmap(), nullptr);
  // An empty rectangle or size gives an empty DIB, with no handles.
  for (const auto& Dib : {TOXCDib::CreateEmpty(), TOXCDib::CreateForRect(TRect(4, 4, 2, 9)),
                          TOXCDib::CreateForSize(TSize(0, 3))}) {
    EXPECT_TRUE(Dib->Empty());
    EXPECT_EQ(Dib->Width(), 0);
    EXPECT_EQ(Dib->Handle(), nullptr);
  }
}

TEST_F(DibTest, TheDibSectionIsTheBufferAndReadsBackThroughTheDC) {
  TOXCDib Dib(10, 4);
  BITMAP Info;
  ASSERT_EQ(GetObject(Dib.Bitmap(), sizeof Info, &Info), Integer(sizeof Info));
  EXPECT_EQ(Info.bmBits, static_cast<void*>(Dib.Colors()));
  EXPECT_EQ(Info.bmWidth, 10);
  EXPECT_EQ(Info.bmHeight, 4);
  Dib.Colors()[3 * 10 + 7] = Pixel(0x30, 0x20, 0x10, 0xFF);
  EXPECT_EQ(GetPixel(Dib.Handle(), 7, 3), RGB(0x10, 0x20, 0x30));
}

TEST_F(DibTest, EqualsComparesSizeAndBytes) {
  TOXCDib Wide(3, 2), Tall(2, 3), Other(3, 2), EmptyDib;
  TOXCBaseDib EmptyBase, PlainWide(3, 2);
  TObject NotADib;
  struct TCase {
    const char* Name;
    const TOXCBaseDib* A;
    const TObject* B;
    Boolean Equal;
  } Cases[] = {
      {"itself", &Wide, &Wide, true},
      {"two empty DIBs", &EmptyDib, &EmptyBase, true},
      {"same pixels, swapped sides", &Wide, &Tall, false},
      {"same size and pixels", &Wide, &Other, true},
      {"a plain buffer of the same pixels", &Wide, &PlainWide, true},
      {"empty against not", &EmptyDib, &Wide, false},
      {"not a DIB", &Wide, &NotADib, false},
      {"nothing", &Wide, nullptr, false},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(C.A->Equals(C.B), C.Equal) << C.Name;
  Other.Colors()[5].A = 1;
  EXPECT_FALSE(Wide.Equals(&Other)) << "one byte differs";
}

// ---------------------------------------------------------------------------------------------
// The canvas and copies

namespace {

// A bitmap of that format whose pixels are the colours of the text, one character a pixel:
// 'r' red, 'g' green, 'w' white, 'm' magenta.
TOwned<TBitmap> BitmapOf(TPixelFormat Format, const std::vector<std::string>& Rows) {
  auto Bitmap = MakeOwned<TBitmap>();
  Bitmap->SetPixelFormat(Format);
  Bitmap->SetSize(Integer(Rows[0].size()), Integer(Rows.size()));
  for (size_t Y = 0; Y < Rows.size(); ++Y)
    for (size_t X = 0; X < Rows[Y].size(); ++X) {
      const char C = Rows[Y][X];
      Bitmap->Canvas()->Brush()->SetColor(C == 'r'   ? clRed
                                          : C == 'g' ? clLime
                                          : C == 'm' ? clFuchsia
                                                     : clWhite);
      Bitmap->Canvas()->FillRect(TRect(Integer(X), Integer(Y), Integer(X) + 1, Integer(Y) + 1));
    }
  return Bitmap;
}

// The DIB's pixels as text: '0' a zero pixel, 'R', 'G', 'W' opaque red, green, white, '?' else.
std::string PictureOf(const TOXCBaseDib& Dib) {
  std::string Text;
  for (Integer I = 0; I < Dib.ColorCount(); ++I) {
    const TOXCPixel32 P = Dib.Colors()[I];
    Text += P == TOXCPixel32{}                   ? '0'
            : P == Pixel(0, 0, 0xFF, 0xFF)       ? 'R'
            : P == Pixel(0, 0xFF, 0, 0xFF)       ? 'G'
            : P == Pixel(0xFF, 0xFF, 0xFF, 0xFF) ? 'W'
                                                 : '?';
    if ((I + 1) % Dib.Width() == 0 && I + 1 < Dib.ColorCount()) Text += '|';
  }
  return Text;
}

}  // namespace

TEST_F(DibTest, ANewDibIsZeroAndDrawsBlack) {
  TOXCDib Dib(10, 4);
  EXPECT_EQ(Dib.ColorCount(), 40);
  EXPECT_TRUE(AllZero(Dib));
  auto Target =
      BitmapOf(pf32bit, {"wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww"});
  Dib.DrawCopy(Target->Canvas(), TPoint(1, 1));
  HDC DC = Target->Canvas()->Handle();
  for (Integer Y = 0; Y < 5; ++Y)
    for (Integer X = 0; X < 12; ++X) {
      const Boolean Inside = X >= 1 && X < 11 && Y >= 1 && Y < 5;
      EXPECT_EQ(GetPixel(DC, X, Y), Inside ? RGB(0, 0, 0) : RGB(0xFF, 0xFF, 0xFF)) << X << "," << Y;
    }
  // An empty DIB draws nothing.
  TOXCDib Empty;
  Empty.DrawCopy(Target->Canvas(), TPoint(0, 0));
  EXPECT_EQ(GetPixel(DC, 0, 0), RGB(0xFF, 0xFF, 0xFF));
}

TEST_F(DibTest, AssignTakesEachKindOfGraphic) {
  struct TCase {
    const char* Name;
    TPixelFormat Format;
    Boolean Transparent;
    std::vector<std::string> Rows;
    const char* Picture;
  } Cases[] = {
      {"24 bits become opaque", pf24bit, false, {"rgw", "wrg"}, "RGW|WRG"},
      // The transparent colour is the bottom-left pixel's: white here, red in the next.
      {"8 bits, transparent: 0 exactly at the transparent colour", pf8bit, true, {"rgw", "wrg"}, "RG0|0RG"},
      {"the transparent colour anywhere", pf8bit, true, {"rrg", "rwr"}, "00G|0W0"},
      {"a transparent bitmap of magenta pixels", pf24bit, true, {"mgg", "rmg"}, "0GG|00G"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Bitmap = BitmapOf(C.Format, C.Rows);
    Bitmap->SetTransparent(C.Transparent);
    TOXCDib Dib(5, 5);
    Dib.Assign(Bitmap.get());
    EXPECT_EQ(Dib.Size(), TSize(3, 2));
    EXPECT_EQ(PictureOf(Dib), C.Picture);
  }
  TOXCDib Dib(2, 2);
  Dib.Assign(nullptr);
  EXPECT_TRUE(Dib.Empty());
  Dib.Resize(2, 2);
  TBitmap Empty;
  Dib.Assign(&Empty);
  EXPECT_TRUE(Dib.Empty());
  EXPECT_EQ(Dib.Handle(), nullptr);
}

TEST_F(DibTest, AssignOfTheSameSizeDoesNotShowThePictureOfBefore) {
  // A 32-bit bitmap with alpha brings its alpha; where it is 0 nothing of the old picture may stay.
  auto Bitmap = MakeOwned<TBitmap>();
  Bitmap->SetPixelFormat(pf32bit);
  Bitmap->SetSize(2, 1);
  Bitmap->SetAlphaFormat(afPremultiplied);
  TOXCDib Source(2, 1);
  Source.Colors()[0] = Pixel(0, 0, 0x80, 0x80);  // half red, premultiplied
  Source.DrawCopy(Bitmap->Canvas(), TPoint(0, 0));
  ASSERT_TRUE(Bitmap->SupportsPartialTransparency());
  TOXCDib Dib(2, 1);
  for (Integer I = 0; I < 2; ++I)
    Dib.Colors()[I] = Blue;
  Dib.Assign(Bitmap.get());
  EXPECT_EQ(Dib.Colors()[0], Pixel(0, 0, 0x80, 0x80));
  EXPECT_EQ(Dib.Colors()[1], TOXCPixel32{});
}

// An icon of 2 x 1 pixels from words (0xAARRGGBB) of its mask and colour; the bitmaps it was
// made of are deleted at once, since the icon holds copies.
TOwned<TIcon> IconOf(const std::vector<DWORD>& Mask, const std::vector<DWORD>& Color) {
  const Integer Width = Integer(Mask.size());
  HBITMAP MaskBitmap = CreateBitmap(Width, 1, 1, 32, Mask.data());
  HBITMAP ColorBitmap = CreateBitmap(Width, 1, 1, 32, Color.data());
  ICONINFO Info;
  Info.fIcon = true;
  Info.hbmMask = MaskBitmap;
  Info.hbmColor = ColorBitmap;
  auto Icon = MakeOwned<TIcon>();
  Icon->SetHandle(CreateIconIndirect(&Info));
  DeleteObject(MaskBitmap);
  DeleteObject(ColorBitmap);
  return Icon;
}

std::vector<DWORD> WordsOf(const TOXCBaseDib& Dib) {
  std::vector<DWORD> Words;
  for (Integer I = 0; I < Dib.ColorCount(); ++I)
    Words.push_back(oxAlphaColorFromPixel(Dib.Colors()[I]));
  return Words;
}

TEST_F(DibTest, AssignOfAnIconMakesItsAlphaWhole) {
  constexpr DWORD White = 0x00FFFFFF, Black = 0;
  struct TCase {
    const char* Name;
    std::vector<DWORD> Mask, Color, Result;
  } Cases[] = {
      // Real alpha is kept; a pixel with colour but alpha 0 is made opaque.
      {"with alpha",
       {White, Black, White, White},
       {0x80400000, 0xFF112233, 0x00000000, 0x00200000},
       {0x80400000, 0xFF112233, 0x00000000, 0xFF200000}},
      // Drawn by its masks: opaque where the AND mask is black, 0 where it is white.
      {"without alpha",
       {White, Black, Black, White},
       {0, 0x00112233, 0x00FFFFFF, 0},
       {0, 0xFF112233, 0xFFFFFFFF, 0}},
      {"without alpha and all opaque", {Black, Black}, {0x00112233, 0}, {0xFF112233, 0xFF000000}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Icon = IconOf(C.Mask, C.Color);
    // The same size as before: what was there must not show through.
    TOXCDib Dib(Integer(C.Mask.size()), 1);
    for (Integer I = 0; I < Dib.ColorCount(); ++I)
      Dib.Colors()[I] = Blue;
    Dib.Assign(Icon.get());
    EXPECT_EQ(WordsOf(Dib), C.Result);
    // CopyImage answered the icon itself, which must still be whole.
    ICONINFO Info;
    ASSERT_TRUE(GetIconInfo(Icon->Handle(), &Info));
    DeleteObject(Info.hbmMask);
    DeleteObject(Info.hbmColor);
  }
}

TEST_F(DibTest, BitmapPixelsRoundTrip) {
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(pf32bit);
  Bitmap.SetSize(3, 2);
  Integer Changes = 0;
  Bitmap.SetOnChange([&](TObject*) { ++Changes; });
  TOXCPixel32DynArray Pixels;
  for (Integer I = 0; I < 6; ++I)
    Pixels.push_back(Pixel(Byte(I), Byte(10 * I), Byte(20 * I), Byte(40 * I)));
  oxBitmapSetPixels(&Bitmap, Pixels);
  EXPECT_EQ(Changes, 1);
  TOXCPixel32DynArray Read{Pixel(9, 9, 9, 9)};
  oxBitmapGetPixels(&Bitmap, Read);
  EXPECT_EQ(Read, Pixels);
  // Row 1 is the second row from the top.
  EXPECT_EQ(GetPixel(Bitmap.Canvas()->Handle(), 0, 1), RGB(60, 30, 3));
  Pixels.pop_back();
  ExpectRaises<EInvalidArgument>([&] { oxBitmapSetPixels(&Bitmap, Pixels); },
                                 u"5 pixels do not fill a bitmap of 3x2");
  TBitmap Empty;
  oxBitmapGetPixels(&Empty, Read);
  EXPECT_TRUE(Read.empty());
  oxBitmapSetPixels(&Empty, Read);
}

TEST_F(DibTest, AssignToABitmapGivesItThePixels) {
  TOXCDib Dib(3, 2);
  FillPattern(Dib);
  TOXCBaseDib Plain(3, 2);
  FillPattern(Plain);
  for (const TOXCBaseDib* Source :
       {static_cast<const TOXCBaseDib*>(&Dib), static_cast<const TOXCBaseDib*>(&Plain)}) {
    SCOPED_TRACE(U8(Source->ClassName()));
    TBitmap Bitmap;
    Bitmap.SetPixelFormat(pf8bit);
    Source->AssignTo(&Bitmap);
    EXPECT_EQ(Bitmap.PixelFormat(), pf32bit);
    EXPECT_EQ(Bitmap.Width(), 3);
    EXPECT_EQ(Bitmap.Height(), 2);
    TOXCPixel32DynArray Read;
    oxBitmapGetPixels(&Bitmap, Read);
    EXPECT_EQ(Read, TOXCPixel32DynArray(Source->Colors(), Source->Colors() + 6));
  }
}

TEST_F(DibTest, TheSizedBitmap) {
  auto Bitmap = TOXCBitmap::CreateSized(4, 3, pf24bit, true);
  EXPECT_EQ(Bitmap->PixelFormat(), pf24bit);
  EXPECT_EQ(Bitmap->ClientRect(), TRect(0, 0, 4, 3));
  TOXCPixel32DynArray Pixels;
  oxBitmapGetPixels(Bitmap.get(), Pixels);
  EXPECT_EQ(Pixels, TOXCPixel32DynArray(12)) << "reset";
  auto ForRect = TOXCBitmap::CreateForRect(TRect(2, 2, 5, 3));
  EXPECT_EQ(ForRect->PixelFormat(), pf32bit);
  EXPECT_EQ(ForRect->ClientRect(), TRect(0, 0, 3, 1));

  // MakeOpaque and the colour schema work on the pixels as they stand; greys stay.
  const TOXCPixel32DynArray Start{Pixel(0x20, 0x40, 0xC0, 0x10), Pixel(0x80, 0x80, 0x80, 0xFF),
                                  Pixel(1, 2, 3, 0)};
  oxBitmapSetPixels(ForRect.get(), Start);
  ForRect->MakeOpaque();
  oxBitmapGetPixels(ForRect.get(), Pixels);
  EXPECT_EQ(Pixels, (TOXCPixel32DynArray{Pixel(0x20, 0x40, 0xC0, 0xFF), Pixel(0x80, 0x80, 0x80, 0xFF),
                                         Pixel(1, 2, 3, 0xFF)}));
  const TOXCColorSchema Schema = TOXCColorSchema::Create(170, 255, 100);
  IOXCColorSchema* Follower = Supports<IOXCColorSchema>(static_cast<TObject*>(ForRect.get()));
  ASSERT_NE(Follower, nullptr);
  TOXCPixel32DynArray Tinted = Pixels;
  TOXCColors::ApplyColorSchema(Tinted.data(), 3, Schema);
  ASSERT_NE(Tinted, Pixels);
  Follower->ApplyColorSchema(TOXCColorSchema::Default());
  oxBitmapGetPixels(ForRect.get(), Pixels);
  EXPECT_NE(Pixels, Tinted) << "an unassigned schema does nothing";
  Follower->ApplyColorSchema(Schema);
  oxBitmapGetPixels(ForRect.get(), Pixels);
  EXPECT_EQ(Pixels, Tinted);
  EXPECT_EQ(Pixels[1], Pixel(0x80, 0x80, 0x80, 0xFF));
}

namespace {

TOwned<TMemoryStream> FixtureStream(const std::string& Name) {
  std::ifstream In(std::string(OX_FIXTURES_DIR) + "/bmp/" + Name, std::ios::binary);
  EXPECT_TRUE(In) << Name;
  return StreamOf(std::string(std::istreambuf_iterator<char>(In), {}));
}

// A BMP file of 2 x 1 pixels at BitCount 24, whose header claims a colour table of two entries,
// which follows it.
TBytes Bmp24WithColorTable() {
  auto U16 = [](TBytes& B, uint32_t V) {
    B.push_back(Byte(V));
    B.push_back(Byte(V >> 8));
  };
  auto U32 = [&](TBytes& B, uint32_t V) {
    U16(B, V & 0xFFFF);
    U16(B, V >> 16);
  };
  TBytes B{'B', 'M'};
  U32(B, 14 + 40 + 8 + 8);  // file size
  U32(B, 0);
  U32(B, 14 + 40 + 8);  // bits offset
  for (uint32_t V : {40u, 2u, 1u})
    U32(B, V);
  U16(B, 1);
  U16(B, 24);
  for (uint32_t V : {0u, 8u, 2835u, 2835u, 2u, 0u})  // BI_RGB, size, resolution, 2 colours used
    U32(B, V);
  for (Byte V : {1, 2, 3, 0, 4, 5, 6, 0})  // the colour table
    B.push_back(V);
  for (Byte V : {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0})  // one row, padded to 8 bytes
    B.push_back(V);
  return B;
}

}  // namespace

TEST_F(DibTest, LoadingABitmapDropsTheUsedColoursAbove16Bits) {
  struct TCase {
    const char* Name;
    TBytes File;
    DWORD PlainCount, OurCount;  // biClrUsed after TBitmap's load and after ours
  } Cases[] = {
      {"24 bits with a colour table", Bmp24WithColorTable(), 2, 0},
      {"8 bits keep their count", BytesOf(*FixtureStream("index8_short_palette.bmp")), 5, 5},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap Plain;
    Plain.LoadFromStream(StreamOf(C.File).get());
    EXPECT_EQ(Plain.InfoHeader().biClrUsed, C.PlainCount);
    TOXCBitmap Ours;
    Ours.LoadFromStream(StreamOf(C.File).get());
    EXPECT_EQ(Ours.InfoHeader().biClrUsed, C.OurCount);
    EXPECT_EQ(Ours.Width(), Plain.Width());
  }
  // A damaged file raises and leaves the bitmap as it was.
  TOXCBitmap Bitmap(5, 3);
  EXPECT_THROW(Bitmap.LoadFromStream(FixtureStream("truncated_bits.bmp").get()), EInvalidGraphic);
  EXPECT_EQ(Bitmap.ClientRect(), TRect(0, 0, 5, 3));
}

TEST_F(DibTest, ATransparent8BitFileAssignsAlpha0ExactlyAtItsTransparentColour) {
  TBitmap Bitmap;
  Bitmap.LoadFromStream(FixtureStream("index8.bmp").get());
  ASSERT_EQ(Bitmap.PixelFormat(), pf8bit);
  Bitmap.SetTransparent(true);
  const TColor Key = Bitmap.TransparentColor();
  TOXCPixel32DynArray Pixels;
  oxBitmapGetPixels(&Bitmap, Pixels);
  TOXCDib Dib;
  Dib.Assign(&Bitmap);
  ASSERT_EQ(Dib.ColorCount(), Integer(Pixels.size()));
  Integer Keyed = 0;
  for (size_t I = 0; I < Pixels.size(); ++I) {
    TOXCPixel32 Want = Pixels[I];
    ASSERT_FALSE(TOXCColors::IsMask(Want)) << "the fixture has no magenta of its own";
    Want.A = 255;
    if (oxPixelToColor(&Pixels[I].B) == Key) {
      Want = {};
      ++Keyed;
    }
    EXPECT_EQ(Dib.Colors()[I], Want) << I;
  }
  EXPECT_GT(Keyed, 0);
  EXPECT_LT(Keyed, Integer(Pixels.size()));
}

TEST_F(DibTest, DrawBlendIsPremultipliedSourceOver) {
  // A 2 x 1 DIB: half-transparent red and opaque green, over opaque white.
  TOXCDib Dib(2, 1);
  Dib.Colors()[0] = Pixel(0, 0, 0x80, 0x80);
  Dib.Colors()[1] = Pixel(0, 0xFF, 0, 0xFF);
  auto Blended = [&](TOXCPixel32 Under, TOXCPixel32 Over, Byte Alpha) {
    TOXCColors::AlphaBlend(Under, Over, Alpha);
    return Under;
  };
  const TOXCPixel32 White = Pixel(0xFF, 0xFF, 0xFF, 0xFF);
  struct TCase {
    const char* Name;
    std::function<void(TCanvas*)> Draw;
    std::vector<TOXCPixel32> Row;  // the target's first row, four pixels
  } Cases[] = {
      {"at a point",
       [&](TCanvas* C) { Dib.DrawBlendAt(C, TPoint(1, 0)); },
       {White, Blended(White, Dib.Colors()[0], 255), Dib.Colors()[1], White}},
      {"with a constant alpha",
       [&](TCanvas* C) { Dib.DrawBlendAt(C, TPoint(0, 0), 128); },
       {Blended(White, Dib.Colors()[0], 128), Blended(White, Dib.Colors()[1], 128), White, White}},
      // Stretched twice as wide by the nearest pixel (the smooth stretch of this DIB is in
      // OXC.Graphics.DibSmoothBlendTest.cpp).
      {"stretched",
       [&](TCanvas* C) { Dib.DrawBlend(C, TRect(0, 0, 4, 1)); },
       {Blended(White, Dib.Colors()[0], 255), Blended(White, Dib.Colors()[0], 255), Dib.Colors()[1],
        Dib.Colors()[1]}},
      {"a part",
       [&](TCanvas* C) { Dib.DrawBlendPart(C, TRect(3, 0, 4, 1), TRect(1, 0, 2, 1), 255, false); },
       {White, White, White, Dib.Colors()[1]}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOXCDib Target(4, 2);
    for (Integer I = 0; I < Target.ColorCount(); ++I)
      Target.Colors()[I] = White;
    C.Draw(Target.Canvas());
    EXPECT_EQ(std::vector<TOXCPixel32>(Target.Colors(), Target.Colors() + 4), C.Row);
    EXPECT_EQ(Target.Colors()[4], White) << "the second row is not touched";
  }
  TOXCDib Empty, Target(2, 2);
  Empty.DrawBlend(Target.Canvas(), TRect(0, 0, 2, 2));
  EXPECT_TRUE(AllZero(Target));
}

TEST_F(DibTest, TheCanvasTakesTheDibsDCAndItsClipRectangle) {
  TOXCDib Dib(6, 4);
  TOXCDibCanvas* Canvas = Dib.Canvas();
  EXPECT_EQ(Canvas->Dib(), &Dib);
  EXPECT_EQ(Canvas->Handle(), Dib.Handle());
  EXPECT_EQ(Canvas->ClipRectangle(), TRect(0, 0, 6, 4));
  EXPECT_EQ(Dib.Canvas(), Canvas) << "made once";
  // Without a handle the rectangle is the clip; a handle made then is clipped to it.
  Canvas->SetHandle(nullptr);
  Canvas->SetClipRectangle(TRect(1, 1, 3, 2));
  EXPECT_EQ(Dib.Canvas()->Handle(), Dib.Handle());
  EXPECT_EQ(Canvas->ClipRect(), TRect(1, 1, 3, 2));
  Canvas->Brush()->SetColor(clWhite);
  Canvas->FillRect(Dib.ClientRect());
  EXPECT_EQ(PictureOf(Dib), "000000|0??000|000000|000000") << "white with alpha 0, inside the clip only";
  // The canvas goes with the pixels; an empty DIB's canvas has no DC and cannot draw.
  Dib.Resize(0, 0);
  EXPECT_FALSE(Dib.Canvas()->HandleAllocated());
  EXPECT_THROW(Dib.Canvas()->Handle(), EInvalidOperation);
}

TEST_F(DibTest, StretchFromSamplesTheNearestPixel) {
  auto Source = BitmapOf(pf32bit, {"rg", "gr"});
  TOXCDib Dib(4, 4);
  Dib.StretchFrom(Source->Canvas(), TRect(0, 0, 2, 2), TRect(0, 0, 4, 4));
  Dib.MakeOpaque();
  EXPECT_EQ(PictureOf(Dib), "RRGG|RRGG|GGRR|GGRR");
}

TEST_F(DibTest, TheMeasuringCanvasIsMadeOnFirstUseAndFreedAtTheEnd) {
  FinalizeCanvasKeepingRender();
  const DWORD Without = LiveObjects();
  EXPECT_EQ(Without, Start() - 4);
  HDC DC = oxMeasureCanvas()->Handle();
  EXPECT_EQ(LiveObjects(), Without + 4) << "a DC, its bitmap and the canvas's brush and font";
  EXPECT_NE(GetPixel(DC, 0, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(DC, 1, 0), CLR_INVALID) << "one pixel";
  EXPECT_EQ(oxMeasureCanvas()->Handle(), DC);
}

// ---------------------------------------------------------------------------------------------
// Reset

TEST_F(DibTest, ResetClearsEveryByteWithTheOriginPutBack) {
  TOXCDib Dib(4, 3);
  FillPattern(Dib);
  SetWindowOrgEx(Dib.Handle(), 5, 7, nullptr);
  Dib.Reset();
  EXPECT_TRUE(AllZero(Dib)) << "the fill is at (0, 0), whatever the origin";
  POINT Origin;
  GetWindowOrgEx(Dib.Handle(), &Origin);
  EXPECT_EQ(Origin.x, 5);
  EXPECT_EQ(Origin.y, 7);
}

TEST_F(DibTest, ResetRectClearsThePartInside) {
  // Both forms on the same rectangle, partly outside: the plain buffer zeroes rows itself, the
  // DIB fills through its DC.
  TOXCDib Dib(4, 3);
  TOXCBaseDib Plain(4, 3);
  for (TOXCBaseDib* D : {static_cast<TOXCBaseDib*>(&Dib), &Plain}) {
    SCOPED_TRACE(U8(D->ClassName()));
    for (Integer I = 0; I < D->ColorCount(); ++I)
      D->Colors()[I] = Blue;
    D->ResetRect(TRect(2, -1, 9, 2));
    std::string Picture;
    for (Integer I = 0; I < D->ColorCount(); ++I)
      Picture += D->Colors()[I] == TOXCPixel32{} ? '0' : 'b';
    EXPECT_EQ(Picture, "bb00bb00bbbb");
    D->ResetRect(TRect(3, 3, 1, 1));  // empty: nothing
    D->ResetRect(TRect(-5, 0, -1, 3));
    EXPECT_EQ(D->Colors()[0], Blue);
  }
}

// ---------------------------------------------------------------------------------------------
// Colour operations

TEST_F(DibTest, MakeTransparentResolvesTheColourAndEmptyDibsDoNothing) {
  TOXCDib Dib(3, 1);
  Dib.Colors()[0] = Pixel(0xF0, 0xF0, 0xF0, 0x00);  // clBtnFace of the light palette
  Dib.Colors()[1] = Pixel(1, 2, 3, 0x00);
  Dib.Colors()[2] = Pixel(0xF0, 0xF0, 0xF0, 0x80);
  Dib.MakeTransparent(clBtnFace);
  EXPECT_EQ(Dib.Colors()[0], TOXCPixel32{});
  EXPECT_EQ(Dib.Colors()[1], Pixel(1, 2, 3, 255));
  EXPECT_EQ(Dib.Colors()[2], TOXCPixel32{});

  TOXCDib Empty;
  Empty.ApplyColorSchema(TOXCColorSchema::Create(100, 255, 100));
  Empty.MakeOpaque();
  Empty.Premultiply();
  Empty.Unpremultiply();
  Empty.MakeDisabled();
  Empty.MakeTransparent(clRed);
  EXPECT_TRUE(Empty.Empty());
}

// ---------------------------------------------------------------------------------------------
// Running out of GDI resources

TEST_F(DibTest, AFailedAllocationRaisesAndLeavesNothingBehind) {
  const UnicodeString Reason = SysErrorMessage(Integer(ERROR_NOT_ENOUGH_MEMORY));
  auto Text = [&](const char16_t* Kind, DWORD Objects) {
    return UnicodeString(u"Failed to create ") + Kind + u" (10x4), " + Reason +
           u".\r\nMaybe not enough memory or swap capacity., gdi: " + IntToStr(Integer(Objects));
  };
  struct TCase {
    const char* Name;
    void (*Hook)(Integer);
    const char16_t* Kind;
    DWORD ObjectsMade;  // live beyond the start when the message is made
  } Cases[] = {
      {"the DC", SetGdiDCFailures, u"DIB-DC", 0},
      {"the section", SetGdiAllocationFailures, u"DIB", 1},  // the DC is there already
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Hook(1);
    ExpectRaises<ENotEnoughGraphicResources>([] { TOXCDib Dib(10, 4); },
                                             Text(C.Kind, Start() + C.ObjectsMade));
    EXPECT_EQ(LiveObjects(), Start());

    // A DIB that fails to grow is empty afterwards, without handles.
    TOXCDib Dib(2, 2);
    C.Hook(1);
    EXPECT_THROW(Dib.Resize(10, 4), ENotEnoughGraphicResources);
    EXPECT_TRUE(Dib.Empty());
    EXPECT_EQ(Dib.Width(), 0);
    EXPECT_EQ(Dib.Height(), 0);
    EXPECT_EQ(Dib.Colors(), nullptr);
    EXPECT_EQ(Dib.Handle(), nullptr);
    EXPECT_EQ(Dib.Bitmap(), nullptr);
    EXPECT_EQ(LiveObjects(), Start());
    EXPECT_TRUE(Dib.Resize(10, 4)) << "and can be made again";
  }
  // A section beyond 31 bits of bytes fails the same way; a plain buffer runs out of memory.
  EXPECT_THROW(TOXCDib(32768, 16384), ENotEnoughGraphicResources);
  EXPECT_THROW(TOXCBaseDib(0x7FFFFFFF, 0x7FFFFFFF), EOutOfMemory);
}

TEST_F(DibTest, CreateDibSectionGivesTheTopDownBuffer) {
  BITMAPINFO Info;
  oxInitBitmapInfo(Info, 5, 3);
  EXPECT_EQ(Info.bmiHeader.biSize, 40u);
  EXPECT_EQ(Info.bmiHeader.biWidth, 5);
  EXPECT_EQ(Info.bmiHeader.biHeight, -3);
  EXPECT_EQ(Info.bmiHeader.biPlanes, 1);
  EXPECT_EQ(Info.bmiHeader.biBitCount, 32);
  EXPECT_EQ(Info.bmiHeader.biCompression, BI_RGB);
  EXPECT_EQ(Info.bmiHeader.biSizeImage, 60u);
  EXPECT_EQ(Info.bmiHeader.biClrUsed, 0u);

  POXCPixel32 Bits = nullptr;
  HBITMAP Bitmap = nullptr;
  oxCreateDibSection(5, 3, Bits, Bitmap);
  EXPECT_NE(Bits, nullptr);
  EXPECT_NE(Bitmap, nullptr);
  DeleteObject(Bitmap);
  ExpectRaises<ENotEnoughGraphicResources>(
      [&] { oxCreateDibSection(0, 3, Bits, Bitmap); },
      u"Failed to create DIB (0x3), " + SysErrorMessage(Integer(ERROR_INVALID_PARAMETER)) +
          u".\r\nMaybe not enough memory or swap capacity., gdi: " + IntToStr(Integer(Start())));
  EXPECT_EQ(Bits, nullptr);
  EXPECT_EQ(Bitmap, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Masks

TEST_F(DibTest, MaskMultipliesEveryPixelByItsValue) {
  const TOXCPixel32 Opaque = Pixel(200, 100, 50, 255);
  const TOXCPixel32 Half = Pixel(Byte(TOXCColors::Mul(200, 128)), Byte(TOXCColors::Mul(100, 128)),
                                 Byte(TOXCColors::Mul(50, 128)), 128);
  struct TCase {
    const char* Name;
    std::vector<Byte> Mask;  // alpha values of the mask's DIB, one row
    std::vector<TOXCPixel32> Result;
  } Cases[] = {
      {"all 255 leaves the DIB", {255, 255, 255, 255}, {Opaque, Opaque, Opaque, Opaque}},
      {"all 0 clears it", {0, 0, 0, 0}, {{}, {}, {}, {}}},
      {"values between", {128, 255, 0, 1}, {Half, Opaque, {}, Pixel(1, 0, 0, 1)}},
      // The long run of 255 is skipped; the pixels around it still are multiplied.
      {"a run between others",
       {0, 255, 255, 255, 255, 255, 128},
       {{}, Opaque, Opaque, Opaque, Opaque, Opaque, Half}},
      {"a run at the end", {128, 255, 255, 255, 255, 255}, {Half, Opaque, Opaque, Opaque, Opaque, Opaque}},
      {"a run at the start", {255, 255, 255, 255, 255, 0}, {Opaque, Opaque, Opaque, Opaque, Opaque, {}}},
  };
  TOXCDibMask Mask;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Integer Count = Integer(C.Mask.size());
    TOXCBaseDib Source(Count, 1);
    for (Integer I = 0; I < Count; ++I)
      Source.Colors()[I].A = C.Mask[size_t(I)];
    Mask.Load(&Source);  // the same mask object each time: its buffer grows or is kept
    EXPECT_EQ(Mask.Count(), Count);
    TOXCDib Dib(Count, 1);
    for (Integer I = 0; I < Count; ++I)
      Dib.Colors()[I] = Opaque;
    Mask.Apply(&Dib);
    EXPECT_EQ(std::vector<TOXCPixel32>(Dib.Colors(), Dib.Colors() + Count), C.Result);
  }
}

TEST_F(DibTest, MaskRectangleFormTakesExactlyTheRectangleCutToTheDib) {
  // A 4 x 3 mask of 0 everywhere: what the rectangle covers turns '0', the rest stays 'b'.
  TOXCBaseDib Source(4, 3);
  TOXCDibMask Mask;
  Mask.Load(&Source);
  struct TCase {
    const char* Name;
    TRect Rect;
    const char* Picture;
  } Cases[] = {
      {"inside", TRect(1, 1, 3, 2),
       "bbbb"
       "b00b"
       "bbbb"},
      {"over the right and bottom edges", TRect(2, 1, 9, 9),
       "bbbb"
       "bb00"
       "bb00"},
      {"over the left and top edges", TRect(-3, -3, 1, 2),
       "0bbb"
       "0bbb"
       "bbbb"},
      {"whole rows between two corners are not taken", TRect(3, 0, 4, 3),
       "bbb0"
       "bbb0"
       "bbb0"},
      {"outside", TRect(5, 0, 8, 3),
       "bbbb"
       "bbbb"
       "bbbb"},
      {"empty", TRect(2, 2, 2, 3),
       "bbbb"
       "bbbb"
       "bbbb"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOXCDib Dib(4, 3);
    for (Integer I = 0; I < Dib.ColorCount(); ++I)
      Dib.Colors()[I] = Blue;
    Mask.Apply(&Dib, C.Rect);
    std::string Picture;
    for (Integer I = 0; I < Dib.ColorCount(); ++I)
      Picture += Dib.Colors()[I] == TOXCPixel32{} ? '0' : 'b';
    EXPECT_EQ(Picture, C.Picture);
  }
}

TEST_F(DibTest, MaskOfAnotherPixelCountIsRefused) {
  TOXCBaseDib Source(4, 3);
  TOXCDibMask Mask;
  Mask.Load(&Source);
  const UnicodeString Text = u"The mask and the DIB differ in pixel count (12 and 10)";
  TOXCDib Smaller(5, 2);
  FillPattern(Smaller);
  TOXCDib Kept(5, 2);
  FillPattern(Kept);
  ExpectRaises<EInvalidArgument>([&] { Mask.Apply(&Smaller); }, Text, "whole");
  ExpectRaises<EInvalidArgument>([&] { Mask.Apply(&Smaller, TRect(0, 0, 1, 1)); }, Text, "rectangle");
  EXPECT_TRUE(Smaller.Equals(&Kept)) << "nothing was touched";
  // The same count in another shape is the mask's business: it is taken pixel by pixel.
  TOXCDib Reshaped(3, 4);
  FillPattern(Reshaped);
  Mask.Apply(&Reshaped);
  EXPECT_TRUE(AllZero(Reshaped));
  // A larger load after a smaller one, then a smaller one again into the kept buffer.
  TOXCBaseDib Large(8, 8), Small(2, 1);
  for (Integer I = 0; I < Large.ColorCount(); ++I)
    Large.Colors()[I].A = 255;
  Mask.Load(&Large);
  TOXCDib Target(8, 8);
  FillPattern(Target);
  TOXCDib Before(8, 8);
  FillPattern(Before);
  Mask.Apply(&Target);
  EXPECT_TRUE(Target.Equals(&Before));
  Mask.Load(&Small);
  EXPECT_EQ(Mask.Count(), 2);
  ExpectRaises<EInvalidArgument>([&] { Mask.Apply(&Target); },
                                 u"The mask and the DIB differ in pixel count (2 and 64)");
}

// ---------------------------------------------------------------------------------------------
// Regions

TEST_F(DibTest, RegionOfTheNonMaskPixels) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Rows;
    std::vector<RECT> Rects;  // none: no region at all
  } Cases[] = {
      {"all magenta", {"mmmm", "mmmm"}, {}},
      {"row 3 but pixels 2..4", {"mmmmmm", "mmmmmm", "mmmmmm", "mm...m", "mmmmmm"}, {{2, 3, 5, 4}}},
      {"nothing masked", {"...", "..."}, {{0, 0, 3, 2}}},
      {"equal rows make one band", {"m..m", "m..m", "...."}, {{1, 0, 3, 2}, {0, 2, 4, 3}}},
      {"two runs in a row",
       {".mm.", "mmmm", ".m.."},
       {{0, 0, 1, 1}, {3, 0, 4, 1}, {0, 2, 1, 3}, {2, 2, 4, 3}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Dib = DibOf(C.Rows);
    HRGN Region = oxCreateRegionFromDib(Dib.get());
    if (C.Rects.empty()) {
      EXPECT_EQ(Region, nullptr);
      continue;
    }
    ASSERT_NE(Region, nullptr);
    EXPECT_EQ(RegionRects(Region), C.Rects);
    DeleteObject(Region);
  }
  TOXCDib Empty;
  EXPECT_EQ(oxCreateRegionFromDib(&Empty), nullptr);
  // Only the low 24 bits count: magenta of any alpha is masked, near-magenta is not.
  TOXCDib Alphas(3, 1);
  Alphas.Colors()[0] = Pixel(0xFF, 0, 0xFF, 0);
  Alphas.Colors()[1] = Pixel(0xFF, 1, 0xFF, 0xFF);
  Alphas.Colors()[2] = Pixel(0xFF, 0, 0xFF, 0x80);
  HRGN Region = oxCreateRegionFromDib(&Alphas);
  EXPECT_EQ(RegionRects(Region), (std::vector<RECT>{{1, 0, 2, 1}}));
  DeleteObject(Region);
}

TEST_F(DibTest, RegionEqualsTheRunsCombinedOneByOne) {
  std::mt19937 Random(18);
  for (Integer Round = 0; Round < 40; ++Round) {
    SCOPED_TRACE(Round);
    const Integer Width = 1 + Integer(Random() % 40), Height = 1 + Integer(Random() % 30);
    // Rows are often copies of the row above, so bands of several rows occur.
    const Integer Percent = Integer(Random() % 100);
    TOXCBaseDib Dib(Width, Height);
    for (Integer Y = 0; Y < Height; ++Y)
      for (Integer X = 0; X < Width; ++X) {
        TOXCPixel32& P = Dib.Colors()[Y * Width + X];
        if (Y > 0 && Random() % 3 == 0)
          P = Dib.Colors()[(Y - 1) * Width + X];
        else
          P = Integer(Random() % 100) < Percent ? Magenta : Blue;
      }
    HRGN Banded = oxCreateRegionFromDib(&Dib);
    HRGN Runs = RegionOfRuns(Dib);
    ASSERT_EQ(Banded == nullptr, Runs == nullptr);
    if (!Banded) continue;
    EXPECT_EQ(RegionRects(Banded), RegionRects(Runs));
    RECT A, B;
    EXPECT_EQ(GetRgnBox(Banded, &A), GetRgnBox(Runs, &B));
    EXPECT_EQ(A, B);
    DeleteObject(Banded);
    DeleteObject(Runs);
  }
}

TEST_F(DibTest, UpdateLayeredWindowMakesTheWindowLayeredAndShowsThePixels) {
  constexpr const char16_t* Class = u"DibTest.Layered";
  WNDCLASSW C{};
  C.lpfnWndProc = DefWindowProcW;
  C.hInstance = HInstance;
  C.lpszClassName = Class;
  RegisterClassW(&C);
  HWND Window = CreateWindowExW(WS_EX_TOOLWINDOW, Class, nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                HInstance, nullptr);
  ASSERT_NE(Window, nullptr);
  TScopeExit Destroy([Window] { DestroyWindow(Window); });
  TOXCDib Dib(4, 3);
  FillPattern(Dib);
  for (Byte Alpha : {200, 255}) {
    SCOPED_TRACE(Alpha);
    oxUpdateLayeredWindow(Window, Dib.Handle(), TRect(100, 200, 104, 203), Alpha);
    EXPECT_EQ(GetWindowLongPtrW(Window, GWL_EXSTYLE), LONG_PTR(WS_EX_TOOLWINDOW | WS_EX_LAYERED));
    const TLayeredWindowRecord R = LayeredWindowOf(Window);
    EXPECT_EQ(R.Updates, Alpha == 200 ? 1 : 2);
    EXPECT_EQ(R.Position.x, 100);
    EXPECT_EQ(R.Position.y, 200);
    EXPECT_EQ(R.Size, (SIZE{4, 3}));
    EXPECT_EQ(R.Blend.BlendOp, AC_SRC_OVER);
    EXPECT_EQ(R.Blend.SourceConstantAlpha, Alpha);
    EXPECT_EQ(R.Blend.AlphaFormat, AC_SRC_ALPHA);
    const Byte* Bytes = reinterpret_cast<const Byte*>(Dib.Colors());
    EXPECT_EQ(R.Bits, TBytes(Bytes, Bytes + 4 * 12));
  }
}

// ---------------------------------------------------------------------------------------------
// Threads

TEST_F(DibTest, EightThreadsEachWithItsOwnDib) {
  // Each thread makes its DIBs, fills one through its DC, blends a half-transparent one over it
  // through its canvas and compares every pixel with the colour tables' blend.
  constexpr Integer Threads = 8;
  std::vector<std::string> Failures(Threads);
  std::vector<std::thread> Workers;
  for (Integer T = 0; T < Threads; ++T)
    Workers.emplace_back([T, &Failures] {
      for (Integer Round = 0; Round < 20 && Failures[size_t(T)].empty(); ++Round) {
        TOXCDib Dib(16 + T, 9 + Round % 4);
        HBRUSH Brush = CreateSolidBrush(RGB(Byte(T), Byte(Round), 7));
        const RECT All{0, 0, Dib.Width(), Dib.Height()};
        FillRect(Dib.Handle(), &All, Brush);
        DeleteObject(Brush);
        Dib.MakeOpaque();
        Dib.ResetRect(TRect(0, 0, 4, 2));
        TOXCDib Over(Dib.Width(), Dib.Height());
        for (Integer I = 0; I < Over.ColorCount(); ++I)
          Over.Colors()[I] = Pixel(Byte(I % 64), 0, Byte(T * 8), Byte(64 + T * 8));
        Over.DrawBlend(Dib.Canvas(), Dib.ClientRect(), Byte(100 + Round));
        for (Integer Y = 0; Y < Dib.Height(); ++Y)
          for (Integer X = 0; X < Dib.Width(); ++X) {
            TOXCPixel32 Want = X < 4 && Y < 2 ? TOXCPixel32{} : Pixel(7, Byte(Round), Byte(T), 255);
            TOXCColors::AlphaBlend(Want, Over.Colors()[Y * Dib.Width() + X], Byte(100 + Round));
            if (Dib.Colors()[Y * Dib.Width() + X] != Want && Failures[size_t(T)].empty())
              Failures[size_t(T)] =
                  "round " + std::to_string(Round) + " pixel " + std::to_string(X) + "," + std::to_string(Y);
          }
      }
    });
  for (std::thread& W : Workers)
    W.join();
  for (Integer T = 0; T < Threads; ++T)
    EXPECT_EQ(Failures[size_t(T)], "") << "thread " << T;
}
