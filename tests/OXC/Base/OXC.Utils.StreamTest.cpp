/*
 * Exercises the stream helpers, the stream wrapper, the buffered stream and the read-only
 * sub-stream against known bytes. A typical test fills a memory stream, drives the code under test
 * through it, and compares the resulting bytes as hex text or as a byte vector. Expected content
 * mostly comes from Pattern, whose bytes repeat after 251 values, so a slice from offset N equals
 * a pattern started at N % 251. TSpyStream stands between the tested code and a memory stream to
 * count requests and imitate awkward sources, while TFarStream reaches offsets without storing
 * data. Position matters throughout: writing leaves a stream at its end, so tests rewind before
 * reading back.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Utils.Stream.h"

#include "TestSupport.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Fixtures

// The bytes of a memory stream as "03 C8 00".
std::string Hex(TCustomMemoryStream* S) {
  std::string R;
  // Memory is read directly, so the stream's position neither matters nor moves.
  const Byte* P = static_cast<const Byte*>(S->Memory());
  for (Int64 I = 0; I < S->Size(); ++I) {
    // Holds a blank, two digits and the closing zero, which is exactly what the longer format
    // needs.
    char Part[4];
    std::snprintf(Part, sizeof(Part), I ? " %02X" : "%02X", P[I]);
    R += Part;
  }
  return R;
}

// A memory stream holding the bytes written as "01 02 FF".
TOwned<TMemoryStream> FromHex(const std::string& Text) {
  auto S = MakeOwned<TMemoryStream>();
  for (std::size_t I = 0; I + 1 < Text.size(); I += 3) {
    Byte B = static_cast<Byte>(std::stoi(Text.substr(I, 2), nullptr, 16));
    S->WriteBuffer(&B, 1);
  }
  // Writing left the position at the end; readers start from the current position and would find
  // nothing.
  S->SetPosition(0);
  return S;
}

// A stream that is no memory stream, over one it owns, counting what is asked of it. It can give
// short reads, refuse writes and hide its size, as a pipe would.
class TSpyStream : public TOXCStreamWrapper {
 public:
  // The memory stream is released from its smart pointer and handed over with the owning flag, so
  // exactly one owner frees it.
  explicit TSpyStream(const std::vector<Byte>& Bytes = {})
      : TOXCStreamWrapper(StreamOf(Bytes).release(), true) {}

  Int64 Read(void* Buffer, Int64 Count) override {
    ++Reads;
    // Records the count asked for, before Trickle cuts it, so MaxRead shows the caller's request
    // and not what it received.
    MaxRead = std::max(MaxRead, Count);
    return TOXCStreamWrapper::Read(Buffer, Trickle > 0 ? std::min(Count, Trickle) : Count);
  }
  Int64 Write(const void* Buffer, Int64 Count) override {
    ++Writes;
    MaxWrite = std::max(MaxWrite, Count);
    // A refusal is reported as 0 bytes written, not as an exception; turning that into an error is
    // left to the caller.
    return RefuseWrites ? 0 : TOXCStreamWrapper::Write(Buffer, Count);
  }
  // With -1 for the size, callers cannot check a length against the remaining bytes and must find
  // out by reading.
  Int64 GetSize() override { return HideSize ? -1 : TOXCStreamWrapper::GetSize(); }

  // Reaches the stored bytes without going through Read and Write, so the counters stay as they
  // are. The cast relies on the constructor, which put a memory stream there.
  TMemoryStream* Memory() const { return static_cast<TMemoryStream*>(Stream()); }

  int Reads = 0, Writes = 0;
  Int64 MaxRead = 0, MaxWrite = 0;
  Int64 Trickle = 0;  // when set, at most this many bytes a read
  bool RefuseWrites = false;
  bool HideSize = false;
};

// A stream that only counts positions: it can stand at offsets no test could fill.
class TFarStream : public TStream {
 public:
  Int64 Read(void*, Int64) override { return 0; }
  // Accepts the data but keeps just the count, moving the position and, where needed, the end.
  Int64 Write(const void*, Int64 Count) override {
    FPos += Count;
    FSize = std::max(FSize, FPos);
    return Count;
  }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    // Nothing is clamped here, and seeking past the end leaves FSize alone; an offset from soEnd
    // is measured from the furthest position written so far.
    FPos = Origin == soBeginning ? Offset : Origin == soCurrent ? FPos + Offset : FSize + Offset;
    return FPos;
  }

 private:
  Int64 FPos = 0, FSize = 0;
};

// The process's peak resident memory in KiB.
long PeakMemoryKiB() {
  // Linux gives ru_maxrss in KiB. It is a high-water mark that does not fall when memory is freed,
  // so the difference of two calls shows growth of the peak, not current use.
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss;
}

// ---------------------------------------------------------------------------------------------
// Variant records

std::string WrittenHex(const Variant& V) {
  auto S = MakeOwned<TMemoryStream>();
  oxStreamWriteVariant(S.get(), V);
  return Hex(S.get());
}

Variant ReadFromHex(const std::string& Text) {
  auto S = FromHex(Text);
  // Starts as a text so that a read which forgot to set its target would be noticed. A default
  // Variant would hide that for the record 0D, which reads back as empty.
  Variant V = u"stale";
  oxStreamReadVariant(S.get(), V);
  // Bytes left over would be taken for the start of the next record, so a reader has to stop
  // exactly at the end of its own.
  EXPECT_EQ(S->Position(), S->Size()) << Text << ": the whole record is read";
  return V;
}

// Builds an array whose first index need not be 0. Items are placed from Low upwards, so there
// must be no more than High - Low + 1 of them: bounds 5..6 take two, at indexes 5 and 6.
Variant ArrayOfBounds(Integer Low, Integer High, std::initializer_list<Variant> Items) {
  Variant A = VarArrayCreate(Low, High);
  Integer I = Low;
  for (const Variant& Item : Items)
    A[I++] = Item;
  return A;
}

TEST(OXCStreamVariant, RecordsAreByteExactAndReadBackInTheirStoredKind) {
  struct TCase {
    const char* Name;
    Variant Value;
    std::string Bytes;
    // The kind found after reading, which is that of the stored record and may differ from the
    // kind of Value: a byte 200 comes back as a smallint.
    TVarType ReadType;
  };
  // A record is one code byte followed by the value, low byte first. Plain integers of up to 32
  // bits take the smallest signed form that holds them: 127 fits one byte (02 7F), 128 needs two
  // (03 80 00). A longword goes by its 32 bits read as signed, so 2^32-1 becomes -1. An int64
  // keeps its eight bytes even for 1. An array is 01, its count as an integer record, then the
  // elements: [1, 2] is 01, 02 02, 02 01, 02 02. Currency travels as a four-byte single.
  const TCase Cases[] = {
      {"200", Variant(200), "03 C8 00", varSmallint},
      {"-1", Variant(-1), "02 FF", varShortInt},
      {"70,000", Variant(70000), "04 70 11 01 00", varInteger},
      {"127", Variant(127), "02 7F", varShortInt},
      {"128", Variant(128), "03 80 00", varSmallint},
      {"-128", Variant(-128), "02 80", varShortInt},
      {"-129", Variant(-129), "03 7F FF", varSmallint},
      {"32,767", Variant(32767), "03 FF 7F", varSmallint},
      {"-32,768", Variant(-32768), "03 00 80", varSmallint},
      {"32,768", Variant(32768), "04 00 80 00 00", varInteger},
      {"byte 200", Variant(static_cast<unsigned char>(200)), "03 C8 00", varSmallint},
      {"shortint -5", Variant(static_cast<signed char>(-5)), "02 FB", varShortInt},
      {"word 65,535", Variant(static_cast<unsigned short>(65535)), "04 FF FF 00 00", varInteger},
      {"longword 2^32-1 as -1", Variant(0xFFFFFFFFu), "02 FF", varShortInt},
      {"longword 2^31", Variant(0x80000000u), "04 00 00 00 80", varInteger},
      {"int64 1", Variant(static_cast<long long>(1)), "13 01 00 00 00 00 00 00 00", varInt64},
      {"int64 -2", Variant(static_cast<long long>(-2)), "13 FE FF FF FF FF FF FF FF", varInt64},
      {"true", Variant(true), "09", varBoolean},
      {"false", Variant(false), "08", varBoolean},
      {"null", Null(), "00", varNull},
      {"empty", Variant(), "0D", varEmpty},
      {"currency 1.5", Variant(Currency::FromScaled(15000)), "10 00 00 C0 3F", varCurrency},
      {"double 1", Variant(1.0), "05 00 00 00 00 00 00 F0 3F", varDouble},
      {"single 1.5", Variant(1.5f), "0F 00 00 C0 3F", varSingle},
      {"date 2", Variant::FromDateTime(2.0), "11 00 00 00 00 00 00 00 40", varDate},
      {"abc", Variant(u"abc"), "06 03 00 61 00 62 00 63 00", varUString},
      {"empty string", Variant(u""), "06 00 00", varUString},
      {"ole string", VarAsType(Variant(u"ab"), varOleStr), "06 02 00 61 00 62 00", varUString},
      {"8-bit string", VarAsType(Variant(u"ab"), varString), "06 02 00 61 00 62 00", varUString},
      {"[1, 2]", VarArrayOf({1, 2}), "01 02 02 02 01 02 02", varArray | varVariant},
      {"[7] as its element", VarArrayOf({7}), "02 07", varShortInt},
      {"[] as a count of 0", VarArrayCreate(0, -1), "01 02 00", varArray | varVariant},
      {"bounds 5..6", ArrayOfBounds(5, 6, {u"a", true}), "01 02 02 06 01 00 61 00 09", varArray | varVariant},
      {"[[1, 2], 3]", VarArrayOf({VarArrayOf({1, 2}), 3}), "01 02 02 01 02 02 02 01 02 02 02 03",
       varArray | varVariant},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(WrittenHex(C.Value), C.Bytes);
    Variant Back = ReadFromHex(C.Bytes);
    // Compared with the stored kind, not with C.Value, since narrowing, string conversion and the
    // unwrapping of one-element arrays change the kind.
    EXPECT_EQ(Back.VType(), C.ReadType);
    // Written again, the value read gives the same bytes: nothing of it was lost.
    EXPECT_EQ(WrittenHex(Back), C.Bytes);
  }
}

TEST(OXCStreamVariant, ReadValuesAndArrayBounds) {
  // Currency is held scaled by 10,000, so the single 1.5 in the record becomes 15000.
  EXPECT_EQ(ReadFromHex("10 00 00 C0 3F").AsCurrency().Scaled(), 15000);
  EXPECT_EQ(ReadFromHex("03 C8 00").AsInteger(), 200);
  EXPECT_EQ(ReadFromHex("06 03 00 61 00 62 00 63 00").AsString(), u"abc");

  // The record carries a count but no bounds; a count of 2 gives the indexes 0 and 1.
  Variant Pair = ReadFromHex("01 02 02 02 01 02 02");
  EXPECT_EQ(VarArrayLowBound(Pair, 1), 0);
  EXPECT_EQ(VarArrayHighBound(Pair, 1), 1);
  EXPECT_EQ(Pair[0].AsInteger(), 1);
  EXPECT_EQ(Pair[1].AsInteger(), 2);

  // Stored from bounds 5..6, read back from 0.
  Variant Moved = ReadFromHex(WrittenHex(ArrayOfBounds(5, 6, {u"a", true})));
  EXPECT_EQ(VarArrayLowBound(Moved, 1), 0);
  EXPECT_EQ(Moved[0].AsString(), u"a");

  // An empty array stays an array, with a high bound one below its low bound.
  Variant None = ReadFromHex("01 02 00");
  EXPECT_EQ(VarArrayLowBound(None, 1), 0);
  EXPECT_EQ(VarArrayHighBound(None, 1), -1);

  // A count written in a wider code than needed is still a count.
  EXPECT_EQ(VarArrayHighBound(ReadFromHex("01 04 01 00 00 00 09"), 1), 0);
  // Here the count 2 is an int64 record (13 and eight bytes), followed by the elements true and
  // false, so the high bound is 1.
  EXPECT_EQ(VarArrayHighBound(ReadFromHex("01 13 02 00 00 00 00 00 00 00 09 08"), 1), 1);
}

TEST(OXCStreamVariant, UnsupportedValuesRaiseAndWriteNothing) {
  // An unsigned 64-bit value has no record kind, however small it is. In the array it follows an
  // element that could be written, so an empty stream afterwards shows that the good element left
  // nothing behind.
  std::vector<Variant> Refused = {
      Variant(static_cast<unsigned long long>(5)),
      VarArrayOf({1, Variant(static_cast<unsigned long long>(5))}),
  };
  for (const Variant& V : Refused) {
    auto S = MakeOwned<TMemoryStream>();
    EXPECT_EQ(MessageOf<EWriteError>([&] { oxStreamWriteVariant(S.get(), V); }), u"Unsupported Variant Type");
    EXPECT_EQ(S->Size(), 0);
  }
}

TEST(OXCStreamVariant, StringsTooLongForTheirLengthRaiseInsteadOfBeingCut) {
  auto S = MakeOwned<TMemoryStream>();
  // The length is a 16-bit word, so 65,535 characters is the most a string record can describe.
  const UnicodeString Longest(65535, u'x');
  oxStreamWriteVariant(S.get(), Variant(Longest));
  // One code byte, two length bytes and two bytes for each character: 131,073 in total.
  EXPECT_EQ(S->Size(), 3 + 2 * 65535);
  S->SetPosition(0);
  Variant Back;
  oxStreamReadVariant(S.get(), Back);
  EXPECT_EQ(Back.AsString(), Longest);

  // Cut to 16 bits these lengths would look valid: 65,536 becomes 0, 65,539 becomes 3 and 70,000
  // becomes 4,464. A record with such a length would read back as a shorter text and leave the
  // reader in the middle of the characters.
  for (const Variant& V : {Variant(UnicodeString(65536, u'x')), Variant(UnicodeString(65536 + 3, u'x')),
                           VarArrayOf({1, UnicodeString(70000, u'y')})}) {
    auto T = MakeOwned<TMemoryStream>();
    EXPECT_THROW(oxStreamWriteVariant(T.get(), V), EWriteError);
    EXPECT_EQ(T->Size(), 0);
  }
}

// D arrays, each holding the next one and the value 0.
Variant Nested(int D) {
  // Two elements per level are needed, because an array of one is written as its element and would
  // add no depth. Nested(0) is plain 0, Nested(1) is [0, 0] and Nested(2) is [[0, 0], 0].
  Variant V = 0;
  for (int I = 0; I < D; ++I)
    V = VarArrayOf({V, 0});
  return V;
}

TEST(OXCStreamVariant, ArraysNestUpToTheDepthLimit) {
  auto S = MakeOwned<TMemoryStream>();
  // Exactly the limit is still accepted, on writing and on reading; one level more is refused
  // below.
  oxStreamWriteVariant(S.get(), Nested(MaxVariantArrayDepth));
  S->SetPosition(0);
  Variant Back;
  oxStreamReadVariant(S.get(), Back);
  EXPECT_EQ(S->Position(), S->Size());

  auto T = MakeOwned<TMemoryStream>();
  EXPECT_EQ(MessageOf<EWriteError>([&] { oxStreamWriteVariant(T.get(), Nested(MaxVariantArrayDepth + 1)); }),
            u"Unsupported Variant Type");
  EXPECT_EQ(T->Size(), 0);

  // The same record one level deeper, made by hand: the reader refuses it too.
  std::string Deep;
  // The loop includes the limit itself and so opens MaxVariantArrayDepth + 1 arrays. Each opening
  // is the array code followed by the count 2 as a one-byte integer record.
  for (int I = 0; I <= MaxVariantArrayDepth; ++I)
    Deep += "01 02 02 ";
  // The innermost first element, 0. The loop after it supplies the second element of each array,
  // from the inside out, so the record is complete and its depth is what makes it fail.
  Deep += "02 00";
  for (int I = 0; I <= MaxVariantArrayDepth; ++I)
    Deep += " 02 00";
  auto D = FromHex(Deep);
  EXPECT_EQ(MessageOf<EReadError>([&] { oxStreamReadVariant(D.get(), Back); }), u"Unsupported Variant Type");
}

TEST(OXCStreamVariant, DamagedRecordsRaiseReadErrors) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char16_t* Message;
  };
  const char16_t* Unsupported = u"Unsupported Variant Type";
  const char16_t* ReadError = u"Stream read error";
  // Two failures are told apart by message, though both are EReadError: a code that stands for no
  // kind, and bytes that are missing or make no sense. The count beyond int32 is 2^32, whose low
  // 32 bits are 0, so narrowing it before the check would turn it into an empty array. The
  // out-of-range currency is the largest finite single, about 3.4e38, while a Currency ends near
  // 9.2e14.
  const TCase Cases[] = {
      {"code 7", "07", Unsupported},
      {"code 10", "0A", Unsupported},
      {"code 11", "0B", Unsupported},
      {"code 12", "0C", Unsupported},
      {"code 14", "0E", Unsupported},
      {"code 18", "12", Unsupported},
      {"code 20", "14", Unsupported},
      {"code 255", "FF", Unsupported},
      {"no code", "", ReadError},
      {"cut integer", "03 C8", ReadError},
      {"cut double", "05 00 00 00", ReadError},
      {"cut string", "06 05 00 61 00", ReadError},
      {"cut string length", "06 05", ReadError},
      {"missing element", "01 02 03 02 01", ReadError},
      {"element of unknown code", "01 02 02 02 01 07", Unsupported},
      {"negative count", "01 02 FF", ReadError},
      {"count of MaxInt", "01 04 FF FF FF 7F 02 01", ReadError},
      {"count beyond int32", "01 13 00 00 00 00 01 00 00 00 02 01", ReadError},
      {"count as null", "01 00", ReadError},
      {"count as text", "01 06 01 00 78 00", ReadError},
      {"currency out of range", "10 FF FF 7F 7F", ReadError},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto S = FromHex(C.Bytes);
    Variant V = 5;
    EXPECT_EQ(MessageOf<EReadError>([&] { oxStreamReadVariant(S.get(), V); }), C.Message);
  }
}

// The record claims 2,147,483,647 elements but holds two, 1 and true. With the size hidden the
// count cannot be refused up front, so the reader has to take elements as they come and fail at
// the missing third, without reserving room for the claimed number.
TEST(OXCStreamVariant, AHugeCountOverAStreamOfUnknownSizeTakesOnlyWhatIsThere) {
  TSpyStream S({0x01, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 0x02, 0x01, 0x09});
  S.HideSize = true;
  Variant V;
  EXPECT_THROW(oxStreamReadVariant(&S, V), EReadError);
  // The elements already read do not reach the caller as a half-filled array.
  EXPECT_EQ(V.VType(), varEmpty);
}

// ---------------------------------------------------------------------------------------------
// Integers, strings and marks

TEST(OXCStreamHelpers, IntegersAndBytesAreLittleEndian) {
  // The expected bytes below show the order: 0x1234 becomes 34 12, and -2 becomes FE FF FF FF. The
  // byte and text helpers add neither length nor terminator, and return how many bytes they wrote.
  auto S = MakeOwned<TMemoryStream>();
  oxStreamWriteWord(S.get(), 0x1234);
  oxStreamWriteInt32(S.get(), -2);
  EXPECT_EQ(oxStreamWriteBytes(S.get(), {}), 0);
  EXPECT_EQ(oxStreamWriteBytes(S.get(), {0xAB, 0xCD, 0xEF}), 3);
  EXPECT_EQ(oxStreamWriteAnsiString(S.get(), "hi"), 2);
  EXPECT_EQ(oxStreamWriteAnsiString(S.get(), ""), 0);
  EXPECT_EQ(Hex(S.get()), "34 12 FE FF FF FF AB CD EF 68 69");
  S->SetPosition(0);
  EXPECT_EQ(oxStreamReadWord(S.get()), 0x1234);
  // Leaves one byte where a word needs two; a partial read has to raise and not return half a
  // value.
  S->SetPosition(S->Size() - 1);
  EXPECT_THROW(oxStreamReadWord(S.get()), EReadError);
}

TEST(OXCStreamHelpers, PreamblesAndTextsWithoutLength) {
  struct TCase {
    const char* Name;
    TEncoding* Encoding;
    std::string Mark;
    std::string Text;
  };
  // The text is "a" and U+00E9, a character outside ASCII, so the encodings give different bytes
  // and a wrong choice shows. ANSI has no mark, hence the empty entry.
  const TCase Cases[] = {
      {"nil is UTF-16 LE", nullptr, "FF FE", "61 00 E9 00"},
      {"UTF-16 LE", TEncoding::Unicode(), "FF FE", "61 00 E9 00"},
      {"UTF-16 BE", TEncoding::BigEndianUnicode(), "FE FF", "00 61 00 E9"},
      {"UTF-8", TEncoding::UTF8(), "EF BB BF", "61 C3 A9"},
      {"ANSI", TEncoding::ANSI(), "", "61 E9"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Mark = MakeOwned<TMemoryStream>();
    // Turns the length of the hex text into a byte count: "FF FE" has five characters, (5 + 1) / 3
    // = 2, and an empty text gives 1 / 3 = 0.
    EXPECT_EQ(oxStreamWritePreamble(Mark.get(), C.Encoding), static_cast<Integer>((C.Mark.size() + 1) / 3));
    EXPECT_EQ(Hex(Mark.get()), C.Mark);
    auto Text = MakeOwned<TMemoryStream>();
    // The text goes out without a preamble or a length, so whoever reads it has to know both the
    // encoding and the size by other means.
    EXPECT_EQ(oxStreamWriteString(Text.get(), u"a\u00E9", C.Encoding),
              static_cast<Integer>((C.Text.size() + 1) / 3));
    EXPECT_EQ(Hex(Text.get()), C.Text);
  }
  auto Empty = MakeOwned<TMemoryStream>();
  EXPECT_EQ(oxStreamWriteString(Empty.get(), u"", nullptr), 0);
  EXPECT_EQ(Empty->Size(), 0);
}

TEST(OXCStreamHelpers, StringsWithALengthWord) {
  auto S = MakeOwned<TMemoryStream>();
  // The stored word counts characters while the result counts bytes, including the word: "abc"
  // stores 3 and returns 2 + 6 = 8. An empty text still costs the two bytes of its word.
  EXPECT_EQ(oxStreamWriteWideStringWithLength(S.get(), u"abc"), 8);
  EXPECT_EQ(oxStreamWriteAnsiStringWithLength(S.get(), "xyz"), 5);
  EXPECT_EQ(oxStreamWriteWideStringWithLength(S.get(), u""), 2);
  EXPECT_EQ(Hex(S.get()), "03 00 61 00 62 00 63 00 03 00 78 79 7A 00 00");
  S->SetPosition(0);
  // The records carry no kind, so they have to be read in the order and character width in which
  // they were written.
  EXPECT_EQ(oxStreamReadWideStringWithLength(S.get()), u"abc");
  EXPECT_EQ(oxStreamReadAnsiStringWithLength(S.get()), "xyz");
  EXPECT_EQ(oxStreamReadWideStringWithLength(S.get()), u"");
  EXPECT_EQ(S->Position(), S->Size());

  // The byte count is returned as a 16-bit number.
  auto Big = MakeOwned<TMemoryStream>();
  // Writes 2 + 2 * 32,767 = 65,536 bytes, which is 0 in 16 bits; the next call writes 65,537 and
  // returns 1. For long texts the result therefore cannot serve as a success check or an offset,
  // though the stored data is complete.
  EXPECT_EQ(oxStreamWriteWideStringWithLength(Big.get(), UnicodeString(32767, u'a')), 0);
  EXPECT_EQ(oxStreamWriteAnsiStringWithLength(Big.get(), AnsiString(65535, 'b')), 1);
  EXPECT_EQ(Big->Size(), 2 + 2 * 32767 + 2 + 65535);
  Big->SetPosition(0);
  EXPECT_EQ(oxStreamReadWideStringWithLength(Big.get()).size(), 32767u);
  EXPECT_EQ(oxStreamReadAnsiStringWithLength(Big.get()), AnsiString(65535, 'b'));
}

TEST(OXCStreamHelpers, LengthsBeyondAWordRaiseAndWriteNothing) {
  auto S = MakeOwned<TMemoryStream>();
  // The limit is on characters, as the length word counts them. The second text, 65,541 characters
  // long, would pass for one of 5 if its length were cut to 16 bits.
  EXPECT_THROW(oxStreamWriteWideStringWithLength(S.get(), UnicodeString(65536, u'a')), EWriteError);
  EXPECT_THROW(oxStreamWriteWideStringWithLength(S.get(), UnicodeString(65536 + 5, u'a')), EWriteError);
  EXPECT_THROW(oxStreamWriteAnsiStringWithLength(S.get(), AnsiString(65536, 'a')), EWriteError);
  EXPECT_EQ(S->Size(), 0);
}

TEST(OXCStreamHelpers, StringsOfAGivenLength) {
  auto S = FromHex("61 00 62 00 63 00 64 00");
  // A length of zero or less means an empty text and leaves the stream untouched, as the position
  // check below confirms.
  EXPECT_EQ(oxStreamReadString(S.get(), 0), u"");
  EXPECT_EQ(oxStreamReadString(S.get(), -3), u"");
  EXPECT_EQ(S->Position(), 0);
  // The length counts UTF-16 characters, so 3 takes six bytes; the ANSI reader below takes three
  // bytes for the same number.
  EXPECT_EQ(oxStreamReadWideString(S.get(), 3), u"abc");
  S->SetPosition(0);
  // The explicit length is needed for the expected value, since a plain literal would end at the
  // zero byte in the middle.
  EXPECT_EQ(oxStreamReadAnsiString(S.get(), 3), AnsiString("a\0b", 3));
  EXPECT_EQ(oxStreamReadAnsiString(S.get(), 0), "");
  // Lengths the stream cannot hold (for huge ones see the next test).
  S->SetPosition(0);
  // The eight bytes hold four wide characters, and five would need ten.
  EXPECT_THROW(oxStreamReadString(S.get(), 5), EReadError);
  S->SetPosition(0);
  EXPECT_THROW(oxStreamReadAnsiString(S.get(), 9), EReadError);
  // The length word promises five characters and one follows.
  auto Cut = FromHex("05 00 61 00");
  EXPECT_THROW(oxStreamReadWideStringWithLength(Cut.get()), EReadError);
}

TEST(OXCStreamHelpers, DamagedLengthsTakeNoMemoryForBytesThatAreNotThere) {
  // Over a stream that cannot tell its size, so that only reading finds the damage.
  TSpyStream S(Pattern(64));
  S.HideSize = true;
  // Taken before the damaged reads. Reserving by the claimed length would cost about 4 GiB for the
  // wide text and 2 GiB for the ANSI text, far above the 256 MiB allowed at the end.
  const long Before = PeakMemoryKiB();
  S.SetPosition(0);
  EXPECT_THROW(oxStreamReadString(&S, INT_MAX), EReadError);
  S.SetPosition(0);
  EXPECT_THROW(oxStreamReadAnsiString(&S, INT_MAX), EReadError);
  S.SetPosition(0);
  EXPECT_THROW(oxStreamReadMemoryStream(&S, INT64_MAX), EReadError);
  EXPECT_LT(PeakMemoryKiB() - Before, 256 * 1024);
}

// ---------------------------------------------------------------------------------------------
// Chunks

TEST(OXCStreamChunks, EndPatchesTheSizeAndLeavesTheStreamAtTheEnd) {
  auto S = MakeOwned<TMemoryStream>();
  oxStreamWriteAnsiString(S.get(), "pre");
  Int64 Outer = 0, Inner = 0;
  // Beginning a chunk writes a four-byte number and four bytes kept for the size, then reports
  // where the content starts: 3 bytes of "pre" plus 8 of header give 11.
  oxStreamBeginWriteChunk(S.get(), 0x01020304, Outer);
  EXPECT_EQ(Outer, 11);
  // The inner header lies inside the outer content, so Inner is 11 + 8 = 19.
  oxStreamBeginWriteChunk(S.get(), 7, Inner);
  oxStreamWriteBytes(S.get(), Pattern(10));
  // Nested chunks have to be ended from the inside out. Ending measures from the given start to
  // the current position, so ending the outer one earlier would leave out whatever is written
  // afterwards.
  oxStreamEndWriteChunk(S.get(), Inner);
  EXPECT_EQ(S->Position(), Inner + 10);
  // The outer size covers the inner header as well: 8 + 10 = 18, seen below as 12 00 00 00.
  oxStreamEndWriteChunk(S.get(), Outer);
  EXPECT_EQ(S->Position(), S->Size());
  EXPECT_EQ(Hex(S.get()),
            "70 72 65 04 03 02 01 12 00 00 00 07 00 00 00 0A 00 00 00 00 01 02 03 04 05 06 07 08 09");

  // An empty chunk, and one ended after seeking back into its content.
  auto E = MakeOwned<TMemoryStream>();
  Int64 Start = 0;
  // Ended without content, the chunk keeps its eight header bytes and a size of 0.
  oxStreamBeginWriteChunk(E.get(), 1, Start);
  oxStreamEndWriteChunk(E.get(), Start);
  EXPECT_EQ(Hex(E.get()), "01 00 00 00 00 00 00 00");
  oxStreamBeginWriteChunk(E.get(), 2, Start);
  oxStreamWriteBytes(E.get(), {9, 9, 9});
  // The size follows the position and not the end of the stream. Three bytes were written, but
  // after stepping back one the chunk has size 2; the third 09 stays in the stream behind it,
  // where the next write would replace it.
  E->Seek(-1, soCurrent);
  oxStreamEndWriteChunk(E.get(), Start);
  EXPECT_EQ(E->Position(), Start + 2);
  EXPECT_EQ(Hex(E.get()), "01 00 00 00 00 00 00 00 02 00 00 00 02 00 00 00 09 09 09");
}

TEST(OXCStreamChunks, SizesThatDoNotFitRaise) {
  // Content of 2 GiB is only pretended here; the stream moves its position without holding data.
  TFarStream S;
  Int64 Start = 0;
  oxStreamBeginWriteChunk(&S, 1, Start);
  // One below the 32-bit signed maximum is accepted, and patching the size must bring the position
  // back to where the content ended.
  S.Seek(Start + 0x7FFFFFFE, soBeginning);
  oxStreamEndWriteChunk(&S, Start);
  EXPECT_EQ(S.Position(), Start + 0x7FFFFFFE);

  S.Seek(Start + 0x7FFFFFFF, soBeginning);
  // The message lists the size, the position and the content start: 2147483655 - 8 = 2147483647.
  // That size is refused although it would fit a signed 32-bit number.
  EXPECT_EQ(MessageOf<EInvalidOperation>([&] { oxStreamEndWriteChunk(&S, Start); }),
            u"StreamEndWriteChunk: 2147483647, 2147483655, 8");
  S.Seek(Start + 0x100000000LL, soBeginning);
  // 2^32 is 0 in its low 32 bits, so storing it cut down would describe an empty chunk.
  EXPECT_EQ(MessageOf<EInvalidOperation>([&] { oxStreamEndWriteChunk(&S, Start); }),
            u"StreamEndWriteChunk: 4294967296, 4294967304, 8");
  // A position before the content is no chunk either.
  S.Seek(4, soBeginning);
  EXPECT_EQ(MessageOf<EInvalidOperation>([&] { oxStreamEndWriteChunk(&S, Start); }),
            u"StreamEndWriteChunk: -4, 4, 8");
}

// ---------------------------------------------------------------------------------------------
// Stream wrapper

TEST(OXCStreamWrapper, ForwardsAndFreesWhatItOwns) {
  auto Inner = MakeOwned<TMemoryStream>();
  {
    // Without the second argument the wrapper does not own the stream, so Inner has to outlive it;
    // the inner scope ends the wrapper first, and Inner is used again afterwards.
    TOXCStreamWrapper W(Inner.get());
    EXPECT_EQ(W.Write("abcdef", 6), 6);
    EXPECT_EQ(W.Seek(2, soBeginning), 2);
    char Got[2];
    EXPECT_EQ(W.Read(Got, 2), 2);
    EXPECT_EQ(std::string(Got, 2), "cd");
    W.SetSize(3);
    EXPECT_EQ(W.Size(), 3);
    EXPECT_EQ(Inner->Size(), 3);
  }
  EXPECT_EQ(Inner->Size(), 3);  // not owned: still alive
  // Owned: freed with the wrapper (the leak check would tell otherwise).
  TOXCStreamWrapper Owner(MakeOwned<TMemoryStream>().release(), true);
  EXPECT_TRUE(Owner.OwnsStream());
  // A missing stream is refused on construction, so later calls need not expect one.
  EXPECT_THROW(TOXCStreamWrapper(nullptr), EArgumentNilException);
}

// ---------------------------------------------------------------------------------------------
// Buffered stream

TEST(OXCBufferedStream, BufferSizeAndTheFirstWindowLoadedFromTheStart) {
  // Requests under 1,024 bytes, negative ones included, fall back to 262,144; from 1,024 on the
  // size is taken as asked, without rounding.
  const std::pair<Integer, Integer> Sizes[] = {
      {0, 262144}, {1023, 262144}, {-5, 262144}, {1024, 1024}, {5000, 5000}};
  for (auto [Asked, Got] : Sizes) {
    auto Inner = StreamOf(TBytes{});
    TOXCBufferedStream B(Inner.get(), false, Asked);
    EXPECT_EQ(B.Buffer().Size(), Got) << Asked;
  }
  TSpyStream Inner(Pattern(100));
  // The wrapped stream stands in the middle on purpose: the buffered stream begins at position 0
  // regardless and loads its first window from there.
  Inner.Seek(50, soBeginning);
  TOXCBufferedStream B(&Inner);
  EXPECT_GE(Inner.Reads, 1);
  EXPECT_EQ(B.Buffer().Used(), 100);
  EXPECT_EQ(B.BufferPosition(), 0);
  EXPECT_EQ(B.Position(), 0);
  // The count after construction is the baseline, since filling the window may take more than one
  // read.
  const int ReadsAfterCreate = Inner.Reads;
  Byte Got[4];
  EXPECT_EQ(B.Read(Got, 4), 4);
  EXPECT_EQ(std::vector<Byte>(Got, Got + 4), Pattern(4));
  EXPECT_EQ(Inner.Reads, ReadsAfterCreate);  // served from the window
}

TEST(OXCBufferedStream, SizeWhileModifiedAndSeekClamping) {
  auto Inner = StreamOf(Pattern(100));
  TOXCBufferedStream B(Inner.get());
  // Clamped to the end, so the write that follows appends and leaves no gap.
  EXPECT_EQ(B.Seek(200, soBeginning), 100);
  EXPECT_EQ(B.Write("0123456789", 10), 10);
  // The size has to include pending bytes: 100 in the stream and 10 waiting in the buffer.
  EXPECT_EQ(B.Size(), 110);
  EXPECT_EQ(Inner->Size(), 100);  // not yet flushed
  EXPECT_TRUE(B.Modified());

  struct TCase {
    Int64 Offset;
    TSeekOrigin Origin;
    Int64 Expected;
  };
  // The rows run in order and depend on each other, as soCurrent starts where the previous row
  // ended: 50 + 20 = 70, and 70 - 100 is clamped to 0. INT64_MAX from the end would overflow if
  // simply added to 110, so clamping has to happen without that sum.
  const TCase Cases[] = {
      {-5, soBeginning, 0},      {50, soBeginning, 50},   {20, soCurrent, 70}, {-100, soCurrent, 0},
      {0, soEnd, 110},           {-10, soEnd, 100},       {1, soEnd, 110},     {INT64_MAX, soEnd, 110},
      {INT64_MIN, soCurrent, 0}, {110, soBeginning, 110}, {0, soCurrent, 110},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(B.Seek(C.Offset, C.Origin), C.Expected) << C.Offset << " from " << static_cast<int>(C.Origin);

  B.Flush();
  EXPECT_FALSE(B.Modified());
  std::vector<Byte> Expected = Pattern(100);
  for (char C : std::string("0123456789"))
    Expected.push_back(static_cast<Byte>(C));
  EXPECT_EQ(BytesOf(*Inner), Expected);
  EXPECT_EQ(B.Size(), 110);
}

TEST(OXCBufferedStream, PartialOverwritesKeepTheRestAcrossWindows) {
  // Over a stream that gives whole reads, and over one that trickles 100 bytes a read.
  for (Int64 Trickle : {0, 100}) {
    SCOPED_TRACE(Trickle);
    const std::vector<Byte> Original = Pattern(5000);
    // Declared outside the inner scope because the buffered stream does not own it, and its bytes
    // are checked after the buffer is gone.
    TSpyStream Inner(Original);
    Inner.Trickle = Trickle;
    std::vector<Byte> Expected = Original;
    {
      TOXCBufferedStream B(&Inner, false, 1024);
      EXPECT_EQ(B.Buffer().Used(), 1024);  // the window is filled however the stream trickles
      // In the first window, inside a later one, across the edge of two, back in the first, past the end.
      const std::pair<Int64, std::size_t> Writes[] = {{500, 4}, {3000, 10}, {1000, 100}, {5, 3}, {4990, 30}};
      // Goes up by one for each write, so a wrong byte tells which of the writes it came from.
      Byte Fill = 200;
      for (auto [At, Count] : Writes) {
        std::vector<Byte> Data(Count, Fill);
        B.Seek(At, soBeginning);
        EXPECT_EQ(B.Write(Data.data(), static_cast<Int64>(Count)), static_cast<Int64>(Count));
        // The model grows like the stream: the last write covers 4,990 to 5,019 and takes the size
        // from 5,000 to 5,020.
        if (Expected.size() < At + Count) Expected.resize(At + Count);
        std::copy(Data.begin(), Data.end(), Expected.begin() + At);
        ++Fill;
      }
      // What was written reads back before any flush.
      std::vector<Byte> All(6000);
      B.Seek(0, soBeginning);
      // Asking for more than there is returns what exists, 5,020 bytes, and these include bytes
      // not yet flushed.
      EXPECT_EQ(B.Read(All.data(), 6000), 5020);
      All.resize(5020);
      EXPECT_EQ(All, Expected);
    }
    // The destructor flushed.
    EXPECT_EQ(BytesOf(*Inner.Memory()), Expected);
  }
}

TEST(OXCBufferedStream, SequentialWriteAndReadThroughASmallBuffer) {
  const std::vector<Byte> Data = Pattern(10000, 7);
  auto Inner = MakeOwned<TMemoryStream>();
  {
    TOXCBufferedStream B(Inner.get(), false, 1024);
    // Neither 333 here nor 700 below divides 1,024, so pieces fall across window edges. The last
    // piece is shorter: 30 * 333 = 9,990 leaves 10 bytes.
    for (std::size_t I = 0; I < Data.size(); I += 333)
      B.WriteBuffer(Data.data() + I, static_cast<Int64>(std::min<std::size_t>(333, Data.size() - I)));
    EXPECT_EQ(B.Size(), 10000);
  }
  EXPECT_EQ(BytesOf(*Inner), Data);

  TOXCBufferedStream R(Inner.get(), false, 1024);
  std::vector<Byte> Got(10000);
  for (std::size_t I = 0; I < Got.size(); I += 700)
    R.ReadBuffer(Got.data() + I, static_cast<Int64>(std::min<std::size_t>(700, Got.size() - I)));
  EXPECT_EQ(Got, Data);
  Byte Extra;
  // Reading at the end gives 0 and leaves the position where it is.
  EXPECT_EQ(R.Read(&Extra, 1), 0);
  EXPECT_EQ(R.Position(), 10000);
  EXPECT_FALSE(R.Modified());
}

TEST(OXCBufferedStream, LargeReadsGoStraightIntoTheCallersMemory) {
  TSpyStream Inner(Pattern(8000));
  TOXCBufferedStream B(&Inner, false, 1024);
  B.Seek(10, soBeginning);
  // Leaves one modified byte in the window, which the large read below has to deal with.
  B.Write("w", 1);
  // The rest of the window from the buffer, then past it straight from the stream, after the
  // pending byte went there first.
  std::vector<Byte> Got(5000);
  B.Seek(1000, soBeginning);
  // Reset so that the value below belongs to the next read and not to the filling of the window.
  Inner.MaxRead = 0;
  EXPECT_EQ(B.Read(Got.data(), 5000), 5000);
  EXPECT_EQ(Got, Pattern(5000, 1000 % 251));
  // The window covers 0 to 1,023 and supplies 24 bytes from position 1,000; the other 4,976 are
  // asked from the stream in one request.
  EXPECT_GE(Inner.MaxRead, 5000 - 24);
  // The direct read left the window in place, still starting at 0, so it can go on serving the
  // first 1,024 bytes.
  EXPECT_EQ(B.BufferPosition(), 0);
  EXPECT_FALSE(B.Modified());
  EXPECT_EQ(static_cast<Byte*>(Inner.Memory()->Memory())[10], 'w');
  // Near the end the direct read comes up short like any other.
  B.Seek(7000, soBeginning);
  EXPECT_EQ(B.Read(Got.data(), 5000), 1000);
  EXPECT_EQ(std::vector<Byte>(Got.begin(), Got.begin() + 1000), Pattern(1000, 7000 % 251));
  EXPECT_EQ(B.Position(), 8000);
  // Small reads afterwards are served by a window again: the kept one, or a new one.
  Byte Two[2];
  B.Seek(10, soBeginning);
  B.ReadBuffer(Two, 2);
  // Position 10 holds the byte written earlier and 11 the untouched pattern, so the kept window is
  // still in step with the stream.
  EXPECT_EQ(std::vector<Byte>(Two, Two + 2), (std::vector<Byte>{'w', 11}));
  EXPECT_EQ(B.BufferPosition(), 0);
  B.Seek(3000, soBeginning);
  B.ReadBuffer(Two, 2);
  EXPECT_EQ(std::vector<Byte>(Two, Two + 2), Pattern(2, 3000 % 251));
  // Position 3,000 was outside the window, so a new one was loaded starting exactly there, not at
  // a multiple of the buffer size.
  EXPECT_EQ(B.BufferPosition(), 3000);
}

// Reads, seeks and writes through the window against the same steps on a plain byte array: every
// read gives the same bytes, every position is the same, and the stream ends up the same. Large
// reads go straight to the stream, after the window has handed out what it holds.
TEST(OXCBufferedStream, MixedReadsSeeksAndWritesMatchAPlainArray) {
  struct TStep {
    char Op;  // r: read A bytes, s: seek to A, w: write A bytes, f: flush
    Int64 A;
  };
  struct TCase {
    const char* Name;
    Integer BufferSize;
    Int64 Trickle;  // the wrapped stream's largest read, 0 for none
    std::vector<TStep> Steps;
  };
  // The content is 20,000 bytes long, so steps near that number test the end: from 19,000 a read
  // of 5,000 gives 1,000 and the next one gives 0. The write of 20 bytes at 19,995 extends the
  // content to 20,015.
  const TCase Cases[] = {
      {"window partly read, then a large read", 1024, 0, {{'r', 100}, {'r', 5000}, {'r', 10}, {'r', 3000}}},
      {"large reads at and near the end",
       1024,
       0,
       {{'s', 19000},
        {'r', 5000},
        {'r', 5000},
        {'s', 19990},
        {'r', 1024},
        {'r', 1},
        {'s', 20000},
        {'r', 4096}}},
      {"seeks after a direct read",
       1024,
       0,
       {{'r', 8000},
        {'s', 7990},
        {'r', 20},
        {'s', 500},
        {'r', 30},
        {'s', 100},
        {'r', 2000},
        {'s', 0},
        {'r', 5}}},
      {"writes around direct reads",
       1024,
       0,
       {{'r', 10},
        {'w', 50},
        {'r', 4000},
        {'w', 7},
        {'s', 30},
        {'r', 3000},
        {'s', 4050},
        {'r', 20},
        {'f', 0},
        {'r', 2000},
        {'s', 19995},
        {'w', 20},
        {'s', 19000},
        {'r', 2000}}},
      {"small and large steps across a larger window",
       4096,
       0,
       {{'r', 1},
        {'r', 4095},
        {'r', 4096},
        {'r', 3},
        {'r', 9000},
        {'r', 100},
        {'w', 5000},
        {'r', 4096},
        {'s', 1},
        {'r', 20000}}},
      {"a stream that gives short reads",
       1024,
       333,
       {{'r', 700}, {'r', 3000}, {'s', 10}, {'r', 1500}, {'w', 3}, {'r', 6000}, {'s', 19500}, {'r', 2000}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The model is a plain copy of the content. Each step is applied to it and to the buffered
    // stream, then position and size are compared, so the first step that differs is the one
    // reported.
    std::vector<Byte> Model = Pattern(20000, 3);
    TSpyStream Inner(Model);
    Inner.Trickle = C.Trickle;
    Int64 Position = 0;
    {
      TOXCBufferedStream B(&Inner, false, C.BufferSize);
      Byte Seed = 0;
      for (const TStep& Step : C.Steps) {
        SCOPED_TRACE(::testing::Message() << Step.Op << " " << Step.A << " at " << Position);
        switch (Step.Op) {
          case 'r': {
            std::vector<Byte> Got(static_cast<std::size_t>(Step.A), 0xEE);
            // Position stays within the model, because seeks are clamped and writes extend it; the
            // difference is therefore at least 0, and 0 at the end.
            const Int64 Expected = std::min<Int64>(Step.A, static_cast<Int64>(Model.size()) - Position);
            Inner.MaxRead = 0;
            ASSERT_EQ(B.Read(Got.data(), Step.A), Expected);
            Got.resize(static_cast<std::size_t>(Expected));
            EXPECT_EQ(Got, std::vector<Byte>(Model.begin() + Position, Model.begin() + Position + Expected));
            // A read of two windows or more cannot have come through the window alone.
            if (Expected >= 2 * C.BufferSize && C.Trickle == 0) {
              // The window can supply at most one buffer's worth, so the rest must appear as one
              // large request. In the first case 5,000 bytes at position 100 take 924 from the
              // window and 4,076 directly, above the bound of 3,976.
              EXPECT_GE(Inner.MaxRead, Expected - C.BufferSize);
            }
            Position += Expected;
            break;
          }
          case 's':
            // Computes the model's side; the real seek is made after the switch and has to return
            // this position.
            Position = std::min<Int64>(Step.A, static_cast<Int64>(Model.size()));
            break;
          case 'w': {
            const std::vector<Byte> Bytes =
                Pattern(static_cast<std::size_t>(Step.A), static_cast<Byte>(100 + Seed++));
            B.WriteBuffer(Bytes.data(), Step.A);
            if (Position + Step.A > static_cast<Int64>(Model.size()))
              Model.resize(static_cast<std::size_t>(Position + Step.A));
            std::copy(Bytes.begin(), Bytes.end(), Model.begin() + Position);
            Position += Step.A;
            break;
          }
          case 'f':
            B.Flush();
            EXPECT_FALSE(B.Modified());
            break;
        }
        if (Step.Op == 's') {
          EXPECT_EQ(B.Seek(Step.A, soBeginning), Position);
        }
        EXPECT_EQ(B.Position(), Position);
        // Checked after each step and so also while written bytes are still pending.
        EXPECT_EQ(B.Size(), static_cast<Int64>(Model.size()));
      }
    }
    // Compared after the scope has closed, since the destructor may have had the last bytes to
    // flush.
    EXPECT_EQ(BytesOf(*Inner.Memory()), Model);
  }
}

TEST(OXCBufferedStream, SetSizeGoesStraightToTheStream) {
  auto Inner = StreamOf(Pattern(100));
  {
    TOXCBufferedStream B(Inner.get());
    B.SetSize(50);
    EXPECT_EQ(Inner->Size(), 50);
    EXPECT_EQ(B.Size(), 50);
    // The window no longer serves the bytes past the new end.
    std::vector<Byte> Got(100);
    B.Seek(0, soBeginning);
    EXPECT_EQ(B.Read(Got.data(), 100), 50);

    // Pending bytes go first, so the later flush cannot grow the stream again.
    B.Seek(0, soBeginning);
    // Ten bytes are pending when the size is set to 5. If they stayed in the buffer, the flush on
    // destruction would write them out and bring the stream back to ten.
    B.Write("abcdefghij", 10);
    B.SetSize(5);
    EXPECT_EQ(Inner->Size(), 5);
    // The position was 10 and is pulled back to the new end.
    EXPECT_EQ(B.Position(), 5);
  }
  EXPECT_EQ(BytesOf(*Inner), (std::vector<Byte>{'a', 'b', 'c', 'd', 'e'}));
}

TEST(OXCBufferedStream, AGrownStreamShowsZerosNotOldBufferBytes) {
  auto Inner = StreamOf(Pattern(2000, 1));
  {
    TOXCBufferedStream B(Inner.get(), false, 1024);
    B.SetSize(100);   // the buffer still holds the old bytes 100..1023
    B.SetSize(2000);  // the stream's new bytes are zeros
    B.Seek(500, soBeginning);
    // Modifies one byte amid the new zeros. If the window still held its earlier content, flushing
    // it would carry old pattern bytes back into the stream along with the X.
    B.Write("X", 1);
  }
  std::vector<Byte> Expected = Pattern(100, 1);
  // Past the first 100 bytes the expected content is zero, apart from the single X.
  Expected.resize(2000, 0);
  Expected[500] = 'X';
  EXPECT_EQ(BytesOf(*Inner), Expected);
}

TEST(OXCBufferedStream, WriteErrorsReachFlushAndNotTheDestructor) {
  // A plain pointer is kept to switch the refusal on later; the buffered stream owns the object,
  // so the pointer is good until B is reset.
  TSpyStream* Inner = CreateObject<TSpyStream>(Pattern(10));
  auto B = MakeOwned<TOXCBufferedStream>(Inner, true);
  Inner->RefuseWrites = true;
  // Goes into the buffer without error although the stream refuses writes; the failure shows when
  // the bytes are sent on.
  B->Write("ab", 2);
  EXPECT_EQ(MessageOf<EWriteError>([&] { B->Flush(); }), u"Stream write error");
  // Gives the destructor something to flush. An exception leaving a destructor would normally end
  // the program, so this failure can be seen just by calling Flush beforehand.
  B->Write("cd", 2);
  B.reset();  // a failing flush on destruction is dropped; the owned stream is freed
}

TEST(OXCBufferedStream, EmptyStreams) {
  auto Inner = MakeOwned<TMemoryStream>();
  TOXCBufferedStream B(Inner.get());
  Byte X;
  EXPECT_EQ(B.Read(&X, 1), 0);
  EXPECT_EQ(B.Size(), 0);
  EXPECT_EQ(B.Seek(10, soBeginning), 0);
  // A write of no bytes does not mark the buffer as modified.
  EXPECT_EQ(B.Write(&X, 0), 0);
  EXPECT_FALSE(B.Modified());
}

// ---------------------------------------------------------------------------------------------
// Sub-stream

TEST(OXCSubStream, WindowIsClampedToTheWrappedStream) {
  auto Inner = StreamOf(Pattern(100));
  struct TCase {
    Int64 Offset, Size;
    Int64 ExpectedOffset, ExpectedSize;
  };
  // The offset is clamped first, then the size to what remains after it: 10 with 1,000 leaves 90,
  // and 200 becomes 100 with nothing left. A negative offset becomes 0 without shortening the
  // window, so -5 with 10 covers bytes 0 to 9, not 0 to 4.
  const TCase Cases[] = {
      {10, 1000, 10, 90}, {10, 20, 10, 20}, {200, 5, 100, 0},
      {-5, 10, 0, 10},    {50, -1, 50, 0},  {0, 100, 0, 100},
  };
  for (const TCase& C : Cases) {
    TOXCSubStream S(Inner.get(), C.Offset, C.Size);
    EXPECT_EQ(S.Offset(), C.ExpectedOffset) << C.Offset << "," << C.Size;
    EXPECT_EQ(S.Size(), C.ExpectedSize) << C.Offset << "," << C.Size;
  }

  TOXCSubStream S(Inner.get(), 10, 1000);
  std::vector<Byte> Got(200);
  EXPECT_EQ(S.Read(Got.data(), 200), 90);
  Got.resize(90);
  EXPECT_EQ(Got, Pattern(90, 10));
  EXPECT_EQ(S.Position(), 90);
  Byte X;
  EXPECT_EQ(S.Read(&X, 1), 0);
}

TEST(OXCSubStream, ReadsRepositionTheWrappedStreamAndSeekIsClamped) {
  auto Inner = StreamOf(Pattern(100));
  TOXCSubStream S(Inner.get(), 20, 30);
  Byte A[3], B[3];
  S.ReadBuffer(A, 3);
  // Moves the wrapped stream between two reads. The sub-stream keeps its own position and sets the
  // wrapped one before reading, so it continues at byte 23 and not at 91.
  Inner->Seek(90, soBeginning);
  Byte Other;
  Inner->ReadBuffer(&Other, 1);
  S.ReadBuffer(B, 3);
  EXPECT_EQ(std::vector<Byte>(A, A + 3), Pattern(3, 20));
  EXPECT_EQ(std::vector<Byte>(B, B + 3), Pattern(3, 23));

  struct TCase {
    Int64 Offset;
    TSeekOrigin Origin;
    Int64 Expected;
  };
  // The rows build on each other: after clamping to 0, a step of 7 gives 7, and INT64_MAX from
  // there must end at 30 without overflowing the sum.
  const TCase Cases[] = {{-1, soBeginning, 0},      {40, soBeginning, 30}, {-5, soEnd, 25},
                         {10, soEnd, 30},           {-100, soCurrent, 0},  {7, soCurrent, 7},
                         {INT64_MAX, soCurrent, 30}};
  for (const TCase& C : Cases)
    EXPECT_EQ(S.Seek(C.Offset, C.Origin), C.Expected) << C.Offset;
  S.Seek(-2, soEnd);
  Byte Tail[5];
  // Two bytes before the end of the window the read stops at the window's edge, though the wrapped
  // stream holds 50 bytes more.
  EXPECT_EQ(S.Read(Tail, 5), 2);
  EXPECT_EQ(Tail[1], Pattern(1, 49)[0]);
}

TEST(OXCSubStream, RefusesToBeModified) {
  auto Inner = StreamOf(Pattern(10));
  TOXCSubStream S(Inner.get(), 0, 10);
  // WriteBuffer is tried as well as Write and SetSize, since it is another way into the stream,
  // and the wrapped bytes are compared at the end.
  EXPECT_EQ(MessageOf<EOXCCannotModifyReadOnlyStream>([&] { S.Write("a", 1); }),
            u"You cannot modify read-only stream");
  EXPECT_EQ(MessageOf<EInvalidOperation>([&] { S.SetSize(2); }), u"You cannot modify read-only stream");
  EXPECT_THROW(S.WriteBuffer("a", 1), EOXCCannotModifyReadOnlyStream);
  EXPECT_EQ(BytesOf(*Inner), Pattern(10));
}

TEST(OXCSubStream, ThreadsSharingOneWindowEachGetDistinctBytes) {
  auto Inner = StreamOf(Pattern(4000));
  TOXCSubStream S(Inner.get(), 0, 4000);
  // Sized before the threads start and not resized afterwards, so each thread can append to its
  // own list without a lock.
  std::vector<std::vector<Byte>> Seen(4);
  std::vector<std::thread> Threads;
  std::atomic<Int64> Total{0};
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      Byte B;
      // Positioning the wrapped stream, reading and advancing have to happen as one step. If two
      // threads could mix these, some bytes would be handed out twice and others skipped.
      while (S.Read(&B, 1) == 1) {
        ++Total;
        Seen[static_cast<std::size_t>(T)].push_back(B);
      }
    });
  for (auto& T : Threads)
    T.join();
  EXPECT_EQ(Total, 4000);
  // Which thread gets which byte is open, so occurrences are counted and not their order. With
  // 4,000 = 15 * 251 + 235, the values 0 to 234 occur 16 times and 235 to 250 occur 15 times.
  std::vector<int> Counts(251, 0);
  for (auto& List : Seen)
    for (Byte B : List)
      ++Counts[B];
  // Every byte value of the pattern came exactly as often as it is in the window.
  std::vector<int> Expected(251, 0);
  for (Byte B : Pattern(4000))
    ++Expected[B];
  EXPECT_EQ(Counts, Expected);
}

// ---------------------------------------------------------------------------------------------
// Compare, copy, assign

TEST(OXCStreamCompare, MemoryAndOtherStreams) {
  TSpyStream Self(Pattern(10));
  EXPECT_TRUE(oxStreamCompare(&Self, &Self));
  // The same object on both sides is equal without a single read.
  EXPECT_EQ(Self.Reads, 0);
  EXPECT_TRUE(oxStreamCompare(nullptr, nullptr));
  EXPECT_FALSE(oxStreamCompare(&Self, nullptr));

  auto M1 = StreamOf(Pattern(300));
  auto M2 = StreamOf(Pattern(300));
  auto M3 = StreamOf(Pattern(299));
  auto Empty1 = StreamOf(TBytes{});
  auto Empty2 = StreamOf(TBytes{});
  EXPECT_TRUE(oxStreamCompare(M1.get(), M2.get()));
  EXPECT_FALSE(oxStreamCompare(M1.get(), M3.get()));
  EXPECT_TRUE(oxStreamCompare(Empty1.get(), Empty2.get()));
  M2->Seek(7, soBeginning);
  // Changes the last byte, which was 299 - 251 = 48, so a comparison that stops early would miss
  // it. The seek before it shows that the position does not limit what is compared.
  static_cast<Byte*>(M2->Memory())[299] = 0;
  EXPECT_FALSE(oxStreamCompare(M1.get(), M2.get()));

  // Across several blocks of 65,535 bytes, and with a memory stream on one side.
  std::vector<Byte> Big = Pattern(200000);
  TSpyStream A(Big), B(Big);
  auto MBig = StreamOf(Big);
  // Different starting positions: the comparison covers both streams from their beginning and puts
  // each position back afterwards.
  A.Seek(7, soBeginning);
  B.Seek(13, soBeginning);
  EXPECT_TRUE(oxStreamCompare(&A, &B));
  EXPECT_TRUE(oxStreamCompare(&A, MBig.get()));
  EXPECT_LE(A.MaxRead, 65535);
  // Flips one bit in the third block, which spans 131,070 to 196,604. The positions checked below
  // must be restored on this early exit too.
  static_cast<Byte*>(B.Memory()->Memory())[150000] ^= 1;
  EXPECT_FALSE(oxStreamCompare(&A, &B));
  EXPECT_EQ(A.Position(), 7);
  EXPECT_EQ(B.Position(), 13);
}

TEST(OXCStreamCopy, CopiesInBlocksFromTheGivenPlace) {
  std::vector<Byte> Data = Pattern(150000);
  TSpyStream Source(Data);
  TSpyStream Target;
  Source.Seek(100, soBeginning);
  // With a count, copying starts at the source's current position, here 100. The 149,000 bytes go
  // in two blocks of 61,440 and one of 26,120.
  oxStreamCopy(&Target, &Source, 149000);
  EXPECT_EQ(BytesOf(*Target.Memory()), std::vector<Byte>(Data.begin() + 100, Data.begin() + 149100));
  EXPECT_LE(Source.MaxRead, 61440);
  EXPECT_LE(Target.MaxWrite, 61440);

  auto Nothing = MakeOwned<TMemoryStream>();
  // Zero and negative counts copy nothing and raise nothing.
  oxStreamCopy(Nothing.get(), &Source, 0);
  oxStreamCopy(Nothing.get(), &Source, -5);
  EXPECT_EQ(Nothing->Size(), 0);

  auto Part = MakeOwned<TMemoryStream>();
  // With four arguments the third is the place in the source and the fourth the count: five bytes
  // from offset 10.
  oxStreamCopy(Part.get(), &Source, 10, 5);
  EXPECT_EQ(BytesOf(*Part), Pattern(5, 10));

  auto Whole = MakeOwned<TMemoryStream>();
  Source.Seek(0, soEnd);
  // Without a count the whole source is copied from its beginning, even though it stands at its
  // end.
  oxStreamCopy(Whole.get(), &Source);
  EXPECT_EQ(BytesOf(*Whole), Data);

  Source.Seek(149990, soBeginning);
  auto Short = MakeOwned<TMemoryStream>();
  // Ten bytes are left and 20 are asked for, so the copy raises and does not settle for a short
  // result.
  EXPECT_THROW(oxStreamCopy(Short.get(), &Source, 20), EReadError);
}

TEST(OXCStreamCopy, AMemoryTargetGrowsOnceAndOnlyByWhatTheSourceHolds) {
  class TCountingMemory : public TMemoryStream {
   public:
    int Grows = 0;

   protected:
    void* Realloc(Int64& NewCapacity) override {
      // Counts requests that enlarge the block; FCapacity still holds the old capacity at this
      // point.
      if (NewCapacity > FCapacity) ++Grows;
      return TMemoryStream::Realloc(NewCapacity);
    }
  };
  auto Source = StreamOf(Pattern(150000));
  auto Target = MakeOwned<TCountingMemory>();
  // Gives the target some content first, so the copy has to append; the growth this causes is
  // excluded by Before.
  Target->WriteBuffer("ab", 2);
  const int Before = Target->Grows;
  oxStreamCopy(Target.get(), Source.get(), 150000);
  // The room for all 150,000 bytes is made in one step, where growing block by block would move
  // the content repeatedly.
  EXPECT_EQ(Target->Grows - Before, 1);
  EXPECT_EQ(Target->Size(), 150002);

  // A count far beyond the source fails on the missing bytes without reserving them.
  Source->SetPosition(0);
  auto Huge = MakeOwned<TMemoryStream>();
  EXPECT_THROW(oxStreamCopy(Huge.get(), Source.get(), Int64(1) << 40), EReadError);
  // The request was for 2^40 bytes. Capacity may reach what the source holds plus one MemoryDelta
  // for rounding, whatever count was asked.
  EXPECT_LE(Huge->Capacity(), 150000 + TMemoryStream::MemoryDelta);
}

TEST(OXCStreamCopy, AssignAndReadMemoryStream) {
  auto Source = StreamOf(Pattern(50));
  auto Target = StreamOf(Pattern(80, 9));
  Target->Seek(30, soBeginning);
  // Replaces the whole content, whatever the target's position: the 80 old bytes make way for 50,
  // with no old tail left.
  oxStreamAssign(Target.get(), Source.get());
  EXPECT_EQ(BytesOf(*Target), Pattern(50));
  // Assigning a stream to itself must keep the content; emptying the target first would destroy
  // the source.
  oxStreamAssign(Target.get(), Target.get());
  EXPECT_EQ(BytesOf(*Target), Pattern(50));

  Source->SetPosition(5);
  TOwned<TMemoryStream> Read = oxStreamReadMemoryStream(Source.get(), 10);
  EXPECT_EQ(BytesOf(*Read), Pattern(10, 5));
  // The new stream is rewound and ready to read, while the source has moved on by the ten bytes
  // taken.
  EXPECT_EQ(Read->Position(), 0);
  EXPECT_EQ(Source->Position(), 15);
  // A count of 0 gives an empty stream and not a null pointer, so the result can be used directly.
  EXPECT_EQ(oxStreamReadMemoryStream(Source.get(), 0)->Size(), 0);
  // From position 15 there are 35 bytes left, one fewer than asked; a negative count raises the
  // same error.
  EXPECT_THROW(oxStreamReadMemoryStream(Source.get(), 36), EReadError);
  EXPECT_THROW(oxStreamReadMemoryStream(Source.get(), -1), EReadError);
}

}  // namespace
