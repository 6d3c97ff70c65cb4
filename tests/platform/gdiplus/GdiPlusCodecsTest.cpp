// Decoded images: every form of the fixtures (tests/fixtures/images/make_fixtures.py) read by
// the stream load with its size, format, raw format and pixels; hostile and truncated files
// answering statuses; locks converting between formats; HBITMAPs both ways; and the encoders'
// round trips, with the JPEG quality reaching the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>

#include "platform/gdiplus/GdiPlusStream.h"
#include "platform/gdiplus/GdiPlusTestSupport.h"
#include "platform/win/BmpCodec.h"

namespace {

using TGdiplusCodecsTest = TGdiplusTest;

// Reads the whole file in binary. A file that cannot be opened is recorded as a failure but does
// not stop the test: the caller gets an empty vector and goes on.
std::vector<Byte> Fixture(const std::string& Name) {
  std::ifstream In(std::string(OX_FIXTURES_DIR) + "/" + Name, std::ios::binary);
  EXPECT_TRUE(In.good()) << Name;
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// An image the test owns, loaded from bytes through the stream load.
struct TImage {
  // Length cuts the bytes short for the truncation test. Its default is the largest size_t, so the
  // minimum below picks the whole file.
  explicit TImage(const std::vector<Byte>& Bytes, size_t Length = size_t(-1)) {
    auto* Memory = new TMemoryStream;
    Memory->Write(Bytes.data(), Int64(std::min(Length, Bytes.size())));
    // Writing leaves the position at the end; without going back, the loader would find nothing to
    // read.
    Memory->SetPosition(0);
    // The adapter owns the memory stream and S owns the adapter, so both are gone when the
    // constructor returns. The pixels are read after that, which means the image cannot depend on
    // its stream.
    TIntfPtr<IStream> S(new TStreamAdapter(Memory, soOwned));
    Status = GdipLoadImageFromStreamICM(S.Get(), &I);
  }
  // An empty holder. Tests put an image made by another call into I, and the destructor then
  // disposes of it.
  TImage() = default;
  ~TImage() {
    if (I) {
      EXPECT_EQ(GdipDisposeImage(I), Ok);
    }
  }
  // The image is held by a raw pointer, so a copy would dispose of it a second time.
  TImage(const TImage&) = delete;
  TImage& operator=(const TImage&) = delete;
  GpBitmap* B() const { return static_cast<GpBitmap*>(I); }
  UINT Width() const {
    // The getters start from zero and do not check the status, so a failing call shows up as a
    // size, format or colour that does not match.
    UINT W = 0;
    GdipGetImageWidth(I, &W);
    return W;
  }
  UINT Height() const {
    UINT H = 0;
    GdipGetImageHeight(I, &H);
    return H;
  }
  GpPixelFormat Format() const {
    GpPixelFormat F = 0;
    GdipGetImagePixelFormat(I, &F);
    return F;
  }
  TGUID Raw() const {
    TGUID G;
    GdipGetImageRawFormat(I, &G);
    return G;
  }
  ARGB At(Integer X, Integer Y) const {
    ARGB C = 0;
    EXPECT_EQ(GdipBitmapGetPixel(B(), X, Y, &C), Ok);
    return C;
  }
  GpImage* I = nullptr;
  // Starts as a failure, so that a status nobody has set cannot pass for Ok.
  GpStatus Status = GenericError;
};

// The formulas of make_fixtures.py.
ARGB Rgb(Integer R, Integer G, Integer B, Integer A = 255) {
  // Each part is widened to the unsigned ARGB before it is shifted; 255 << 24 does not fit in a
  // signed 32-bit integer. The result reads 0xAARRGGBB.
  return (ARGB(A) << 24) | (ARGB(R) << 16) | (ARGB(G) << 8) | ARGB(B);
}
// Stays within a byte over the 5 by 4 fixtures: the last pixel, (4, 3), is 210, 200, 175. A larger
// image would spill one channel into the next.
ARGB PngRgb(Integer X, Integer Y, Integer A = 255) {
  return Rgb(X * 50 + 10, Y * 60 + 20, X * 20 + Y * 30 + 5, A);
}
Integer Grey(Integer X, Integer Y) {
  return X * 40 + Y * 15;
}
// Runs from 15 at (0, 0) to 230 at (4, 3). It is never 0 or 255 on these fixtures, so every pixel
// keeps a colour and a decoder that drops the alpha is noticed.
Integer Alpha(Integer X, Integer Y) {
  return X * 50 + Y * 5 + 15;
}
ARGB Palette(Integer I) {
  return Rgb(I * 60, 255 - I * 50, I * 30);
}
// The diagonal pattern uses all four palette entries and differs between neighbours, so a shifted
// row or column shows.
Integer Index(Integer X, Integer Y) {
  return (X + Y) % 4;
}

// Compares the four channels one by one, alpha included. Both are turned into signed integers
// first, because an unsigned difference below zero would wrap to a huge number.
testing::AssertionResult Near(ARGB A, ARGB B, Integer Slack) {
  for (Integer Shift = 0; Shift < 32; Shift += 8)
    if (std::abs(Integer((A >> Shift) & 0xFF) - Integer((B >> Shift) & 0xFF)) > Slack)
      return testing::AssertionFailure() << std::hex << A << " is not near " << B;
  return testing::AssertionSuccess();
}

std::string Hex(ARGB C) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%08X", C);
  return Text;
}

struct TPngCase {
  const char* Name;
  std::function<ARGB(Integer, Integer)> Expected;
  // Palettes keep their indexes, colour without alpha drops the fourth channel.
  GpPixelFormat Format = PixelFormat32bppARGB;
};

TEST_F(TGdiplusCodecsTest, PngOfEveryColourTypeDepthAndInterlaceReadsStraight) {
  auto G = [](Integer V, Integer A = 255) { return Rgb(V, V, V, A); };
  // The transparency the palette fixtures carry: index 1 is fully clear, index 2 has alpha 0x80
  // and the others are opaque.
  auto PaletteTrns = [](Integer X, Integer Y) -> ARGB {
    const Integer I = Index(X, Y);
    const ARGB C = Palette(I);
    return I == 1 ? 0 : I == 2 ? (C & 0x00FFFFFF) | 0x80000000u : C;
  };
  // A 4-bit grey keeps the high half of the value and is spread back over the byte by 17, so that
  // 15 becomes 255. Grey(4, 3) is 205, its high half 12, and the expected level 204. The 16-bit
  // files are expected to give the same bytes as their 8-bit counterparts.
  const TPngCase Cases[] = {
      {"grey8.png", [&](Integer X, Integer Y) { return G(Grey(X, Y)); }},
      {"grey16.png", [&](Integer X, Integer Y) { return G(Grey(X, Y)); }},
      {"grey4.png", [&](Integer X, Integer Y) { return G((Grey(X, Y) >> 4) * 17); }},
      {"greyalpha8.png", [&](Integer X, Integer Y) { return G(Grey(X, Y), Alpha(X, Y)); }},
      {"greyalpha16.png", [&](Integer X, Integer Y) { return G(Grey(X, Y), Alpha(X, Y)); }},
      {"rgb8.png", [](Integer X, Integer Y) { return PngRgb(X, Y); }, PixelFormat24bppRGB},
      {"rgb16.png", [](Integer X, Integer Y) { return PngRgb(X, Y); }, PixelFormat24bppRGB},
      {"rgb8_profile.png", [](Integer X, Integer Y) { return PngRgb(X, Y); }, PixelFormat24bppRGB},
      {"rgba8.png", [](Integer X, Integer Y) { return PngRgb(X, Y, Alpha(X, Y)); }},
      {"rgba16.png", [](Integer X, Integer Y) { return PngRgb(X, Y, Alpha(X, Y)); }},
      {"rgba8_interlaced.png", [](Integer X, Integer Y) { return PngRgb(X, Y, Alpha(X, Y)); }},
      {"palette8.png", PaletteTrns, PixelFormat8bppIndexed},
      // No tRNS: opaque; an index past the palette reads as opaque black.
      {"palette8_short.png",
       [](Integer X, Integer Y) { return Index(X, Y) == 3 ? 0xFF000000u : Palette(Index(X, Y)); },
       PixelFormat8bppIndexed},
      {"palette2.png", PaletteTrns, PixelFormat8bppIndexed},
      {"palette2_interlaced.png", PaletteTrns, PixelFormat8bppIndexed},
  };
  for (const TPngCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TImage Image(Fixture(std::string("images/") + C.Name));
    ASSERT_EQ(Image.Status, Ok);
    EXPECT_EQ(Image.Width(), 5u);
    EXPECT_EQ(Image.Height(), 4u);
    EXPECT_EQ(Image.Format(), C.Format);
    EXPECT_EQ(Image.Raw(), ImageFormatPNG);
    // Differences are collected into one string, so a failing file reports all its pixels in a
    // single message.
    std::string Wrong;
    for (Integer Y = 0; Y < 4; ++Y)
      for (Integer X = 0; X < 5; ++X) {
        ARGB Got = Image.At(X, Y), Want = C.Expected(X, Y);
        // A fully transparent pixel's colour is not kept.
        if ((Want >> 24) == 0) Got &= 0xFF000000u;
        if (Got != Want)
          Wrong += " (" + std::to_string(X) + "," + std::to_string(Y) + ") " + Hex(Got) + "!=" + Hex(Want);
      }
    EXPECT_EQ(Wrong, "");
  }
}

TEST_F(TGdiplusCodecsTest, JpegBaselineProgressiveAndGreyReadOpaque) {
  const ARGB Quadrants[4] = {Rgb(200, 40, 40), Rgb(40, 200, 40), Rgb(40, 40, 200), Rgb(220, 220, 60)};
  for (const char* Name : {"baseline.jpg", "progressive.jpg", "grey.jpg"}) {
    SCOPED_TRACE(Name);
    const Boolean IsGrey = std::string(Name) == "grey.jpg";
    TImage Image(Fixture(std::string("images/") + Name));
    ASSERT_EQ(Image.Status, Ok);
    EXPECT_EQ(Image.Width(), 16u);
    EXPECT_EQ(Image.Height(), 16u);
    EXPECT_EQ(Image.Format(), PixelFormat24bppRGB);
    EXPECT_EQ(Image.Raw(), ImageFormatJPEG);
    for (Integer Q = 0; Q < 4; ++Q) {
      ARGB Want = Quadrants[Q];
      if (IsGrey) {
        // The grey file is expected to hold the plain mean of the three channels, not a weighted
        // brightness: the first quadrant gives (200 + 40 + 40) / 3 = 93.
        const Integer V = (((Want >> 16) & 0xFF) + ((Want >> 8) & 0xFF) + (Want & 0xFF)) / 3;
        Want = Rgb(V, V, V);
      }
      // Samples one pixel inside each 8 by 8 quadrant, away from the borders where lossy coding
      // blurs the colours. Quadrant 3 is read at (11, 12), and each channel may be off by 12.
      EXPECT_TRUE(Near(Image.At((Q % 2) * 8 + 3, (Q / 2) * 8 + 4), Want, 12)) << "quadrant " << Q;
    }
  }
}

TEST_F(TGdiplusCodecsTest, GifReadsItsFirstFrameAsIndexesWithTheTransparentIndexClear) {
  struct TCase {
    const char* Name;
    UINT Width, Height;
    std::function<Integer(Integer, Integer)> IndexAt;
    // The palette index that must come out clear, or -1 when the file has none.
    Integer Transparent;
  };
  // The functions give indexes, not colours. Rows of the interlaced file differ by Y % 4, so rows
  // put back in the wrong order are found.
  const TCase Cases[] = {
      {"transparent.gif", 5, 4, Index, 2},
      {"frames.gif", 5, 4, Index, -1},  // the second frame is all 3
      {"interlaced.gif", 3, 11, [](Integer, Integer Y) { return Y % 4; }, -1},
      // Outside the frame at (1, 2), 3 x 2: the background entry.
      {"frame_inside.gif", 6, 5,
       [](Integer X, Integer Y) { return X >= 1 && X < 4 && Y >= 2 && Y < 4 ? 3 : 1; }, -1},
      // A frame reaching past the screen is cut at its edge.
      {"gif_frame_beyond.gif", 5, 4, [](Integer X, Integer Y) { return X == 4 && Y == 3 ? 1 : 0; }, -1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TImage Image(Fixture(std::string("images/") + C.Name));
    ASSERT_EQ(Image.Status, Ok);
    EXPECT_EQ(Image.Width(), C.Width);
    EXPECT_EQ(Image.Height(), C.Height);
    EXPECT_EQ(Image.Format(), PixelFormat8bppIndexed);
    EXPECT_EQ(Image.Raw(), ImageFormatGIF);
    ARGB Entries[256];
    UINT Count = 0;
    ASSERT_EQ(GdipGetImagePaletteEntries(Image.I, Entries, 256, &Count), Ok);
    // The buffer has room for 256 entries, but the count is that of the file's own palette. A
    // transparent entry keeps its colour and loses its alpha alone, as the next check shows.
    ASSERT_EQ(Count, 4u);
    for (Integer I = 0; I < 4; ++I)
      EXPECT_EQ(Entries[I], I == C.Transparent ? Palette(I) & 0x00FFFFFF : Palette(I));
    BitmapData Data;
    ASSERT_EQ(GdipBitmapLockBits(Image.B(), nullptr, ImageLockModeRead, PixelFormat8bppIndexed, &Data), Ok);
    std::string Wrong;
    for (Integer Y = 0; Y < Integer(C.Height); ++Y)
      for (Integer X = 0; X < Integer(C.Width); ++X) {
        // One byte a pixel, found through Stride and not Width: rows are padded to a multiple of
        // 4, so a row of 5 indexes takes at least 8 bytes.
        const Integer Got = static_cast<const Byte*>(Data.Scan0)[Y * Data.Stride + X];
        if (Got != C.IndexAt(X, Y)) Wrong += " (" + std::to_string(X) + "," + std::to_string(Y) + ")";
      }
    EXPECT_EQ(Wrong, "");
    EXPECT_EQ(Data.Stride % 4, 0);
    EXPECT_EQ(GdipBitmapUnlockBits(Image.B(), &Data), Ok);
  }
}

TEST_F(TGdiplusCodecsTest, BmpReadsThroughOurCodecWithOrWithoutAlpha) {
  for (const char* Name : {"bmp/rgb24.bmp", "bmp/index4.bmp", "bmp/rle8.bmp", "bmp/rgb32_alpha_v4.bmp"}) {
    SCOPED_TRACE(Name);
    const std::vector<Byte> Bytes = Fixture(Name);
    TMemoryStream Memory;
    Memory.Write(Bytes.data(), Int64(Bytes.size()));
    Memory.SetPosition(0);
    // Decodes the same bytes directly with ReadBmp, so the expected size, alpha and pixels come
    // from the codec and the test checks what the image load makes of them.
    const TBmpImage Bmp = ReadBmp(Memory);
    TImage Image(Bytes);
    ASSERT_EQ(Image.Status, Ok);
    EXPECT_EQ(Image.Raw(), ImageFormatBMP);
    EXPECT_EQ(Image.Format(), Bmp.HasAlpha ? PixelFormat32bppARGB : PixelFormat32bppRGB);
    ASSERT_EQ(Image.Width(), UINT(Bmp.Width));
    ASSERT_EQ(Image.Height(), UINT(Bmp.Height));
    for (Integer Y = 0; Y < Bmp.Height; ++Y)
      for (Integer X = 0; X < Bmp.Width; ++X) {
        // The codec's pixels are four bytes each in the order B, G, R, A, with no padding between
        // rows. The fourth byte counts only when HasAlpha is set; otherwise the image must read as
        // opaque.
        const Byte* P = &Bmp.Pixels[size_t(Y * Bmp.Width + X) * 4];
        ASSERT_EQ(Image.At(X, Y), Rgb(P[2], P[1], P[0], Bmp.HasAlpha ? P[3] : 255)) << X << "," << Y;
      }
  }
}

TEST_F(TGdiplusCodecsTest, HostileFilesAnswerAStatusAndNoImage) {
  // Three kinds of refusal: sizes beyond the caps answer OutOfMemory, damaged or incomplete
  // contents of a known format GenericError, and bytes that match no format UnknownImageFormat. An
  // empty stream belongs to the last kind.
  const std::pair<const char*, GpStatus> Cases[] = {
      {"images/png_over_side.png", OutOfMemory},
      {"images/png_over_pixels.png", OutOfMemory},
      {"images/gif_over_side.gif", OutOfMemory},
      {"images/gif_over_pixels.gif", OutOfMemory},
      {"images/jpeg_over_side.jpg", OutOfMemory},
      {"images/jpeg_over_pixels.jpg", OutOfMemory},
      {"bmp/huge_width.bmp", OutOfMemory},
      {"bmp/huge_pixel_count.bmp", OutOfMemory},
      {"images/png_bad_crc.png", GenericError},
      {"images/png_bad_zlib.png", GenericError},
      {"images/png_short_data.png", GenericError},
      {"images/png_bad_depth.png", GenericError},
      {"images/gif_no_frame.gif", GenericError},
      {"images/gif_short_lzw.gif", GenericError},
      {"images/jpeg_damaged.jpg", GenericError},
      {"bmp/truncated_bits.bmp", GenericError},
      {"bmp/empty.bmp", GenericError},
      {"images/unknown.bin", UnknownImageFormat},
  };
  for (const auto& [Name, Status] : Cases) {
    SCOPED_TRACE(Name);
    TImage Image(Fixture(Name));
    EXPECT_EQ(Image.Status, Status);
    EXPECT_EQ(Image.I, nullptr);
  }
  TImage Empty(std::vector<Byte>{});
  EXPECT_EQ(Empty.Status, UnknownImageFormat);
  // Not null and never followed; the refused call has to replace it with null.
  GpImage* I = reinterpret_cast<GpImage*>(1);
  EXPECT_EQ(GdipLoadImageFromStream(nullptr, &I), InvalidParameter);
  EXPECT_EQ(I, nullptr);
}

// The caps hold at their values exactly and refuse one beyond, on every decoder's path.
TEST_F(TGdiplusCodecsTest, CapsAllowTheirValuesAndRefuseOneMore) {
  struct TCase {
    const char* Name;
    Integer Width, Height;
  };
  const TCase Cases[] = {{"images/rgb8.png", 5, 4},
                         {"images/baseline.jpg", 16, 16},
                         {"images/frames.gif", 5, 4},
                         {"bmp/rgb24.bmp", 0, 0}};
  // Taken by value because the BMP row has no size of its own: its zeros are filled in below from
  // a probing load, made while the caps are still wide.
  for (TCase C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<Byte> Bytes = Fixture(C.Name);
    if (C.Width == 0) {
      TImage Probe(Bytes);
      C.Width = Integer(Probe.Width()), C.Height = Integer(Probe.Height());
    }
    const Integer Side = std::max(C.Width, C.Height);
    const Int64 Pixels = Int64(C.Width) * C.Height;
    // One pair of caps that just fits and two that miss by one. For the 5 by 4 file these are (5,
    // 20), (4, 20) and (5, 19), so the side and the pixel count are each shown to refuse without
    // the other's help.
    const std::tuple<Integer, Int64, GpStatus> Caps[] = {
        {Side, Pixels, Ok}, {Side - 1, Pixels, OutOfMemory}, {Side, Pixels - 1, OutOfMemory}};
    for (const auto& [MaxSide, MaxPixels, Status] : Caps) {
      GdiplusSetImageCaps(MaxSide, MaxPixels);
      TImage Image(Bytes);
      EXPECT_EQ(Image.Status, Status) << MaxSide << " " << MaxPixels;
    }
    // The caps are shared by all loads, and the last pair tried refuses this very image. Wide ones
    // are set again here, 16384 a side and 67,108,864 pixels, so the next file and later tests can
    // load.
    GdiplusSetImageCaps(16384, Int64(1) << 26);
  }
}

// A stream that hands out at most a few bytes a read, as pipes and sockets may.
class TTrickleStream : public TMemoryStream {
 public:
  // Hands out at most 7 bytes however many are asked for, so a loader that takes a short read for
  // the end of the stream would stop after the first one.
  Int64 Read(void* Buffer, Int64 Count) override {
    return TMemoryStream::Read(Buffer, std::min<Int64>(Count, 7));
  }
};

TEST_F(TGdiplusCodecsTest, ShortReadsDoNotEndTheStream) {
  const std::vector<Byte> Bytes = Fixture("images/rgba8.png");
  auto* Memory = new TTrickleStream;
  Memory->Write(Bytes.data(), Int64(Bytes.size()));
  Memory->SetPosition(0);
  TIntfPtr<IStream> S(new TStreamAdapter(Memory, soOwned));
  TImage Image;
  ASSERT_EQ(GdipCreateBitmapFromStream(S.Get(), reinterpret_cast<GpBitmap**>(&Image.I)), Ok);
  // The last pixel of the last row: it comes out right only when the data was read to its end.
  EXPECT_EQ(Image.At(4, 3), PngRgb(4, 3, Alpha(4, 3)));
}

// A file cut at any length either still holds its first image (GIF's trailer, PNG's end chunk
// may go) of the right size or answers a failure; under the sanitizers nothing is read beyond.
TEST_F(TGdiplusCodecsTest, EveryTruncationAnswersAStatus) {
  for (const char* Name :
       {"images/rgba8.png", "images/rgb16.png", "images/palette8.png", "images/palette2_interlaced.png",
        "images/baseline.jpg", "images/progressive.jpg", "images/transparent.gif", "images/interlaced.gif",
        "bmp/rgb24.bmp", "bmp/rle4.bmp"}) {
    SCOPED_TRACE(Name);
    const std::vector<Byte> Bytes = Fixture(Name);
    TImage Whole(Bytes);
    ASSERT_EQ(Whole.Status, Ok);
    Integer Decoded = 0;
    // Stops one short of the full length, which was loaded as Whole above. Length 0 is included
    // and has to be refused like any other cut.
    for (size_t Length = 0; Length < Bytes.size(); ++Length) {
      TImage Cut(Bytes, Length);
      if (Cut.Status == Ok) {
        ++Decoded;
        EXPECT_EQ(Cut.Width(), Whole.Width()) << Length;
        EXPECT_EQ(Cut.Height(), Whole.Height()) << Length;
      } else {
        // OutOfMemory is not accepted here: a cut file must not be mistaken for one with an
        // excessive size.
        EXPECT_TRUE(Cut.Status == GenericError || Cut.Status == UnknownImageFormat)
            << Length << " " << Cut.Status;
        EXPECT_EQ(Cut.I, nullptr);
      }
    }
    // Only the last few bytes may go.
    EXPECT_LE(Decoded, 16) << "a cut file decoded too often";
  }
}

// A premultiplied bitmap of ours with every alpha kind: opaque, partly transparent, clear.
struct TSource {
  // Straight gives colours that are not premultiplied. They are written through a 32bppARGB lock,
  // and the unlock converts them into the bitmap's premultiplied format. Reading them back can
  // therefore differ slightly from the formula where alpha is low.
  TSource(Integer Width, Integer Height, std::function<ARGB(Integer, Integer)> Straight) {
    // With no pixels passed in, the bitmap allocates its own, and the stride of 0 is not used to
    // describe any.
    EXPECT_EQ(GdipCreateBitmapFromScan0(Width, Height, 0, PixelFormat32bppPARGB, nullptr, &B), Ok);
    BitmapData Data;
    EXPECT_EQ(GdipBitmapLockBits(B, nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &Data), Ok);
    for (Integer Y = 0; Y < Height; ++Y)
      for (Integer X = 0; X < Width; ++X)
        reinterpret_cast<ARGB*>(static_cast<Byte*>(Data.Scan0) + Y * Data.Stride)[X] = Straight(X, Y);
    EXPECT_EQ(GdipBitmapUnlockBits(B, &Data), Ok);
  }
  ~TSource() { GdipDisposeImage(B); }
  TSource(const TSource&) = delete;
  TSource& operator=(const TSource&) = delete;
  GpBitmap* B = nullptr;
};

// Encoders are listed in two steps, first the count and size, then the entries, and searched by
// MIME type. When none matches, the test is failed and an empty identifier returned, so the save
// that follows is refused too.
TGUID EncoderOf(const char16_t* Mime) {
  UINT Count = 0, Size = 0;
  EXPECT_EQ(GdipGetImageEncodersSize(&Count, &Size), Ok);
  std::vector<ImageCodecInfo> List(Count);
  EXPECT_EQ(GdipGetImageEncoders(Count, Size, List.data()), Ok);
  for (const ImageCodecInfo& Info : List)
    if (std::u16string(Info.MimeType) == Mime) return Info.Clsid;
  ADD_FAILURE() << "no encoder";
  return {};
}

// Saves to memory and returns the bytes. With an Expected other than Ok the caller still receives
// what was written, which lets a test check that a refused save wrote nothing.
std::vector<Byte> Save(GpImage* Image, const char16_t* Mime, const EncoderParameters* Parameters = nullptr,
                       GpStatus Expected = Ok) {
  auto* Memory = new TMemoryStream;
  TIntfPtr<IStream> S(new TStreamAdapter(Memory, soOwned));
  const TGUID Clsid = EncoderOf(Mime);
  EXPECT_EQ(GdipSaveImageToStream(Image, S.Get(), &Clsid, Parameters), Expected);
  const Byte* P = static_cast<const Byte*>(Memory->Memory());
  // The bytes are copied out while S still owns the stream; Memory is gone once S is released on
  // return.
  return std::vector<Byte>(P, P + Memory->GetSize());
}

TEST_F(TGdiplusCodecsTest, EncodersListTheirMimeTypes) {
  UINT Count = 0, Size = 0;
  ASSERT_EQ(GdipGetImageEncodersSize(&Count, &Size), Ok);
  ASSERT_EQ(Count, 4u);
  std::vector<ImageCodecInfo> List(Count);
  // One entry too few is refused as a whole, so the caller has to use the count it was given.
  EXPECT_EQ(GdipGetImageEncoders(Count - 1, Size, List.data()), InsufficientBuffer);
  ASSERT_EQ(GdipGetImageEncoders(Count, Size, List.data()), Ok);
  std::vector<std::u16string> Mimes;
  for (const ImageCodecInfo& Info : List)
    Mimes.push_back(Info.MimeType);
  // The order of the list is checked as well as its contents.
  EXPECT_EQ(Mimes, (std::vector<std::u16string>{u"image/bmp", u"image/jpeg", u"image/gif", u"image/png"}));
  for (size_t I = 0; I < List.size(); ++I)
    for (size_t J = 0; J < I; ++J)
      EXPECT_FALSE(List[I].Clsid == List[J].Clsid);
  TSource Source(2, 2, [](Integer, Integer) { return 0xFF000000u; });
  // A well-formed identifier that belongs to no encoder; the save answers FileNotFound.
  const TGUID Unknown = TGUID::Parse("{00000000-0000-0000-0000-000000000001}");
  TIntfPtr<IStream> S(new TStreamAdapter(new TMemoryStream, soOwned));
  EXPECT_EQ(GdipSaveImageToStream(Source.B, S.Get(), &Unknown, nullptr), FileNotFound);
}

TEST_F(TGdiplusCodecsTest, EachEncoderRoundTrips) {
  // Straight colours with alpha 255, 128 and 0 (whose colour premultiplication loses).
  auto Straight = [](Integer X, Integer Y) -> ARGB {
    // The three alphas repeat along the diagonals: (0, 0) is opaque, (1, 0) has 128 and (2, 0) is
    // clear.
    const Integer A = (X + Y) % 3 == 0 ? 255 : (X + Y) % 3 == 1 ? 128 : 0;
    return A == 0 ? 0 : Rgb(X * 30 + 10, Y * 40 + 5, 200 - X * 10, A);
  };
  TSource Source(7, 5, Straight);
  // JPEG keeps neither alpha nor sharp edges: a smooth opaque ramp.
  TSource Smooth(7, 5, [](Integer X, Integer Y) { return Rgb(X * 8 + 60, Y * 8 + 40, 120); });
  struct TCase {
    const char16_t* Mime;
    TGUID Raw;
    GpPixelFormat Format;
    Integer Slack;
    Boolean Alpha;  // keeps alpha (GIF: only clear or opaque)
  };
  const TCase Cases[] = {
      {u"image/png", ImageFormatPNG, PixelFormat32bppARGB, 0, true},
      {u"image/bmp", ImageFormatBMP, PixelFormat32bppARGB, 0, true},
      {u"image/gif", ImageFormatGIF, PixelFormat8bppIndexed, 0, true},
      {u"image/jpeg", ImageFormatJPEG, PixelFormat24bppRGB, 8, false},
  };
  for (const TCase& C : Cases) {
    // The formats marked as keeping alpha are given the bitmap with all three alphas, JPEG the
    // smooth opaque one.
    GpBitmap* From = C.Alpha ? Source.B : Smooth.B;
    SCOPED_TRACE(
        testing::Message() << std::string(C.Mime, C.Mime + std::char_traits<char16_t>::length(C.Mime)));
    TImage Again(Save(From, C.Mime));
    ASSERT_EQ(Again.Status, Ok);
    EXPECT_EQ(Again.Raw(), C.Raw);
    EXPECT_EQ(Again.Format(), C.Format);
    ASSERT_EQ(Again.Width(), 7u);
    for (Integer Y = 0; Y < 5; ++Y)
      for (Integer X = 0; X < 7; ++X) {
        ARGB Want;
        // The expectation is read from the source bitmap and not taken from the formula, because
        // storing alpha 128 premultiplied has already rounded the colour. What is tested is the
        // file, not that rounding.
        ASSERT_EQ(GdipBitmapGetPixel(From, X, Y, &Want), Ok);
        ARGB Got = Again.At(X, Y);
        // GIF knows only clear and opaque, and the line is drawn at 128: below it a pixel must
        // come back clear, from 128 on opaque. For a clear pixel Want borrows the colour that was
        // read, so just the alpha is compared.
        if (C.Format == PixelFormat8bppIndexed)
          Want = (Want >> 24) < 128 ? Got & 0x00FFFFFF : Want | 0xFF000000u;
        if (!C.Alpha) Want |= 0xFF000000u;
        if ((Want >> 24) == 0) Got &= 0xFF000000u;
        if (C.Slack == 0) {
          EXPECT_EQ(Hex(Got), Hex(Want)) << X << "," << Y;
        } else {
          EXPECT_TRUE(Near(Got, Want, C.Slack)) << X << "," << Y;
        }
      }
  }
  // An opaque image is written as 24-bit BMP, read back without alpha.
  TSource Opaque(3, 2, [](Integer X, Integer Y) { return Rgb(X * 80, Y * 90, 7); });
  TImage Bmp(Save(Opaque.B, u"image/bmp"));
  ASSERT_EQ(Bmp.Status, Ok);
  // No alpha was written, so the format differs from the BMP case in the table, where the source
  // has transparent pixels and comes back as 32bppARGB.
  EXPECT_EQ(Bmp.Format(), PixelFormat32bppRGB);
  EXPECT_EQ(Bmp.At(2, 1), Rgb(160, 90, 7));
}

TEST_F(TGdiplusCodecsTest, GifOfManyColoursIsQuantisedByMedianCut) {
  // 1,600 colours on a smooth ramp, clear pixels in one column.
  auto Straight = [](Integer X, Integer Y) -> ARGB { return X == 0 ? 0x10FFFFFFu : Rgb(X * 6, Y * 6, 128); };
  // Column 0 has alpha 0x10, which is below 128, so it must become the clear index. The remaining
  // 39 columns hold far more colours than a palette can.
  TSource Source(40, 40, Straight);
  TImage Gif(Save(Source.B, u"image/gif"));
  ASSERT_EQ(Gif.Status, Ok);
  UINT Count = 0;
  ASSERT_EQ(GdipGetImagePaletteEntries(Gif.I, nullptr, 0, &Count), Ok);
  EXPECT_LE(Count, 256u);
  EXPECT_GT(Count, 200u);  // the cut uses the room it has
  // Tracks the largest error of a single channel over the whole image, so one badly placed colour
  // is enough to fail. Clear pixels are left out, since their colour means nothing.
  Integer Worst = 0;
  for (Integer Y = 0; Y < 40; ++Y)
    for (Integer X = 0; X < 40; ++X) {
      const ARGB Got = Gif.At(X, Y);
      if (X == 0) {
        EXPECT_EQ(Got >> 24, 0u);
        continue;
      }
      const ARGB Want = Straight(X, Y);
      for (Integer Shift = 0; Shift < 24; Shift += 8)
        Worst = std::max(Worst, std::abs(Integer((Got >> Shift) & 0xFF) - Integer((Want >> Shift) & 0xFF)));
      EXPECT_EQ(Got >> 24, 0xFFu);
    }
  // 255 boxes over a 40 x 40 grid of colours 6 apart: each box spans a few steps.
  EXPECT_LE(Worst, 16);
}

TEST_F(TGdiplusCodecsTest, JpegQualityReachesTheFileAndIsChecked) {
  // Neighbouring pixels differ strongly. Such detail is what JPEG gives up at low quality, so the
  // file size follows the setting clearly.
  TSource Noise(32, 32, [](Integer X, Integer Y) {
    return Rgb((X * 97 + Y * 31) % 256, (X * 13 + Y * 71) % 256, (X * Y) % 256);
  });
  auto WithQuality = [&](DWORD Type, int32_t Quality, GpStatus Expected = Ok) {
    EncoderParameters P;
    P.Count = 1;
    P.Parameter[0].Guid = EncoderQuality;
    P.Parameter[0].NumberOfValues = 1;
    P.Parameter[0].Type = Type;
    // Points at the lambda's own parameter, which lives until Save has returned.
    P.Parameter[0].Value = &Quality;
    return Save(Noise.B, u"image/jpeg", &P, Expected);
  };
  const size_t Low = WithQuality(EncoderParameterValueTypeLong, 5).size();
  const size_t High = WithQuality(EncoderParameterValueTypeLong, 95).size();
  const size_t Default = Save(Noise.B, u"image/jpeg").size();
  // Size stands in for quality: 95 must take more than twice the bytes of 5, and a save without
  // parameters must fall strictly between the two, which shows that the setting reaches the
  // encoder.
  EXPECT_LT(Low * 2, High);
  EXPECT_LT(Low, Default);
  EXPECT_LT(Default, High);
  // 101 is one past the top of the range 0 to 100, and the next call gives a valid quality under
  // another value type. Both are refused before any byte is written.
  EXPECT_TRUE(WithQuality(EncoderParameterValueTypeLong, 101, InvalidParameter).empty());
  EXPECT_TRUE(WithQuality(EncoderParameterValueTypeLong - 1, 50, InvalidParameter).empty());
}

// Every format locked as each 32-bit format reads the pixels GetPixel reads, converted.
TEST_F(TGdiplusCodecsTest, LocksConvertFromEveryFormat) {
  TImage Gif(Fixture("images/transparent.gif")), Jpeg(Fixture("images/baseline.jpg")),
      Png(Fixture("images/rgba8.png")), Bmp(Fixture("bmp/rgb24.bmp"));
  TSource Pre(4, 3, [](Integer X, Integer Y) { return Rgb(X * 60, Y * 70, 33, 40 + X * 50); });
  const std::pair<const char*, GpBitmap*> Images[] = {
      {"gif", Gif.B()}, {"jpeg", Jpeg.B()}, {"png", Png.B()}, {"bmp", Bmp.B()}, {"pargb", Pre.B}};
  for (const auto& [Name, B] : Images) {
    for (GpPixelFormat Format : {PixelFormat32bppARGB, PixelFormat32bppPARGB, PixelFormat32bppRGB}) {
      SCOPED_TRACE(testing::Message() << Name << " as " << std::hex << Format);
      // Starts at column 1, so a lock that ignored the rectangle's origin would return the wrong
      // pixels. Position (X, Y) in the locked data is (X + 1, Y) in the image.
      const GpRect Rect{1, 0, 2, 2};
      BitmapData Data;
      ASSERT_EQ(GdipBitmapLockBits(B, &Rect, ImageLockModeRead, Format, &Data), Ok);
      EXPECT_EQ(Data.Width, 2u);
      EXPECT_EQ(Data.PixelFormat, Format);
      for (Integer Y = 0; Y < 2; ++Y)
        for (Integer X = 0; X < 2; ++X) {
          ARGB Straight;
          ASSERT_EQ(GdipBitmapGetPixel(B, X + 1, Y, &Straight), Ok);
          const Byte* P = static_cast<const Byte*>(Data.Scan0) + Y * Data.Stride + X * 4;
          // 32bppRGB's fourth byte means nothing (a 32bppRGB image locked as itself keeps its own).
          const ARGB Got = Rgb(P[2], P[1], P[0], Format == PixelFormat32bppRGB ? 255 : P[3]);
          const Integer A = Integer(Straight >> 24);
          // Premultiplies one channel with rounding: 200 at alpha 128 gives (25600 + 127) / 255 =
          // 100.
          const auto Pm = [&](Integer Shift) {
            return (Integer((Straight >> Shift) & 0xFF) * A + 127) / 255;
          };
          const ARGB Want = Format == PixelFormat32bppARGB    ? Straight
                            : Format == PixelFormat32bppPARGB ? Rgb(Pm(16), Pm(8), Pm(0), A)
                                                              : Straight | 0xFF000000u;
          // A difference of 1 is allowed because the premultiplied source is compared through its
          // straight colour, and the way there and back rounds twice.
          EXPECT_TRUE(Near(Got, Want, 1)) << Hex(Got) << " " << Hex(Want);
        }
      EXPECT_EQ(GdipBitmapUnlockBits(B, &Data), Ok);
    }
  }
}

TEST_F(TGdiplusCodecsTest, WriteLocksStoreBackInTheImagesFormat) {
  TImage Png(Fixture("images/rgba8.png")), Jpeg(Fixture("images/baseline.jpg")),
      Gif(Fixture("images/transparent.gif"));
  const GpRect Rect{2, 1, 1, 1};
  BitmapData Data;
  // Premultiplied in, straight in the straight image.
  ASSERT_EQ(GdipBitmapLockBits(Png.B(), &Rect, ImageLockModeWrite, PixelFormat32bppPARGB, &Data), Ok);
  *static_cast<ARGB*>(Data.Scan0) = 0x80400000u;  // half-covered, red 0x80 straight
  // The bitmap is still locked, so a second lock is refused. It must also leave Data as it was,
  // because the unlock that follows hands the same Data back.
  EXPECT_EQ(GdipBitmapLockBits(Png.B(), &Rect, ImageLockModeRead, PixelFormat32bppARGB, &Data), WrongState);
  ASSERT_EQ(GdipBitmapUnlockBits(Png.B(), &Data), Ok);
  // Red 0x40 at alpha 0x80 is 64 * 255 / 128 = 127.5 when made straight, so either 0x7F or 0x80 is
  // right.
  EXPECT_TRUE(Near(Png.At(2, 1), 0x80800000u, 1));
  // The neighbour just left of the locked pixel is unchanged: the unlock writes back the rectangle
  // and nothing else.
  EXPECT_EQ(Png.At(1, 1), PngRgb(1, 1, Alpha(1, 1)));
  // Into 24 bits the alpha goes.
  ASSERT_EQ(GdipBitmapLockBits(Jpeg.B(), &Rect, ImageLockModeWrite | ImageLockModeRead, PixelFormat32bppARGB,
                               &Data),
            Ok);
  *static_cast<ARGB*>(Data.Scan0) = 0x20123456u;
  ASSERT_EQ(GdipBitmapUnlockBits(Jpeg.B(), &Data), Ok);
  // The alpha 0x20 is dropped without scaling the colour, and the pixel reads as opaque.
  EXPECT_EQ(Jpeg.At(2, 1), 0xFF123456u);
  // Indexes are written in their own format only.
  EXPECT_EQ(GdipBitmapLockBits(Gif.B(), &Rect, ImageLockModeWrite, PixelFormat32bppARGB, &Data),
            NotImplemented);
  ASSERT_EQ(GdipBitmapLockBits(Gif.B(), &Rect, ImageLockModeWrite, PixelFormat8bppIndexed, &Data), Ok);
  *static_cast<Byte*>(Data.Scan0) = 3;
  ASSERT_EQ(GdipBitmapUnlockBits(Gif.B(), &Data), Ok);
  EXPECT_EQ(Gif.At(2, 1), Palette(3));
  // What a lock refuses.
  const GpRect Outside{4, 3, 2, 1}, Empty{0, 0, 0, 1};
  EXPECT_EQ(GdipBitmapLockBits(Png.B(), &Outside, ImageLockModeRead, PixelFormat32bppARGB, &Data),
            InvalidParameter);
  EXPECT_EQ(GdipBitmapLockBits(Png.B(), &Empty, ImageLockModeRead, PixelFormat32bppARGB, &Data),
            InvalidParameter);
  // A lock has to ask for reading, writing or both; 0 asks for neither.
  EXPECT_EQ(GdipBitmapLockBits(Png.B(), nullptr, 0, PixelFormat32bppARGB, &Data), InvalidParameter);
  EXPECT_EQ(GdipBitmapLockBits(Png.B(), nullptr, ImageLockModeRead, PixelFormat24bppRGB, &Data),
            InvalidParameter);
  // The refused locks above left nothing locked, so there is nothing to unlock.
  EXPECT_EQ(GdipBitmapUnlockBits(Png.B(), &Data), WrongState);
}

TEST_F(TGdiplusCodecsTest, HbitmapsBothWaysWithABackground) {
  TImage Gif(Fixture("images/transparent.gif"));
  HBITMAP H = nullptr;
  ASSERT_EQ(GdipCreateHBITMAPFromBitmap(Gif.B(), &H, 0xFF102030u), Ok);
  GpBitmap* Back = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromHBITMAP(H, nullptr, &Back), Ok);
  // The handle is deleted before Back is looked at, so the bitmap must hold pixels of its own.
  EXPECT_TRUE(DeleteObject(H));
  TImage Owner;
  // Hands Back to the holder, which disposes of it at the end of the test.
  Owner.I = Back;
  EXPECT_EQ(Owner.Format(), PixelFormat32bppRGB);
  EXPECT_EQ(Owner.Raw(), ImageFormatMemoryBMP);
  // The opaque background appears where the index is 2, the transparent entry; the other pixels
  // keep their palette colour.
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 5; ++X)
      EXPECT_EQ(Owner.At(X, Y), Index(X, Y) == 2 ? 0xFF102030u : Palette(Index(X, Y))) << X << "," << Y;
  // With a clear background the pixels stay premultiplied with their alpha.
  TImage Png(Fixture("images/rgba8.png"));
  ASSERT_EQ(GdipCreateHBITMAPFromBitmap(Png.B(), &H, 0), Ok);
  // Describes rows from the top down, so pixel (X, Y) is word Y * 5 + X and the 20 words hold the
  // whole image.
  BITMAPINFO Info = TopDownInfo(5, 4);
  std::vector<ARGB> Words(20);
  HDC DC = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDIBits(DC, H, 0, 4, Words.data(), &Info, DIB_RGB_COLORS), 4);
  DeleteDC(DC);
  EXPECT_TRUE(DeleteObject(H));
  // At (3, 2) the straight colour is 160, 140, 125 and the alpha 175. Premultiplied with rounding
  // that is 110, 96, 86: for red, (28000 + 127) / 255 = 110.
  const Byte A = Byte(Alpha(3, 2));
  EXPECT_TRUE(
      Near(Words[2 * 5 + 3], Rgb((160 * A + 127) / 255, (140 * A + 127) / 255, (125 * A + 127) / 255, A), 1));
  EXPECT_EQ(GdipCreateBitmapFromHBITMAP(nullptr, nullptr, &Back), InvalidParameter);
}

