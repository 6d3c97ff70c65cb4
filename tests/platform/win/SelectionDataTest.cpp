/*
 * Checks the conversion between Windows clipboard blocks, each known by a format number, and the
 * bytes exchanged under X selection targets, each known by a name. EncodeTarget turns a block into
 * target bytes and DecodeTarget turns them back, and many tests feed the output of one into the
 * other. Small helpers build blocks with or without a closing zero, so that the tests can compare
 * whole byte vectors. Besides good input the tables hold damaged, cut and foreign data, often with
 * outputs filled beforehand to show that a refusal clears them. The last test follows a transfer
 * that arrives in pieces, where Begin comes first, then Add, then Finish.
 */
#include "platform/win/SelectionData.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "platform/rtl/System.Streams.h"
#include "platform/win/BmpCodec.h"
#include "platform/win/Clipboard.h"

using namespace win_detail;

namespace {

// Takes its length from the view, so a std::string built with an explicit count keeps its inner
// zeros, while a bare literal stops at its first one.
TBytes Bytes(std::string_view S) {
  return TBytes(S.begin(), S.end());
}

// A CF_UNICODETEXT block: the text and its zero.
TBytes Wide(const UnicodeString& Text) {
  // The extra unit takes in the zero that c_str() guarantees: u"x" gives four bytes, and empty
  // text gives two.
  TBytes Block((Text.size() + 1) * sizeof(Char));
  std::memcpy(Block.data(), Text.c_str(), Block.size());
  return Block;
}

// For data whose length alone marks its end, such as the text/x-moz-url bytes below.
TBytes WideNoZero(const UnicodeString& Text) {
  const auto* P = reinterpret_cast<const Byte*>(Text.data());
  return TBytes(P, P + Text.size() * sizeof(Char));
}

std::string HostName() {
  char Name[256] = {};
  // A name cut to fit may come back without a zero, so the last byte of the cleared array is held
  // back from the call.
  gethostname(Name, sizeof Name - 1);
  return Name;
}

std::vector<UnicodeString> NamesOf(const TBytes& Block) {
  std::vector<UnicodeString> Names;
  // EXPECT and not ASSERT, because gtest's fatal checks return without a value and so need a void
  // function.
  EXPECT_TRUE(ReadDropFiles(Block.data(), Block.size(), Names));
  return Names;
}

// A packed DIB of our codec's writing, and its pixels read back.
TBytes PackedDib(Integer Width, Integer Height, const std::vector<DWORD>& Words, Word BitCount) {
  TMemoryStream File;
  WriteBmp(File, Width, Height, reinterpret_cast<const Byte*>(Words.data()), BitCount);
  const auto* P = static_cast<const Byte*>(File.Memory());
  // A packed DIB is a BMP file without its 14-byte file header. The bytes are copied here, before
  // File and its memory go.
  return {P + 14, P + File.Size()};
}

// File tells which reader fits the bytes: true for a BMP with its file header, false for a packed
// DIB that starts at the info header.
TBmpImage ImageOf(const TBytes& Bytes, bool File) {
  TBytesStream Stream(Bytes);
  return File ? ReadBmp(Stream) : ReadDib(Stream);
}

// Both symbols lie beyond U+FFFF, so each takes two UTF-16 units and four UTF-8 bytes. Code that
// converts unit by unit fails on them.
const UnicodeString Clef = u"clef \U0001D11E, smile \U0001F600";

}  // namespace

