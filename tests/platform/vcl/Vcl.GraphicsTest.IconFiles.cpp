// Icon files read by TIcon: the pixels of every depth through their mask or alpha, the entry
// taken among several, and damaged, truncated or over-large files that raise and leave the icon
// as it was. The fixtures are tests/fixtures/images/icon_*.ico (make_fixtures.py); damage is
// done here, one field at a time.
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "TestSupport.h"
#include "Vcl.GraphicsTest.h"
#include "platform/rtl/System.Streams.h"

namespace {

// A file that cannot be opened is recorded as a failure under its name and gives an empty vector.
// Binary mode keeps the bytes from being translated as text.
std::vector<Byte> Fixture(const std::string& Name) {
  std::ifstream In(std::string(OX_FIXTURES_DIR) + "/images/" + Name, std::ios::binary);
  EXPECT_TRUE(In.good()) << Name;
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Writes little-endian over bytes that must already exist: neither this nor Put32 grows the vector
// or checks At.
void Put16(std::vector<Byte>& B, size_t At, Word V) {
  B[At] = Byte(V);
  B[At + 1] = Byte(V >> 8);
}

// Byte K takes bits 8 * K and up, so 1134 (0x46E) is stored as 6E 04 00 00.
void Put32(std::vector<Byte>& B, size_t At, DWORD V) {
  for (Integer K = 0; K < 4; ++K)
    B[At + K] = Byte(V >> (8 * K));
}

// Each byte is widened to DWORD before its shift, so that a top byte of 0x80 or more does not land
// in the sign bit of an int.
DWORD Get32(const std::vector<Byte>& B, size_t At) {
  return DWORD(B[At]) | (DWORD(B[At + 1]) << 8) | (DWORD(B[At + 2]) << 16) | (DWORD(B[At + 3]) << 24);
}

// One entry of a file: its directory bytes of width, height and depth, and its data.
struct TIcoEntry {
  // One byte cannot hold 256, so a side of 256 is stored as 0 here and in Height.
  Byte Width = 0;
  Byte Height = 0;
  Word BitCount = 0;
  std::vector<Byte> Data;
};

// Splits a file into entries that IcoOf can put together again in another choice or order. The
// directory starts at 6 with 16 bytes for an entry, so entry 1 has its record at 22, its size at
// 30 and its offset at 34. Nothing is checked against the file's length, so this is for undamaged
// fixtures.
std::vector<TIcoEntry> Entries(const std::vector<Byte>& File) {
  std::vector<TIcoEntry> Out;
  const size_t Count = File[4] | (File[5] << 8);
  for (size_t I = 0; I < Count; ++I) {
    const size_t D = 6 + 16 * I;
    const DWORD Size = Get32(File, D + 8), Offset = Get32(File, D + 12);
    Out.push_back({File[D], File[D + 1], Word(File[D + 6] | (File[D + 7] << 8)),
                   std::vector<Byte>(File.begin() + Offset, File.begin() + Offset + Size)});
  }
  return Out;
}

std::vector<Byte> IcoOf(const std::vector<TIcoEntry>& List) {
  // Header and directory are reserved first, filled with zeros; fields not written below, such as
  // the reserved word, stay 0.
  std::vector<Byte> File(6 + 16 * List.size());
  Put16(File, 2, 1);
  Put16(File, 4, Word(List.size()));
  for (size_t I = 0; I < List.size(); ++I) {
    const size_t D = 6 + 16 * I;
    File[D] = List[I].Width;
    File[D + 1] = List[I].Height;
    Put16(File, D + 4, 1);
    Put16(File, D + 6, List[I].BitCount);
    Put32(File, D + 8, DWORD(List[I].Data.size()));
    // The offset is the file's length before the data is appended, so this has to come before the
    // insert. With two entries the first data starts at 6 + 32 = 38; if it is 100 bytes long, the
    // second starts at 138.
    Put32(File, D + 12, DWORD(File.size()));
    File.insert(File.end(), List[I].Data.begin(), List[I].Data.end());
  }
  return File;
}

void Load(TIcon& Icon, const std::vector<Byte>& Bytes) {
  TMemoryStream Stream;
  Stream.Write(Bytes.data(), Int64(Bytes.size()));
  // Writing leaves the position at the end, and the icon reads from the current position. Whatever
  // the load raises passes through to the caller.
  Stream.SetPosition(0);
  Icon.LoadFromStream(&Stream);
}

// The icon drawn at its size over a background.
std::vector<DWORD> Drawn(TIcon& Icon, DWORD Background) {
  // The target has exactly the icon's size, so nothing is stretched and pixel (X, Y) is at Y *
  // Width + X in the result.
  TTarget Target(Icon.Width(), Icon.Height(), Background);
  Target.Canvas->Draw(0, 0, &Icon);
  return Target.Pixels();
}

// The formulas of make_fixtures.py.
Byte Red(Integer X, Integer) {
  // The fixtures checked with these formulas are 5 x 4, so X ends at 4 and Y at 3, and none of the
  // four channels overflows a byte: red ends at 210, green at 200, blue at 175.
  return Byte(X * 50 + 10);
}
Byte Green(Integer, Integer Y) {
  return Byte(Y * 60 + 20);
}
Byte Blue(Integer X, Integer Y) {
  return Byte(X * 20 + Y * 30 + 5);
}
Byte Alpha(Integer X, Integer Y) {
  // Runs from 15 to 230, never 0 or 255, so that every pixel really mixes icon and background.
  return Byte(X * 50 + Y * 5 + 15);
}
Boolean Masked(Integer X, Integer Y) {
  // The pattern shifts from row to row: columns 0 and 3 in row 0, 1 and 4 in row 1, 2 in row 2. A
  // mask read upside down would show in rows 1 and 2.
  return (X + 2 * Y) % 3 == 0;
}
DWORD PaletteRgb(Integer I) {
  // The products wrap at a byte: entry 9 has red 9 * 29 + 3 = 264, which becomes 8. Alpha is 0
  // because these colours are compared with pixels drawn through the mask.
  return I == 0 ? 0 : Argb(0, Byte(I * 29 + 3), Byte(I * 53 + 7), Byte(I * 97 + 11));
}
Integer Index(Integer Bits, Integer X, Integer Y) {
  // Gives 1 to 2^Bits - 1, never entry 0. At (4, 3) the sum is 29, so 4 bits give 1 + 29 % 15 = 15
  // and 8 bits give 30. One bit would always give 1, which the 1-bit case writes directly as
  // PaletteRgb(1).
  return 1 + (X * 5 + Y * 3) % ((1 << Bits) - 1);
}

constexpr DWORD Back = 0xFF010203;  // Argb(255, 1, 2, 3)

// Premultiplied source-over, rounding as the drawing does.
Byte Over(Byte Source, Byte Dest, Byte A) {
  // Source must already be multiplied by A. Adding 127 before dividing by 255 rounds to the
  // nearest value, and the minimum stops two roundings from passing 255.
  return Byte(std::min(255, Integer(Source) + (Integer(Dest) * (255 - A) + 127) / 255));
}
Byte Pre(Byte C, Byte A) {
  return Byte((Integer(C) * A + 127) / 255);
}

// The colours are premultiplied and rounded first, then laid over Back; doing both in one step
// could round differently. At (0, 0) alpha is 15 and red 10: Pre gives 277 / 255 = 1, and Over
// gives 1 + (1 * 240 + 127) / 255 = 2. Alpha comes out as 255 because Back is opaque.
DWORD Blended(Integer X, Integer Y) {
  const Byte A = Alpha(X, Y);
  return Argb(Over(A, 0xFF, A), Over(Pre(Red(X, Y), A), 0x01, A), Over(Pre(Green(X, Y), A), 0x02, A),
              Over(Pre(Blue(X, Y), A), 0x03, A));
}

using IconFilesTest = VclGraphicsTest;

// Entries without alpha draw through their mask (the raster steps leave alpha 0): the background
// where the mask is set, the colour elsewhere. With alpha the mask no longer counts.
TEST_F(IconFilesTest, EveryDepthReadsItsColoursThroughItsMaskOrAlpha) {
  const std::function<DWORD(Integer, Integer)> Rgb = [](Integer X, Integer Y) {
    return Argb(0, Red(X, Y), Green(X, Y), Blue(X, Y));
  };
  const struct {
    const char* Name;
    std::function<DWORD(Integer, Integer)> Color;  // null: blended by alpha
  } Cases[] = {
      {"icon_1bpp.ico", [](Integer, Integer) { return PaletteRgb(1); }},
      {"icon_4bpp.ico", [](Integer X, Integer Y) { return PaletteRgb(Index(4, X, Y)); }},
      {"icon_8bpp.ico", [](Integer X, Integer Y) { return PaletteRgb(Index(8, X, Y)); }},
      {"icon_24bpp.ico", Rgb},
      {"icon_32bpp_noalpha.ico", Rgb},
      {"icon_32bpp.ico", nullptr},
      {"icon_png.ico", nullptr},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TOwned<TIcon> Icon = MakeOwned<TIcon>();
    Load(*Icon, Fixture(Case.Name));
    ASSERT_FALSE(Icon->Empty());
    EXPECT_EQ(Icon->Width(), 5);
    EXPECT_EQ(Icon->Height(), 4);
    const std::vector<DWORD> Pixels = Drawn(*Icon, Back);
    for (Integer Y = 0; Y < 4; ++Y)
      for (Integer X = 0; X < 5; ++X) {
        // An empty Color function selects blending, and the mask is then not consulted. Otherwise
        // a masked pixel keeps the background's colour but loses its alpha, so 0xFF010203 becomes
        // 0x00010203.
        const DWORD Expected = !Case.Color    ? Blended(X, Y)
                               : Masked(X, Y) ? (Back & 0x00FFFFFF)
                                              : Case.Color(X, Y);
        EXPECT_EQ(Pixels[size_t(Y) * 5 + X], Expected) << X << "," << Y;
      }
  }
}

// icon_sizes.ico holds 16 x 16 at 4 bits, 48 x 48 at 24, 32 x 32 at 1 and at 8, and a 256 x 256
// PNG, each of one colour. Files of some of them, in the order given, take the nearest to
// 32 x 32 by the sum of the distances of the sides, then the deeper one.
TEST_F(IconFilesTest, TheEntryNearest32By32IsTaken) {
  const std::vector<TIcoEntry> All = Entries(Fixture("icon_sizes.ico"));
  // Fatal, because the cases below index All up to 4.
  ASSERT_EQ(All.size(), 5u);
  // Runs parallel to All by index. The pixels have alpha 0 where the entry is drawn through its
  // mask, and 255 for the PNG.
  const struct {
    Integer Side;
    DWORD Pixel;
  } Entry[] = {{16, Argb(0, 10, 20, 30)},
               {48, Argb(0, 40, 50, 60)},
               {32, Argb(0, 70, 80, 90)},
               {32, Argb(0, 100, 110, 120)},
               {256, Argb(255, 130, 140, 150)}};
  // Kept lists indices into All in file order; Expected is also an index into All, not a position
  // in Kept. The distances are 32 for 16 x 16, 32 for 48 x 48, 0 for both 32 x 32 entries and 448
  // for 256 x 256. So {0, 1} and {1, 0} are ties that the 24-bit entry wins, while {0, 4} takes
  // the smaller entry although the PNG is there.
  const struct {
    std::vector<Integer> Kept;
    Integer Expected;
  } Cases[] = {
      {{0, 1, 2, 3, 4}, 3}, {{4, 3, 2, 1, 0}, 3}, {{3, 2}, 3}, {{2}, 2}, {{0, 1}, 1},
      {{1, 0}, 1},          {{0, 4}, 0},          {{4, 1}, 1}, {{4}, 4},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(::testing::PrintToString(Case.Kept));
    std::vector<TIcoEntry> Kept;
    for (Integer I : Case.Kept)
      Kept.push_back(All[size_t(I)]);
    TOwned<TIcon> Icon = MakeOwned<TIcon>();
    Load(*Icon, IcoOf(Kept));
    EXPECT_EQ(Icon->Width(), Entry[Case.Expected].Side);
    EXPECT_EQ(Icon->Height(), Entry[Case.Expected].Side);
    // One pixel is enough, since each entry has a single colour.
    EXPECT_EQ(Drawn(*Icon, Back)[0], Entry[Case.Expected].Pixel);
  }
}

// Offsets count from where the stream stood, and the stream is left after the last entry.
TEST_F(IconFilesTest, TheFileIsReadFromTheStreamsPosition) {
  const std::vector<Byte> File = Fixture("icon_24bpp.ico");
  TMemoryStream Stream;
  Stream.Write("ahead", 5);
  Stream.Write(File.data(), Int64(File.size()));
  Stream.Write("after", 5);
  // The file starts after the five bytes of "ahead". Offsets taken from the stream's start would
  // point five bytes too early, and reading on to the end would pass "after" as well.
  Stream.SetPosition(5);
  TOwned<TIcon> Icon = MakeOwned<TIcon>();
  Icon->LoadFromStream(&Stream);
  EXPECT_EQ(Icon->Width(), 5);
  EXPECT_EQ(Stream.Position(), Int64(5 + File.size()));
}

// Damage of one field of a good file. In icon_8bpp.ico the directory entry starts at 6 (sides 6
// and 7, depth 12, size 14, offset 18) and the entry's info header at 22 (size 22, width 26,
// height 30, planes 34, depth 36, compression 38, palette length 54).
TEST_F(IconFilesTest, DamagedFilesRaiseAndLeaveTheIcon) {
  using TEdit = std::function<void(std::vector<Byte>&)>;
  // These helpers return the edit instead of making it, so the values are captured by copy: the
  // parameters are gone by the time the edit runs.
  const auto Set16 = [](size_t At, Word V) -> TEdit {
    return [=](std::vector<Byte>& B) { Put16(B, At, V); };
  };
  const auto Set32 = [](size_t At, DWORD V) -> TEdit {
    return [=](std::vector<Byte>& B) { Put32(B, At, V); };
  };
  const auto Cut = [](size_t Keep) -> TEdit {
    // The minimum keeps a cut from lengthening the file with zeros.
    return [=](std::vector<Byte>& B) { B.resize(std::min(Keep, B.size())); };
  };
  const std::vector<Byte> OverSide = Fixture("png_over_side.png");
  const std::vector<Byte> OverPixels = Fixture("png_over_pixels.png");
  // The limits follow from the good 8-bit file. Its entry has 40 bytes of header, 1024 of palette,
  // 4 rows of 8 for the pixels and 4 rows of 4 for the mask: 1112, which from offset 22 ends at
  // 1134. So offset 1134 is just past the end, Cut(1133) loses one byte, and size 1111 loses the
  // mask's last byte. With size 0xFFFFFFFF a 32-bit sum with the offset would wrap to 21 and seem
  // to fit. The header height is 8, twice the icon's 4.
  const struct {
    const char* Name;
    const char* File;
    TEdit Edit;
    const char16_t* Why;
  } Cases[] = {
      {"empty", "icon_8bpp.ico", Cut(0), u"the header is truncated"},
      {"five bytes", "icon_8bpp.ico", Cut(5), u"the header is truncated"},
      {"reserved word", "icon_8bpp.ico", Set16(0, 1), u"not an icon file"},
      {"a cursor", "icon_8bpp.ico", Set16(2, 2), u"not an icon file"},
      {"no entries", "icon_8bpp.ico", Set16(4, 0), u"the directory has no entries"},
      {"a huge count", "icon_8bpp.ico", Set16(4, 0xFFFF), u"the directory is truncated"},
      {"directory cut", "icon_8bpp.ico", Cut(20), u"the directory is truncated"},
      {"offset past the end", "icon_8bpp.ico", Set32(18, 1134), u"an entry lies outside the file"},
      {"offset at the top", "icon_8bpp.ico", Set32(18, 0xFFFFFFFF), u"an entry lies outside the file"},
      {"offset inside the directory", "icon_8bpp.ico", Set32(18, 6), u"an entry lies outside the file"},
      {"size overflowing", "icon_8bpp.ico", Set32(14, 0xFFFFFFFF), u"an entry lies outside the file"},
      {"size 0", "icon_8bpp.ico", Set32(14, 0), u"an entry lies outside the file"},
      {"file cut by a byte", "icon_8bpp.ico", Cut(1133), u"an entry lies outside the file"},
      {"mask short by a byte", "icon_8bpp.ico", Set32(14, 1112 - 1), u"the entry is truncated"},
      {"header short", "icon_8bpp.ico", Set32(14, 39), u"the entry's header is truncated"},
      {"core header", "icon_8bpp.ico", Set32(22, 12), u"the entry's header is damaged"},
      {"header longer than the entry", "icon_8bpp.ico", Set32(22, 2000), u"the entry's header is damaged"},
      {"two planes", "icon_8bpp.ico", Set16(34, 2), u"the entry's header is damaged"},
      {"header width", "icon_8bpp.ico", Set32(26, 6), u"the entry's size differs from the directory's"},
      {"height not doubled", "icon_8bpp.ico", Set32(30, 4), u"the entry's size differs from the directory's"},
      {"top-down", "icon_8bpp.ico", Set32(30, DWORD(-8)), u"the entry's size differs from the directory's"},
      {"directory width", "icon_8bpp.ico", [](std::vector<Byte>& B) { B[6] = 6; },
       u"the entry's size differs from the directory's"},
      {"16 bits", "icon_8bpp.ico", Set16(36, 16), u"the entry's pixel format is not supported"},
      {"0 bits", "icon_8bpp.ico", Set16(36, 0), u"the entry's pixel format is not supported"},
      {"run-length", "icon_8bpp.ico", Set32(38, 1), u"the entry's pixel format is not supported"},
      {"palette over 256", "icon_8bpp.ico", Set32(54, 257), u"the entry's palette is too large"},
      {"palette past the pixels", "icon_24bpp.ico", Set32(54, 1000), u"the entry is truncated"},
      {"PNG of another width", "icon_png.ico", [](std::vector<Byte>& B) { B[6] = 6; },
       u"the entry's size differs from the directory's"},
      {"PNG damaged", "icon_png.ico", [](std::vector<Byte>& B) { B[22 + 45] ^= 0x55; },
       u"the entry's PNG image is damaged"},
      {"PNG cut", "icon_png.ico",
       [](std::vector<Byte>& B) {
         // The directory's size is shortened together with the file, so the entry still lies
         // inside it and the damage is met only in the PNG itself.
         Put32(B, 14, 60);
         B.resize(22 + 60);
       },
       u"the entry's PNG image is damaged"},
      {"PNG over the side cap", "",
       [&](std::vector<Byte>& B) {
         B = IcoOf({{0, 0, 32, OverSide}});
       },
       u"the entry's PNG image is too large"},
      {"PNG over the pixel cap", "",
       [&](std::vector<Byte>& B) {
         B = IcoOf({{0, 0, 32, OverPixels}});
       },
       u"the entry's PNG image is too large"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // With no file name the bytes start empty and the edit has to build the whole file.
    std::vector<Byte> Bytes = *Case.File ? Fixture(Case.File) : std::vector<Byte>{};
    Case.Edit(Bytes);
    TOwned<TIcon> Icon = MakeOwned<TIcon>();
    // A good icon is loaded first, so that there is something to lose. Its handle and the live
    // count are taken after this load and before the damaged one; both must be unchanged
    // afterwards, which also rules out leftovers of a half-built icon.
    Load(*Icon, Fixture("icon_sizes.ico"));
    const HICON Before = Icon->Handle();
    const DWORD Live = LiveObjects();
    ExpectRaises<EInvalidGraphic>([&] { Load(*Icon, Bytes); },
                                  UnicodeString(u"Icon image is not valid: ") + Case.Why);
    EXPECT_EQ(Icon->Handle(), Before);
    EXPECT_EQ(Icon->Width(), 32);
    EXPECT_EQ(LiveObjects(), Live);
  }
}

// The last allocations of a load fail: nothing is left behind and the icon stays.
TEST_F(IconFilesTest, RunningOutOfBitmapsLeavesTheIcon) {
  for (const char* Name : {"icon_24bpp.ico", "icon_png.ico"}) {
    SCOPED_TRACE(Name);
    TOwned<TIcon> Icon = MakeOwned<TIcon>();
    Load(*Icon, Fixture("icon_sizes.ico"));
    const HICON Before = Icon->Handle();
    const DWORD Live = LiveObjects();
    // Set only after the good load, which has to succeed, and put back to 0 right after the
    // failing one, so that the next round's good load is not hit.
    SetGdiAllocationFailures(1);
    ExpectRaises<EOutOfResources>([&] { Load(*Icon, Fixture(Name)); }, u"Out of system resources");
    SetGdiAllocationFailures(0);
    EXPECT_EQ(Icon->Handle(), Before);
    EXPECT_EQ(LiveObjects(), Live);
  }
}

}  // namespace