TEST_F(TGdiplusCodecsTest, DecodedImagesCloneAndDrawButIndexesTakeNoGraphics) {
  TImage Gif(Fixture("images/transparent.gif"));
  TImage Clone;
  ASSERT_EQ(GdipCloneImage(Gif.I, &Clone.I), Ok);
  EXPECT_EQ(Clone.Raw(), ImageFormatGIF);
  EXPECT_EQ(Clone.Format(), PixelFormat8bppIndexed);
  BitmapData Data;
  const GpRect Rect{0, 0, 1, 1};
  // Writes into the clone to show that it has its own pixels; had the two shared them, the
  // original's pixel (0, 0) would change as well.
  ASSERT_EQ(GdipBitmapLockBits(Clone.B(), &Rect, ImageLockModeWrite, PixelFormat8bppIndexed, &Data), Ok);
  *static_cast<Byte*>(Data.Scan0) = 1;
  ASSERT_EQ(GdipBitmapUnlockBits(Clone.B(), &Data), Ok);
  EXPECT_EQ(Clone.At(0, 0), Palette(1));
  EXPECT_EQ(Gif.At(0, 0), Palette(0));  // the original keeps its own pixels
  REAL W = 0, H = 0;
  EXPECT_EQ(GdipGetImageDimension(Gif.I, &W, &H), Ok);
  EXPECT_EQ(W, 5.0f);
  EXPECT_EQ(H, 4.0f);

  GpGraphics* G = nullptr;
  // An image of palette indexes cannot be drawn on. It can still be the source of a draw, as the
  // loop below shows.
  EXPECT_EQ(GdipGetImageGraphicsContext(Gif.I, &G), NotImplemented);
  // Drawn whole onto a premultiplied bitmap, as images of other formats are taken in.
  for (const char* Name : {"images/transparent.gif", "images/baseline.jpg"}) {
    SCOPED_TRACE(Name);
    TImage Source(Fixture(Name));
    const Integer Width = Integer(Source.Width()), Height = Integer(Source.Height());
    GpBitmap* Target = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(Width, Height, 0, PixelFormat32bppPARGB, nullptr, &Target), Ok);
    TImage Owner;
    Owner.I = Target;
    {
      // The graphics object lives in its own block, so it is gone before the target's pixels are
      // read.
      TGraphics On(Owner.I);
      ASSERT_EQ(GdipDrawImageRectRectI(On, Source.I, 0, 0, Width, Height, 0, 0, Width, Height, UnitPixel,
                                       nullptr, nullptr, nullptr),
                Ok);
    }
    for (Integer Y = 0; Y < Height; ++Y)
      for (Integer X = 0; X < Width; ++X) {
        ARGB Want = Source.At(X, Y), Got = Owner.At(X, Y);
        // The colour of a clear pixel carries no meaning, so both sides are reduced to their alpha
        // before they are compared.
        if ((Want >> 24) == 0) Got &= 0xFF000000u, Want = 0;
        ASSERT_EQ(Hex(Got), Hex(Want)) << X << "," << Y;
      }
  }
}

