/*
 * Exercises the image class end to end: recognising, loading, copying, moving, saving, drawing,
 * measuring headers, the clipboard, assignment to and from pictures, and wrapping images for the
 * renderers. Most tests turn a fixture file or hand-made bytes into a memory stream, load an image
 * from it and compare pixels read back through GDI+ with values computed by the fixtures'
 * formulas. The base test class notes the number of live GDI+ objects before a test body and
 * expects the same number after it, so whatever a test makes must be released by the end of its
 * body. The clipboard is shared between tests, so the tests that copy and paste derive from a
 * class that also resets it before and after. Render tests use a recording renderer, whose log and
 * stored pixels show what it was given.
 */
#include "graphics/OXC.Graphics.Images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/RecordingRender.h"
#include "platform/gdiplus/GdiPlusObjects.h"
#include "platform/rtl/System.Scope.h"
#include "platform/vcl/Vcl.Clipbrd.h"
#include "platform/vcl/Vcl.Imaging.GIFImg.h"
#include "platform/vcl/Vcl.Imaging.jpeg.h"
#include "platform/vcl/Vcl.Imaging.pngimage.h"
#include "platform/win/Clipboard.h"

namespace {

// Reads the whole file in binary mode, so no byte is translated. A file that cannot be opened
// fails the expectation with its name, but the test goes on with an empty vector, so later
// failures in the same test may only be its consequence.
std::vector<Byte> Fixture(const std::string& Name) {
  std::ifstream In(std::string(OX_FIXTURES_DIR) + "/images/" + Name, std::ios::binary);
  EXPECT_TRUE(In.good()) << Name;
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Writing leaves the position at the end, and loading starts at the position, hence the return to
// 0. An empty vector skips the write, because its data pointer may be null; the result is then an
// empty stream.
TOwned<TMemoryStream> StreamOf(const std::vector<Byte>& Bytes) {
  auto Stream = MakeOwned<TMemoryStream>();
  if (!Bytes.empty()) Stream->WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  Stream->SetPosition(0);
  return Stream;
}

// Copies from the start of the memory for the full size, whatever the position is, so a stream
// that was just written can be passed without rewinding it.
std::vector<Byte> BytesOf(TMemoryStream& Stream) {
  const Byte* P = static_cast<const Byte*>(Stream.Memory());
  return {P, P + Stream.Size()};
}

// The fixtures' formulas (make_fixtures.py).
TOXCPixel32 FixtureRgba(Integer X, Integer Y) {
  // For a 5 x 4 picture no channel passes 255, so the casts never wrap: the corner (4, 3) gives R
  // 210, G 200, B 175, A 230. Alpha runs from 15 at (0, 0) to 230, so every pixel is partly
  // transparent and a lost or forced alpha shows at once.
  TOXCPixel32 P;
  P.R = Byte(X * 50 + 10);
  P.G = Byte(Y * 60 + 20);
  P.B = Byte(X * 20 + Y * 30 + 5);
  P.A = Byte(X * 50 + Y * 5 + 15);
  return P;
}

// The comparisons treat the result as straight ARGB even where the bitmap is stored premultiplied;
// there the colours have been multiplied and divided again, so tests with partial alpha allow a
// small difference. If the call fails, the expectation reports it and the colour stays 0.
ARGB PixelOf(TOXCImage& Image, Integer X, Integer Y) {
  ARGB Color = 0;
  EXPECT_EQ(GdipBitmapGetPixel(static_cast<GpBitmap*>(Image.Handle()), X, Y, &Color), Ok);
  return Color;
}

// Shows how the pixels are stored behind the handle, which tells a converted image from one kept
// in its decoded form.
GpPixelFormat PixelFormatOf(TOXCImage& Image) {
  GpPixelFormat Format = 0;
  EXPECT_EQ(GdipGetImagePixelFormat(Image.Handle(), &Format), Ok);
  return Format;
}

// The stream is destroyed on return while the image lives on, so every test that uses the result
// also depends on the image needing nothing more from this stream object.
TOwned<TOXCImage> LoadFixture(const std::string& Name) {
  auto Stream = StreamOf(Fixture(Name));
  auto Image = MakeOwned<TOXCImage>();
  Image->LoadFromStream(Stream.get());
  return Image;
}

// A 5 x 4 BMP file of 32 bits with alpha, written by the VCL bitmap.
std::vector<Byte> BmpFile() {
  // The file goes through the bitmap class rather than a fixture, so the tests have a BMP with
  // real alpha in it.
  TOXCBitmap Bitmap(5, 4, pf32bit);
  TOXCPixel32DynArray Pixels;
  // Rows from the top, X fastest: the pixel (X, Y) lands at index Y * 5 + X, the order in which
  // the tests index pixel arrays later.
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 5; ++X)
      Pixels.push_back(FixtureRgba(X, Y));
  oxBitmapSetPixels(&Bitmap, Pixels);
  TMemoryStream Stream;
  Bitmap.SaveToStream(&Stream);
  return BytesOf(Stream);
}

// The count is compared in TearDown, which runs after the test body has ended and its local images
// are destroyed. An image kept in a static, or a handle released but never disposed, therefore
// fails the very test that left it behind.
class TImagesTest : public ::testing::Test {
 protected:
  void SetUp() override { FLive = GdiplusLiveObjects(); }
  void TearDown() override { EXPECT_EQ(GdiplusLiveObjects(), FLive) << "GDI+ objects left behind"; }

 private:
  Integer FLive = 0;
};

// Counts the notifications instead of acting on them. The counter is a running total, so tests
// either follow it step by step or take its value before an action and compare the difference.
class TCountingImage : public TOXCImage {
 public:
  Integer Changes = 0;
  void Changed() override { ++Changes; }
};

// A format whose MIME type no encoder writes.
class TUnwritableFormat : public TOXCImageFormatBMP {
 public:
  // All but the MIME type comes from the BMP format, so a save with this format can only differ
  // from a BMP save in the search for an encoder.
  UnicodeString MimeType() const override { return u"image/x-unwritable"; }
};

// ---------------------------------------------------------------------------------------------
// The repository

TEST_F(TImagesTest, FormatsAreRegisteredInOrderWithTheirNames) {
  struct TCase {
    TOXCImageFormatClass Format;
    const char16_t* Description;
    const char16_t* Extension;
    const char16_t* Mime;
  };
  // The order is part of what is checked: the three JPEG formats share a signature, and
  // recognition answers with the first of them. A loaded JPEG file nevertheless reports the JPG
  // format, as the loading test expects, so the entries are not interchangeable.
  const TCase Cases[] = {
      {TOXCImageFormatPNG::Instance(), u"PNG Image", u".png", u"image/png"},
      {TOXCImageFormatBMP::Instance(), u"Bitmap Image", u".bmp", u"image/bmp"},
      {TOXCImageFormatGIF::Instance(), u"GIF Image", u".gif", u"image/gif"},
      {TOXCImageFormatJPEG::Instance(), u"JPEG Image", u".jpg", u"image/jpeg"},
      {TOXCImageFormatJPEG2::Instance(), u"JPEG Image", u".jpeg", u"image/jpeg"},
      {TOXCImageFormatJPG::Instance(), u"JPEG Image", u".jpg", u"image/jpg"},
  };
  const auto& Formats = TOXCImageFormatRepository::Formats();
  // This must stop the test when it fails, since the loop below indexes the repository's list by
  // the length of this table and would run past the end of a shorter list.
  ASSERT_EQ(Formats.size(), std::size(Cases));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Formats[I], Cases[I].Format);
    EXPECT_EQ(Formats[I]->Description(), Cases[I].Description);
    EXPECT_EQ(Formats[I]->Extension(), Cases[I].Extension);
    EXPECT_EQ(Formats[I]->MimeType(), Cases[I].Mime);
  }
  // The longest signature decides how many bytes recognition needs, which is why the three bytes
  // 'B', 'M', 0 are refused in the next test although they begin like a BMP.
  EXPECT_EQ(TOXCImageFormatRepository::MaxSignatureLength(), 4);
  EXPECT_EQ(TOXCImageFormatBMP::Instance()->ClipboardFormat(), CF_BITMAP);
  // Windows gives the same number for the same registered name, so registering "PNG" again yields
  // a value to compare with. Zero is what a failed registration returns, and here it also stands
  // for a format with no clipboard form, as with JPEG.
  const Cardinal Png = TOXCImageFormatPNG::Instance()->ClipboardFormat();
  EXPECT_NE(Png, 0u);
  EXPECT_EQ(Png, RegisterClipboardFormatW(u"PNG"));
  EXPECT_EQ(TOXCImageFormatJPEG::Instance()->ClipboardFormat(), 0u);
  EXPECT_EQ(TOXCImageFormatJPEG::Quality(), 90);
}

