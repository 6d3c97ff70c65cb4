#include "platform/win/BmpCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// B, G, R, A.
using TPixel = std::array<Byte, 4>;

constexpr TPixel Untouched = {0, 0, 0, 0};

// The formulas the fixtures were made with (tests/fixtures/bmp/make_fixtures.py); Y counts from
// the top.
Integer IndexAt(Integer X, Integer Y, Integer Count) {
  return (X * 7 + Y * 3) % Count;
}
TPixel PaletteColor(Integer I) {
  return {Byte((I * 37 + 1) & 255), Byte((I * 59 + 2) & 255), Byte((I * 91 + 3) & 255), 0};
}
TPixel Rgb(Integer X, Integer Y) {
  return {Byte((X * 40 + Y * 7) & 255), Byte((X * 3 + Y * 50 + 9) & 255), Byte((X * 29 + Y * 71 + 100) & 255),
          0};
}
Byte AlphaAt(Integer X, Integer Y) {
  return Byte((X * 60 + Y * 90 + 1) & 255);
}
// Channel C: 0 red, 1 green, 2 blue, 3 alpha.
Integer FieldAt(Integer X, Integer Y, Integer C, Integer Bits) {
  return (X * (11 + C) + Y * (5 + 2 * C) + C) % (1 << Bits);
}
// A value of Bits bits as 8 bits, rounded.
Byte Scaled(Integer Value, Integer Bits) {
  const Int64 Max = (Int64(1) << Bits) - 1;
  return Byte((Value * 255 + Max / 2) / Max);
}

using TExpected = std::function<TPixel(Integer X, Integer Y)>;

TExpected Indexed(Integer Count, Integer Stored = 256) {
  return [=](Integer X, Integer Y) {
    const Integer I = IndexAt(X, Y, Count);
    return I < Stored ? PaletteColor(I) : Untouched;
  };
}
TExpected Colors(Boolean WithAlpha = false) {
  return [=](Integer X, Integer Y) {
    TPixel P = Rgb(X, Y);
    if (WithAlpha) P[3] = AlphaAt(X, Y);
    return P;
  };
}
// Bit fields of these widths for red, green, blue and alpha (0: no such field).
TExpected Fields(Integer Red, Integer Green, Integer Blue, Integer Alpha) {
  return [=](Integer X, Integer Y) {
    return TPixel{Scaled(FieldAt(X, Y, 2, Blue), Blue), Scaled(FieldAt(X, Y, 1, Green), Green),
                  Scaled(FieldAt(X, Y, 0, Red), Red),
                  Alpha ? Scaled(FieldAt(X, Y, 3, Alpha), Alpha) : Byte(0)};
  };
}
// A drawn image: colour table indexes by rows from the top, -1 for a pixel never written.
TExpected Grid(std::vector<std::vector<Integer>> Rows) {
  return [Rows = std::move(Rows)](Integer X, Integer Y) {
    const Integer I = Rows[Y][X];
    return I < 0 ? Untouched : PaletteColor(I);
  };
}

TBytes FixtureBytes(const std::string& Name) {
  std::ifstream In(std::string(OX_FIXTURES_DIR) + "/bmp/" + Name, std::ios::binary);
  EXPECT_TRUE(In.good()) << "no fixture " << Name;
  return TBytes(std::istreambuf_iterator<char>(In), {});
}

// A memory stream that hands out at most three bytes a read, as a pipe or a slow file might.
class TDribbleStream : public TMemoryStream {
  OXC_CLASS(TDribbleStream, TMemoryStream)
 public:
  explicit TDribbleStream(const TBytes& Bytes) {
    if (!Bytes.empty()) WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
    SetPosition(0);
  }
  Int64 Read(void* Buffer, Int64 Count) override {
    return TMemoryStream::Read(Buffer, std::min<Int64>(Count, 3));
  }
};

TPixel PixelOf(const TBmpImage& Image, Integer X, Integer Y) {
  TPixel P;
  std::copy_n(&Image.Pixels[(size_t(Y) * Image.Width + X) * 4], 4, P.begin());
  return P;
}