// The two mappings are not inverses: CF_TEXT goes out under the text targets but they are read
// into CF_UNICODETEXT, and CF_BITMAP goes out as image/bmp, which is read into CF_DIB.
TEST(SelectionData, FormatsAndTargetsMapBothWays) {
  // The names are registered before the lookups, since asking for a target does not register it.
  // Registering a name again gives the same number, so other tests may repeat these calls.
  const Cardinal Png = RegisterClipboardFormatW(u"PNG");
  const Cardinal Url = RegisterClipboardFormatW(u"UniformResourceLocatorW");
  const Cardinal Designer = RegisterClipboardFormatW(u"EKO:DESIGNER");
  const Cardinal Config = RegisterClipboardFormatW(u"text/orvo-config");
  // The order counts: the vectors are compared element by element, and the first target is the one
  // looked up again.
  const std::vector<std::string> Texts = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"};
  struct TRow {
    Cardinal Format;
    std::vector<std::string> Targets;
    Cardinal ReadBack;  // the format the first target is read into
  } Rows[] = {
      {CF_UNICODETEXT, Texts, CF_UNICODETEXT},
      {CF_TEXT, Texts, CF_UNICODETEXT},
      {CF_HDROP, {"text/uri-list"}, CF_HDROP},
      {CF_DIB, {"image/bmp"}, CF_DIB},
      {CF_BITMAP, {"image/bmp"}, CF_DIB},
      {Png, {"image/png"}, Png},
      {Url, {"text/x-moz-url"}, Url},
      {Designer, {"EKO:DESIGNER"}, Designer},
      {Config, {"text/orvo-config"}, Config},
      {RegisterClipboardFormatW(u"Shell IDList Array"), {}, 0},
      {CF_PALETTE, {}, 0},
      {CF_DIBV5, {}, 0},
      {0xFFF0, {}, 0},  // a registered number nobody took
  };
  for (const TRow& R : Rows) {
    EXPECT_EQ(TargetsOfFormat(R.Format), R.Targets) << R.Format;
    // Formats without a target have no front() to take, and their ReadBack of 0 is just a filler.
    if (!R.Targets.empty()) {
      EXPECT_EQ(FormatOfTarget(R.Targets.front()), R.ReadBack) << R.Format;
    }
  }
  for (const std::string& Target : Texts)
    EXPECT_EQ(FormatOfTarget(Target), CF_UNICODETEXT) << Target;
  // Registered names match in any case; a name from outside is never registered by asking, and
  // the protocol's own targets and the special names bring no format.
  EXPECT_EQ(FormatOfTarget("eko:designer"), Designer);
  // "PNG" and "Shell IDList Array" are registered by now and still must give 0: the first travels
  // as image/png, the second has no target at all.
  for (const char* Target : {"x-unheard-of/format", "TARGETS", "MULTIPLE", "PNG", "Shell IDList Array", ""})
    EXPECT_EQ(FormatOfTarget(Target), 0u) << Target;
  // Must follow the loop, which has just asked for this name. A 0 here shows that the question
  // left no registration behind.
  EXPECT_EQ(FindClipboardFormat(u"x-unheard-of/format"), 0u);
}