TEST_F(TImagesTest, RecognizeReadsTheFirstBytesAndPutsThePositionBack) {
  struct TCase {
    std::vector<Byte> Bytes;
    TOXCImageFormatClass Expected;
  };
  // The cases cover each signature, a byte that is ignored, input shorter than the longest
  // signature, unknown bytes and nothing at all. The last three give null rather than raise.
  const TCase Cases[] = {
      {{0x89, 'P', 'N', 'G', 0x0D}, TOXCImageFormatPNG::Instance()},
      {{'x', 'P', 'N', 'G'}, TOXCImageFormatPNG::Instance()},  // byte 0 is not looked at
      {{'B', 'M', 0, 0}, TOXCImageFormatBMP::Instance()},
      {{'G', 'I', 'F', '8', '9'}, TOXCImageFormatGIF::Instance()},
      {{0xFF, 0xD8, 0xFF, 0xE0}, TOXCImageFormatJPEG::Instance()},  // the first of the three
      {{'B', 'M', 0}, nullptr},                                     // 4 bytes are needed
      {{'a', 'b', 'c', 'd'}, nullptr},
      {{}, nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Bytes.size());
    // Two bytes before, so that the position, not the start, is what counts.
    std::vector<Byte> Bytes = {'z', 'z'};
    Bytes.insert(Bytes.end(), Case.Bytes.begin(), Case.Bytes.end());
    auto Stream = StreamOf(Bytes);
    Stream->SetPosition(2);
    EXPECT_EQ(TOXCImageFormatRepository::Recognize(Stream.get()), Case.Expected);
    // Putting the position back lets a caller recognise a stream and then decode it from the same
    // spot; the saving test further down does just that.
    EXPECT_EQ(Stream->Position(), 2);
  }
}

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(TImagesTest, EachFixtureLoadsAsItsFormatAndIsConvertedUnlessPng) {
  struct TCase {
    const char* Name;
    TOXCImageFormatClass Format;
    Integer Width, Height;
    GpPixelFormat PixelFormat;
  };
  // PNG files keep the depth the decoder chose, so the 2-bit palette file arrives as 8-bit indexed
  // and the RGB file as 24-bit. JPEG and GIF files are all turned into premultiplied 32-bit, even
  // the grey one.
  const TCase Cases[] = {
      {"rgba8.png", TOXCImageFormatPNG::Instance(), 5, 4, PixelFormat32bppARGB},
      {"palette2_interlaced.png", TOXCImageFormatPNG::Instance(), 5, 4, PixelFormat8bppIndexed},
      {"rgb8.png", TOXCImageFormatPNG::Instance(), 5, 4, PixelFormat24bppRGB},
      {"baseline.jpg", TOXCImageFormatJPG::Instance(), 16, 16, PixelFormat32bppPARGB},
      {"progressive.jpg", TOXCImageFormatJPG::Instance(), 16, 16, PixelFormat32bppPARGB},
      {"grey.jpg", TOXCImageFormatJPG::Instance(), 16, 16, PixelFormat32bppPARGB},
      {"transparent.gif", TOXCImageFormatGIF::Instance(), 5, 4, PixelFormat32bppPARGB},
      {"interlaced.gif", TOXCImageFormatGIF::Instance(), 3, 11, PixelFormat32bppPARGB},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Image = LoadFixture(Case.Name);
    EXPECT_EQ(Image->Format(), Case.Format);
    EXPECT_EQ(Image->Width(), Case.Width);
    EXPECT_EQ(Image->Height(), Case.Height);
    EXPECT_EQ(Image->ClientRect(), TRect(0, 0, Case.Width, Case.Height));
    EXPECT_EQ(PixelFormatOf(*Image), Case.PixelFormat);
    // A decoded image belongs to GDI+ alone; only images made from bits or bitmaps lie over a
    // buffer of their own.
    EXPECT_FALSE(Image->HasPixelBuffer());
  }
  // A BMP file keeps the BMP format, premultiplied, its colours and alpha intact.
  auto Stream = StreamOf(BmpFile());
  TOXCImage Bmp;
  Bmp.LoadFromStream(Stream.get());
  EXPECT_EQ(Bmp.Format(), TOXCImageFormatBMP::Instance());
  EXPECT_EQ(PixelFormatOf(Bmp), PixelFormat32bppPARGB);
  // Alpha must be exact, but colour loses a little on the way through premultiplied storage. At
  // (4, 3) red 210 with alpha 230 is stored as 210 * 230 / 255, about 189, and comes back as 189 *
  // 255 / 230, about 209 or 210; hence the tolerance of 2.
  const TOXCPixel32 P = FixtureRgba(4, 3);
  const ARGB Got = PixelOf(Bmp, 4, 3);
  EXPECT_EQ(Got >> 24, P.A);
  EXPECT_NEAR(Integer((Got >> 16) & 0xFF), P.R, 2);
}

TEST_F(TImagesTest, LoadStartsAtThePositionAndCreateFromStreamRewinds) {
  // Four bytes that match no signature stand before the PNG. Loading works only if it starts at
  // position 4 and counts from there, not from the start of the stream.
  std::vector<Byte> Bytes = {'j', 'u', 'n', 'k'};
  const std::vector<Byte> Png = Fixture("rgba8.png");
  Bytes.insert(Bytes.end(), Png.begin(), Png.end());
  auto Stream = StreamOf(Bytes);
  Stream->SetPosition(4);
  TOXCImage Image;
  Image.LoadFromStream(Stream.get());
  EXPECT_EQ(Image.Format(), TOXCImageFormatPNG::Instance());
  EXPECT_EQ(Image.Width(), 5);

  auto PngStream = StreamOf(Png);
  // Position 10 is beyond the 8-byte PNG signature, so nothing could be recognised from there. The
  // creating function goes back to the start by itself, unlike LoadFromStream above.
  PngStream->SetPosition(10);
  auto Rewound = TOXCImage::CreateFromStream(PngStream.get());
  EXPECT_EQ(Rewound->Width(), 5);
  EXPECT_TRUE(Rewound->Equals(&Image));
}

TEST_F(TImagesTest, GifHoldsItsFirstFrameAndTransparentIndexAsAlphaZero) {
  // Both files: index (x + y) % 4 over entry i = (i*60, 255-i*50, i*30); frames.gif's second
  // frame is all index 3, transparent.gif's index 2 is transparent.
  auto Frames = LoadFixture("frames.gif");
  auto Transparent = LoadFixture("transparent.gif");
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 5; ++X) {
      SCOPED_TRACE(testing::Message() << X << "," << Y);
      // For example (1, 0) has index 1, which is the colour (60, 205, 30), and (4, 3) has index 7
      // % 4 = 3, which is (180, 105, 90).
      const Integer I = (X + Y) % 4;
      const ARGB Entry = 0xFF000000u | ARGB(I * 60) << 16 | ARGB(255 - I * 50) << 8 | ARGB(I * 30);
      EXPECT_EQ(PixelOf(*Frames, X, Y), Entry);
      const ARGB Got = PixelOf(*Transparent, X, Y);
      // Only alpha is compared for the transparent index: the image is stored premultiplied, where
      // a pixel with alpha 0 keeps no colour to check.
      if (I == 2)
        EXPECT_EQ(Got >> 24, 0u);
      else
        EXPECT_EQ(Got, Entry);
    }
}