std::string Show(const TPixel& P) {
  return std::to_string(P[0]) + "," + std::to_string(P[1]) + "," + std::to_string(P[2]) + "," +
         std::to_string(P[3]);
}

struct TValidCase {
  const char* Name;
  Integer Width;
  Integer Height;
  Word BitCount;
  DWORD ColorsUsed;
  Boolean HasAlpha;
  size_t PaletteSize;
  // The fourth byte of every colour table entry: 0x80 as written, 0 for 3-byte entries.
  Byte Reserved;
  TExpected Expected;
};

const std::vector<TValidCase>& ValidCases() {
  static const std::vector<TValidCase> Cases = {
      // Indexes: bit and nibble order, row padding, both row orders.
      {"index1.bmp", 10, 3, 1, 0, false, 2, 0x80, Indexed(2)},
      {"index4.bmp", 5, 3, 4, 0, false, 16, 0x80, Indexed(16)},
      {"index8.bmp", 3, 3, 8, 0, false, 256, 0x80, Indexed(256)},
      {"index8_topdown.bmp", 3, 3, 8, 0, false, 256, 0x80, Indexed(256)},
      // Five colours stored: indexes 5 to 8 read black.
      {"index8_short_palette.bmp", 4, 2, 8, 5, false, 5, 0x80, Indexed(9, 5)},
      // Four stored for one bit: two kept, two skipped before the bits.
      {"index1_long_palette.bmp", 3, 2, 1, 4, false, 2, 0x80, Indexed(2)},
      // The 12-byte header: 3-byte colour table entries.
      {"core4.bmp", 5, 2, 4, 0, false, 16, 0, Indexed(16)},
      {"core24.bmp", 3, 2, 24, 0, false, 0, 0, Colors()},
      {"rgb24.bmp", 3, 2, 24, 0, false, 0, 0, Colors()},
      {"rgb24_topdown.bmp", 3, 2, 24, 0, false, 0, 0, Colors()},
      // A V5 header whose masks BI_RGB ignores.
      {"rgb24_v5.bmp", 3, 2, 24, 0, false, 0, 0, Colors()},
      {"rgb24_last_row_unpadded.bmp", 3, 2, 24, 0, false, 0, 0, Colors()},
      // The fourth byte 0 everywhere is padding: no alpha.
      {"rgb32.bmp", 2, 2, 32, 0, false, 0, 0, Colors()},
      {"rgb32_alpha_v4.bmp", 3, 2, 32, 0, true, 0, 0, Colors(true)},
      // 5-5-5 with the unused top bit set.
      {"rgb16.bmp", 3, 2, 16, 0, false, 0, 0, Fields(5, 5, 5, 0)},
      {"bitfields565.bmp", 3, 2, 16, 0, false, 0, 0, Fields(5, 6, 5, 0)},
      {"bitfields555.bmp", 3, 2, 16, 0, false, 0, 0, Fields(5, 5, 5, 0)},
      // The masks inside a 52-byte header.
      {"bitfields565_v2.bmp", 3, 2, 16, 0, false, 0, 0, Fields(5, 6, 5, 0)},
      // A filled top byte that no mask names.
      {"bitfields32.bmp", 3, 2, 32, 0, false, 0, 0, Fields(8, 8, 8, 0)},
      {"bitfields32_alpha_v3.bmp", 3, 2, 32, 0, true, 0, 0, Fields(8, 8, 8, 8)},
      {"alphabitfields32.bmp", 3, 2, 32, 0, true, 0, 0, Fields(8, 8, 8, 8)},
      {"bitfields32_1010102_v5.bmp", 3, 2, 32, 0, true, 0, 0, Fields(10, 10, 10, 2)},
      // The bits offset honoured past a gap; 0 and one inside the colour table fall back.
      {"offset_gap.bmp", 2, 2, 24, 0, false, 0, 0, Colors()},
      {"offset_zero.bmp", 2, 2, 24, 0, false, 0, 0, Colors()},
      {"offset_inside_palette.bmp", 2, 2, 8, 4, false, 4, 0x80, Indexed(4)},
      {"empty.bmp", 0, 0, 24, 0, false, 0, 0, Colors()},
      {"zero_width_rows.bmp", 0, 2, 24, 0, false, 0, 0, Colors()},
      // Runs, absolute runs with and without their pad, deltas, an end of line after a full row,
      // the end mark; index 0 shows it is not the same as a pixel never written.
      {"rle8.bmp", 8, 4, 8, 0, false, 256, 0x80,
       Grid({{7, 8, 9, 10, -1, -1, -1, -1},
             {-1, -1, -1, -1, 6, 6, -1, -1},
             {5, 5, -1, -1, -1, -1, -1, -1},
             {1, 1, 1, 0, 3, 4, 11, 11}})},
      {"rle4.bmp", 9, 3, 4, 0, false, 16, 0x80,
       Grid({{-1, -1, -1, -1, -1, -1, -1, -1, 13},
             {4, 5, 6, 7, 8, 9, 10, 11, -1},
             {1, 2, 1, 2, 1, 3, 15, 3, 15}})},
      {"rle8_no_end_mark.bmp", 2, 1, 8, 0, false, 256, 0x80, Grid({{1, 1}})},
  };
  return Cases;
}