TEST(SelectionData, TextTargetsInBothDirections) {
  // Some literals are split after a hex escape because the escape takes every hex digit that
  // follows: "\x9F" and "e" in one piece would be read as a single, too large number.
  struct TRow {
    UnicodeString Text;
    std::string Utf8;
    std::string Latin1;  // STRING: what has no Latin-1 character becomes "?"
  } Rows[] = {
      {u"", "", ""},
      {u"plain\r\nlines\ttab", "plain\r\nlines\ttab", "plain\r\nlines\ttab"},
      {u"Gr\u00FC\u00DFe \u20AC",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       "Gr\xFC\xDF"
       "e ?"},
      {Clef, "clef \xF0\x9D\x84\x9E, smile \xF0\x9F\x98\x80", "clef ?, smile ?"},
  };
  for (const TRow& R : Rows) {
    for (const char* Target : {"UTF8_STRING", "text/plain;charset=utf-8", "TEXT"}) {
      TBytes Out;
      ASSERT_TRUE(EncodeTarget(CF_UNICODETEXT, Wide(R.Text), Target, Out)) << Target;
      EXPECT_EQ(Out, Bytes(R.Utf8)) << Target;
      // Decoding the bytes just made must give the first block again, zero included. For the empty
      // row Out has no bytes, yet Block holds the two bytes of the zero.
      TBytes Block;
      ASSERT_TRUE(DecodeTarget(Target, Out, CF_UNICODETEXT, Block)) << Target;
      EXPECT_EQ(Block, Wide(R.Text)) << Target;
    }
    // STRING is checked one way only, as "?" cannot be turned back. A surrogate pair gives one "?"
    // and not two, as the Clef row shows.
    TBytes Out;
    ASSERT_TRUE(EncodeTarget(CF_UNICODETEXT, Wide(R.Text), "STRING", Out));
    EXPECT_EQ(Out, Bytes(R.Latin1));
    // A block without its zero is read to its end.
    ASSERT_TRUE(EncodeTarget(CF_UNICODETEXT, WideNoZero(R.Text), "UTF8_STRING", Out));
    EXPECT_EQ(Out, Bytes(R.Utf8));
  }
  // STRING comes in as Latin-1; CF_TEXT goes out of and comes into the ANSI code page.
  TBytes Block;
  ASSERT_TRUE(DecodeTarget("STRING", Bytes("caf\xE9 \x80"), CF_UNICODETEXT, Block));
  // Byte 0x80 stays U+0080 in Latin-1. The ANSI code page reads the same byte as the euro sign,
  // which the next check relies on.
  EXPECT_EQ(Block, Wide(u"caf\u00E9 \u0080"));
  TBytes Out;
  // The count of 11 keeps the zero and "rest" in the block, so the result shows that CF_TEXT ends
  // at its first zero even when more bytes follow.
  ASSERT_TRUE(EncodeTarget(CF_TEXT, Bytes(std::string("\x80 caf\xE9\0rest", 11)), "UTF8_STRING", Out));
  EXPECT_EQ(Out, Bytes("\xE2\x82\xAC caf\xC3\xA9"));
  ASSERT_TRUE(DecodeTarget("UTF8_STRING", Bytes("\xE2\x82\xAC!"), CF_TEXT, Block));
  // Three bytes: 0x80 for the euro sign, "!" and the closing zero that a CF_TEXT block carries.
  EXPECT_EQ(Block, Bytes(std::string("\x80!\0", 3)));
  // A text target does not become a non-text format, nor the other way round.
  EXPECT_FALSE(DecodeTarget("UTF8_STRING", Bytes("x"), CF_HDROP, Block));
  // Block still held the three bytes of the conversion above, so this shows that a refused one
  // empties its output.
  EXPECT_TRUE(Block.empty());
  EXPECT_FALSE(EncodeTarget(CF_UNICODETEXT, Wide(u"x"), "text/uri-list", Out));
  EXPECT_FALSE(EncodeTarget(CF_HDROP, MakeDropFiles({u"/a"}), "UTF8_STRING", Out));
}

TEST(SelectionData, BadUtf8IsReplacedAndTheTextEndsAtAZero) {
  struct TRow {
    const char* Name;
    std::string In;
    UnicodeString Text;
  } Rows[] = {
      {"stray byte",
       "a\xFF"
       "b",
       u"a\uFFFDb"},
      {"cut sequence at the end", "a\xE2\x82", u"a\uFFFD"},
      {"overlong slash", "\xC0\xAF!", u"\uFFFD\uFFFD!"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"continuation alone", "\x80x", u"\uFFFDx"},
      {"byte-order mark dropped", "\xEF\xBB\xBFhi", u"hi"},
      {"zero ends the text", std::string("ab\0cd", 5), u"ab"},
  };
  for (const TRow& R : Rows) {
    TBytes Block;
    ASSERT_TRUE(DecodeTarget("UTF8_STRING", Bytes(R.In), CF_UNICODETEXT, Block)) << R.Name;
    const TBytes Expected = Wide(R.Text);
    // The replacement count of a bad sequence is the decoder's; what counts is that every bad
    // byte is replaced and none is kept.
    UnicodeString Got(reinterpret_cast<const Char*>(Block.data()), Block.size() / 2 - 1);
    // Rows without U+FFFD are compared exactly. The others need only contain one, so a decoder
    // that merges a bad sequence into fewer marks passes too.
    if (R.Text.find(u'\uFFFD') == UnicodeString::npos)
      EXPECT_EQ(Got, R.Text) << R.Name;
    else
      EXPECT_NE(Got.find(u'\uFFFD'), UnicodeString::npos) << R.Name;
    // No row expects a character beyond U+FFFF, so even a proper surrogate pair would be wrong
    // here. This catches ED A0 80 let through as U+D800.
    for (Char C : Got)
      EXPECT_FALSE(C >= 0xD800 && C <= 0xDFFF) << R.Name;
    // Shows that reading goes on after the bad bytes, as with the "b" behind 0xFF. Both texts must
    // have a last character, so a row with empty text would not fit this loop.
    EXPECT_EQ(Got.back(), R.Text.back()) << R.Name;
  }
}