TEST_F(TImagesTest, BadFilesRaiseAndLeaveTheImageAsItWas) {
  const char* Names[] = {"png_bad_crc.png",      "png_bad_depth.png", "png_bad_zlib.png",
                         "png_short_data.png",   "png_over_side.png", "png_over_pixels.png",
                         "gif_no_frame.gif",     "gif_short_lzw.gif", "gif_over_side.gif",
                         "gif_over_pixels.gif",  "jpeg_damaged.jpg",  "jpeg_over_side.jpg",
                         "jpeg_over_pixels.jpg", "unknown.bin"};
  // One good image is used for all the failing loads. Comparing the handle, not just the pixels,
  // shows that a failed load keeps the very same GDI+ image instead of restoring an equal one.
  auto Image = LoadFixture("rgba8.png");
  GpImage* Before = Image->Handle();
  for (const char* Name : Names) {
    SCOPED_TRACE(Name);
    auto Stream = StreamOf(Fixture(Name));
    EXPECT_THROW(Image->LoadFromStream(Stream.get()), EGdipException);
    EXPECT_EQ(Image->Handle(), Before);
    EXPECT_EQ(Image->Format(), TOXCImageFormatPNG::Instance());
  }
  // Cut files of every format: a third of the bytes, and a three-byte stream, which recognises
  // nothing and goes down the BMP path.
  const char* Whole[] = {"rgba8.png", "baseline.jpg", "frames.gif"};
  for (const char* Name : Whole) {
    SCOPED_TRACE(Name);
    // A third of the file still has its signature, so this failure comes from the decoder, while
    // the three bytes left further down are too few to be recognised at all.
    std::vector<Byte> Bytes = Fixture(Name);
    Bytes.resize(Bytes.size() / 3);
    auto Stream = StreamOf(Bytes);
    EXPECT_THROW(Image->LoadFromStream(Stream.get()), EGdipException);
    Bytes.resize(3);
    auto Short = StreamOf(Bytes);
    EXPECT_THROW(Image->LoadFromStream(Short.get()), EGdipException);
    EXPECT_EQ(Image->Handle(), Before);
  }
  std::vector<Byte> Bmp = BmpFile();
  // Cuts only the end of the pixel data, two and a half of the 20 pixels. The headers stay whole
  // and the file is still recognised as a BMP, so the shortage must be noticed while reading the
  // pixels.
  Bmp.resize(Bmp.size() - 10);
  auto Stream = StreamOf(Bmp);
  EXPECT_THROW(Image->LoadFromStream(Stream.get()), EGdipException);
  EXPECT_EQ(Image->Handle(), Before);
}

TEST_F(TImagesTest, ChangedFollowsEveryHandleChange) {
  // The expected numbers are totals: one change for the bits, two more for the JPEG, one more for
  // clearing.
  TCountingImage Image;
  const TOXCPixel32 Pixel{};
  Image.LoadFromBits(&Pixel, 1, 1, afDefined);
  EXPECT_EQ(Image.Changes, 1);  // a bitmap over memory is not converted
  auto Stream = StreamOf(Fixture("baseline.jpg"));
  Image.LoadFromStream(Stream.get());
  EXPECT_EQ(Image.Changes, 3);  // the decoded image, then its conversion
  Image.Clear();
  EXPECT_EQ(Image.Changes, 4);
  EXPECT_TRUE(Image.Empty());
  EXPECT_EQ(Image.Width(), 0);
  EXPECT_EQ(Image.Height(), 0);
  EXPECT_EQ(Image.ClientRect(), TRect());
}

// ---------------------------------------------------------------------------------------------
// Bits, bitmaps and copies

TEST_F(TImagesTest, LoadFromBitsTakesTheAlphaFormat) {
  const TOXCPixel32 Bits[2] = {{10, 20, 30, 0}, {40, 50, 60, 128}};  // B, G, R, A
  struct TCase {
    TAlphaFormat AlphaFormat;
    GpPixelFormat PixelFormat;
    Byte Alpha0, Alpha1;
  };
  // With afIgnored both pixels become opaque, whatever alpha they carried. The other two keep 0
  // and 128, and only afPremultiplied changes the format in which GDI+ sees the buffer.
  const TCase Cases[] = {
      {afIgnored, PixelFormat32bppARGB, 255, 255},
      {afDefined, PixelFormat32bppARGB, 0, 128},
      {afPremultiplied, PixelFormat32bppPARGB, 0, 128},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(int(Case.AlphaFormat));
    TOXCImage Image;
    Image.LoadFromBits(Bits, 2, 1, Case.AlphaFormat);
    EXPECT_EQ(PixelFormatOf(Image), Case.PixelFormat);
    EXPECT_TRUE(Image.HasPixelBuffer());
    EXPECT_EQ(Image.Format(), TOXCImageFormatBMP::Instance());
    // Only alpha is compared here. The first pixel has colours above its alpha of 0, which is not
    // a valid premultiplied value, so its colour has no meaning to test for in that case.
    EXPECT_EQ(PixelOf(Image, 0, 0) >> 24, Case.Alpha0);
    EXPECT_EQ(PixelOf(Image, 1, 0) >> 24, Case.Alpha1);
  }
  TOXCImage Opaque;
  Opaque.LoadFromBits(Bits, 2, 1, afIgnored);
  // The bytes B 10, G 20, R 30 read as 0x1E, 0x14, 0x0A from red to blue, with alpha raised from 0
  // to 255. The next check shows that alpha was raised in the image's own buffer.
  EXPECT_EQ(PixelOf(Opaque, 0, 0), 0xFF1E140Au);
  EXPECT_EQ(Bits[0].A, 0) << "the caller's pixels are not touched";
}

TEST_F(TImagesTest, CopyOfAnImageFromABitmapOutlivesTheSource) {
  // Declared outside the block so that both the bitmap and the source image are destroyed before
  // the copy's pixels are read. A copy that still pointed into the source's buffer would be caught
  // there.
  TOXCImage Copy;
  {
    TOXCBitmap Bitmap(3, 2, pf32bit);
    TOXCPixel32DynArray Pixels(6, TOXCPixel32{1, 2, 3, 255});
    // Index 5 is the last pixel, (2, 1) in a 3 x 2 picture. Being the only one that differs, it
    // shows that the copy covers the whole buffer and keeps its order: B 9, G 8, R 7 reads as
    // 0xFF070809.
    Pixels[5] = {9, 8, 7, 255};
    oxBitmapSetPixels(&Bitmap, Pixels);
    auto Source = TOXCImage::CreateFromBitmap(&Bitmap, afDefined);
    // The two drawing modes get different values, so a copy that mixed them up would fail below.
    Source->SetPixelOffsetMode(1);
    Source->SetInterpolation(2);
    Copy.Assign(Source.get());
    EXPECT_TRUE(Copy.HasPixelBuffer());
    EXPECT_NE(Copy.Handle(), Source->Handle());
    EXPECT_TRUE(Copy.Equals(Source.get()));
  }
  EXPECT_EQ(Copy.PixelOffsetMode(), 1);
  EXPECT_EQ(Copy.Interpolation(), 2);
  EXPECT_EQ(PixelOf(Copy, 2, 1), 0xFF070809u);
  EXPECT_EQ(PixelOf(Copy, 0, 0), 0xFF030201u);
  // An image without a buffer of its own is cloned; assigning itself changes nothing.
  auto Png = LoadFixture("rgba8.png");
  auto Clone = Png->Clone();
  EXPECT_FALSE(Clone->HasPixelBuffer());
  EXPECT_EQ(Clone->Format(), TOXCImageFormatPNG::Instance());
  EXPECT_TRUE(Clone->Equals(Png.get()));
  GpImage* Handle = Png->Handle();
  Png->Assign(Png.get());
  EXPECT_EQ(Png->Handle(), Handle);
  // Assigning null empties the image. MoveFrom treats null differently and leaves its target
  // alone, as the next test shows.
  Png->Assign(nullptr);
  EXPECT_TRUE(Png->Empty());
}

