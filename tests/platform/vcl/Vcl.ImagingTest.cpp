#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Vcl.GraphicsTest.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/vcl/Vcl.Imaging.GIFImg.h"
#include "platform/vcl/Vcl.Imaging.jpeg.h"
#include "platform/vcl/Vcl.Imaging.pngimage.h"

namespace {

TOwned<TMemoryStream> FixtureStream(const std::string& Name) {
  std::ifstream In(std::string(OX_FIXTURES_DIR) + "/images/" + Name, std::ios::binary);
  EXPECT_TRUE(In.good()) << Name;
  const std::vector<char> Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  auto Stream = MakeOwned<TMemoryStream>();
  if (!Bytes.empty()) Stream->WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  Stream->SetPosition(0);
  return Stream;
}

// Every pixel of the graphic's image, straight, row by row.
std::vector<DWORD> ImagePixels(const TGdipGraphic& Graphic) {
  std::vector<DWORD> Pixels;
  for (Integer Y = 0; Y < Graphic.Height(); ++Y)
    for (Integer X = 0; X < Graphic.Width(); ++X) {
      ARGB C = 0;
      EXPECT_EQ(GdipBitmapGetPixel(static_cast<GpBitmap*>(Graphic.Image()), X, Y, &C), Ok);
      Pixels.push_back(C);
    }
  return Pixels;
}

struct TClassCase {
  const char* Name;
  std::function<TOwned<TGdipGraphic>()> Make;
  Boolean (*CanLoad)(TStream*);
  const char* Good;  // a file of the class
  Integer Width, Height;
  Boolean Transparent;  // the good file has clear pixels
  Boolean Partial;      // drawn with its alpha
  const char* Damaged;  // a file of the class that does not decode
};

const std::vector<TClassCase>& ClassCases() {
  static const std::vector<TClassCase> Cases = {
      {"PNG", [] { return TOwned<TGdipGraphic>(MakeOwned<TPngImage>()); }, &TPngImage::CanLoadFromStream,
       "rgba8.png", 5, 4, true, true, "png_bad_crc.png"},
      {"GIF", [] { return TOwned<TGdipGraphic>(MakeOwned<TGIFImage>()); }, &TGIFImage::CanLoadFromStream,
       "transparent.gif", 5, 4, true, false, "gif_short_lzw.gif"},
      {"JPEG", [] { return TOwned<TGdipGraphic>(MakeOwned<TJPEGImage>()); }, &TJPEGImage::CanLoadFromStream,
       "baseline.jpg", 16, 16, false, false, "jpeg_damaged.jpg"},
  };
  return Cases;
}

// GDI+ runs for each test, which leaves as many GDI and GDI+ objects as it found.
class VclImagingTest : public TGdiTest {
 protected:
  void SetUp() override {
    TGdiTest::SetUp();
    GdiplusStartupInput Input;
    ASSERT_EQ(GdiplusStartup(&FToken, &Input, nullptr), Ok);
    FLive = GdiplusLiveObjects();
  }
  void TearDown() override {
    EXPECT_EQ(GdiplusLiveObjects(), FLive) << "GDI+ objects left behind";
    GdiplusShutdown(FToken);
    TGdiTest::TearDown();
  }