TEST(SelectionData, AnswersMustFitTheirTarget) {
  // Format is the width of an item in bits, and the rows accept only 8. DecodeAs is the target
  // name to decode the answer under. It matters for TEXT, whose owner picks the encoding: an
  // answer of type STRING must be read as Latin-1, one of type UTF8_STRING as UTF-8.
  struct TRow {
    std::string Target, Type;
    int Format;
    bool Fits;
    std::string DecodeAs;
  } Rows[] = {
      {"UTF8_STRING", "UTF8_STRING", 8, true, "UTF8_STRING"},
      {"UTF8_STRING", "STRING", 8, false, ""},
      {"UTF8_STRING", "UTF8_STRING", 16, false, ""},
      {"UTF8_STRING", "UTF8_STRING", 32, false, ""},
      {"TEXT", "STRING", 8, true, "STRING"},
      {"TEXT", "UTF8_STRING", 8, true, "UTF8_STRING"},
      {"TEXT", "COMPOUND_TEXT", 8, false, ""},
      {"text/plain;charset=utf-8", "UTF8_STRING", 8, true, "text/plain;charset=utf-8"},
      {"text/uri-list", "text/uri-list", 8, true, "text/uri-list"},
      {"text/uri-list", "ATOM", 32, false, ""},
      {"image/png", "image/bmp", 8, false, ""},
      {"EKO:DESIGNER", "EKO:DESIGNER", 8, true, "EKO:DESIGNER"},
  };
  for (const TRow& R : Rows) {
    // Filled beforehand, so that the rows with an empty DecodeAs prove a refusal clears it.
    std::string DecodeAs = "old";
    EXPECT_EQ(AnswerFitsTarget(R.Target, R.Type, R.Format, DecodeAs), R.Fits) << R.Target << " " << R.Type;
    EXPECT_EQ(DecodeAs, R.DecodeAs) << R.Target << " " << R.Type;
  }
  // TEXT goes out as UTF-8, so the type sent along names that encoding. Other targets, such as
  // image/png, are their own type.
  EXPECT_EQ(TypeOfTarget("TEXT"), "UTF8_STRING");
  EXPECT_EQ(TypeOfTarget("image/png"), "image/png");
}

// Escaping works on the UTF-8 bytes and not on characters: U+00FC becomes %C3%BC and U+1F3B5 four
// escapes. The slash and ~ _ - . stay as they are.
TEST(SelectionData, FileUrisArePercentEncodedBothWays) {
  struct TRow {
    UnicodeString Path;
    std::string Uri;
  } Rows[] = {
      {u"/home/u/a.oxsm", "file:///home/u/a.oxsm"},
      {u"/home/u/two words.png", "file:///home/u/two%20words.png"},
      {u"/tmp/100%#?&+=;[]", "file:///tmp/100%25%23%3F%26%2B%3D%3B%5B%5D"},
      {u"/M\u00FCsic/\U0001F3B5~_-.x", "file:///M%C3%BCsic/%F0%9F%8E%B5~_-.x"},
  };
  for (const TRow& R : Rows) {
    EXPECT_EQ(FileUri(R.Path), R.Uri);
    UnicodeString Path;
    ASSERT_TRUE(FileNameOfUri(R.Uri, Path)) << R.Uri;
    EXPECT_EQ(Path, R.Path) << R.Uri;
  }
  // Only absolute names without a zero make URIs.
  for (const UnicodeString& Bad :
       {UnicodeString(u"relative/a"), UnicodeString(u""), UnicodeString(u"/a\0b", 4)})
    EXPECT_EQ(FileUri(Bad), "");
}