TEST_F(TImagesTest, MoveFromTakesThePictureOverAndLeavesTheSourceEmpty) {
  TCountingImage Target;
  const TOXCPixel32 Old{};
  // The target already holds a picture, so the move has to release that one too; if it did not,
  // the object count in TearDown would be off.
  Target.LoadFromBits(&Old, 1, 1, afDefined);
  {
    const TOXCPixel32 Bits[2] = {{10, 20, 30, 255}, {40, 50, 60, 255}};  // B, G, R, A
    TCountingImage Source;
    Source.LoadFromBits(Bits, 2, 1, afIgnored);
    Source.SetPixelOffsetMode(1);
    Source.SetInterpolation(2);
    GpImage* Handle = Source.Handle();
    // Taken just before the move, so that exactly one notification on each side can be expected,
    // whatever the loads before it raised.
    const Integer TargetChanges = Target.Changes, SourceChanges = Source.Changes;
    Target.MoveFrom(&Source);
    // The very bitmap, with the buffer it lies over.
    EXPECT_EQ(Target.Handle(), Handle);
    EXPECT_TRUE(Target.HasPixelBuffer());
    EXPECT_EQ(Target.Format(), TOXCImageFormatBMP::Instance());
    EXPECT_EQ(Target.PixelOffsetMode(), 1);
    EXPECT_EQ(Target.Interpolation(), 2);
    EXPECT_EQ(Target.Changes, TargetChanges + 1);
    EXPECT_EQ(Source.Changes, SourceChanges + 1);
    EXPECT_TRUE(Source.Empty());
    EXPECT_FALSE(Source.HasPixelBuffer());
    EXPECT_EQ(Source.Format(), nullptr);
  }
  // The source is gone: the pixels are the target's own now.
  EXPECT_EQ(PixelOf(Target, 0, 0), 0xFF1E140Au);
  // The second pixel, B 40, G 50, R 60, reads as 0x3C, 0x32, 0x28 from red to blue.
  EXPECT_EQ(PixelOf(Target, 1, 0), 0xFF3C3228u);

  // An image without a buffer of its own hands over its GDI+ image.
  auto Png = LoadFixture("rgba8.png");
  // Cloned before the move, because afterwards the source is empty and there would be nothing left
  // to compare the target with.
  auto Reference = Png->Clone();
  GpImage* PngHandle = Png->Handle();
  // The target goes from an image over its own buffer to one without a buffer, so the old buffer
  // must be given up as well; otherwise HasPixelBuffer would still be true.
  Target.MoveFrom(Png.get());
  EXPECT_EQ(Target.Handle(), PngHandle);
  EXPECT_FALSE(Target.HasPixelBuffer());
  EXPECT_EQ(Target.Format(), TOXCImageFormatPNG::Instance());
  EXPECT_TRUE(Target.Equals(Reference.get()));
  EXPECT_TRUE(Png->Empty());

  // Itself and nil change nothing; an empty source empties the target.
  const Integer Changes = Target.Changes;
  // Moving an image onto itself must be caught first: taking the picture over and then emptying
  // the source would lose it. The unchanged counter shows that not even a notification is raised.
  Target.MoveFrom(&Target);
  Target.MoveFrom(nullptr);
  EXPECT_EQ(Target.Handle(), PngHandle);
  EXPECT_EQ(Target.Changes, Changes);
  TOXCImage Empty;
  Target.MoveFrom(&Empty);
  EXPECT_TRUE(Target.Empty());
  EXPECT_EQ(Target.Format(), nullptr);
}

TEST_F(TImagesTest, EqualsComparesSizeThenPixels) {
  // The two rows differ only in the red of the last pixel, 6 against 7, so the comparison has to
  // reach the end of the data.
  const TOXCPixel32 A[2] = {{1, 2, 3, 255}, {4, 5, 6, 255}};
  const TOXCPixel32 B[2] = {{1, 2, 3, 255}, {4, 5, 7, 255}};
  TOXCImage First, Same, Other, Wide;
  First.LoadFromBits(A, 2, 1, afDefined);
  Same.LoadFromBits(A, 2, 1, afDefined);
  Other.LoadFromBits(B, 2, 1, afDefined);
  // The same two pixels as 1 x 2 instead of 2 x 1: equal bytes and an equal pixel count, so only
  // the comparison of the sizes can tell them apart.
  Wide.LoadFromBits(A, 1, 2, afDefined);
  EXPECT_TRUE(First.Equals(&First));
  EXPECT_TRUE(First.Equals(&Same));
  EXPECT_FALSE(First.Equals(&Other));
  EXPECT_FALSE(First.Equals(&Wide));
  EXPECT_FALSE(First.Equals(nullptr));
  // Locks are given back: a second comparison locks again.
  EXPECT_TRUE(First.Equals(&Same));
}