void ExpectImage(const TBmpImage& Image, const TValidCase& C) {
  ASSERT_EQ(Image.Width, C.Width);
  ASSERT_EQ(Image.Height, C.Height);
  EXPECT_EQ(Image.BitCount, C.BitCount);
  EXPECT_EQ(Image.ColorsUsed, C.ColorsUsed);
  EXPECT_EQ(Image.HasAlpha, C.HasAlpha);
  ASSERT_EQ(Image.Pixels.size(), size_t(C.Width) * C.Height * 4);
  ASSERT_EQ(Image.Palette.size(), C.PaletteSize);
  for (size_t I = 0; I < Image.Palette.size(); ++I) {
    const RGBQUAD& Entry = Image.Palette[I];
    const TPixel Want = PaletteColor(Integer(I));
    EXPECT_EQ(Show({Entry.rgbBlue, Entry.rgbGreen, Entry.rgbRed, Entry.rgbReserved}),
              Show({Want[0], Want[1], Want[2], C.Reserved}))
        << "colour " << I;
  }
  for (Integer Y = 0; Y < C.Height; ++Y)
    for (Integer X = 0; X < C.Width; ++X)
      EXPECT_EQ(Show(PixelOf(Image, X, Y)), Show(C.Expected(X, Y))) << "pixel " << X << "," << Y;
}

TEST(BmpCodecTest, ReadsEveryFormOfTheFixtures) {
  for (const TValidCase& C : ValidCases()) {
    SCOPED_TRACE(C.Name);
    const TBytes Bytes = FixtureBytes(C.Name);
    TOwned<TMemoryStream> Whole = StreamOf(Bytes);
    ExpectImage(ReadBmp(*Whole), C);
    EXPECT_EQ(Whole->Position(), Whole->Size()) << "the stream stands after the bits";
    TDribbleStream Dribble(Bytes);
    ExpectImage(ReadBmp(Dribble), C);
  }
}

// The clipboard's form is the file without its file header; only a gap before the bits cannot
// be told without the offset.
TEST(BmpCodecTest, ReadsPackedDibs) {
  for (const TValidCase& C : ValidCases()) {
    if (std::string(C.Name) == "offset_gap.bmp") continue;
    SCOPED_TRACE(C.Name);
    TBytes Bytes = FixtureBytes(C.Name);
    Bytes.erase(Bytes.begin(), Bytes.begin() + 14);
    TOwned<TMemoryStream> Stream = StreamOf(Bytes);
    ExpectImage(ReadDib(*Stream), C);
  }
}