TEST(SelectionData, OnlyFileUrisOfThisHostAreFileNames) {
  // Scheme and host match in any case, and so do the hex digits: %2f gives a slash. An escaped
  // zero or a broken escape (%, %4, %G0) refuses the whole URI, but %FF is a well-formed escape
  // for a bad UTF-8 byte and becomes U+FFFD.
  struct TRow {
    std::string Uri;
    bool IsFile;
    UnicodeString Path;
  } Rows[] = {
      {"file:///a/b", true, u"/a/b"},
      {"FILE:///a/b", true, u"/a/b"},
      {"file://localhost/a/b", true, u"/a/b"},
      {"file://LocalHost/a%2fb", true, u"/a/b"},
      {"file://" + HostName() + "/a/b", true, u"/a/b"},
      {"file:/a/b", true, u"/a/b"},
      {"file://elsewhere.example/a/b", false, u""},
      {"file://elsewhere.example", false, u""},
      {"file:a/b", false, u""},
      {"file:", false, u""},
      {"https://example.com/a.oxsm", false, u""},
      {"smb://server/share/a", false, u""},
      {"/a/b", false, u""},
      {"file:///a%00b", false, u""},
      {"file:///a%", false, u""},
      {"file:///a%4", false, u""},
      {"file:///a%G0", false, u""},
      {"file:///bad%FFutf8", true, u"/bad\uFFFDutf8"},
  };
  for (const TRow& R : Rows) {
    // The old value must be gone after a refusal too, as those rows expect an empty path.
    UnicodeString Path = u"old";
    EXPECT_EQ(FileNameOfUri(R.Uri, Path), R.IsFile) << R.Uri;
    EXPECT_EQ(Path, R.Path) << R.Uri;
  }
}

// One list serves two formats. The file drop takes the local file names and skips the rest; the
// address format takes the first line that is neither blank nor a comment, whatever its scheme.
TEST(SelectionData, UriListsBecomeFileDropsAndAddresses) {
  const Cardinal Url = RegisterClipboardFormatW(u"UniformResourceLocatorW");
  struct TRow {
    const char* Name;
    std::string List;
    std::vector<UnicodeString> Names;  // empty: no file drop
    UnicodeString FirstUri;
  } Rows[] = {
      {"CR LF", "file:///a\r\nfile:///b%20c\r\n", {u"/a", u"/b c"}, u"file:///a"},
      {"LF and no last end", "file:///a\nfile:///b", {u"/a", u"/b"}, u"file:///a"},
      {"comments, blanks and spaces",
       "# from a test\r\n\r\n  file:///a \t\r\n#file:///no\n",
       {u"/a"},
       u"file:///a"},
      {"addresses stay out of the files",
       "https://example.com/x\r\nfile://other.example/y\r\nfile:///z\r\n",
       {u"/z"},
       u"https://example.com/x"},
      {"a name with a zero is dropped", "file:///a%00b\r\nfile:///c\r\n", {u"/c"}, u"file:///a%00b"},
      {"addresses only", "https://example.com/\r\n", {}, u"https://example.com/"},
      {"nothing", "# only a comment\r\n", {}, u""},
      {"empty", "", {}, u""},
  };
  for (const TRow& R : Rows) {
    TBytes Block;
    // The conversion succeeds when at least one name is left, so a list of web addresses alone
    // gives no file drop.
    EXPECT_EQ(DecodeTarget("text/uri-list", Bytes(R.List), CF_HDROP, Block), !R.Names.empty()) << R.Name;
    if (!R.Names.empty()) {
      EXPECT_EQ(NamesOf(Block), R.Names) << R.Name;
    }
    EXPECT_EQ(DecodeTarget("text/uri-list", Bytes(R.List), Url, Block), !R.FirstUri.empty()) << R.Name;
    if (!R.FirstUri.empty()) {
      EXPECT_EQ(Block, Wide(R.FirstUri)) << R.Name;
    }
  }
  // Out: one CR LF line per absolute name; names that make no URI are left out.
  TBytes Out;
  ASSERT_TRUE(
      EncodeTarget(CF_HDROP, MakeDropFiles({u"/a b", u"relative", u"/\u00E9"}), "text/uri-list", Out));
  // The last line has its CR LF as well, and "relative" leaves no blank line behind.
  EXPECT_EQ(Out, Bytes("file:///a%20b\r\nfile:///%C3%A9\r\n"));
  EXPECT_FALSE(EncodeTarget(CF_HDROP, MakeDropFiles({u"relative"}), "text/uri-list", Out));
  // Five bytes cannot hold the 20-byte DROPFILES head.
  EXPECT_FALSE(EncodeTarget(CF_HDROP, Bytes("short"), "text/uri-list", Out));
}