TEST_F(TImagesTest, PictureAndGraphicsAssignBothWays) {
  auto Stream = StreamOf(BmpFile());
  TPicture Picture;
  Picture.LoadFromStream(Stream.get());
  TOXCImage Image;
  Image.Assign(&Picture);
  EXPECT_EQ(Image.Width(), 5);
  // An image taken from a picture is built over a pixel buffer, unlike the same file loaded from a
  // stream.
  EXPECT_TRUE(Image.HasPixelBuffer());

  TPicture Back;
  Image.AssignTo(&Back);
  ASSERT_NE(Back.Graphic(), nullptr);
  EXPECT_TRUE(Back.Graphic()->Is<TBitmap>());
  EXPECT_EQ(Back.Width(), 5);
  EXPECT_EQ(Back.Height(), 4);
  TOXCImage Empty;
  // Assigning an empty image is not an error; it takes the graphic out of the picture.
  Empty.AssignTo(&Back);
  EXPECT_EQ(Back.Graphic(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Saving and converting

TEST_F(TImagesTest, JpegIsSavedThroughImageJpgAtQuality90) {
  auto Image = LoadFixture("baseline.jpg");
  // Makes sure the test covers the format whose MIME type is "image/jpg". The expected bytes below
  // are written as "image/jpeg", so equality shows that saving finds the JPEG encoder under this
  // other name too.
  ASSERT_EQ(Image->Format()->MimeType(), u"image/jpg");
  TMemoryStream Saved;
  Image->SaveToStream(&Saved);

  int32_t Quality = 90;
  EncoderParameters Parameters;
  Parameters.Count = 1;
  // The parameter holds only a pointer to the quality, so that variable must live until the save
  // has been made.
  Parameters.Parameter[0] = {EncoderQuality, 1, EncoderParameterValueTypeLong, &Quality};
  TMemoryStream At90, AtDefault;
  GpSaveImageToStream(Image->Handle(), &At90, u"image/jpeg", &Parameters);
  GpSaveImageToStream(Image->Handle(), &AtDefault, u"image/jpeg", nullptr);
  EXPECT_EQ(BytesOf(Saved), BytesOf(At90));
  // Without this check the test would also pass if the quality were ignored, for then all saves
  // would use the encoder's default.
  EXPECT_NE(BytesOf(Saved), BytesOf(AtDefault));

  // Saving leaves the position at the end, and loading starts at the position, so it must go back
  // first.
  Saved.SetPosition(0);
  TOXCImage Again;
  Again.LoadFromStream(&Saved);
  EXPECT_EQ(Again.Format(), TOXCImageFormatJPG::Instance());
  EXPECT_EQ(Again.Width(), 16);
}

TEST_F(TImagesTest, SavingNeedsAnImageAndACodec) {
  TOXCImage Empty;
  TMemoryStream Stream;
  ExpectRaises<EInvalidOperation>([&] { Empty.SaveToStream(&Stream); }, u"Image is empty");
  auto Image = LoadFixture("rgba8.png");
  const TUnwritableFormat Unwritable;
  ExpectRaises<EOXCImageFormatError>([&] { Image->SaveToStream(&Stream, &Unwritable); },
                                     u"GDI+ has no codec for the \"image/x-unwritable\" mime-type");
  // Neither failure wrote anything: the empty image and the missing encoder are both noticed
  // before the first byte goes out.
  EXPECT_EQ(Stream.Size(), 0);
  // Every registered format writes what it reads back at the same size.
  for (TOXCImageFormatClass Format : TOXCImageFormatRepository::Formats()) {
    SCOPED_TRACE(U8(Format->MimeType()));
    TMemoryStream Written;
    Image->SaveToStream(&Written, Format);
    Written.SetPosition(0);
    // The JPEG kinds write one file, which reads as the first of them.
    const TOXCImageFormatClass Reads =
        dynamic_cast<const TOXCImageFormatJPEG*>(Format) ? TOXCImageFormatJPEG::Instance() : Format;
    // Recognition leaves the position at 0, so the load below can use the same stream without
    // another rewind.
    EXPECT_EQ(TOXCImageFormatRepository::Recognize(&Written), Reads);
    TOXCImage Back;
    Back.LoadFromStream(&Written);
    EXPECT_EQ(Back.Width(), 5);
    EXPECT_EQ(Back.Height(), 4);
  }
}

TEST_F(TImagesTest, PngAlphaSurvivesToBitmap) {
  auto Image = LoadFixture("rgba8.png");
  auto Straight = Image->ToBitmap(afDefined);
  auto Premultiplied = Image->ToBitmap(afPremultiplied);
  EXPECT_EQ(Straight->PixelFormat(), pf32bit);
  EXPECT_EQ(Straight->AlphaFormat(), afDefined);
  EXPECT_EQ(Premultiplied->AlphaFormat(), afPremultiplied);
  TOXCPixel32DynArray S, P;
  oxBitmapGetPixels(Straight.get(), S);
  oxBitmapGetPixels(Premultiplied.get(), P);
  // Twenty is 5 * 4. Both size checks must end the test when they fail, as the loop reads every
  // index up to 19.
  ASSERT_EQ(S.size(), 20u);
  ASSERT_EQ(P.size(), 20u);
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 5; ++X) {
      SCOPED_TRACE(testing::Message() << X << "," << Y);
      const TOXCPixel32 Want = FixtureRgba(X, Y);
      const TOXCPixel32 Got = S[size_t(Y * 5 + X)];
      // The PNG is stored with straight alpha, so asking for straight alpha must give these values
      // exactly. Only the premultiplied bitmap is allowed a rounding difference.
      EXPECT_EQ(Got.A, Want.A);
      EXPECT_EQ(Got.R, Want.R);
      EXPECT_EQ(Got.B, Want.B);
      const TOXCPixel32 Pre = P[size_t(Y * 5 + X)];
      EXPECT_EQ(Pre.A, Want.A);
      // Integer division rounds down where the conversion may round to nearest, hence the
      // tolerance of 1. At (4, 3) the expected red is 210 * 230 / 255 = 189.
      EXPECT_NEAR(Pre.R, Want.R * Want.A / 255, 1);
    }
  // A converted image (premultiplied) hands over the alpha format asked for as well.
  auto Gif = LoadFixture("transparent.gif");
  auto FromGif = Gif->ToBitmap(afDefined);
  TOXCPixel32DynArray G;
  oxBitmapGetPixels(FromGif.get(), G);
  EXPECT_EQ(G[2].A, 0);  // (2, 0) has the transparent index
  EXPECT_EQ(G[0].A, 255);
  EXPECT_EQ(G[1].G, 205);  // entry 1: G = 255 - 50
}

TEST_F(TImagesTest, DrawPaintsTheImageIntoTheRectangle) {
  // In the order B, G, R, A these are red and green in the upper row, blue and white in the lower
  // one.
  const TOXCPixel32 Bits[4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
  TOXCImage Image;
  Image.LoadFromBits(Bits, 2, 2, afDefined);
  // Nearest with pixel edges on whole coordinates: each source pixel becomes a 2 x 2 block. With
  // the default modes the draw pulls a small source in by a pixel, so these must reach GDI+.
  Image.SetInterpolation(1);
  Image.SetPixelOffsetMode(1);
  TOXCDib Dib(4, 4);
  Image.Draw(Dib.Canvas(), TRect(0, 0, 4, 4));
  // The index is Y * 4 + X. Indexes 0 and 5 are opposite corners of the red block at the upper
  // left, 2 and 3 lie in the green block beside it, and 15 is the last corner of the white block.
  const TOXCPixel32* C = Dib.Colors();
  auto Red = [](const TOXCPixel32& P) { return P.R; };
  EXPECT_EQ(Red(C[0]), 255);
  EXPECT_EQ(Red(C[5]), 255);
  EXPECT_EQ(C[2].G, 255);
  EXPECT_EQ(C[3].R, 0);
  EXPECT_EQ(C[15].B, 255);
  EXPECT_EQ(C[15].R, 255);
}

// ---------------------------------------------------------------------------------------------
// Sizes from headers

std::vector<Byte> BmpHeader(Integer InfoSize, Integer Width, Integer Height) {
  // Builds the 14-byte file header with nothing but "BM" filled in, followed by the size of the
  // info header and the two sides. It is far shorter than the info size it declares, which is
  // enough as long as only the sides are read.
  std::vector<Byte> B = {'B', 'M'};
  B.resize(14);
  // Writes the low byte first, as BMP files do. 70000 becomes 70 11 01 00 in hexadecimal, and a
  // negative height such as -4 becomes FC FF FF FF, because the shift keeps the sign.
  auto Put = [&B](Int64 V, int Bytes) {
    for (int I = 0; I < Bytes; ++I)
      B.push_back(Byte(V >> (8 * I)));
  };
  Put(InfoSize, 4);
  // The 12-byte core header stores its sides in 16 bits, the later headers in 32 bits.
  const int Side = InfoSize == 12 ? 2 : 4;
  Put(Width, Side);
  Put(Height, Side);
  B.resize(B.size() + 8);
  return B;
}

std::vector<Byte> Jpeg(std::initializer_list<Byte> Bytes) {
  return std::vector<Byte>(Bytes);
}

TEST_F(TImagesTest, GetSizeReadsEachHeader) {
  struct TCase {
    const char* What;
    TOXCImageFormatClass Format;
    std::vector<Byte> Bytes;
    // False means that the bytes were there but held no usable size. Bytes that run out are a
    // different matter and raise, as the next test shows.
    Boolean Found;
    TSize Size;
  };
  const std::vector<Byte> Png = Fixture("rgba8.png");
  const std::vector<Byte> Gif = Fixture("frames.gif");
  std::vector<Byte> WrongChunk = Png;
  // The 8-byte signature and the 4-byte length come first, so offset 12 is the first letter of the
  // first chunk's type. The size may only be taken from an IHDR chunk.
  WrongChunk[12] = 'X';
  // In the hand-made JPEGs a segment's length includes its own two bytes, so the length 4 skips
  // two bytes of data. After the frame marker come length, precision, height and then width, so 01
  // 02 03 04 means 772 wide and 258 high. The marker C4 lies among the frame markers but is a
  // Huffman table. The BMP width 70000 does not fit 16 bits, and 300 needs both bytes of the core
  // header's field.
  const TCase Cases[] = {
      {"png", TOXCImageFormatPNG::Instance(), Png, true, {5, 4}},
      {"png, another first chunk", TOXCImageFormatPNG::Instance(), WrongChunk, false, {}},
      {"png signature", TOXCImageFormatPNG::Instance(), Gif, false, {}},
      {"gif", TOXCImageFormatGIF::Instance(), Gif, true, {5, 4}},
      {"jpeg", TOXCImageFormatJPEG::Instance(), Fixture("baseline.jpg"), true, {16, 16}},
      {"progressive jpeg", TOXCImageFormatJPG::Instance(), Fixture("progressive.jpg"), true, {16, 16}},
      {"jpeg sof2 after a segment",
       TOXCImageFormatJPEG::Instance(),
       Jpeg({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2, 0xFF, 0xC2, 0, 11, 8, 0x01, 0x02, 0x03, 0x04}),
       true,
       {0x0304, 0x0102}},
      {"jpeg huffman table is no frame",
       TOXCImageFormatJPEG::Instance(),
       Jpeg({0xFF, 0xD8, 0xFF, 0xC4, 0, 2, 0xFF, 0xD9}),
       false,
       {}},
      {"jpeg scan first", TOXCImageFormatJPEG::Instance(), Jpeg({0xFF, 0xD8, 0xFF, 0xDA, 0, 2}), false, {}},
      {"jpeg not a marker", TOXCImageFormatJPEG::Instance(), Jpeg({0xFF, 0xD8, 0x00, 0xC0}), false, {}},
      {"bmp info", TOXCImageFormatBMP::Instance(), BmpHeader(40, 70000, 3), true, {70000, 3}},
      {"bmp core", TOXCImageFormatBMP::Instance(), BmpHeader(12, 300, 2), true, {300, 2}},
      {"bmp top-down", TOXCImageFormatBMP::Instance(), BmpHeader(40, 5, -4), false, {}},
      {"bmp zero width", TOXCImageFormatBMP::Instance(), BmpHeader(40, 0, 4), false, {}},
      {"bmp from a file", TOXCImageFormatBMP::Instance(), BmpFile(), true, {5, 4}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    auto Stream = StreamOf(Case.Bytes);
    TSize Size{};
    EXPECT_EQ(Case.Format->GetSize(Stream.get(), Size), Case.Found);
    // When no size is found, the test asks nothing of what the output holds.
    if (Case.Found) {
      EXPECT_EQ(Size.cx, Case.Size.cx);
      EXPECT_EQ(Size.cy, Case.Size.cy);
    }
  }
}

TEST_F(TImagesTest, GetSizeOfACutHeaderRaisesReadError) {
  struct TCase {
    const char* What;
    TOXCImageFormatClass Format;
    std::vector<Byte> Bytes;
  };
  std::vector<Byte> Png = Fixture("rgba8.png");
  // Twenty bytes end right after the width, which takes offsets 16 to 19, so the height is
  // missing.
  Png.resize(20);
  std::vector<Byte> Gif = Fixture("frames.gif");
  // Six bytes of signature and two of width are left; the height would come next.
  Gif.resize(8);
  std::vector<Byte> Bmp = BmpHeader(40, 5, 4);
  // Eighteen bytes lead up to the width, so this cuts a 32-bit width in half. In the core header
  // below, the same 20 bytes hold the whole 16-bit width but no height.
  Bmp.resize(20);
  std::vector<Byte> Core = BmpHeader(12, 5, 4);
  Core.resize(20);
  // The JPEG segment claims 0x1000 bytes with only two behind its length field, and the JPEG frame
  // stops inside the height. Two bytes of start marker alone also raise, since the search for a
  // frame runs into the end.
  const TCase Cases[] = {
      {"png", TOXCImageFormatPNG::Instance(), Png},
      {"png signature", TOXCImageFormatPNG::Instance(), {0x89, 'P'}},
      {"gif", TOXCImageFormatGIF::Instance(), Gif},
      {"bmp info", TOXCImageFormatBMP::Instance(), Bmp},
      {"bmp core", TOXCImageFormatBMP::Instance(), Core},
      {"bmp file header", TOXCImageFormatBMP::Instance(), {'B', 'M', 0}},
      {"jpeg segment", TOXCImageFormatJPEG::Instance(), Jpeg({0xFF, 0xD8, 0xFF, 0xE0, 0x10, 0, 1, 2})},
      {"jpeg frame", TOXCImageFormatJPEG::Instance(), Jpeg({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0})},
      {"jpeg without an end", TOXCImageFormatJPEG::Instance(), Jpeg({0xFF, 0xD8})},
      {"empty", TOXCImageFormatJPEG::Instance(), {}},
  };
  for (const TCase& Case : Cases) {
    auto Stream = StreamOf(Case.Bytes);
    TSize Size{};
    // The case's name goes along as the label for a failure, so the loop has no trace of its own.
    ExpectRaises<EReadError>([&] { Case.Format->GetSize(Stream.get(), Size); }, u"Stream read error",
                             Case.What);
  }
}

// ---------------------------------------------------------------------------------------------
// The clipboard

class TImageClipboardTest : public TImagesTest {
 protected:
  void SetUp() override {
    TImagesTest::SetUp();
    ClipboardReset();
  }
  // The clipboard is emptied before the base class counts, so that whatever a test left on it
  // cannot be taken for a leaked object, nor be found by the next test.
  void TearDown() override {
    ClipboardReset();
    TImagesTest::TearDown();
  }
};

TEST_F(TImageClipboardTest, CopyPutsBothFormsAndPastePrefersPng) {
  EXPECT_FALSE(TOXCImageTools::ClipboardHasImage());
  // With no image to paste the result is a null container, not an exception, so callers have to
  // test for it.
  EXPECT_EQ(TOXCImageTools::PasteFromClipboard().Get(), nullptr);

  auto Image = LoadFixture("rgba8.png");
  TOXCImageTools::CopyToClipboard(Image.get());
  EXPECT_TRUE(TOXCImageTools::ClipboardHasImage());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));

  // The bitmap form keeps the alpha, premultiplied.
  Clipboard()->Open();
  TOXCBitmap Bitmap;
  // The handle belongs to the clipboard and is used only while it is open. The pixels are read
  // after closing, so the bitmap has to hold data of its own by then.
  Bitmap.LoadFromClipboardFormat(CF_BITMAP, Clipboard()->GetAsHandle(CF_BITMAP), nullptr);
  Clipboard()->Close();
  TOXCPixel32DynArray Pixels;
  oxBitmapGetPixels(&Bitmap, Pixels);
  ASSERT_EQ(Pixels.size(), 20u);
  // At (3, 2) the fixture has R 160 and A 175, so the premultiplied red should be near 160 * 175 /
  // 255 = 109.
  const TOXCPixel32 Want = FixtureRgba(3, 2);
  EXPECT_EQ(Pixels[2 * 5 + 3].A, Want.A);
  EXPECT_NEAR(Pixels[2 * 5 + 3].R, Want.R * Want.A / 255, 1);

  // The PNG form is the image itself, straight alpha and all.
  TIntfPtr<IOXCDataContainer> Pasted = TOXCImageTools::PasteFromClipboard();
  ASSERT_NE(Pasted.Get(), nullptr);
  TMemoryStream* Stream = Pasted->GetDataStream();
  Stream->SetPosition(0);
  TOXCImage Back;
  Back.LoadFromStream(Stream);
  EXPECT_EQ(Back.Format(), TOXCImageFormatPNG::Instance());
  // Exact equality is possible only through the PNG form; the bitmap form has already lost
  // precision to premultiplying.
  EXPECT_TRUE(Back.Equals(Image.get()));

  // An empty image changes nothing on the clipboard.
  TOXCImage Empty;
  // The exception must come before the clipboard is emptied, and the check below finds the earlier
  // image still there.
  ExpectRaises<EInvalidOperation>([&] { TOXCImageTools::CopyToClipboard(&Empty); }, u"Image is empty");
  EXPECT_TRUE(TOXCImageTools::ClipboardHasImage());
}

// A bitmap handle, or a packed DIB that the clipboard turns into one, is pasted as PNG.
TEST_F(TImageClipboardTest, PasteTurnsABitmapIntoPng) {
  TOXCBitmap Bitmap(3, 2, pf32bit);
  TOXCPixel32DynArray Pixels(6, TOXCPixel32{10, 20, 30, 255});
  oxBitmapSetPixels(&Bitmap, Pixels);
  // The first round gives the clipboard a bitmap handle, the second a memory block; everything
  // after the closing of the clipboard is the same for both.
  for (Cardinal Given : {CF_BITMAP, CF_DIB}) {
    SCOPED_TRACE(Given);
    Clipboard()->Open();
    if (Given == CF_BITMAP) {
      Cardinal Format = 0;
      HANDLE Data = nullptr;
      HPALETTE Palette = nullptr;
      Bitmap.SaveToClipboardFormat(Format, Data, Palette);
      // From here on the handle is the clipboard's, so the test does not delete it.
      Clipboard()->SetAsHandle(Format, Data);
    } else {
      TMemoryStream File;
      Bitmap.SaveToStream(&File);
      // A packed DIB is a BMP file without its 14-byte file header, so the block starts with the
      // info header.
      const size_t Size = size_t(File.Size()) - 14;
      // Clipboard memory has to be movable. It is unlocked before it is handed over and is not
      // freed here, because the clipboard takes it.
      HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, Size);
      std::memcpy(GlobalLock(Block), static_cast<const Byte*>(File.Memory()) + 14, Size);
      GlobalUnlock(Block);
      Clipboard()->SetAsHandle(CF_DIB, Block);
    }
    Clipboard()->Close();
    EXPECT_TRUE(TOXCImageTools::ClipboardHasImage());

    TIntfPtr<IOXCDataContainer> Pasted = TOXCImageTools::PasteFromClipboard();
    ASSERT_NE(Pasted.Get(), nullptr);
    TMemoryStream* Stream = Pasted->GetDataStream();
    Stream->SetPosition(0);
    EXPECT_EQ(TOXCImageFormatRepository::Recognize(Stream), TOXCImageFormatPNG::Instance());
    TOXCImage Image;
    Image.LoadFromStream(Stream);
    EXPECT_EQ(Image.Width(), 3);
    EXPECT_EQ(Image.Height(), 2);
    EXPECT_EQ(PixelOf(Image, 2, 1), 0xFF1E140Au);
    // Clears the first round's data, so the second cannot pass by pasting what the first one left.
    ClipboardReset();
  }
}

// ---------------------------------------------------------------------------------------------
// The control library's graphics

// The fixtures' GIF palette and indexes (make_fixtures.py); index 2 of transparent.gif is clear.
TOXCPixel32 GifColor(Integer X, Integer Y) {
  // For example (4, 3) has index 3 and gives B 90, G 105, R 180. Alpha is 255 for every index, so
  // the caller has to deal with the transparent one itself.
  const Integer I = (X + Y) % 4;
  return TOXCPixel32{Byte(I * 30), Byte(255 - I * 50), Byte(I * 60), 255};
}

TEST_F(TImagesTest, PicturesFindTheImageGraphicsByExtensionAndSignature) {
  struct TCase {
    const char16_t* Extension;
    TGraphicClass Class;
    const char16_t* Description;
    const char* Fixture;
  };
  // The extensions come with and without a dot and in both cases, and all must find their class.
  const TCase Cases[] = {
      {u"png", GraphicClassOf<TPngImage>(), u"PNG Image", "rgba8.png"},
      {u".GIF", GraphicClassOf<TGIFImage>(), u"GIF Image", "transparent.gif"},
      {u"jpg", GraphicClassOf<TJPEGImage>(), u"JPEG Image", "baseline.jpg"},
      {u"jpeg", GraphicClassOf<TJPEGImage>(), u"JPEG Image", "progressive.jpg"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Fixture);
    EXPECT_TRUE(TPicture::GraphicClassOfExtension(Case.Extension) == Case.Class);
    EXPECT_EQ(TPicture::FileFormatDescription(Case.Extension), Case.Description);
    TPicture Picture;
    // No extension is passed here, so the class can only be chosen from the bytes. The temporary
    // stream lives until the end of this statement, so the picture must have all it needs by then.
    Picture.LoadFromStream(StreamOf(Fixture(Case.Fixture)).get());
    ASSERT_NE(Picture.Graphic(), nullptr);
    EXPECT_EQ(Picture.Graphic()->ClassType(), Case.Class.Class);
  }
  EXPECT_TRUE(TPicture::GraphicClassOfExtension(u"bmp") == GraphicClassOf<TBitmap>()) << "kept";
}

// A transparent GIF has no partial alpha: the DIB is clear exactly at its transparent index and
// opaque in its own colours everywhere else, also through the image.
TEST_F(TImagesTest, ATransparentGifIsClearExactlyAtItsTransparentIndex) {
  TGIFImage Gif;
  Gif.LoadFromStream(StreamOf(Fixture("transparent.gif")).get());
  ASSERT_TRUE(Gif.Transparent());
  ASSERT_FALSE(Gif.SupportsPartialTransparency());
  TOXCDib Dib;
  Dib.Assign(&Gif);
  ASSERT_EQ(Dib.Width(), 5);
  ASSERT_EQ(Dib.Height(), 4);
  TOXCImage Image;
  Image.Assign(&Gif);
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 5; ++X) {
      SCOPED_TRACE(std::to_string(X) + "," + std::to_string(Y));
      const TOXCPixel32 Got = Dib.Colors()[Y * 5 + X];
      const bool Clear = (X + Y) % 4 == 2;
      // In the DIB a clear pixel is zero in all four channels, not just in alpha. For the image,
      // further down, only alpha is compared.
      const TOXCPixel32 Want = Clear ? TOXCPixel32{} : GifColor(X, Y);
      EXPECT_EQ(Got, Want);
      const ARGB Straight = PixelOf(Image, X, Y);
      EXPECT_EQ(Straight >> 24, Clear ? 0u : 255u);
    }
}

