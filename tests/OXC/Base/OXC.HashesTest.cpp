/*
 * Checks the hash classes and the plain hash functions against fixed values and against each
 * other. A run is Initialize, one or more calls of Update, then Finalize, and its running data
 * sits in a TOXCHashState that the caller owns, so a hash object can stay const. HashBytes makes
 * such a run over a byte array and gives the reference result for the stream and thread tests.
 * TTestStream is a source outside memory, which makes Update read block by block, and TTestDigest
 * puts another algorithm or provider under the digest code.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Hashes.h"

#include "TestSupport.h"

namespace {

// A stream that is no memory stream, over a copy of some bytes. With UnknownSize it behaves as a
// pipe: no size and no position.
class TTestStream : public TStream {
 public:
  explicit TTestStream(TBytes AData, bool AUnknownSize = false)
      : FData(std::move(AData)), FUnknownSize(AUnknownSize) {}
  Int64 Read(void* Buffer, Int64 Count) override {
    // Caps the count at what is left: with 600 bytes and the position at 512, a request for 256
    // gives 88 and the next one 0. The lower bound of 0 matters because Seek does not clamp, so
    // the position may lie past the end.
    const Int64 N = std::max<Int64>(0, std::min<Int64>(Count, Int64(FData.size()) - FPosition));
    if (N > 0) std::memcpy(Buffer, FData.data() + FPosition, size_t(N));
    FPosition += N;
    return N;
  }
  Int64 Write(const void*, Int64) override { return 0; }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    // Refuses without moving, so a pipe-like stream is still read from its first byte.
    if (FUnknownSize) return -1;
    FPosition = Origin == soBeginning ? Offset
                : Origin == soCurrent ? FPosition + Offset
                                      : Int64(FData.size()) + Offset;
    return FPosition;
  }
  Int64 GetSize() override { return FUnknownSize ? -1 : Int64(FData.size()); }

 private:
  TBytes FData;
  bool FUnknownSize;
  Int64 FPosition = 0;
};

// A digest whose algorithm and provider a test chooses.
class TTestDigest : public TOXCHashCryptoApiBased {
 public:
  TTestDigest(Cardinal AAlgorithm, const Char* AProvider = nullptr)
      : FAlgorithm(AAlgorithm), FProvider(AProvider) {}
  Cardinal GetAlgorithm() const override { return FAlgorithm; }
  const Char* GetProvider() const override { return FProvider; }

 private:
  Cardinal FAlgorithm;
  const Char* FProvider;
};

// Makes one complete run with a state of its own, so calls for the same hash object share no
// running data. Initialize must come first and Finalize last, since Finalize gives up the state's
// record.
Variant HashBytes(const TOXCHash& Hash, const TBytes& Bytes) {
  TOXCHashState State;
  Hash.Initialize(State);
  Hash.Update(State, Bytes);
  Variant Result;
  Hash.Finalize(State, Result);
  return Result;
}

// ---------------------------------------------------------------------------------------------

TEST(ElfHash, Values) {
  struct TCase {
    UnicodeString Text;
    bool IgnoreCase;
    Integer Want;
  };
  // The sum moves up four bits before each unit is added: for AB, 0x41 becomes 0x410, and adding
  // 0x42 gives 0x452. The first letter reaches the top nibble at the seventh unit, as 0x41 shifted
  // by 24 bits.
  const TCase Cases[] = {
      {u"A", false, 0x41},
      {u"AB", false, 0x452},
      {u"ab", true, 0x452},
      {u"ABCDEFGHIJ", false, 0x089EEAAA},  // long enough for the high nibble to fold back
      {u"abcdefghij", true, 0x089EEAAA},
      {u"The quick brown fox", false, 0x03BA7E18},
      {u"", false, 0},
      {u"", true, 0},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(oxElfHash(C.Text, C.IgnoreCase), C.Want) << U8(C.Text);
  const UnicodeString Text = u"AB";
  EXPECT_EQ(oxElfHash(Text.data(), 0, false), 0);
  EXPECT_EQ(oxElfHash(Text.data(), -3, true), 0);
  EXPECT_EQ(oxElfHash(Text.data(), 1, false), 0x41) << "only Length units count";
}

TEST(ElfHash, IgnoringCaseMatchesTheUpperCaseTextOnBothSidesOfTheShortBuffer) {
  // Latin, accented and Cyrillic letters, with a digit that has no case.
  const UnicodeString LowerPart = u"az\u00E9\u044F9";
  const UnicodeString UpperPart = u"AZ\u00C9\u042F9";
  // 63, 64 and 65 lie around a limit of 64 units, and 300 is far beyond it. The parts have five
  // units each, so length 1 tests one plain letter and the longer texts repeat every kind of
  // letter.
  for (size_t Length : {1u, 63u, 64u, 65u, 300u}) {
    UnicodeString Lower, Upper;
    for (size_t I = 0; I < Length; ++I) {
      Lower += LowerPart[I % LowerPart.size()];
      Upper += UpperPart[I % UpperPart.size()];
    }
    EXPECT_EQ(oxElfHash(Lower, true), oxElfHash(Upper, false)) << Length;
    EXPECT_EQ(oxElfHash(Upper, true), oxElfHash(Upper, false)) << Length;
    EXPECT_NE(oxElfHash(Lower, false), oxElfHash(Upper, false)) << Length;
    EXPECT_EQ(oxElfHash(Upper, false) & 0xF0000000, 0) << "the top nibble is always clear";
  }
}

// ---------------------------------------------------------------------------------------------

TEST(BobJenkins, PublishedLookup3Values) {
  const char* Text = "Four score and seven years ago";
  EXPECT_EQ(oxHashLittle("", 0, 0), 0xDEADBEEFu);
  // With no bytes the result is 0xDEADBEEF plus the start value, modulo 2^32: twice 0xDEADBEEF is
  // 0x1BD5B7DDE, and the carry drops off.
  EXPECT_EQ(oxHashLittle("", 0, 0xDEADBEEFu), 0xBD5B7DDEu);
  EXPECT_EQ(oxHashLittle(Text, 30, 0), 0x17770551u);
  EXPECT_EQ(oxHashLittle(Text, 30, 1), 0xCD628161u);
  // Every tail length and an unaligned start read the same bytes as an aligned copy.
  const TBytes Data = Pattern(64);
  // lookup3 takes 12 bytes at a time, so lengths up to 40 meet every remainder, both with and
  // without whole blocks before it.
  for (size_t Length = 0; Length <= 40; ++Length) {
    std::vector<Byte> Shifted(Length + 1);
    std::memcpy(Shifted.data() + 1, Data.data(), Length);
    EXPECT_EQ(oxHashLittle(Shifted.data() + 1, Length, 7), oxHashLittle(Data.data(), Length, 7)) << Length;
  }
}

TEST(BobJenkins, ResultsAndChaining) {
  const TOXCHashBobJenkins Hash;
  const Variant V = Hash.Calculate(u"Four score and seven years ago", TEncoding::UTF8());
  EXPECT_EQ(VarType(V), varInteger);
  EXPECT_EQ(V.AsInteger(), 0x17770551);
  EXPECT_EQ(Hash.Calculate(u"").AsInteger(), 0) << "an empty text adds nothing to the start value";

  // Values above 0x7FFFFFFF come back as negative integers.
  bool SawNegative = false;
  // One-letter texts are enough to meet results with the top bit set. SawNegative fails the test
  // if none of the 26 did, since the conversion to a negative number would then go unchecked.
  for (Char C = u'a'; C <= u'z'; ++C) {
    const std::string S(1, char(C));
    const Integer Want = static_cast<Integer>(oxHashLittle(S.data(), 1, 0));
    EXPECT_EQ(Hash.Calculate(UnicodeString(1, C), TEncoding::UTF8()).AsInteger(), Want);
    SawNegative = SawNegative || Want < 0;
  }
  EXPECT_TRUE(SawNegative);

  // Two updates chain through the state: not the hash of the joined bytes.
  TOXCHashState State;
  Hash.Initialize(State);
  Hash.Update(State, AnsiString("Four score"));
  Hash.Update(State, AnsiString(" and seven years ago"));
  Variant Chained;
  Hash.Finalize(State, Chained);
  // The result of the first update is the start value of the second, so where the text is cut
  // matters to the hash.
  const Cardinal First = oxHashLittle("Four score", 10, 0);
  EXPECT_EQ(Chained.AsInteger(), static_cast<Integer>(oxHashLittle(" and seven years ago", 20, First)));
  EXPECT_NE(Chained.AsInteger(), 0x17770551);

  // The caller upper-cases for a case-insensitive hash.
  EXPECT_EQ(Hash.Calculate(AnsiUpperCase(u"Mixed Case"), nullptr), Hash.Calculate(u"MIXED CASE", nullptr));
}

TEST(BobJenkins, DataOfAGibibyteOrMoreIsHashedInChainedChunks) {
  const size_t Chunk = TOXCHashBobJenkins::ChunkSize;
  // Five bytes more than one chunk force a second pass over a short tail. The sum must still fit
  // an Integer, the type in which Update takes its count.
  const size_t Size = Chunk + 5;
  // Zero pages cost no memory until written; only the last page is.
  void* Map = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(Map, MAP_FAILED);
  Byte* Data = static_cast<Byte*>(Map);
  std::memcpy(Data + Chunk, "tail!", 5);
  // Reads from the inside out: the first chunk is hashed with start value 3, and its result starts
  // the hash of the tail.
  const Cardinal Want = oxHashLittle(Data + Chunk, 5, oxHashLittle(Data, Chunk, 3));

  const TOXCHashBobJenkins Hash;
  TOXCHashState State;
  Hash.Initialize(State);
  State.Value = 3;
  Hash.Update(State, Data, static_cast<Integer>(Size));
  EXPECT_EQ(State.Value, Want);
  munmap(Map, Size);
}

// ---------------------------------------------------------------------------------------------

TEST(CRC32, CheckValues) {
  const TOXCHashCRC32 Hash;
  const Variant Check = Hash.Calculate(u"123456789", TEncoding::UTF8());
  EXPECT_EQ(VarType(Check), varLongWord);
  EXPECT_EQ(Check.AsCardinal(), 0x89A1897Fu);
  EXPECT_EQ(Hash.Calculate(u"").AsCardinal(), 0u) << "no bytes";
  // Most significant bit first, not reflected: one byte 01 gives the polynomial itself.
  EXPECT_EQ(HashBytes(Hash, {0x01}).AsCardinal(), 0x04C11DB7u);
  EXPECT_EQ(HashBytes(Hash, {0x00, 0x00}).AsCardinal(), 0u) << "no initial value, no final XOR";

  // The CRC runs on over several updates.
  TOXCHashState State;
  Hash.Initialize(State);
  Hash.Update(State, AnsiString("1234"));
  Hash.Update(State, BytesOf("56789"));
  Variant Split;
  Hash.Finalize(State, Split);
  EXPECT_EQ(Split.AsCardinal(), 0x89A1897Fu);
  EXPECT_EQ(State.Record, nullptr) << "Finalize releases the record";
}

TEST(CRC32, ResetStartsOver) {
  const TOXCHashCRC32 Hash;
  TOXCHashState State;
  Hash.Initialize(State);
  Hash.Update(State, AnsiString("garbage"));
  // Reset drops what was fed but keeps the state in use, so no second Initialize is needed.
  // Anything left of the first text would change the CRC.
  Hash.Reset(State);
  Hash.Update(State, AnsiString("123456789"));
  Variant Result;
  Hash.Finalize(State, Result);
  EXPECT_EQ(Result.AsCardinal(), 0x89A1897Fu);
}

// ---------------------------------------------------------------------------------------------

TEST(MD5, DigestsAsLowerCaseHexText) {
  const TOXCHashMD5 Hash;
  struct TCase {
    UnicodeString Text;
    TEncoding* Encoding;
    const char* Want;
  };
  // A null encoding hashes the text's own UTF-16 units, hence the same digest as
  // TEncoding::Unicode(). For U+00E9 the bytes are C3 A9 in UTF-8, E9 00 in little endian and 00
  // E9 in big endian, which makes three digests. The empty text has the same digest in both its
  // cases, so neither a byte order mark nor a terminator is hashed.
  const TCase Cases[] = {
      {u"", nullptr, "d41d8cd98f00b204e9800998ecf8427e"},
      {u"", TEncoding::UTF8(), "d41d8cd98f00b204e9800998ecf8427e"},
      {u"abc", TEncoding::UTF8(), "900150983cd24fb0d6963f7d28e17f72"},
      {u"\u00E9", TEncoding::UTF8(), "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
      {u"\u00E9", nullptr, "ed71e8ffd3d8c47c1a2e22c53cd384aa"},  // the UTF-16 LE units
      {u"\u00E9", TEncoding::Unicode(), "ed71e8ffd3d8c47c1a2e22c53cd384aa"},
      {u"\u00E9", TEncoding::BigEndianUnicode(), "a6ab6ea090589b1059e464f58b424d24"},
      {u"Gr\u00FC\u00DFe \u20AC", TEncoding::UTF8(), "c2d9cb867a8247ec486e7cb3d510fd7a"},
      {u"Gr\u00FC\u00DFe \u20AC", nullptr, "cfb34560733d12b68028978b095145dc"},
  };
  for (const TCase& C : Cases) {
    const Variant V = Hash.Calculate(C.Text, C.Encoding);
    EXPECT_EQ(VarType(V), varUString);
    EXPECT_EQ(U8(V.AsString()), C.Want)
        << U8(C.Text) << " in " << (C.Encoding ? U8(C.Encoding->EncodingName()) : "UTF-16");
  }
  EXPECT_EQ(HashBytes(Hash, BytesOf("abc")).AsString(), u"900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5, ResetAndStateMisuse) {
  const TOXCHashMD5 Hash;
  TOXCHashState State;
  Hash.Initialize(State);
  Hash.Update(State, AnsiString("garbage"));
  Hash.Reset(State);
  Hash.Update(State, AnsiString("abc"));
  Variant Result;
  Hash.Finalize(State, Result);
  EXPECT_EQ(Result.AsString(), u"900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(State.Record, nullptr);

  // A finalized, a never-initialized or a foreign state is refused, never read.
  EXPECT_THROW(Hash.Finalize(State, Result), EArgumentException);
  EXPECT_THROW(Hash.Update(State, AnsiString("x")), EArgumentException);
  TOXCHashState Fresh;
  EXPECT_THROW(TOXCHashCRC32().Update(Fresh, AnsiString("x")), EArgumentException);
  TOXCHashState Crc;
  TOXCHashCRC32().Initialize(Crc);
  // A record belongs to the kind of hash that made it. Both directions are tried: a CRC state with
  // MD5 here and an MD5 state with CRC below.
  EXPECT_THROW(Hash.Update(Crc, AnsiString("x")), EArgumentException);
  EXPECT_THROW(Hash.Reset(Crc), EArgumentException);
  TOXCHashState Md5;
  Hash.Initialize(Md5);
  EXPECT_THROW(TOXCHashCRC32().Finalize(Md5, Result), EArgumentException);
  // An abandoned run frees its record with the state (the sanitizer reports a leak otherwise).
}

TEST(MD5, AlgorithmAndProviderHooks) {
  EXPECT_EQ(TOXCHashMD5().GetAlgorithm(), 0x8003u);
  EXPECT_EQ(TOXCHashMD5().GetProvider(), nullptr);
  EXPECT_EQ(TOXCHashMD5().GetProviderType(), 1u);
  EXPECT_EQ(TTestDigest(CALG_SHA_256).Calculate(u"abc", TEncoding::UTF8()).AsString(),
            u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(TTestDigest(CALG_MD5, u"default").Calculate(u"abc", TEncoding::UTF8()).AsString(),
            u"900150983cd24fb0d6963f7d28e17f72");
  TOXCHashState State;
  EXPECT_THROW(TTestDigest(0x1234).Initialize(State), EOSError);
  EXPECT_THROW(TTestDigest(CALG_MD5, u"no such provider").Initialize(State), EOSError);
  // A provider name is matched as a whole: this one begins with default, a name that works above,
  // and must still be refused.
  EXPECT_THROW(TTestDigest(CALG_MD5, u"default\" or \"x").Initialize(State), EOSError);
  EXPECT_EQ(State.Record, nullptr) << "a failed Initialize leaves no half-made record";
}

// ---------------------------------------------------------------------------------------------

TEST(HashStream, MemoryStreamIsHashedFromItsPositionInOnePass) {
  TMemoryStream Stream;
  const TBytes Data = Pattern(1000);
  Stream.WriteBuffer(Data);
  Stream.SetPosition(200);
  const TBytes Rest(Data.begin() + 200, Data.end());
  int Calls = 0;
  const TOXCHashProgressEvent OnProgress = [&Calls](TObject*, Single) { ++Calls; };
  const TOXCHashMD5 MD5;
  const TOXCHashBobJenkins BobJenkins;
  for (const TOXCHash* Hash :
       {static_cast<const TOXCHash*>(&MD5), static_cast<const TOXCHash*>(&BobJenkins)}) {
    TOXCHashState State;
    Hash->Initialize(State);
    Hash->Update(State, &Stream, OnProgress);
    Variant Got;
    Hash->Finalize(State, Got);
    EXPECT_EQ(Got, HashBytes(*Hash, Rest)) << U8(Hash->ClassName());
    // Since the position does not move, the second hash of the loop sees the same 800 bytes
    // without a new SetPosition.
    EXPECT_EQ(Stream.Position(), 200) << "the position stays";
  }
  EXPECT_EQ(Calls, 0);

  // A position at or past the end, or before the start, hashes nothing.
  for (Int64 Position : {Int64(1000), Int64(5000), Int64(-4)}) {
    Stream.SetPosition(Position);
    TOXCHashState State;
    TOXCHashCRC32().Initialize(State);
    TOXCHashCRC32().Update(State, &Stream);
    Variant Got;
    TOXCHashCRC32().Finalize(State, Got);
    EXPECT_EQ(Got.AsCardinal(), 0u) << Position;
  }
}

TEST(HashStream, OtherStreamsAreReadInBlocksWithProgress) {
  const TBytes Data = Pattern(600);
  const Variant Want = HashBytes(TOXCHashMD5(), Data);
  struct TCase {
    const char* Name;
    bool UnknownSize;
    std::vector<Single> Progress;
  };
  // 600 bytes are read as 256, 256 and 88, so with a size the reports are about 42.7, 85.3 and 100
  // percent. Without a size no percentage can be formed and each report is 0. There are four of
  // them for three blocks of data, as the end is noticed only after the last block.
  const TCase Cases[] = {
      {"sized", false, {256.0f / 600 * 100, 512.0f / 600 * 100, 100.0f}},
      // No size and no position, as a pipe: read to the end all the same.
      {"unknown size", true, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const TCase& C : Cases) {
    TTestStream Stream(Data, C.UnknownSize);
    std::vector<Single> Progress;
    const TOXCHashProgressEvent OnProgress = [&Progress](TObject* Sender, Single Value) {
      EXPECT_EQ(Sender, nullptr);
      Progress.push_back(Value);
    };
    TOXCHashState State;
    TOXCHashMD5().Initialize(State);
    TOXCHashMD5().Update(State, &Stream, OnProgress);
    Variant Got;
    TOXCHashMD5().Finalize(State, Got);
    EXPECT_EQ(Got, Want) << C.Name;
    ASSERT_EQ(Progress.size(), C.Progress.size()) << C.Name;
    for (size_t I = 0; I < Progress.size(); ++I)
      EXPECT_FLOAT_EQ(Progress[I], C.Progress[I]) << C.Name << " " << I;
  }

  // Starting in the middle hashes the rest; an empty stream is done at once.
  TTestStream Middle(Data);
  Middle.SetPosition(100);
  TOXCHashState State;
  TOXCHashMD5().Initialize(State);
  TOXCHashMD5().Update(State, &Middle);
  Variant Got;
  TOXCHashMD5().Finalize(State, Got);
  EXPECT_EQ(Got, HashBytes(TOXCHashMD5(), TBytes(Data.begin() + 100, Data.end())));

  TTestStream Empty({});
  std::vector<Single> Progress;
  // A state may be used again once Finalize has ended its run; Initialize begins the next one.
  TOXCHashMD5().Initialize(State);
  // A size of 0 gives no percentage to work out, so the empty stream is a case of its own: one
  // report of 100.
  TOXCHashMD5().Update(State, &Empty, [&Progress](TObject*, Single Value) { Progress.push_back(Value); });
  TOXCHashMD5().Finalize(State, Got);
  EXPECT_EQ(Got.AsString(), u"d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Progress, std::vector<Single>{100.0f});
}

TEST(Hashes, RunsInDifferentThreadsDoNotMeet) {
  const TBytes Data = Pattern(5000);
  const Variant WantMD5 = HashBytes(TOXCHashMD5(), Data);
  const Variant WantCRC = HashBytes(TOXCHashCRC32(), Data);
  std::vector<int> Failures(4, 0);
  std::vector<std::thread> Threads;
  // T is captured by value because the loop goes on changing it. Each thread writes only its own
  // element of Failures, so no lock is needed.
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 50; ++I) {
        if (HashBytes(TOXCHashMD5(), Data) != WantMD5) ++Failures[T];
        if (HashBytes(TOXCHashCRC32(), Data) != WantCRC) ++Failures[T];
      }
    });
  // The threads must be joined before Failures is read and before the locals they refer to go
  // away.
  for (std::thread& Thread : Threads)
    Thread.join();
  EXPECT_EQ(Failures, std::vector<int>(4, 0));
}

}  // namespace