TEST(SelectionData, DropFileBlocks) {
  // Empty names and names holding a zero are dropped; no name left gives no block.
  const TBytes Block = MakeDropFiles({u"/a", u"", UnicodeString(u"/b\0c", 4), u"/\U0001F600"});
  EXPECT_EQ(NamesOf(Block), (std::vector<UnicodeString>{u"/a", u"/\U0001F600"}));
  EXPECT_TRUE(MakeDropFiles({}).empty());
  EXPECT_TRUE(MakeDropFiles({u""}).empty());
  DROPFILES Head;
  // Copied out, because a byte vector is not a DROPFILES object to be read through a cast pointer.
  std::memcpy(&Head, Block.data(), sizeof Head);
  // The names follow the head directly, so their offset is the size of the head: 4 + 8 + 4 + 4 =
  // 20. A set fWide marks them as UTF-16.
  EXPECT_EQ(Head.pFiles, 20u);
  EXPECT_EQ(Head.fWide, 1);

  // A block whose first name is empty has no names but is whole.
  std::vector<UnicodeString> Names;
  TBytes Empty(sizeof(DROPFILES) + 2, 0);
  // Writes the offset 20 into the low byte of pFiles. fWide stays 0, so the names are 8-bit and
  // the first of the two zero bytes already ends the list.
  Empty[0] = 20;
  EXPECT_TRUE(ReadDropFiles(Empty.data(), Empty.size(), Names));
  EXPECT_TRUE(Names.empty());
  struct TRow {
    const char* Name;
    TBytes Block;
  } Damaged[] = {
      {"no bytes", {}},
      {"head cut short", TBytes(Block.begin(), Block.begin() + 19)},
      {"names start past the end",
       [&] {
         // The two low bytes make the offset 0xFFFF, or 65535, far behind the end of this short
         // block.
         TBytes B = Block;
         B[0] = 0xFF;
         B[1] = 0xFF;
         return B;
       }()},
      {"list without its end", TBytes(Block.begin(), Block.end() - 2)},
      {"odd last byte", TBytes(Block.begin(), Block.end() - 1)},
      {"8-bit name without its zero",
       [] {
         // A bare head with fWide 0 and then one letter: a search for the closing zero has to stop
         // at the block's end, at byte 21.
         TBytes B(20, 0);
         B[0] = 20;
         B.push_back('a');
         return B;
       }()},
  };
  for (const TRow& R : Damaged) {
    // Names are read into a filled list, so a damaged block must also clear what was there, and no
    // part of the list may stay.
    Names = {u"old"};
    EXPECT_FALSE(ReadDropFiles(R.Block.data(), R.Block.size(), Names)) << R.Name;
    EXPECT_TRUE(Names.empty()) << R.Name;
  }
  EXPECT_FALSE(ReadDropFiles(nullptr, 100, Names));
}

TEST(SelectionData, BitmapsGoOutAsBmpFilesAndComeBackAsPackedDibs) {
  // The top bytes differ so that a lost or altered alpha shows at 32 bits. Three pixels of 24 bits
  // make 9 bytes, which BMP pads to 12 a row, so the padding is tested as well.
  const std::vector<DWORD> Pixels = {0x80FF0000, 0xFF00FF00, 0x400000FF, 0xFFFFFFFF, 0x01020304, 0xFF000000};
  for (Word BitCount : {Word(24), Word(32)}) {
    const TBytes Dib = PackedDib(3, 2, Pixels, BitCount);
    // Both formats take the same packed DIB as their block here.
    for (Cardinal Format : {Cardinal(CF_DIB), Cardinal(CF_BITMAP)}) {
      TBytes File;
      ASSERT_TRUE(EncodeTarget(Format, Dib, "image/bmp", File)) << BitCount;
      ASSERT_GT(File.size(), 2u);
      EXPECT_EQ(File[0], 'B');
      EXPECT_EQ(File[1], 'M');
      const TBmpImage Out = ImageOf(File, true);
      // The expected pixels are read back from the DIB and not taken from Pixels, because 24 bits
      // a pixel have no room for the alpha.
      const TBmpImage In = ImageOf(Dib, false);
      EXPECT_EQ(Out.Width, 3);
      EXPECT_EQ(Out.Height, 2);
      EXPECT_EQ(Out.Pixels, In.Pixels) << BitCount;
      TBytes Back;
      ASSERT_TRUE(DecodeTarget("image/bmp", File, Format, Back));
      EXPECT_EQ(ImageOf(Back, false).Pixels, In.Pixels) << BitCount;
    }
  }
  // Damaged images convert to nothing, either way.
  const TBytes Dib = PackedDib(3, 2, Pixels, 32);
  TBytes File;
  ASSERT_TRUE(EncodeTarget(CF_DIB, Dib, "image/bmp", File));
  // In turn: nothing at all, a cut before a 40-byte info header would end, pixels five bytes
  // short, and text that merely begins with the BMP mark. Each is tried both as a DIB and as a
  // file.
  for (const TBytes& Bad :
       {TBytes(), TBytes(Dib.begin(), Dib.begin() + 30), TBytes(Dib.begin(), Dib.end() - 5),
        Bytes("BM garbage that is long enough to be a header of some kind")}) {
    TBytes Out = {1};
    EXPECT_FALSE(EncodeTarget(CF_DIB, Bad, "image/bmp", Out));
    EXPECT_FALSE(DecodeTarget("image/bmp", Bad, CF_DIB, Out));
    EXPECT_TRUE(Out.empty());
  }
  TBytes Out;
  // 40 bytes hold the 14-byte file header and only 26 bytes of what follows.
  EXPECT_FALSE(DecodeTarget("image/bmp", TBytes(File.begin(), File.begin() + 40), CF_DIB, Out));
  EXPECT_FALSE(DecodeTarget("image/bmp", File, CF_UNICODETEXT, Out));
}