// PNG alpha comes through the DIB into the image, out again into a picture as PNG, and back.
TEST_F(TImagesTest, PngAlphaSurvivesAssignmentBothWays) {
  TPngImage Png;
  Png.LoadFromStream(StreamOf(Fixture("rgba8.png")).get());
  TOXCImage Image;
  Image.Assign(&Png);
  EXPECT_EQ(PixelFormatOf(Image), PixelFormat32bppPARGB);
  // Checks the stored, premultiplied values directly through a lock rather than through GetPixel,
  // so no conversion back to straight alpha blurs the result.
  auto ExpectFixture = [](TOXCImage& Got) {
    BitmapData Data;
    ASSERT_TRUE(Got.BeginLock(Data, PixelFormat32bppPARGB));
    // Declared after the lock has succeeded, so it releases just what was taken. A failed
    // assertion inside the lambda leaves only the lambda, and the test itself goes on.
    TScopeExit Unlock([&] { Got.EndLock(Data); });
    for (Integer Y = 0; Y < 4; ++Y)
      for (Integer X = 0; X < 5; ++X) {
        // Rows of five 32-bit pixels take 20 bytes without padding, so the lock can be read as one
        // array.
        const TOXCPixel32 P = static_cast<const TOXCPixel32*>(Data.Scan0)[Y * 5 + X];
        const TOXCPixel32 W = FixtureRgba(X, Y);
        EXPECT_EQ(P.A, W.A) << X << "," << Y;
        EXPECT_NEAR(P.R, W.R * W.A / 255.0, 1) << X << "," << Y;
        EXPECT_NEAR(P.B, W.B * W.A / 255.0, 1) << X << "," << Y;
      }
  };
  ExpectFixture(Image);

  auto Source = LoadFixture("rgba8.png");
  TPicture Picture;
  Source->AssignTo(&Picture);
  ASSERT_NE(Picture.Graphic(), nullptr);
  EXPECT_EQ(Picture.Graphic()->ClassType(), TPngImage::StaticClass()) << "its own format";
  TOXCImage Back;
  Back.Assign(&Picture);
  ExpectFixture(Back);

  // An empty image clears the picture.
  TOXCImage Empty;
  Empty.AssignTo(&Picture);
  EXPECT_EQ(Picture.Graphic(), nullptr);
}