TEST(BmpCodecTest, ReadsFromTheStreamPositionAndStopsAfterTheImage) {
  for (const char* Name : {"offset_gap.bmp", "rle8.bmp", "index4.bmp"}) {
    SCOPED_TRACE(Name);
    const TBytes File = FixtureBytes(Name);
    TOwned<TMemoryStream> Stream = StreamOf(Concat(Concat(BytesOf("front"), File), BytesOf("after")));
    Stream->SetPosition(5);
    const TBmpImage Image = ReadBmp(*Stream);
    EXPECT_GT(Image.Width, 0);
    EXPECT_EQ(Stream->Position(), Int64(5 + File.size()));
  }
}

struct THostileCase {
  const char* Name;
  const char16_t* Message;
};

TEST(BmpCodecTest, RefusesDamagedAndHostileFiles) {
  const THostileCase Cases[] = {
      {"not_a_bitmap.bmp", u"The file is not a bitmap"},
      {"truncated_file_header.bmp", u"The bitmap is truncated"},
      {"truncated_info_header.bmp", u"The bitmap is truncated"},
      {"truncated_bits.bmp", u"The bitmap is truncated"},
      {"truncated_masks.bmp", u"The bitmap is truncated"},
      {"truncated_palette.bmp", u"The bitmap's colour table is larger than the file"},
      {"header_size_unknown.bmp", u"The bitmap's header is not supported"},
      // A header size near 4 GiB is checked against the stream, not allocated.
      {"header_size_huge.bmp", u"The bitmap is truncated"},
      {"huge_width.bmp", u"The bitmap's size is beyond the limits"},
      {"huge_height.bmp", u"The bitmap's size is beyond the limits"},
      // Each side within the cap, 2^27 pixels together; compressed data could be two bytes.
      {"huge_pixel_count.bmp", u"The bitmap's size is beyond the limits"},
      // 2^31 - 1 squared overflows 32 and nearly 64 bits.
      {"size_overflow.bmp", u"The bitmap's size is beyond the limits"},
      // -2^31 cannot be negated in 32 bits.
      {"lowest_height.bmp", u"The bitmap's size is beyond the limits"},
      {"negative_width.bmp", u"The bitmap's size is not valid"},
      {"palette_beyond_file.bmp", u"The bitmap's colour table is larger than the file"},
      {"palette_beyond_file_24.bmp", u"The bitmap's colour table is larger than the file"},
      {"bits_offset_beyond_file.bmp", u"The bitmap's bits offset is beyond the file"},
      {"bits_offset_leaves_too_little.bmp", u"The bitmap is truncated"},
      {"zero_planes.bmp", u"The bitmap's plane count is not 1"},
      {"bit_count_7.bmp", u"The bitmap's bit count is not supported"},
      {"bit_count_0.bmp", u"The bitmap's bit count is not supported"},
      {"core_bit_count_32.bmp", u"The bitmap's bit count is not supported"},
      {"jpeg_compression.bmp", u"The bitmap's compression is not supported"},
      {"rle8_on_4_bits.bmp", u"The bitmap's compression does not match its bit count"},
      {"rle4_on_8_bits.bmp", u"The bitmap's compression does not match its bit count"},
      {"bitfields_on_24_bits.bmp", u"The bitmap's compression does not match its bit count"},
      {"bitfields_not_contiguous.bmp", u"The bitmap's bit fields are not valid"},
      {"bitfields_beyond_depth.bmp", u"The bitmap's bit fields are not valid"},
      {"rle8_topdown.bmp", u"The bitmap's compressed rows must be bottom-up"},
      {"rle8_run_past_row.bmp", u"The bitmap's compressed data runs past the image"},
      {"rle8_run_past_top.bmp", u"The bitmap's compressed data runs past the image"},
      {"rle8_end_of_line_past_top.bmp", u"The bitmap's compressed data runs past the image"},
      {"rle4_absolute_past_row.bmp", u"The bitmap's compressed data runs past the image"},
      {"rle8_delta_past_top.bmp", u"The bitmap's compressed data moves past the image"},
      {"rle8_delta_past_right.bmp", u"The bitmap's compressed data moves past the image"},
      {"rle8_no_end.bmp", u"The bitmap is truncated"},
      {"rle8_absolute_cut.bmp", u"The bitmap is truncated"},
      {"rle8_empty_data.bmp", u"The bitmap is truncated"},
  };
  for (const THostileCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TBytes Bytes = FixtureBytes(C.Name);
    TOwned<TMemoryStream> Whole = StreamOf(Bytes);
    ExpectRaises([&] { ReadBmp(*Whole); }, u"EBmpError", C.Message);
    TDribbleStream Dribble(Bytes);
    ExpectRaises([&] { ReadBmp(Dribble); }, u"EBmpError", C.Message);
  }
}