TEST(SelectionData, PngAddressesAndOwnFormatsTravelAsTheyAre) {
  const Cardinal Png = RegisterClipboardFormatW(u"PNG");
  const Cardinal Url = RegisterClipboardFormatW(u"UniformResourceLocatorW");
  const Cardinal Designer = RegisterClipboardFormatW(u"EKO:DESIGNER");
  // The 8-byte PNG signature, a chunk length of 13 (the "\r") and "IHDR". This is no complete
  // image and must still pass, so the conversion does not decode the picture.
  const TBytes PngBytes = Bytes(std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  TBytes Out, Back;
  ASSERT_TRUE(EncodeTarget(Png, PngBytes, "image/png", Out));
  EXPECT_EQ(Out, PngBytes);
  ASSERT_TRUE(DecodeTarget("image/png", Out, Png, Back));
  EXPECT_EQ(Back, PngBytes);
  // Empty data, a signature cut after six of its eight bytes, and another image type are refused
  // in both directions.
  for (const TBytes& Bad : {TBytes(), Bytes("\x89PNG\r\n"), Bytes("GIF89a and more bytes")}) {
    EXPECT_FALSE(EncodeTarget(Png, Bad, "image/png", Out));
    EXPECT_FALSE(DecodeTarget("image/png", Bad, Png, Back));
  }

  // Our own formats go as their bytes, all of them, zeros included.
  const TBytes Design = Bytes(std::string("object\0Design\xFF\x00", 16));
  ASSERT_TRUE(EncodeTarget(Designer, Design, "EKO:DESIGNER", Out));
  EXPECT_EQ(Out, Design);
  ASSERT_TRUE(DecodeTarget("EKO:DESIGNER", Design, Designer, Back));
  EXPECT_EQ(Back, Design);
  EXPECT_FALSE(DecodeTarget("EKO:DESIGNER", Design, CF_UNICODETEXT, Back));
  EXPECT_FALSE(DecodeTarget("x-unheard-of/format", Design, Designer, Back));

  // Addresses: UTF-16 "address\ntitle" in either byte order; the title is dropped coming in.
  ASSERT_TRUE(EncodeTarget(Url, Wide(u"https://example.com/\u00E9"), "text/x-moz-url", Out));
  // The address also stands in for the title, as a clipboard block has none to give. No zero
  // follows.
  EXPECT_EQ(Out, WideNoZero(u"https://example.com/\u00E9\nhttps://example.com/\u00E9"));
  // The swapped row is stored low byte first as FE FF 00 68 00 74, which is a big-endian mark
  // followed by "h" and "t".
  struct TRow {
    const char* Name;
    TBytes In;
    UnicodeString Url;
  } Rows[] = {
      {"address and title", WideNoZero(u"https://a.example/\nA page"), u"https://a.example/"},
      {"address alone", WideNoZero(u"https://a.example/"), u"https://a.example/"},
      {"CR LF", WideNoZero(u"https://a.example/\r\ntitle"), u"https://a.example/"},
      {"byte-order mark", WideNoZero(u"\uFEFFhttps://a.example/"), u"https://a.example/"},
      {"swapped bytes", WideNoZero(u"\uFFFE\u6800\u7400"), u"ht"},
      {"odd last byte",
       [] {
         // One byte too many leaves half a UTF-16 unit at the end, which is ignored and does not
         // spoil the address.
         TBytes B = WideNoZero(u"https://a.example/");
         B.push_back('x');
         return B;
       }(),
       u"https://a.example/"},
      {"empty", {}, u""},
      {"title only", WideNoZero(u"\ntitle"), u""},
  };
  for (const TRow& R : Rows) {
    // A title without an address counts as no address, so the "title only" row fails just like the
    // empty one.
    EXPECT_EQ(DecodeTarget("text/x-moz-url", R.In, Url, Back), !R.Url.empty()) << R.Name;
    if (!R.Url.empty()) {
      EXPECT_EQ(Back, Wide(R.Url)) << R.Name;
    }
  }
  // An address of blanks alone is refused going out.
  EXPECT_FALSE(EncodeTarget(Url, Wide(u"  "), "text/x-moz-url", Out));
}

TEST(SelectionData, PiecedTransfersAreCheckedAgainstTheirAnnouncementAndTheCap) {
  const Byte Piece[4] = {1, 2, 3, 4};
  struct TRow {
    const char* Name;
    // The announced size is a lower bound and not an exact one: 9 bytes against 2 announced are
    // whole, 8 against 9 are not.
    std::size_t Announced;
    std::vector<std::size_t> Pieces;  // sizes, each from Piece (SIZE_MAX: past the cap)
    bool Whole;
    std::size_t Size;
  } Rows[] = {
      {"as announced", 8, {4, 4}, true, 8},
      {"more than announced", 2, {4, 4, 1}, true, 9},
      {"empty", 0, {}, true, 0},
      {"ended short", 9, {4, 4}, false, 0},
      {"announced past the cap", MaxTransferBytes + 1, {4}, false, 0},
      {"announced at the cap", MaxTransferBytes, {4}, false, 0},
      {"a piece past the cap", 4, {4, std::size_t(-1), 4}, false, 0},
  };
  for (const TRow& R : Rows) {
    TPiecedTransfer T;
    const bool Begun = T.Begin(R.Announced);
    // The cap itself is still allowed, so the row announced at the cap begins well and is refused
    // only for ending short.
    EXPECT_EQ(Begun, R.Announced <= MaxTransferBytes) << R.Name;
    // The results of Add are ignored on purpose, so pieces keep coming after a refusal. The
    // oversized row names MaxTransferBytes bytes where Piece has four: Add must compare 4 +
    // MaxTransferBytes with the cap before it reads from the pointer.
    for (std::size_t Size : R.Pieces)
      T.Add(Piece, Size == std::size_t(-1) ? MaxTransferBytes : Size);
    TBytes Whole = {9};
    EXPECT_EQ(T.Finish(Whole), R.Whole) << R.Name;
    EXPECT_EQ(Whole.size(), R.Size) << R.Name;
    // Asked after Finish, because a transfer that ended short is known to be bad only then.
    EXPECT_EQ(T.Refused(), !R.Whole) << R.Name;
  }
  // A refused transfer takes nothing more until it starts over; nothing is read before Begin.
  TPiecedTransfer T;
  TBytes Whole;
  EXPECT_FALSE(T.Add(Piece, 4));
  EXPECT_FALSE(T.Finish(Whole));
  EXPECT_FALSE(T.Begin(MaxTransferBytes + 1));
  EXPECT_FALSE(T.Add(Piece, 4));
  // A new Begin lifts the refusal, and the result below holds only the bytes added since.
  ASSERT_TRUE(T.Begin(3));
  ASSERT_TRUE(T.Add(Piece, 3));
  ASSERT_TRUE(T.Finish(Whole));
  EXPECT_EQ(Whole, TBytes(Piece, Piece + 3));
}