// JPEG is opaque through every way in, and a picture of a JPEG or GIF image holds its class.
TEST_F(TImagesTest, JpegIsOpaqueAndPicturesKeepTheImagesFormat) {
  TJPEGImage Jpeg;
  Jpeg.LoadFromStream(StreamOf(Fixture("baseline.jpg")).get());
  EXPECT_FALSE(Jpeg.Transparent());
  TOXCDib Dib;
  Dib.Assign(&Jpeg);
  // The picture is 16 x 16. The index is turned back into a position below, for example 37 into
  // (5, 2).
  ASSERT_EQ(Dib.ColorCount(), 256);
  TOXCImage Image;
  Image.Assign(&Jpeg);
  for (Integer I = 0; I < Dib.ColorCount(); ++I) {
    EXPECT_EQ(Dib.Colors()[I].A, 255) << I;
    EXPECT_EQ(PixelOf(Image, I % 16, I / 16) >> 24, 255u) << I;
  }
  struct TCase {
    const char* Fixture;
    TClass Class;
  };
  const TCase Cases[] = {{"baseline.jpg", TJPEGImage::StaticClass()},
                         {"transparent.gif", TGIFImage::StaticClass()}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Fixture);
    auto Loaded = LoadFixture(Case.Fixture);
    TPicture Picture;
    Loaded->AssignTo(&Picture);
    ASSERT_NE(Picture.Graphic(), nullptr);
    EXPECT_EQ(Picture.Graphic()->ClassType(), Case.Class);
    EXPECT_EQ(Picture.Width(), Loaded->Width());
  }
}