TEST(BmpCodecTest, EveryCutOfAValidFileRaisesOrReads) {
  // Cut anywhere, a file either raises EBmpError or (cut after the bits it needs) still reads.
  for (const char* Name : {"rle4.bmp", "bitfields565.bmp", "index4.bmp", "core4.bmp"}) {
    const TBytes Bytes = FixtureBytes(Name);
    for (size_t Length = 0; Length < Bytes.size(); ++Length) {
      SCOPED_TRACE(std::string(Name) + " cut to " + std::to_string(Length));
      TOwned<TMemoryStream> Stream = StreamOf(TBytes(Bytes.begin(), Bytes.begin() + Length));
      const std::string Raised = RaisedBy([&] { ReadBmp(*Stream); });
      EXPECT_TRUE(Raised.empty() || Raised.rfind("EBmpError: ", 0) == 0) << Raised;
    }
  }
}

// A 1 x 1 packed DIB of 32-bit bit fields: red in the low Bits bits, holding Value.
TBytes RedFieldDib(Integer Bits, DWORD Value) {
  TBytes Dib(40 + 12 + 4);
  const auto Put32 = [&](size_t At, DWORD V) {
    for (Integer I = 0; I < 4; ++I)
      Dib[At + I] = Byte(V >> (8 * I));
  };
  Put32(0, 40);
  Put32(4, 1);
  Put32(8, 1);
  Put32(12, 1 | (32 << 16));
  Put32(16, 3);
  Put32(40, DWORD((uint64_t(1) << Bits) - 1));
  Put32(52, Value);
  return Dib;
}

TEST(BmpCodecTest, ScalesBitFieldsOfEveryWidthToEightBitsRounded) {
  const struct {
    Integer Bits;
    DWORD Value;
    Byte Red;
  } Cases[] = {
      {1, 1, 255},  {2, 1, 85},  {3, 3, 109},    {5, 16, 132},    {5, 31, 255},
      {6, 32, 130}, {8, 77, 77}, {10, 512, 128}, {12, 2048, 128}, {32, 0x80000000u, 128},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Bits);
    TOwned<TMemoryStream> Stream = StreamOf(RedFieldDib(C.Bits, C.Value));
    const TBmpImage Image = ReadDib(*Stream);
    ASSERT_EQ(Image.Pixels.size(), 4u);
    EXPECT_EQ(Image.Pixels[2], C.Red);
    EXPECT_EQ(Image.Pixels[0], 0);
    EXPECT_EQ(Image.Pixels[3], 0);
  }
}

// A compressed image at the side cap costs one row of pixels, and reads.
TEST(BmpCodecTest, ReadsASideAtTheCap) {
  TOwned<TMemoryStream> Stream = StreamOf(FixtureBytes("rle8_no_end_mark.bmp"));
  TBytes Bytes = BytesOf(*Stream);
  const DWORD Side = 16384;
  for (Integer I = 0; I < 4; ++I)
    Bytes[18 + I] = Byte(Side >> (8 * I));
  TOwned<TMemoryStream> Wide = StreamOf(Bytes);
  const TBmpImage Image = ReadBmp(*Wide);
  EXPECT_EQ(Image.Width, 16384);
  EXPECT_EQ(Show(PixelOf(Image, 1, 0)), Show(PaletteColor(1)));
  EXPECT_EQ(Show(PixelOf(Image, 2, 0)), Show(Untouched));
}

// Top-down B, G, R, A bytes where every byte differs.
std::vector<Byte> SomePixels(Integer Width, Integer Height, Boolean Alpha) {
  std::vector<Byte> Pixels = Pattern(size_t(Width) * Height * 4, 1);
  if (!Alpha)
    for (size_t I = 3; I < Pixels.size(); I += 4)
      Pixels[I] = 0;
  return Pixels;
}