// A draw of a whole decoded image at its own size over a painted premultiplied bitmap: opaque
// pixels replace the target's, clear ones keep it, wherever the image lands, whether at whole
// pixels in the open or under a clip or across the bitmap's edge.
TEST_F(TGdiplusCodecsTest, WholeDrawsOverAPaintedBitmapKeepItUnderClearPixels) {
  struct TCase {
    const char* Name;
    Integer DstX, DstY;
    REAL MoveX, MoveY;  // a world translation
    GpRect Clip;        // empty: none
  };
  // The cases place the same image in the open, moved, clipped and partly outside. At (17, 18) on
  // a bitmap of 20 by 20 just 3 columns and 2 rows of it land, and at -2 its first two columns are
  // lost.
  const TCase Cases[] = {
      {"at the origin", 0, 0, 0, 0, {}},
      {"at an offset", 2, 1, 0, 0, {}},
      {"moved by the world transform", 0, 0, 3, 2, {}},
      {"under a clip", 1, 1, 0, 0, {2, 2, 3, 2}},
      {"across the right and bottom edges", 17, 18, 0, 0, {}},
      {"across the left edge", -2, 0, 0, 0, {}},
  };
  constexpr Integer Side = 20;
  constexpr uint32_t Paint = 0x80402010u;  // premultiplied B 10, G 20, R 40, A 80
  for (const char* Name : {"images/transparent.gif", "images/baseline.jpg", "bmp/rgb24.bmp"}) {
    TImage Source(Fixture(Name));
    ASSERT_EQ(Source.Status, Ok) << Name;
    const Integer Width = Integer(Source.Width()), Height = Integer(Source.Height());
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(Name) + " " + C.Name);
      GpBitmap* Target = nullptr;
      ASSERT_EQ(GdipCreateBitmapFromScan0(Side, Side, 0, PixelFormat32bppPARGB, nullptr, &Target), Ok);
      TImage Owner;
      Owner.I = Target;
      BitmapData Data;
      ASSERT_EQ(GdipBitmapLockBits(Target, nullptr, ImageLockModeWrite, PixelFormat32bppPARGB, &Data), Ok);
      // Fills the pixels as one run without looking at the stride: 20 pixels of 4 bytes make 80 a
      // row, which needs no padding.
      for (Integer I = 0; I < Side * Side; ++I)
        std::memcpy(static_cast<Byte*>(Data.Scan0) + I * 4, &Paint, 4);
      ASSERT_EQ(GdipBitmapUnlockBits(Target, &Data), Ok);
      {
        TGraphics On(Owner.I);
        // Sets the translation in every case; with 0, 0 it changes nothing, so the cases share one
        // path.
        ASSERT_EQ(GdipTranslateWorldTransform(On, C.MoveX, C.MoveY, MatrixOrderPrepend), Ok);
        if (C.Clip.Width > 0) {
          ASSERT_EQ(GdipSetClipRect(On, REAL(C.Clip.X), REAL(C.Clip.Y), REAL(C.Clip.Width),
                                    REAL(C.Clip.Height), CombineModeReplace),
                    Ok);
        }
        ASSERT_EQ(GdipDrawImageRectRectI(On, Source.I, C.DstX, C.DstY, Width, Height, 0, 0, Width, Height,
                                         UnitPixel, nullptr, nullptr, nullptr),
                  Ok);
      }
      ASSERT_EQ(GdipBitmapLockBits(Target, nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &Data), Ok);
      std::string Wrong;
      for (Integer Y = 0; Y < Side; ++Y)
        for (Integer X = 0; X < Side; ++X) {
          // Maps a target pixel back to the source by undoing the placement and the translation.
          // With a move of (3, 2), target (3, 2) is source (0, 0); results outside the source mean
          // the paint must still be there.
          const Integer SX = X - C.DstX - Integer(C.MoveX), SY = Y - C.DstY - Integer(C.MoveY);
          const Boolean Clipped = C.Clip.Width > 0 && (X < C.Clip.X || X >= C.Clip.X + C.Clip.Width ||
                                                       Y < C.Clip.Y || Y >= C.Clip.Y + C.Clip.Height);
          uint32_t Want = Paint;
          // Opaque pixels are the same word straight and premultiplied, so the straight value from
          // At can be compared with the premultiplied target. This holds because these sources
          // have opaque and clear pixels but none in between.
          if (!Clipped && SX >= 0 && SX < Width && SY >= 0 && SY < Height && (Source.At(SX, SY) >> 24) != 0)
            Want = Source.At(SX, SY);
          uint32_t Got;
          std::memcpy(&Got, static_cast<const Byte*>(Data.Scan0) + Y * Data.Stride + X * 4, 4);
          if (Got != Want)
            Wrong += " (" + std::to_string(X) + "," + std::to_string(Y) + ") " + Hex(Got) + "!=" + Hex(Want);
        }
      ASSERT_EQ(GdipBitmapUnlockBits(Target, &Data), Ok);
      EXPECT_EQ(Wrong, "");
    }
  }
}

}  // namespace