 private:
  NativeUInt FToken = 0;
  Integer FLive = 0;
};

// Each class reads its own files, recognises only their signature, and leaves itself as it was
// when the bytes are damaged or of another format.
TEST_F(VclImagingTest, EachClassReadsItsOwnFilesOnly) {
  for (const TClassCase& Case : ClassCases()) {
    SCOPED_TRACE(Case.Name);
    TOwned<TGdipGraphic> Graphic = Case.Make();
    EXPECT_TRUE(Graphic->Empty());
    auto Good = FixtureStream(Case.Good);
    Good->SetPosition(0);
    EXPECT_TRUE(Case.CanLoad(Good.get()));
    EXPECT_EQ(Good->Position(), 0);
    Graphic->LoadFromStream(Good.get());
    EXPECT_FALSE(Graphic->Empty());
    EXPECT_EQ(Graphic->Width(), Case.Width);
    EXPECT_EQ(Graphic->Height(), Case.Height);
    EXPECT_EQ(Graphic->Transparent(), Case.Transparent);
    EXPECT_EQ(Graphic->SupportsPartialTransparency(), Case.Partial);
    const std::vector<DWORD> Loaded = ImagePixels(*Graphic);

    for (const TClassCase& Other : ClassCases()) {
      if (&Other == &Case) continue;
      auto Foreign = FixtureStream(Other.Good);
      EXPECT_FALSE(Case.CanLoad(Foreign.get())) << Other.Name;
      ExpectRaises<EInvalidGraphic>([&] { Graphic->LoadFromStream(Foreign.get()); },
                                    u"Image data is not valid", Other.Name);
    }
    auto Damaged = FixtureStream(Case.Damaged);
    ExpectRaises<EInvalidGraphic>([&] { Graphic->LoadFromStream(Damaged.get()); }, u"Image data is not valid",
                                  Case.Damaged);
    EXPECT_EQ(ImagePixels(*Graphic), Loaded) << "left as it was";
  }
}

// Written and read again, PNG and GIF keep their pixels exactly, JPEG nearly and opaque; an empty graphic
// has nothing to write.
TEST_F(VclImagingTest, SavedFilesReadBack) {
  for (const TClassCase& Case : ClassCases()) {
    SCOPED_TRACE(Case.Name);
    TOwned<TGdipGraphic> Graphic = Case.Make();
    ExpectRaises<EInvalidGraphic>([&] { Graphic->SaveToStream(MakeOwned<TMemoryStream>().get()); },
                                  u"The image cannot be written");
    Graphic->LoadFromStream(FixtureStream(Case.Good).get());
    if (std::string(Case.Name) == "JPEG") {
      // JPEG keeps no sharp edges (the fixture's quadrants ring): a smooth ramp is written.
      std::vector<DWORD> Ramp;
      for (Integer Y = 0; Y < 5; ++Y)
        for (Integer X = 0; X < 7; ++X)
          Ramp.push_back(Argb(255, Byte(X * 8 + 60), Byte(Y * 8 + 40), 120));
      Graphic->Assign(MakeBitmap(7, 5, pf32bit, Ramp, afDefined).get());
    }
    TMemoryStream Saved;
    Graphic->SaveToStream(&Saved);
    Saved.SetPosition(0);
    EXPECT_TRUE(Case.CanLoad(&Saved));
    TOwned<TGdipGraphic> Again = Case.Make();
    Again->LoadFromStream(&Saved);
    const std::vector<DWORD> Want = ImagePixels(*Graphic), Got = ImagePixels(*Again);
    ASSERT_EQ(Got.size(), Want.size());
    for (size_t I = 0; I < Want.size(); ++I) {
      if (std::string(Case.Name) != "JPEG") {
        // A clear pixel's colour need not survive.
        if ((Want[I] >> 24) == 0)
          EXPECT_EQ(Got[I] >> 24, 0u) << I;
        else
          EXPECT_EQ(Got[I], Want[I]) << I;
        continue;
      }
      for (Integer Shift : {0, 8, 16})
        EXPECT_NEAR(Integer((Got[I] >> Shift) & 0xFF), Integer((Want[I] >> Shift) & 0xFF), 8) << I;
      EXPECT_EQ(Got[I] >> 24, 0xFFu);
    }
  }
}

// From a bitmap the classes take its alpha as they can: PNG whole, GIF cut at 128, JPEG not at
// all; to a bitmap every class gives straight 32-bit pixels.
TEST_F(VclImagingTest, BitmapsGoInAndOut) {
  // Premultiplied: half-covered red, a nearly clear green, an opaque blue.
  TOwned<TBitmap> Source = MakeBitmap(
      3, 1, pf32bit, {Argb(128, 128, 0, 0), Argb(64, 0, 64, 0), Argb(255, 0, 0, 255)}, afPremultiplied);
  struct TCase {
    const char* Name;
    std::vector<DWORD> Want;
    Boolean Transparent;
  };
  const TCase Cases[] = {
      {"PNG", {Argb(128, 255, 0, 0), Argb(64, 0, 255, 0), Argb(255, 0, 0, 255)}, true},
      {"GIF", {Argb(255, 255, 0, 0), Argb(0, 0, 255, 0), Argb(255, 0, 0, 255)}, true},
      {"JPEG", {Argb(255, 255, 0, 0), Argb(255, 0, 255, 0), Argb(255, 0, 0, 255)}, false},
  };
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const TCase& Case = Cases[I];
    SCOPED_TRACE(Case.Name);
    TOwned<TGdipGraphic> Graphic = ClassCases()[I].Make();
    Graphic->Assign(Source.get());
    EXPECT_EQ(ImagePixels(*Graphic), Case.Want);
    EXPECT_EQ(Graphic->Transparent(), Case.Transparent);

    TOwned<TBitmap> Back = MakeBitmap(1, 1, pf32bit, {0}, afPremultiplied);
    Graphic->AssignTo(Back.get());
    EXPECT_EQ(Back->PixelFormat(), pf32bit);
    EXPECT_EQ(Back->AlphaFormat(), afDefined);
    EXPECT_EQ(BitmapPixels(*Back), Case.Want);

    // A copy of the same class, and nil.
    TOwned<TGdipGraphic> Copy = ClassCases()[I].Make();
    Copy->Assign(Graphic.get());
    EXPECT_EQ(ImagePixels(*Copy), Case.Want);
    EXPECT_NE(Copy->Image(), Graphic->Image());
    Copy->Assign(nullptr);
    EXPECT_TRUE(Copy->Empty());
  }
}

// Drawn source-over: what is clear leaves the target, what is opaque replaces it.
TEST_F(VclImagingTest, DrawingBlendsOverTheTarget) {
  TOwned<TBitmap> Source = MakeBitmap(2, 1, pf32bit, {Argb(255, 10, 20, 30), Argb(0, 0, 0, 0)}, afDefined);
  for (const TClassCase& Case : ClassCases()) {
    SCOPED_TRACE(Case.Name);
    TOwned<TGdipGraphic> Graphic = Case.Make();
    Graphic->Assign(Source.get());
    TTarget Target(2, 1, Argb(255, 200, 200, 200));
    Target.Canvas->Draw(0, 0, Graphic.get());
    EXPECT_EQ(Target.At(0, 0), Argb(255, 10, 20, 30));
    EXPECT_EQ(Target.At(1, 0),
              std::string(Case.Name) == "JPEG" ? Argb(255, 0, 0, 0) : Argb(255, 200, 200, 200));
  }
}

}  // namespace