TEST(BmpCodecTest, WrittenFilesReadBack) {
  const struct {
    Integer Width;
    Integer Height;
    Word BitCount;
    Boolean Alpha;
  } Cases[] = {
      // clang-format off
      // Every padding of 24-bit rows: 3, 2, 1 and no pad bytes.
      {1, 3, 24, false},
      {2, 2, 24, false},
      {3, 4, 24, false},
      {4, 1, 24, false},
      {5, 3, 24, true},   // the alpha bytes are dropped
      {7, 5, 32, true},
      {1, 1, 32, true},
      {3, 2, 32, false},  // all alpha 0 reads back as no alpha
      // Empty images (no pixels, a null buffer) of no rows, or of rows of no bytes.
      {0, 0, 24, false},
      {3, 0, 24, false},
      {0, 2, 32, false},
      // clang-format on
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Width) + "x" + std::to_string(C.Height) + "@" + std::to_string(C.BitCount));
    const std::vector<Byte> Pixels = SomePixels(C.Width, C.Height, C.Alpha);
    TMemoryStream Stream;
    WriteBmp(Stream, C.Width, C.Height, Pixels.data(), C.BitCount);
    const Int64 Stride = (Int64(C.Width) * C.BitCount / 8 + 3) / 4 * 4;
    EXPECT_EQ(Stream.Size(), 54 + Stride * C.Height);
    Stream.SetPosition(0);
    const TBmpImage Image = ReadBmp(Stream);
    EXPECT_EQ(Image.Width, C.Width);
    EXPECT_EQ(Image.Height, C.Height);
    EXPECT_EQ(Image.BitCount, C.BitCount);
    EXPECT_EQ(Image.HasAlpha, C.BitCount == 32 && C.Alpha);
    std::vector<Byte> Want = Pixels;
    if (C.BitCount == 24)
      for (size_t I = 3; I < Want.size(); I += 4)
        Want[I] = 0;
    EXPECT_EQ(Image.Pixels, Want);
  }
}

TEST(BmpCodecTest, WritesTheFortyByteHeaderAndPaddedBottomUpRows) {
  // Two rows of one pixel: top (1, 2, 3), bottom (4, 5, 6); the alpha bytes are not written.
  const Byte Pixels[] = {1, 2, 3, 9, 4, 5, 6, 9};
  TMemoryStream Stream;
  WriteBmp(Stream, 1, 2, Pixels, 24);
  // clang-format off
  const TBytes Want = BytesOf({
      'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file size, bits offset
      40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,             // header size, width, height (bottom-up)
      1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,             // planes, bit count, BI_RGB, bits size
      0, 0, 0, 0, 0, 0, 0, 0,                          // no resolution
      0, 0, 0, 0, 0, 0, 0, 0,                          // colours used and important
      4, 5, 6, 0, 1, 2, 3, 0,                          // the bottom row first, each padded
  });
  // clang-format on
  EXPECT_EQ(BytesOf(Stream), Want);
}

TEST(BmpCodecTest, WriterRefusesWhatItCannotWrite) {
  const Byte Pixel[4] = {};
  TMemoryStream Stream;
  ExpectRaises([&] { WriteBmp(Stream, 1, 1, Pixel, 16); }, u"EBmpError",
               u"The bitmap's bit count cannot be written");
  ExpectRaises([&] { WriteBmp(Stream, -1, 1, Pixel, 24); }, u"EBmpError", u"The bitmap's size is not valid");
  ExpectRaises([&] { WriteBmp(Stream, 16385, 1, Pixel, 24); }, u"EBmpError",
               u"The bitmap's size is beyond the limits");
  ExpectRaises([&] { WriteBmp(Stream, 16384, 8192, Pixel, 32); }, u"EBmpError",
               u"The bitmap's size is beyond the limits");
  EXPECT_EQ(Stream.Size(), 0);
}

}  // namespace