// ---------------------------------------------------------------------------------------------
// Render images of images

TEST_F(TImagesTest, RenderImagesTakeTheLockedFormatAndUnlock) {
  struct TCase {
    const char* Name;
    TAlphaFormat AlphaFormat;
  };
  // The alpha format follows from how the image is stored: the PNG has straight alpha, while the
  // converted JPEG and GIF are premultiplied.
  const TCase Cases[] = {
      {"rgba8.png", afDefined}, {"baseline.jpg", afPremultiplied}, {"frames.gif", afPremultiplied}};
  TRecordingRender Render;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Image = LoadFixture(Case.Name);
    auto Copy = Render.CreateImageFromImage(Image.get(), suCopy);
    ASSERT_NE(Copy.get(), nullptr);
    EXPECT_EQ(static_cast<TRecordingRenderImage*>(Copy.get())->AlphaFormat, Case.AlphaFormat);
    EXPECT_EQ(Copy->Width(), Image->Width());
    BitmapData Data;
    // GDI+ refuses to lock a bitmap that is already locked, so a lock that succeeds here shows
    // that the renderer gave its own back.
    ASSERT_TRUE(Image->BeginLock(Data)) << "the bits were not unlocked";
    EXPECT_TRUE(Image->EndLock(Data));
  }
  // suOwned borrows the pixels and takes the image over.
  auto Image = LoadFixture("rgba8.png");
  // The smart pointer lets go, and the render image becomes responsible for the image. The raw
  // pointer is kept only for the comparison and stays valid while the render image lives.
  TOXCImage* Given = Image.release();
  auto Owned = Render.CreateImageFromImage(Given, suOwned);
  ASSERT_NE(Owned.get(), nullptr);
  EXPECT_EQ(Owned->Source(), Given);
  // A null image and an empty one both give a null render image without raising.
  EXPECT_EQ(Render.CreateImageFromImage(nullptr, suCopy).get(), nullptr);
  TOXCImage Empty;
  EXPECT_EQ(Render.CreateImageFromImage(&Empty, suCopy).get(), nullptr);
}

// PNG images keep their 8-bit palette and 24-bit forms; their lock as straight ARGB is a copy
// that goes at the unlock, so every usage must leave the render image with pixels of its own that
// outlive the image.
TEST_F(TImagesTest, RenderImagesOfOtherDepthsAreStraightCopies) {
  struct TCase {
    const char* Name;
    GpPixelFormat Format;
  };
  const TCase Cases[] = {{"palette8.png", PixelFormat8bppIndexed}, {"rgb8.png", PixelFormat24bppRGB}};
  for (const TCase& Case : Cases) {
    for (TOXC2DRenderSourceUsage Usage : {suCopy, suReference, suOwned}) {
      SCOPED_TRACE(std::string(Case.Name) + " " + RecordingText::Usage(Usage));
      // A new renderer for each round, so that the log holds only this round's single entry.
      TRecordingRender Render;
      auto Image = LoadFixture(Case.Name);
      ASSERT_EQ(PixelFormatOf(*Image), Case.Format);
      // The expected colours are collected first, because with two of the three usages the image
      // is destroyed before the results are read.
      std::vector<ARGB> Want;
      for (Integer Y = 0; Y < Image->Height(); ++Y)
        for (Integer X = 0; X < Image->Width(); ++X)
          Want.push_back(PixelOf(*Image, X, Y));
      // Taken before the release on the next line, after which the smart pointer is empty.
      TOXCImage* Given = Image.get();
      auto Made = Render.CreateImageFromImage(Usage == suOwned ? Image.release() : Given, Usage);
      ASSERT_NE(Made.get(), nullptr);
      auto* Recorded = static_cast<TRecordingRenderImage*>(Made.get());
      EXPECT_EQ(Recorded->AlphaFormat, afDefined);
      ASSERT_EQ(Render.Log().size(), 1u);
      // The log shows suCopy whatever usage was asked for: the straight pixels exist only while
      // the lock lasts, so they cannot be borrowed.
      EXPECT_NE(Render.Log()[0].find("afDefined suCopy"), std::string::npos) << Render.Log()[0];
      if (Usage == suOwned)
        EXPECT_EQ(Made->Source(), Given);
      else
        Image.reset();  // the pixels must not be the image's
      std::vector<ARGB> Got;
      for (size_t I = 0; I < Want.size(); ++I) {
        // The stored pixel has its channels in separate bytes and is packed into one ARGB value to
        // match what GetPixel returned.
        const TOXCPixel32 P = Recorded->Pixels[I];
        Got.push_back((ARGB(P.A) << 24) | (ARGB(P.R) << 16) | (ARGB(P.G) << 8) | P.B);
      }
      EXPECT_EQ(Got, Want);
    }
  }
}

// No decoder makes a 32-bit form outside the three, so the test gives a bitmap one.
TEST_F(TImagesTest, RenderImagesRefuseAnUnknownPixelFormatAndUnlock) {
  auto Image = LoadFixture("rgba8.png");
  TOXCPixel32DynArray Pixels(20);
  Image->LoadFromBits(Pixels.data(), 5, 4, afDefined);
  constexpr GpPixelFormat Cmyk32 = 0x0000200F;
  // Changes only the label of the format on the bitmap, not its pixels; the lock below then
  // reports this format.
  static_cast<TGpBitmap*>(static_cast<GpBitmap*>(Image->Handle()))->Format = Cmyk32;
  TRecordingRender Render;
  for (TOXC2DRenderSourceUsage Usage : {suCopy, suReference, suOwned}) {
    // The image is passed without being released, even for suOwned, and is used again in the next
    // round. A refused call must therefore leave the image with the caller.
    ExpectRaises<EInvalidArgument>([&] { Render.CreateImageFromImage(Image.get(), Usage); },
                                   u"Unexpected pixel format");
    BitmapData Data;
    ASSERT_TRUE(Image->BeginLock(Data)) << "the bits were not unlocked";
    EXPECT_EQ(Data.PixelFormat, Cmyk32);
    EXPECT_TRUE(Image->EndLock(Data));
  }
  // The refusal comes before any render image is made, so nothing was logged.
  EXPECT_TRUE(Render.Log().empty());
}

TEST_F(TImagesTest, GdiplusRenderImagesWrapTheImageItself) {
  TOXCGdiplusRender Render;
  auto Image = LoadFixture("rgba8.png");
  // A reference shares the image's GDI+ handle without owning it, so the image has to outlive this
  // render image. A copy has its own handle and disposes it itself.
  auto Borrowed = Render.CreateImageFromImage(Image.get(), suReference);
  auto* B = static_cast<TOXCGdiplusRenderImage*>(Borrowed.get());
  EXPECT_EQ(B->Handle(), Image->Handle());
  EXPECT_FALSE(B->OwnsHandle());
  auto Copied = Render.CreateImageFromImage(Image.get(), suCopy);
  auto* C = static_cast<TOXCGdiplusRenderImage*>(Copied.get());
  EXPECT_NE(C->Handle(), Image->Handle());
  EXPECT_TRUE(C->OwnsHandle());
  Borrowed.reset();
  Copied.reset();
  EXPECT_EQ(Image->Width(), 5) << "the borrowed handle is still the image's";
  // Owned: the image goes with the render image, and its handle is disposed once (the fixture
  // counts the live objects).
  GpImage* Handle = Image->Handle();
  auto Owned = Render.CreateImageFromImage(Image.release(), suOwned);
  EXPECT_EQ(static_cast<TOXCGdiplusRenderImage*>(Owned.get())->Handle(), Handle);
  // Even here the render image does not own the handle directly: it owns the image, and the image
  // disposes the handle. Owning both would dispose it twice.
  EXPECT_FALSE(static_cast<TOXCGdiplusRenderImage*>(Owned.get())->OwnsHandle());
  EXPECT_NE(Owned->Source(), nullptr);
}

}  // namespace
