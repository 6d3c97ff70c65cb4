// The generator's PNG files and skins. PNG files are read back by the tests' own chunk walker, CRC
// check, zlib inflate and unfiltering, not only by libpng; the skins by the tests' ZIP parser, with
// the texts of "skin.xml" and the colour files compared whole where a layout rule is at stake.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "SkinGenTestSupport.h"
#include "support/skingen/SkinGenPng.h"
#include "support/skingen/SkinGenSkin.h"
#include "support/skingen/SkinGenTemplate.h"
#include "support/skingen/SkinGenVersions.h"

namespace {

using namespace skingen;
using namespace skingen_test;

// ---------------------------------------------------------------------------------------------
// A reference reader of non-interlaced 8-bit PNG files

struct TChunk {
  // The four letters after the length field, such as "IHDR"; the length and the CRC are checked
  // while walking and not kept.
  std::string Type;
  TBytes Data;
};

// PNG stores its numbers with the highest byte first, so the bytes 00 00 01 2C give 300. A field
// that would run past the end raises TParseError instead of being read, which is what stops the
// walk over a file cut inside a length.
uint32_t Big32(const TBytes& B, size_t At) {
  if (At + 4 > B.size()) throw TParseError("a PNG field beyond the end");
  return uint32_t(B[At]) << 24 | uint32_t(B[At + 1]) << 16 | uint32_t(B[At + 2]) << 8 | B[At + 3];
}

// Splits a file into its chunks in file order, checking bounds and CRCs on the way. A chunk is a
// length, a type, the data and a CRC, so it takes 12 bytes more than its data. An image header
// with 13 data bytes starts at 8, has its type at 12, its data at 16 and its CRC at 29, and the
// next chunk starts at 33.
std::vector<TChunk> Chunks(const TBytes& File) {
  static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The size is tested first because std::equal reads eight bytes from File whatever its length.
  if (File.size() < 8 || !std::equal(Signature, Signature + 8, File.begin()))
    throw TParseError("no PNG signature");
  std::vector<TChunk> Out;
  for (size_t At = 8; At < File.size();) {
    const uint32_t Length = Big32(File, At);
    // This must come before the chunk is built: the iterator ranges below are formed from Length,
    // which is whatever the file says.
    if (At + 12 + Length > File.size()) throw TParseError("a chunk beyond the end");
    TChunk C{std::string(File.begin() + At + 4, File.begin() + At + 8),
             TBytes(File.begin() + At + 8, File.begin() + At + 8 + Length)};
    // The CRC covers the type and the data.
    if (Crc32(File.data() + At + 4, Length + 4) != Big32(File, At + 8 + Length))
      throw TParseError("chunk CRC");
    Out.push_back(std::move(C));
    // The step is at least 12, so the loop ends even on chunks without data, and the check above
    // keeps At within the file.
    At += 12 + Length;
  }
  return Out;
}

// The Paeth predictor: of left (A), above (B) and above left (C), the one nearest to A + B - C.
// With 10, 20 and 15 the estimate is 15, so C wins. The order of the tests settles ties, A before
// B before C, and a decoder that broke ties otherwise would give other pixels. The sums are in int
// because the estimate can lie outside 0 to 255.
uint8_t Paeth(int A, int B, int C) {
  const int P = A + B - C, PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
  return uint8_t(PA <= PB && PA <= PC ? A : PB <= PC ? B : C);
}

// What ReferenceRead finds in a file. The tests compare the header fields with the options asked
// for, and Pixels with the picture that was written.
struct TReference {
  uint32_t Width = 0, Height = 0;
  // The file's own codes; -1 is no PNG code, so a field left unread cannot pass for a real one.
  int ColorType = -1, Interlace = -1;
  std::set<int> Filters;  // the filter bytes of the rows
  // Expanded to RGBA whatever the colour type; left empty for an interlaced file.
  TPixels Pixels;
};

// Decodes a file without libpng, so that a mistake shared by the writer and ReadPng would still
// show. The steps are chunks, header, joined image data, inflate, then unfiltering row by row with
// expansion to RGBA. Damage it recognises itself raises TParseError; a header that is too short or
// a colour type not in the table raises std::out_of_range from at().
TReference ReferenceRead(const TBytes& File) {
  const std::vector<TChunk> List = Chunks(File);
  TReference R;
  // The test for an empty list guards front() and back(): a file holding just the signature passes
  // Chunks with no chunk at all.
  if (List.empty() || List.front().Type != "IHDR" || List.back().Type != "IEND")
    throw TParseError("chunk order");
  const TBytes& H = List.front().Data;
  R.Width = Big32(H, 0);
  R.Height = Big32(H, 4);
  // The header's data is width and height in four bytes each, then depth at 8, colour type at 9,
  // compression, filter method, and interlace at 12.
  if (H.at(8) != 8) throw TParseError("not 8 bits");
  R.ColorType = H.at(9);
  R.Interlace = H.at(12);
  TBytes Packed;
  // One zlib stream may be split over several IDAT chunks at any byte, so they are joined before
  // inflating.
  for (const TChunk& C : List)
    if (C.Type == "IDAT") Packed.insert(Packed.end(), C.Data.begin(), C.Data.end());
  // Six is the zlib header plus the checksum; with fewer bytes the range cut out below would end
  // before it starts.
  if (Packed.size() < 6) throw TParseError("no image data");
  // A zlib stream: two header bytes, raw Deflate, four bytes of Adler-32.
  const TBytes Raw = ZlibInflate(TBytes(Packed.begin() + 2, Packed.end() - 4));
  // Adam7 data is laid out in seven passes, which the row loop below does not follow. The header
  // fields are already set, and for such files the test compares pixels through ReadPng.
  if (R.Interlace != 0) return R;
  // Channels by colour type: gray, RGB, gray with alpha, RGBA. Palette files (type 3) are left
  // out, so at() raises on them.
  const std::map<int, unsigned> ChannelsOf = {{0, 1}, {2, 3}, {4, 2}, {6, 4}};
  const unsigned N = ChannelsOf.at(R.ColorType);
  const size_t Stride = size_t(R.Width) * N;
  // A row is one filter byte plus its samples. For 70 by 45 RGBA the stride is 280 and the data
  // must be 281 * 45 = 12645 bytes; this equality is what lets the loop index Raw without further
  // checks.
  if (Raw.size() != (Stride + 1) * R.Height) throw TParseError("image data of the wrong size");
  R.Pixels = TPixels(R.Width, R.Height);
  // The row above the first one counts as zeros, so Previous starts that way.
  TBytes Previous(Stride, 0), Row(Stride);
  for (uint32_t Y = 0; Y < R.Height; ++Y) {
    const uint8_t* In = Raw.data() + Y * (Stride + 1);
    const int Filter = In[0];
    R.Filters.insert(Filter);
    for (size_t I = 0; I < Stride; ++I) {
      const int A = I >= N ? Row[I - N] : 0, B = Previous[I], C = I >= N ? Previous[I - N] : 0;
      // The average is taken in int, so 200 and 100 give 150; a sum kept in a byte would wrap
      // first.
      const int Predicted = Filter == 0   ? 0
                            : Filter == 1 ? A
                            : Filter == 2 ? B
                            : Filter == 3 ? (A + B) / 2
                                          : Paeth(A, B, C);
      // Filtering works modulo 256, and the cast relies on it: a stored 10 on a prediction of 250
      // gives 4.
      Row[I] = uint8_t(In[1 + I] + Predicted);
    }
    // Brings the four layouts to RGBA: gray is repeated over the three colours, and alpha is 255
    // where the file has none. AsKept gives the expected picture in the same form.
    for (uint32_t X = 0; X < R.Width; ++X) {
      const uint8_t* S = Row.data() + X * N;
      uint8_t* P = R.Pixels.At(X, Y);
      switch (N) {
        case 1:
          P[0] = P[1] = P[2] = S[0], P[3] = 255;
          break;
        case 2:
          P[0] = P[1] = P[2] = S[0], P[3] = S[1];
          break;
        case 3:
          P[0] = S[0], P[1] = S[1], P[2] = S[2], P[3] = 255;
          break;
        default:
          std::copy(S, S + 4, P);
      }
    }
    // The next row predicts from decoded bytes, not from the filtered ones in Raw.
    Previous = Row;
  }
  return R;
}

// The picture as the colour type keeps it: what a writer that drops alpha or colour must give back.
TPixels AsKept(TPixels P, TPngColor Color) {
  // A pixel 10, 20, 30, 40 becomes 10, 10, 10, 255 as Gray, 10, 10, 10, 40 as GrayAlpha and 10,
  // 20, 30, 255 as Rgb; as Rgba it stays as it is. Gray is the red value, not a weighted mean.
  for (size_t I = 0; I < P.Rgba.size(); I += 4) {
    uint8_t* Q = P.Rgba.data() + I;
    if (Color == TPngColor::Gray || Color == TPngColor::GrayAlpha) Q[1] = Q[2] = Q[0];
    if (Color == TPngColor::Rgb || Color == TPngColor::Gray) Q[3] = 255;
  }
  return P;
}

// ---------------------------------------------------------------------------------------------
// PNG files

TEST(SkinGenPng, WritesThePixelsInEveryFormTheOptionsName) {
  struct TCase {
    const char* Label;
    TPixels Pixels;
    TPngOptions Options;
    // The colour type code expected in the file's header, stated by hand and not derived from
    // Options.
    int ColorType;
  };
  const TPixels Atlas = AtlasPicture(70, 45, 3);  // not a multiple of the cells: partial cells at the edges
  const TPixels Gray = GrayPicture(33, 17, 2);
  const std::vector<TCase> Cases = {
      {"rgba, adaptive", Atlas, {}, 6},
      {"rgb", Atlas, {TPngColor::Rgb}, 2},
      {"gray", Gray, {TPngColor::Gray}, 0},
      {"gray with alpha", LogoPicture(20, 20, 1), {TPngColor::GrayAlpha}, 4},
      {"no filter, level 0", Atlas, {TPngColor::Rgba, 0, TPngFilter::None}, 6},
      {"sub", Atlas, {TPngColor::Rgba, 6, TPngFilter::Sub}, 6},
      {"up", Atlas, {TPngColor::Rgba, 6, TPngFilter::Up}, 6},
      {"average", Atlas, {TPngColor::Rgba, 6, TPngFilter::Average}, 6},
      {"paeth, level 9", Atlas, {TPngColor::Rgba, 9, TPngFilter::Paeth}, 6},
      {"one pixel", TPixels(1, 1), {}, 6},
  };
  // The filter byte that each fixed filter must put on the rows. The adaptive choice is absent, as
  // it may mix them; the lookup below then skips the check.
  const std::map<TPngFilter, int> OnlyFilter = {{TPngFilter::None, 0},
                                                {TPngFilter::Sub, 1},
                                                {TPngFilter::Up, 2},
                                                {TPngFilter::Average, 3},
                                                {TPngFilter::Paeth, 4}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    const TBytes File = WritePng(C.Pixels, C.Options);
    const TReference R = ReferenceRead(File);
    EXPECT_EQ(R.Width, C.Pixels.Width);
    EXPECT_EQ(R.Height, C.Pixels.Height);
    EXPECT_EQ(R.ColorType, C.ColorType);
    EXPECT_EQ(R.Interlace, 0);
    const TPixels Expected = AsKept(C.Pixels, C.Options.Color);
    // Two independent readers must agree with the expected picture: the tests' own, and then
    // libpng through ReadPng.
    EXPECT_TRUE(R.Pixels == Expected);
    EXPECT_TRUE(ReadPng(File) == Expected);
    if (auto F = OnlyFilter.find(C.Options.Filter); F != OnlyFilter.end()) {
      // The set must hold this one value, so a single row written with another filter fails the
      // case.
      EXPECT_EQ(R.Filters, std::set<int>{F->second});
    }
    // Nothing that changes from run to run: the image header, its data and the end.
    for (const TChunk& Chunk : Chunks(File))
      EXPECT_TRUE(Chunk.Type == "IHDR" || Chunk.Type == "IDAT" || Chunk.Type == "IEND") << Chunk.Type;
    // Writing again must give the same bytes, not just the same pixels.
    EXPECT_EQ(WritePng(C.Pixels, C.Options), File);
  }
}

TEST(SkinGenPng, InterlacedFilesAndOtherEncodingsHoldTheSamePixels) {
  const TPixels Atlas = AtlasPicture(41, 29, 5);
  const TBytes Plain = WritePng(Atlas);
  TPngOptions Adam7;
  Adam7.Interlaced = true;
  const TBytes Interlaced = WritePng(Atlas, Adam7);
  // The reference reader vouches for the interlace flag alone here; the pixels are compared
  // through libpng on the next line.
  EXPECT_EQ(ReferenceRead(Interlaced).Interlace, 1);
  EXPECT_TRUE(ReadPng(Interlaced) == Atlas);
  // What the equal-theme preset relies on: another level and filter, other bytes, the same pixels.
  const TBytes Other = WritePng(Atlas, {TPngColor::Rgba, 9, TPngFilter::Paeth});
  // Without this the comparison of pixels below could pass simply because both files are the same
  // bytes.
  EXPECT_NE(Other, Plain);
  EXPECT_TRUE(ReadPng(Other) == ReadPng(Plain));
}

TEST(SkinGenPng, RefusesWhatItCannotWriteAndRaisesOnDamage) {
  TPixels Short(4, 4);
  // One byte fewer than 4 by 4 RGBA needs, 63 in place of 64, so the size and the buffer disagree.
  Short.Rgba.pop_back();
  EXPECT_THROW(WritePng(TPixels()), std::invalid_argument);
  EXPECT_THROW(WritePng(Short), std::invalid_argument);
  // Compression levels end at 9, so 10 is the first one refused.
  EXPECT_THROW(WritePng(TPixels(4, 4), {TPngColor::Rgba, 10}), std::invalid_argument);
  EXPECT_THROW(AtlasPicture(0, 4, 1), std::invalid_argument);
  EXPECT_THROW(AtlasPicture(65537, 1, 1), std::invalid_argument);
  // The last argument is the number of low bits that noise may touch; a colour byte has eight, so
  // nine are refused.
  EXPECT_THROW(AtlasPicture(4, 4, 1, 9), std::invalid_argument);

  const TBytes File = WritePng(AtlasPicture(32, 32, 1));
  struct TCase {
    const char* Label;
    TBytes Damaged;
  };
  TBytes BadCrc = File;
  // Past the signature (8) and the length and type (8), the offset is 19, the lowest byte of the
  // width: 32 becomes 33. The value is still plausible, so it is the CRC that no longer fits.
  BadCrc[8 + 8 + 3] ^= 1;  // inside the image header's data
  TBytes BadData = File;
  // The middle of the file lies in the compressed image data, away from the header and the end
  // chunk.
  BadData[File.size() / 2] ^= 0x55;
  // The cut at 20 bytes falls just after the width, inside the header's data; the last case is the
  // start of another picture format.
  for (const TCase& C :
       {TCase{"empty", {}}, TCase{"cut in the header", Truncate(File, 20)},
        TCase{"cut in the data", Truncate(File, File.size() / 2)}, TCase{"header CRC", BadCrc},
        TCase{"data changed", BadData}, TCase{"no signature", Bytes("GIF89a")}}) {
    SCOPED_TRACE(C.Label);
    try {
      ReadPng(C.Damaged);
      // Reached when ReadPng returns without raising. It records the failure and lets the
      // remaining cases run.
      ADD_FAILURE() << "read";
    } catch (const std::runtime_error& E) {
      // rfind from position 0 can match at the start alone, so this tests for a prefix; the rest
      // of the message is libpng's and is not pinned. An exception that is no runtime_error, such
      // as invalid_argument, is not caught here and fails the test.
      EXPECT_EQ(std::string(E.what()).rfind("skingen: libpng did not read the picture: ", 0), 0u) << E.what();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Pictures

TEST(SkinGenPictures, AreFixedFunctionsOfSizeAndSeed) {
  // Fixed pictures are what make whole archives repeatable; the seeds must matter too, or pictures
  // meant to differ would be alike.
  EXPECT_TRUE(AtlasPicture(64, 64, 1) == AtlasPicture(64, 64, 1));
  EXPECT_FALSE(AtlasPicture(64, 64, 1) == AtlasPicture(64, 64, 2));
  EXPECT_FALSE(LogoPicture(32, 32, 1) == LogoPicture(32, 32, 2));
  EXPECT_FALSE(PreviewPicture(30, 40, 1) == PreviewPicture(30, 40, 2));

  // The atlas: frames darker than the inside, every fifth cell half transparent.
  const TPixels Atlas = AtlasPicture(160, 32, 1);
  // Cells are 32 pixels wide, so cell 4 is the fifth, and the offset 5 lands inside its frame. Its
  // neighbour, cell 3, must be opaque.
  EXPECT_EQ(Atlas.At(4 * 32 + 5, 5)[3], 128);
  EXPECT_EQ(Atlas.At(3 * 32 + 5, 5)[3], 255);
  // Compares the brightest of the three colour bytes, leaving alpha out: x = 0 lies on the frame,
  // x = 10 inside the cell.
  EXPECT_LT(int(*std::max_element(Atlas.At(0, 10), Atlas.At(0, 10) + 3)),
            int(*std::max_element(Atlas.At(10, 10), Atlas.At(10, 10) + 3)));
  // Noise touches only the low bits it is given.
  const TPixels Noisy = AtlasPicture(160, 32, 1, 2);
  bool Differs = false;
  for (size_t I = 0; I < Atlas.Rgba.size(); ++I) {
    // With two noise bits the mask 0xFC drops just those two. The loop runs over all bytes, so
    // alpha is held to the same rule.
    EXPECT_EQ(Atlas.Rgba[I] & 0xFC, Noisy.Rgba[I] & 0xFC);
    Differs |= Atlas.Rgba[I] != Noisy.Rgba[I];
  }
  // The masked comparison would also pass if the noise did nothing; this rules that out.
  EXPECT_TRUE(Differs);

  // The logo: transparent corners, an opaque centre.
  const TPixels Logo = LogoPicture(40, 40, 3);
  EXPECT_EQ(Logo.At(0, 0)[3], 0);
  EXPECT_EQ(Logo.At(39, 39)[3], 0);
  EXPECT_EQ(Logo.At(20, 20)[3], 255);
  // Gray: no colour at all; the preview: opaque.
  const TPixels Gray = GrayPicture(25, 25, 4);
  for (size_t I = 0; I < Gray.Rgba.size(); I += 4) {
    EXPECT_TRUE(Gray.Rgba[I] == Gray.Rgba[I + 1] && Gray.Rgba[I] == Gray.Rgba[I + 2] &&
                Gray.Rgba[I + 3] == 255);
  }
  const TPixels Preview = PreviewPicture(20, 40, 1);
  // Starts at 3 and steps by 4, so it visits the alpha bytes alone.
  for (size_t I = 3; I < Preview.Rgba.size(); I += 4)
    EXPECT_EQ(Preview.Rgba[I], 255);
}

// ---------------------------------------------------------------------------------------------
// Skins

std::map<std::string, TBytes> MembersOf(const TBytes& Archive, std::vector<std::string>* Order = nullptr) {
  // Reads an archive back into its inflated members by name. The map sorts the names, so a caller
  // that cares about the archive's order passes Order, which gets them as the entries come.
  std::map<std::string, TBytes> Out;
  const TZipView View = Parse(Archive);
  for (const TEntry& E : View.Entries) {
    if (Order) Order->push_back(E.Name);
    // Method 8 is Deflate, which the inflate below depends on. The expectation is not fatal and
    // counts against the test that called.
    EXPECT_EQ(E.Method, 8) << E.Name;
    Out[E.Name] = ZlibInflate(PayloadOf(Archive, E));
  }
  return Out;
}

std::string Text(const TBytes& B) {
  return std::string(B.begin(), B.end());
}

TEST(SkinGenSkin, WritesSkinXmlInTheModelsOrder) {
  TSkinSpec S;
  // The name and the author hold characters that XML must escape in an attribute: ampersand, quote
  // and angle brackets.
  S.Name = "A & \"B\"";
  S.Author = "<me>";
  S.Density = "1.10000002384186";
  // With no value the attribute is left out altogether; the minimal preset in the next test shows
  // it written.
  S.ColorationMode.reset();
  TThemeSpec Default;
  Default.Name = "Default";
  Default.IsDefault = true;
  // The text wins over the flag: IsDefault is true, yet the expected line says isDefault="0". This
  // lets a skin carry a value that the flag could not produce.
  Default.IsDefaultText = "0";
  Default.Logo = "themes/default/logo.png";
  Default.LogoIsGrayscale = true;
  Default.Skin = "themes/default/skin.png";
  Default.Xml = "themes/default/skin.xml";
  TThemeSpec Dusk;
  Dusk.Name = "Dusk";
  Dusk.SkinIsGrayscale = true;  // without a path the flag is not written
  // An empty path drops the attribute, and the grayscale flag that goes with it.
  Dusk.Skin = "";
  Dusk.ColorationMode = -56;
  Dusk.Preview = "themes/dusk/preview.png";
  Dusk.Purpose = "evening";
  Dusk.Translucent = true;
  S.Themes = {Default, Dusk};
  S.Glyphs = {{"glyph.home", {{"value", "0 0 16 16"}, {"value_tint", "@accent"}}}};
  S.Variables = {{"a", "1"}, {"b", "x"}};
  // Compared as one string, so the order of the attributes, the indentation and the line ends are
  // all pinned; a change to any of them must be made here too.
  EXPECT_EQ(SkinXml(S),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<skin name=\"A &amp; &quot;B&quot;\" author=\"&lt;me&gt;\" density=\"1.10000002384186\" "
            "version=\"4300\">\n"
            "  <themes>\n"
            "    <theme name=\"Default\" logo=\"themes/default/logo.png\" logoIsGrayscale=\"1\" "
            "skin=\"themes/default/skin.png\" xml=\"themes/default/skin.xml\" isDefault=\"0\"/>\n"
            "    <theme name=\"Dusk\" colorationMode=\"-56\" preview=\"themes/dusk/preview.png\" "
            "purpose=\"evening\" "
            "translucent=\"1\"/>\n"
            "  </themes>\n"
            "  <glyphs>\n"
            "    <glyph name=\"glyph.home\" value=\"0 0 16 16\" value_tint=\"@accent\"/>\n"
            "  </glyphs>\n"
            "  <variables>\n"
            "    <variable name=\"a\" value=\"1\"/>\n"
            "    <variable name=\"b\" value=\"x\"/>\n"
            "  </variables>\n"
            "</skin>\n");
  // The opacity is optional: the first colour has none and gets no value_opacity attribute.
  EXPECT_EQ(ColorFile({{"accent", "255 1 2 3", std::nullopt}, {"panel", "@accent", "128"}}),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<skin>\n  <colors>\n"
            "    <color name=\"accent\" value=\"255 1 2 3\"/>\n"
            "    <color name=\"panel\" value=\"@accent\" value_opacity=\"128\"/>\n"
            "  </colors>\n</skin>\n");
}

// Which members each preset holds, in which order, and what its skin.xml says of its themes.
TEST(SkinGenSkin, PresetsHoldTheirMembers) {
  struct TCase {
    const char* Label;
    TSkinSpec Spec;
    // In the order of the archive, which is compared as well as the names.
    std::vector<std::string> Members;
    std::vector<std::string> InSkinXml, NotInSkinXml;
  };
  const std::vector<std::string> DefaultMembers = {"skin.xml", "themes/default/skin.xml",
                                                   "themes/default/skin.png", "themes/default/logo.png",
                                                   "themes/default/preview.png"};
  // Puts a preset's further theme members between the default theme's and the views, which is
  // where the writer is expected to place them. It works on a copy, so the cases do not affect one
  // another.
  auto With = [&](std::vector<std::string> More) {
    std::vector<std::string> Out = DefaultMembers;
    Out.insert(Out.end(), More.begin(), More.end());
    Out.push_back("views/main.xml");
    Out.push_back("views/phone/main.xml");
    return Out;
  };
  // The shared preset adds a single member because its second theme names the default's picture
  // instead of bringing one. The root preset has no themes element and keeps its colours in
  // skin.xml. The minimal one shows that empty glyph and variable lists are still written as
  // elements.
  const std::vector<TCase> Cases = {
      {"default",
       DefaultSkin(),
       With({}),
       {"<theme name=\"Default\" logo=\"themes/default/logo.png\""},
       {"<colors>"}},
      {"night",
       NightSkin(),
       With({"themes/night/skin.xml", "themes/night/skin.png"}),
       {"<theme name=\"Night\" skin=\"themes/night/skin.png\" xml=\"themes/night/skin.xml\" "
        "purpose=\"night\"/>"},
       {}},
      {"equal",
       EqualThemeSkin(),
       With({"themes/same/skin.xml", "themes/same/skin.png", "themes/same/logo.png",
             "themes/same/preview.png"}),
       {"<theme name=\"Same\""},
       {}},
      {"shared",
       SharedMemberSkin(),
       With({"themes/twin/skin.xml"}),
       {"<theme name=\"Twin\" skin=\"themes/default/skin.png\" xml=\"themes/twin/skin.xml\" "
        "purpose=\"day\"/>"},
       {}},
      {"root",
       RootLayoutSkin(),
       {"skin.xml", "skin.png", "logo.png", "views/main.xml", "views/phone/main.xml"},
       {"version=\"4200\"", "<colors>\n    <color name=\"accent\" value=\"255 40 134 220\"/>"},
       {"<themes>", "<theme "}},
      {"minimal",
       Minimal4300Skin(),
       {"skin.xml", "themes/default/skin.xml", "themes/default/skin.png"},
       {"<skin name=\"Minimal\" author=\"skingen\" density=\"1\" version=\"4300\" colorationMode=\"1\">",
        "<theme name=\"Default\" skin=\"themes/default/skin.png\" xml=\"themes/default/skin.xml\" "
        "isDefault=\"1\"/>",
        "<glyphs>\n  </glyphs>\n  <variables>\n  </variables>"},
       {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    std::vector<std::string> Order;
    const auto Members = MembersOf(WriteSkin(C.Spec), &Order);
    EXPECT_EQ(Order, C.Members);
    const std::string Xml = Text(Members.at("skin.xml"));
    for (const std::string& Part : C.InSkinXml)
      EXPECT_NE(Xml.find(Part), std::string::npos) << Part << " in\n" << Xml;
    for (const std::string& Part : C.NotInSkinXml)
      EXPECT_EQ(Xml.find(Part), std::string::npos) << Part << " in\n" << Xml;
    // Every PNG member is a picture libpng reads.
    for (const auto& [Name, Data] : Members)
      if (Name.size() > 4 && Name.compare(Name.size() - 4, 4, ".png") == 0) {
        EXPECT_NO_THROW(ReadPng(Data)) << Name;
      }
  }
}

TEST(SkinGenSkin, PresetThemesDifferOrMatchTheDefaultAsNamed) {
  const auto Night = MembersOf(WriteSkin(NightSkin()));
  // Guards against a night theme that differs in name alone.
  EXPECT_FALSE(ReadPng(Night.at("themes/night/skin.png")) == ReadPng(Night.at("themes/default/skin.png")));
  EXPECT_EQ(
      Text(Night.at("themes/night/skin.xml")),
      ColorFile({{"accent", "255 120 90 220", std::nullopt}, {"background", "255 16 16 24", std::nullopt}}));

  const auto Equal = MembersOf(WriteSkin(EqualThemeSkin()));
  for (const char* Image : {"skin.png", "logo.png", "preview.png"}) {
    SCOPED_TRACE(Image);
    const TBytes& Own = Equal.at(std::string("themes/same/") + Image);
    const TBytes& Default = Equal.at(std::string("themes/default/") + Image);
    // All three checks are needed: other bytes, the same pixels, the same colour type. A
    // comparison of raw files would call these themes different, one of pictures would not.
    EXPECT_NE(Own, Default);
    EXPECT_TRUE(ReadPng(Own) == ReadPng(Default));
    EXPECT_EQ(ReferenceRead(Own).ColorType, ReferenceRead(Default).ColorType);
  }
  // The same colours in reverse order, so the colour file's text differs from the default's while
  // its names and values do not.
  std::vector<TColorSpec> Reversed = *DefaultTheme().Colors;
  std::reverse(Reversed.begin(), Reversed.end());
  EXPECT_EQ(Text(Equal.at("themes/same/skin.xml")), ColorFile(Reversed));

  // The root layout keeps the default's colours in skin.xml: no colour file of its own.
  const auto Root = MembersOf(WriteSkin(RootLayoutSkin()));
  EXPECT_EQ(Root.count("themes/default/skin.xml"), 0u);
}

TEST(SkinGenSkin, RefusesTwoContentsForOneMember) {
  TSkinSpec S = DefaultSkin();
  TThemeSpec Copy = DefaultTheme();
  // Just the name and the flag are changed; the member paths are still the default theme's, and
  // that clash is what must be refused.
  Copy.Name = "Copy";
  Copy.IsDefault = false;
  S.Themes.push_back(Copy);
  EXPECT_THROW(SkinMembers(S), std::invalid_argument);
  TSkinSpec Views = DefaultSkin();
  // An exact copy of a view already there: a repeated name is refused even when the contents are
  // equal.
  Views.Extra.push_back(Views.Extra.front());
  EXPECT_THROW(SkinMembers(Views), std::invalid_argument);
  // A damaged file goes in as it is given.
  TSkinSpec Damaged = DefaultSkin();
  Damaged.Themes[0].PreviewImage->File = Bytes("not a picture");
  EXPECT_EQ(MembersOf(WriteSkin(Damaged)).at("themes/default/preview.png"), Bytes("not a picture"));
}

// The fuzz target's input: the texts apart, a NUL before each colour file of its own.
TEST(SkinGenSkin, TextsHoldSkinXmlAndTheColourFilesInThemeOrder) {
  auto Split = [](const TBytes& B) {
    // Starts with one part, so n NULs give n + 1 parts: "a", NUL, "b" splits into "a" and "b", and
    // a text without a NUL stays whole.
    std::vector<std::string> Parts(1);
    for (const uint8_t C : B)
      if (C == 0)
        Parts.emplace_back();
      else
        Parts.back() += char(C);
    return Parts;
  };
  const TSkinSpec Night = NightSkin();
  EXPECT_EQ(Split(SkinTexts(Night)),
            (std::vector<std::string>{SkinXml(Night), ColorFile(*Night.Themes[0].Colors),
                                      ColorFile(*Night.Themes[1].Colors)}));
  const TSkinSpec Root = RootLayoutSkin();
  // The root layout has no colour file, so one part is expected and no NUL at all.
  EXPECT_EQ(Split(SkinTexts(Root)), std::vector<std::string>{SkinXml(Root)});
  std::set<std::string> Names;
  // insert reports false for a name already in the set, so two presets of one name fail here.
  for (const TNamedSkin& Skin : SkinPresets())
    EXPECT_TRUE(Names.insert(Skin.Name).second) << Skin.Name;
}

TEST(SkinGenSkin, StandardNamesAreTheModelsLists) {
  const auto& Glyphs = StandardGlyphNames();
  EXPECT_EQ(Glyphs.size(), 63u);
  // A set drops repeats, so equal sizes mean that no name occurs twice.
  EXPECT_EQ(std::set<std::string>(Glyphs.begin(), Glyphs.end()).size(), Glyphs.size());
  EXPECT_EQ(Glyphs.front(), "glyph.home");
  EXPECT_EQ(Glyphs.back(), "thumbnail.folder");
  EXPECT_EQ(StandardColorNames(), (std::vector<std::string>{"accent", "accent_foreground", "foreground",
                                                            "background", "statusBar", "bottomBar"}));
  std::vector<std::string> Names;
  for (const TColorSpec& C : StandardColors())
    Names.push_back(C.Name);
  // The colours must follow the list of names in order, not merely hold the same ones.
  EXPECT_EQ(Names, StandardColorNames());
}

// The benchmark's skin: its size and its counts, read back from the archive.
TEST(SkinGenSkin, BigSkinHoldsWhatTheBenchmarkNames) {
  const TBytes Archive = WriteSkin(BigSkin());
  // The archive must lie within five percent of the stated size, both bounds excluded. Multiplying
  // before dividing keeps the integer arithmetic from losing the percentage.
  EXPECT_GT(Archive.size(), BigSkinArchiveSize * 95 / 100);
  EXPECT_LT(Archive.size(), BigSkinArchiveSize * 105 / 100);
  const auto Members = MembersOf(Archive);
  const TReference Atlas = ReferenceRead(Members.at("themes/default/skin.png"));
  EXPECT_EQ(Atlas.Width, 2048u);
  EXPECT_EQ(Atlas.Height, 2048u);
  auto Count = [](const std::string& Text, const std::string& Part) {
    size_t N = 0;
    for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
      ++N;
    return N;
  };
  // The space after the name matters: without it the enclosing "<colors>" element would be counted
  // as well. The glyph count below relies on the same thing.
  EXPECT_EQ(Count(Text(Members.at("themes/default/skin.xml")), "<color "), 500u);
  const std::string Xml = Text(Members.at("skin.xml"));
  EXPECT_EQ(Count(Xml, "<glyph "), 63u);
  // Together with the count of 63 and the names being distinct, finding each name means that each
  // occurs exactly once.
  for (const std::string& Name : StandardGlyphNames())
    EXPECT_NE(Xml.find("<glyph name=\"" + Name + "\""), std::string::npos) << Name;
}

// Each accepted version carries the views of the steps its chain runs and none of the others, in
// the layout it names; every skin has the members no step touches; the refused ones say their
// version, or none.
TEST(SkinGenSkin, VersionedSkinsHoldWhatTheirUpgradeStepsLookAt) {
  // A step view, and the first version whose chain no longer runs the step that reads it.
  const std::vector<std::pair<std::string, int>> StepViews = {
      {"views/playlist.xml", 2800},
      {"views/filedialog.files.item.xml", 3000},
      {"views/filedialog.files.item.checked.xml", 3000},
      {"views/sleeptimer.xml", 3200},
      {"views/navigator.xml", 3200},
      {"views/dspmanager.xml", 3200},
      {"views/main.xml", 4000},
      {"views/common.playlist.xml", 4000},
      {"views/common.playlist.item.xml", 4000},
      {"views/tablet/main.playlist.xml", 4000},
      {"views/phone/main.player.xml", 4000},
      {"views/equalizer.xml", 4300},
  };
  const auto Skins = VersionedSkins(true);
  // Fatal on purpose: with an empty list the loop would check nothing and the test would pass.
  ASSERT_EQ(Skins.size(), 22u);
  for (const TVersionedSkin& Skin : Skins) {
    SCOPED_TRACE(Skin.Name);
    const auto Members = MembersOf(WriteSkin(Skin.Spec));
    const std::string Xml = Text(Members.at("skin.xml"));
    EXPECT_NE(Xml.find("version=\"" + std::to_string(Skin.Version) + "\""), std::string::npos);
    const bool Themed = Skin.Layout == TSkinLayout::Themed;
    EXPECT_EQ(Xml.find("<themes>") != std::string::npos, Themed);
    // The atlas sits under the theme's folder or at the root, as the layout says.
    EXPECT_EQ(Members.count(Themed ? "themes/default/skin.png" : "skin.png"), 1u);
    // The bound is exclusive. A skin of version 3000 has no playlist view (2800) and no file
    // dialog views (3000), but still has the sleep timer's (3200), the main view (4000) and the
    // equalizer (4300).
    for (const auto& [View, Until] : StepViews)
      EXPECT_EQ(Members.count(View), Skin.Version < Until ? 1u : 0u) << View;
    EXPECT_NE(Text(Members.at(PlainTextMember)).find("Nothing reads"), std::string::npos);
    EXPECT_NO_THROW(ReadPng(Members.at(UnknownPngMember)));
    for (const auto& [Original, After] : Skin.UnchangedViews)
      EXPECT_EQ(Members.count(Original), 1u) << Original;
    // The 2700 names go only into the skins whose chain renames them.
    const bool Old = Members.count("views/main.xml") &&
                     Text(Members.at("views/main.xml")).find("btnPlay") != std::string::npos;
    EXPECT_EQ(Old, Skin.Version < 2800);
  }
  for (const auto& Version : RejectedSkinVersions()) {
    SCOPED_TRACE(Version.value_or("none"));
    const std::string Xml = Text(MembersOf(WriteSkin(RejectedSkin(Version))).at("skin.xml"));
    // Cut from the root element on, since the XML declaration before it has a version attribute of
    // its own.
    const std::string Root = Xml.substr(Xml.find("<skin "));
    // The first version attribute in the text must be the expected one in full. For a skin without
    // a version both sides are npos, so the attribute must not occur anywhere.
    EXPECT_EQ(Root.find(" version="),
              Version ? Root.find(" version=\"" + *Version + "\"") : std::string::npos);
  }
}

// The records give back the members they were made of, and a cut stops at the last whole one.
TEST(SkinGenSkin, MemberRecordsReadBackWhatTheyHold) {
  const std::vector<TMember> Members = SkinMembers(VersionedSkin(2700, TSkinLayout::Root, true).Spec);
  const TBytes Records = MemberRecords(Members);
  const std::vector<TMember> Back = ReadMemberRecords(Records.data(), Records.size());
  // Fatal, because the loop below indexes both lists by the same I.
  ASSERT_EQ(Back.size(), Members.size());
  for (size_t I = 0; I < Members.size(); ++I) {
    EXPECT_EQ(Back[I].Name, Members[I].Name);
    EXPECT_EQ(Back[I].Data, Members[I].Data);
  }
  // A record is two bytes of name length, the name, four bytes of data length and the data. Five
  // bytes more end inside the second record, which is dropped; one byte less spoils the first, and
  // nothing comes back.
  const size_t First = 2 + Members[0].Name.size() + 4 + Members[0].Data.size();
  EXPECT_EQ(ReadMemberRecords(Records.data(), First + 5).size(), 1u);
  EXPECT_EQ(ReadMemberRecords(Records.data(), First - 1).size(), 0u);
  EXPECT_TRUE(ReadMemberRecords(nullptr, 0).empty());
}

// A template of two themes stamped with a version: only the root's version changes; the older
// layout keeps the default theme alone, its colours in "skin.xml" and its pictures at the root;
// an older skin holds its step views in place of the template's and none of the views its steps
// make.
TEST(SkinGenTemplate, StampsTheVersionAndMakesTheOlderLayoutAndViews) {
  const std::string SkinXml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<skin name=\"T\" version=\"4300\">\n  <themes>\n"
      "    <theme name=\"Default\" logo=\"themes/default/logo.png\" skin=\"themes/default/skin.png\" "
      "xml=\"themes/default/skin.xml\" isDefault=\"1\"/>\n"
      "    <theme name=\"Night\" skin=\"themes/night/skin.png\" xml=\"themes/night/skin.xml\"/>\n"
      "  </themes>\n  <glyphs/>\n</skin>\n";
  const std::string Colors =
      "<skin>\n  <colors>\n    <color name=\"accent\" value=\"255 1 2 3\"/>\n  </colors>\n</skin>\n";
  // The pictures are short texts and not PNG data, so the test also shows that their bytes are
  // carried over without being decoded. No preview is given, which the themed branch below depends
  // on.
  const std::vector<TMember> Template = {
      Member("skin.xml", SkinXml),
      Member("themes/default/logo.png", "logo"),
      Member("themes/default/skin.png", "atlas"),
      Member("themes/default/skin.xml", Colors),
      Member("themes/night/skin.png", "night atlas"),
      Member("themes/night/skin.xml", Colors),
      Member("views/main.xml", "the template's main view"),
      Member("views/main.playlist.xml", "the template's main playlist"),
  };
  struct TCase {
    int Version;
    TSkinLayout Layout;
  };
  // The versions fall on both sides of the bounds at 2800 and 4000, and 4300 runs in both layouts
  // so that the layout's effect shows apart from the version's.
  for (const TCase C : {TCase{2500, TSkinLayout::Themed}, TCase{3200, TSkinLayout::Root},
                        TCase{4300, TSkinLayout::Themed}, TCase{4300, TSkinLayout::Root}}) {
    const TTemplateSkin Skin = TemplateSkin(Template, C.Version, C.Layout);
    SCOPED_TRACE(Skin.Name);
    std::map<std::string, std::string> Members;
    for (const TMember& M : Skin.Members)
      Members[M.Name] = Text(M.Data);
    EXPECT_EQ(Skin.Members.front().Name, "skin.xml");
    const std::string& Xml = Members.at("skin.xml");
    EXPECT_EQ(Xml.find("<?xml version=\"1.0\""), 0u);
    EXPECT_NE(Xml.find("<skin name=\"T\" version=\"" + std::to_string(C.Version) + "\">"), std::string::npos);
    if (C.Layout == TSkinLayout::Root) {
      // Looks for the bare word, so neither the elements nor a leftover path into the themes
      // folder may remain in the text.
      EXPECT_EQ(Xml.find("theme"), std::string::npos);
      EXPECT_NE(Xml.find("<colors>\n    <color name=\"accent\" value=\"255 1 2 3\"/>\n  </colors>"),
                std::string::npos);
      EXPECT_EQ(Members.at("skin.png"), "atlas");
      EXPECT_EQ(Members.at("logo.png"), "logo");
      for (const auto& [Name, Data] : Members)
        EXPECT_FALSE(Name.starts_with("themes/")) << Name;
      // Pairs a picture's name in this skin with its name in the themed layout. The night theme's
      // picture is missing because the root layout drops that theme.
      EXPECT_EQ(Skin.ThemeImages,
                (std::vector<std::pair<std::string, std::string>>{{"skin.png", "themes/default/skin.png"},
                                                                  {"logo.png", "themes/default/logo.png"}}));
    } else {
      EXPECT_NE(Xml.find("<themes>"), std::string::npos);
      EXPECT_EQ(Members.at("themes/night/skin.png"), "night atlas");
      EXPECT_EQ(Skin.ThemeImages, (std::vector<std::pair<std::string, std::string>>{
                                      {"themes/default/logo.png", "themes/default/logo.png"},
                                      {"themes/default/preview.png", "themes/default/preview.png"},
                                      {"themes/default/skin.png", "themes/default/skin.png"},
                                      {"themes/night/skin.png", "themes/night/skin.png"}}));
      // The template names no preview, so one is made and its attribute is appended after the
      // existing ones; the next line checks that it is a real picture.
      EXPECT_NE(Xml.find("isDefault=\"1\" preview=\"themes/default/preview.png\"/>"), std::string::npos);
      EXPECT_EQ(ReadPng(Bytes(Members.at("themes/default/preview.png"))).Width, 90u);
    }
    // The main view is the template's where a step view cannot stand for it or no step reads it
    // (before 2800, from 4000 on); the main playlist is the template's only where no step makes it.
    EXPECT_EQ(Members.at("views/main.xml") == "the template's main view",
              C.Version < 2800 || C.Version >= 4000);
    EXPECT_EQ(Members.contains("views/main.playlist.xml"), C.Version >= 4000);
    for (const std::string& Name : Skin.Untouched)
      EXPECT_TRUE(Members.contains(Name)) << Name;
    for (const auto& [Name, After] : Skin.UnchangedViews)
      EXPECT_TRUE(Members.contains(Name)) << Name;
  }
  // A template without skin.xml, and below it one whose root element is empty, must both raise
  // instead of giving a skin.
  EXPECT_THROW(TemplateSkin({Member("views/main.xml", "")}, 4300, TSkinLayout::Themed),
               std::invalid_argument);
  EXPECT_THROW(TemplateSkin({Member("skin.xml", "<skin version=\"4300\"/>")}, 4300, TSkinLayout::Themed),
               std::invalid_argument);
}

}  // namespace
