// The ZIP layer: listing and reading archives written by hand here (and by 7-Zip for Deflate64
// when it is installed), every fault of the directory and of the data raising EZipError with its
// member, the Deflate64 inflater, and archives written by the layer read back by libzip, by our
// reader and by unzip.
#include "platform/rtl/System.Zip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "TestSupport.h"
#include "ZipTestSupport.h"

using namespace ziptest;

namespace {

// Every test that changes the process-wide limits puts the defaults back.
struct TLimitsScope {
  // The destructor puts back default-constructed limits, not the ones in force before, so scopes
  // must not be nested. Because it runs on scope exit, a test that returns early still leaves the
  // next one with the defaults.
  explicit TLimitsScope(const TZipLimits& Limits) { SetZipLimits(Limits); }
  ~TLimitsScope() { SetZipLimits(TZipLimits()); }
};

// The shell's own lookup decides: exit status 0 means the name was found on the path. Name goes
// into the command unquoted, so pass plain literals only.
bool HasTool(const char* Name) {
  return std::system((std::string("command -v ") + Name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs fn, expecting EZipError with the cause and the member.
void ExpectZipError(const std::function<void()>& Fn, TZipErrorCause Cause, const UnicodeString& Member) {
  try {
    Fn();
    ADD_FAILURE() << "nothing raised";
  } catch (const EZipError& E) {
    // Causes are compared as int so that a mismatch prints as two numbers; the exception's text is
    // added because the number alone says little about which check raised it.
    EXPECT_EQ(static_cast<int>(E.Cause()), static_cast<int>(Cause)) << U8(E.Message());
    EXPECT_EQ(E.MemberName(), Member);
    EXPECT_FALSE(E.Message().empty());
  } catch (const std::exception& E) {
    ADD_FAILURE() << "raised another exception: " << E.what();
  }
}

// Opens the archive and reads every entry, as a caller that takes all of it.
std::vector<TBytes> ReadAll(const TBytes& Archive) {
  // The reader is given a bare pointer, so the stream is declared first and therefore destroyed
  // last. Exceptions from opening and from reading both leave this function, which lets a caller
  // test for either with one call.
  auto Stream = StreamOf(Archive);
  TZipReader Reader(Stream.get());
  std::vector<TBytes> Result;
  for (Integer I = 0; I < Reader.Count(); ++I)
    Result.push_back(BytesOf(*Reader.ReadEntry(I)));
  return Result;
}

TEST(SystemZip, SafeNamesRefuseWhatCouldLeaveTheFolder) {
  // Names are judged by their parts between separators. A part that is exactly "." or "..", or
  // empty (leading, doubled or trailing separator), is refused, while "a..b" and ".hidden" are
  // ordinary parts. A colon is refused wherever it stands, and so are control characters up to
  // 0x1F.
  struct TCase {
    const char16_t* Name;
    bool Safe;
  } Cases[] = {
      {u"skin.xml", true},
      {u"views\\phone\\main.xml", true},
      {u"images\\Button Play (2).png", true},
      {u"views\\t\u00e9l\u00e9phone\\a.xml", true},
      {u"a..b\\.hidden", true},
      {u"", false},
      {u"\\etc\\x", false},
      {u"views\\..\\..\\x.xml", false},
      {u"..", false},
      {u"views\\.\\x.xml", false},
      {u"views\\\\x.xml", false},
      {u"views\\", false},
      {u"C:\\x.xml", false},
      {u"x.xml:stream", false},
      {u"a\tb.xml", false},
      {u"a\nb", false},
      {u"\x1f", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Name));
    // The predicate and the raising check must agree on each name, so both are run against the
    // same row.
    EXPECT_EQ(IsSafeZipMemberName(C.Name), C.Safe);
    if (C.Safe)
      EXPECT_NO_THROW(CheckZipMemberName(C.Name));
    else
      ExpectZipError([&] { CheckZipMemberName(C.Name); }, zcUnsafeName, C.Name);
  }
}

TEST(SystemZip, TheDirectoryListsNamesSizesMethodsAndFolders) {
  const TBytes Text = BytesOf("hello hello hello hello");
  TDeflate64Writer W = WideDeflate64();
  // Finish appends the end-of-block code, so it is called once and its result kept; Output is not
  // changed by it and can still be used in the tables below.
  const TBytes Wide = W.Finish();
  // Three ways to spell a name are mixed here: flagged UTF-8, unflagged bytes that are valid
  // UTF-8, and bytes that are not. 0x81 cannot start a UTF-8 sequence, so that name falls back to
  // the code page, where it is u-umlaut. The "b" and "e" after it are written as escapes because
  // as letters they would be read as more hex digits of \x81.
  const TBytes Archive = BuildZip({
      {"views/", {}, 0},
      {"views/main.xml", Text, 8},
      {"stored.bin", Pattern(300), 0},
      {"empty.txt", {}, 0},
      {"wide.bin", W.Output(), 9, Wide},
      {"caf\xc3\xa9.txt", Text, 0, std::nullopt, std::nullopt, std::nullopt, 0x800},  // flagged UTF-8
      {"na\xc3\xafve.txt", Text, 0},                                                  // valid UTF-8, no flag
      {"\x81\x62\x65r.txt", Text, 0},                                                 // code page 437
  });
  auto Stream = StreamOf(Archive);
  TZipReader Reader(Stream.get());
  struct TExpect {
    const char16_t* Name;
    Int64 Size;
    Word Method;
    bool Folder;
  } Expected[] = {
      {u"views/", 0, 0, true},
      {u"views/main.xml", Int64(Text.size()), 8, false},
      {u"stored.bin", 300, 0, false},
      {u"empty.txt", 0, 0, false},
      {u"wide.bin", Int64(W.Output().size()), 9, false},
      {u"caf\u00e9.txt", Int64(Text.size()), 0, false},
      {u"na\u00efve.txt", Int64(Text.size()), 0, false},
      {u"\u00fcber.txt", Int64(Text.size()), 0, false},
  };
  // Fatal on mismatch, because the loop indexes Expected by the reader's count.
  ASSERT_EQ(Reader.Count(), Integer(std::size(Expected)));
  for (Integer I = 0; I < Reader.Count(); ++I) {
    const TZipEntry& E = Reader.Entry(I);
    SCOPED_TRACE(U8(E.Name));
    EXPECT_EQ(E.Name, Expected[I].Name);
    EXPECT_EQ(E.Size, Expected[I].Size);
    EXPECT_EQ(E.Method, Expected[I].Method);
    EXPECT_EQ(E.IsFolder, Expected[I].Folder);
    EXPECT_FALSE(E.Encrypted);
  }
  EXPECT_EQ(Reader.Entry(1).CRC, Crc32(Text));
  // The compressed size is the length of the packed stream, while Size for the same entry is the
  // length of what it inflates to.
  EXPECT_EQ(Reader.Entry(4).CompressedSize, Int64(Wide.size()));
  // With eight entries the last index is 7, so 8 is the first one refused.
  EXPECT_THROW(Reader.Entry(8), EArgumentOutOfRangeException);
  EXPECT_THROW(Reader.Entry(-1), EArgumentOutOfRangeException);
}

TEST(SystemZip, EntriesReadBackTheirExactBytesInEveryMethod) {
  // 21 + 70,000 bytes, more than the 65,536 that Deflate64 can reach back, so the literal-only
  // stream has to carry on past a full window.
  const TBytes Text = Concat(BytesOf("views/phone/main.xml "), Pattern(70000));
  TDeflate64Writer W = WideDeflate64();
  TDeflate64Writer Short;
  Short.Literals(Text);
  const TBytes ShortStream = Short.Finish();
  const TBytes WideStream = W.Finish();
  // A Deflate64 stream may hold stored blocks too: one of 3 bytes, then the final fixed block.
  TBytes Mixed = {0x00, 0x03, 0x00, 0xFC, 0xFF, 'x', 'y', 'z'};
  {
    TDeflate64Writer Tail;
    // Five bytes at distance 3 reach back over the block boundary into "xyz" and overlap their own
    // output, giving "xyzxy". Tail knows nothing of the stored block and its own Output holds
    // zeros, which is why the expected text is spelled out in the table.
    Tail.Match(5, 3);
    // The stored block ends on a byte boundary, so the next block's bytes can simply be appended.
    // Its header byte 0x00 means not final and type 0, followed by the length 0x0003 and its
    // complement 0xFFFC.
    Mixed = Concat(Mixed, Tail.Finish());
  }
  struct TCase {
    const char* Name;
    TRawEntry Entry;
    TBytes Expected;
  } Cases[] = {
      {"stored", {"a.bin", Text, 0}, Text},
      {"deflate", {"a.bin", Text, 8}, Text},
      {"deflate, best", {"a.bin", Text, 8, RawDeflate(Text, 9)}, Text},
      {"deflate64 literals", {"a.bin", Text, 9, ShortStream}, Text},
      {"deflate64 wide matches", {"a.bin", W.Output(), 9, WideStream}, W.Output()},
      {"deflate64 stored then fixed", {"a.bin", BytesOf("xyzxyzxy"), 9, Mixed}, BytesOf("xyzxyzxy")},
      {"empty stored", {"a.bin", {}, 0}, {}},
      {"empty deflate", {"a.bin", {}, 8}, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<TBytes> Read = ReadAll(BuildZip({C.Entry}));
    ASSERT_EQ(Read.size(), 1u);
    // Compared with == inside EXPECT_TRUE so that a failure reports the two sizes instead of the
    // contents.
    EXPECT_TRUE(Read[0] == C.Expected) << Read[0].size() << " bytes against " << C.Expected.size();
  }
  // Into a stream that is not a memory stream, from its position.
  auto Stream = StreamOf(BuildZip({{"a.bin", Text, 8}}));
  TZipReader Reader(Stream.get());
  TBytesStream Target(BytesOf("head"));
  // Moving to the end makes the entry land after "head": 4 + 70,021 bytes. Written from the start,
  // it would cover those four bytes and the size would be 70,021.
  Target.Seek(0, soEnd);
  Reader.ReadEntry(0, &Target);
  EXPECT_EQ(Target.Size(), Int64(4 + Text.size()));
}

TEST(SystemZip, FaultsOfTheDirectoryAndTheDataRaiseNamingTheMember) {
  const TBytes Text = Concat(BytesOf("some text that deflates "), Pattern(5000));
  TBytes BadDeflate = RawDeflate(Text);
  // XOR with a non-zero mask is certain to change the byte, whatever zlib produced there. The
  // middle is hit so that the damage falls in the compressed data rather than at its edges.
  BadDeflate[BadDeflate.size() / 2] ^= 0x55;
  BadDeflate[BadDeflate.size() / 2 + 1] ^= 0xAA;
  TDeflate64Writer FarBack;
  FarBack.Literals(BytesOf("abc"));
  // Three literals plus ten copied bytes make 13, the size this entry declares below, so the
  // distance is the only thing left to refuse.
  FarBack.Match(10, 4);  // one byte before the start
  const TBytes FarBackStream = FarBack.Finish();
  TDeflate64Writer Bomb;  // 70 bytes that inflate to a megabyte
  // One literal, then 16 matches of 65,538 at distance 1 that repeat it: 1,048,609 bytes. The
  // entry declares a single byte, so the inflater has to give up at the declared size instead of
  // producing the rest.
  Bomb.Literals(BytesOf("z"));
  for (int I = 0; I < 16; ++I)
    Bomb.Match(65538, 1);
  const TBytes BombStream = Bomb.Finish();
  TDeflate64Writer Plain;
  Plain.Literals(Text);
  const TBytes PlainStream = Plain.Finish();
  // The headers are built from this shortened stream, so its compressed size is declared correctly
  // and the fault shows only when the inflater runs out of input.
  const TBytes Truncated64(PlainStream.begin(), PlainStream.begin() + PlainStream.size() / 2);
  // 0x07 is binary 111: the lowest bit marks the final block and the next two give the type, 3,
  // which the format reserves.
  const TBytes BadType = {0x07, 0x00};  // block type 3

  // Reading fails: the directory is fine, the data is not.
  struct TReadCase {
    const char* Name;
    // The entry's arguments run name, data, method, compressed bytes, declared size, CRC, flags; a
    // std::nullopt keeps the true value, so each row lies in the one place it is about.
    TRawEntry Entry;
    TZipErrorCause Cause;
  } ReadCases[] = {
      {"stored, wrong CRC", {"m.txt", Text, 0, std::nullopt, std::nullopt, 0x12345678u}, zcCRCMismatch},
      {"deflate, wrong CRC", {"m.txt", Text, 8, std::nullopt, std::nullopt, 0x12345678u}, zcCRCMismatch},
      {"deflate64, wrong CRC", {"m.txt", Text, 9, PlainStream, std::nullopt, 0x12345678u}, zcCRCMismatch},
      {"deflate, damaged data", {"m.txt", Text, 8, BadDeflate}, zcDamaged},
      {"deflate, longer than declared",
       {"m.txt", Text, 8, std::nullopt, uint32_t(Text.size() - 1)},
       zcSizeMismatch},
      {"deflate, shorter than declared",
       {"m.txt", Text, 8, std::nullopt, uint32_t(Text.size() + 1)},
       zcSizeMismatch},
      {"deflate64, longer than declared",
       {"m.txt", Text, 9, PlainStream, uint32_t(Text.size() - 1)},
       zcSizeMismatch},
      {"deflate64, shorter than declared",
       {"m.txt", Text, 9, PlainStream, uint32_t(Text.size() + 1)},
       zcSizeMismatch},
      {"deflate64, a bomb", {"m.txt", BytesOf("z"), 9, BombStream}, zcSizeMismatch},
      {"deflate64, distance beyond the output", {"m.txt", BytesOf("abc"), 9, FarBackStream, 13u}, zcDamaged},
      {"deflate64, cut short", {"m.txt", Text, 9, Truncated64}, zcDamaged},
      {"deflate64, bad block type", {"m.txt", Text, 9, BadType}, zcDamaged},
      {"encrypted", {"m.txt", Text, 0, std::nullopt, std::nullopt, std::nullopt, 0x0001}, zcEncrypted},
      {"unsupported method", {"m.txt", Text, 14, Text}, zcUnsupportedMethod},
      {"unknown method", {"m.txt", Text, 97, Text}, zcUnsupportedMethod},
  };
  for (const TReadCase& C : ReadCases) {
    SCOPED_TRACE(C.Name);
    // A sound entry stands before the faulty one: the archive must open and entry 0 must read even
    // though entry 1 cannot.
    auto Stream = StreamOf(BuildZip({{"first.txt", BytesOf("ok"), 0}, C.Entry}));
    // Held in an optional so that construction can have its own try block. An archive that fails
    // to open is a failure of the test here, not the expected error, and the loop moves on to the
    // next case.
    std::optional<TZipReader> Opened;
    try {
      Opened.emplace(Stream.get());
    } catch (const EZipError& E) {
      ADD_FAILURE() << U8(E.Message());
      continue;
    }
    TZipReader& Reader = *Opened;
    EXPECT_EQ(TextOf(*Reader.ReadEntry(0)), "ok");
    // Encryption and method are stated in the entry's header, so CheckReadable can refuse them
    // without reading data. The other causes come to light only while the data is read.
    if (C.Cause == zcEncrypted || C.Cause == zcUnsupportedMethod)
      ExpectZipError([&] { Reader.CheckReadable(1); }, C.Cause, u"m.txt");
    ExpectZipError([&] { Reader.ReadEntry(1); }, C.Cause, u"m.txt");
  }

  // Opening fails: no archive, or a directory beyond the limits.
  TZipLimits Small;
  // Each limit is broken by its own row: four entries against 3, 1,001 bytes against 1,000, 800 +
  // 800 = 1,600 against 1,500, nine characters against 8. The total is blamed on the member that
  // crosses it, "b"; too many entries is blamed on none. The declared 0xFFFFFFF0 must be taken as
  // unsigned, since as a signed 32-bit number it would be -16 and pass.
  Small.MaxEntries = 3;
  Small.MaxMemberSize = 1000;
  Small.MaxTotalSize = 1500;
  Small.MaxNameLength = 8;
  struct TOpenCase {
    const char* Name;
    TBytes Archive;
    TZipErrorCause Cause;
    const char16_t* Member;
  } OpenCases[] = {
      {"no bytes", {}, zcNotAnArchive, u""},
      {"text", BytesOf("this is no ZIP archive at all, only some text"), zcNotAnArchive, u""},
      {"four entries", BuildZip({{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}}), zcTooManyEntries, u""},
      {"member too large", BuildZip({{"a", Pattern(1001), 0}}), zcMemberTooLarge, u"a"},
      {"a bomb's declared size", BuildZip({{"a", BytesOf("z"), 8, std::nullopt, 0xFFFFFFF0u}}),
       zcMemberTooLarge, u"a"},
      {"too large together", BuildZip({{"a", Pattern(800), 0}, {"b", Pattern(800), 0}}), zcArchiveTooLarge,
       u"b"},
      {"name too long", BuildZip({{"123456789", {}}}), zcNameTooLong, u"123456789"},
  };
  for (const TOpenCase& C : OpenCases) {
    SCOPED_TRACE(C.Name);
    auto Stream = StreamOf(C.Archive);
    ExpectZipError([&] { TZipReader Reader(Stream.get(), Small); }, C.Cause, C.Member);
    // The process-wide limits serve readers made without their own.
    TLimitsScope Scope(Small);
    // The same stream is used again after the first constructor raised, so opening must not depend
    // on where that attempt left the position.
    ExpectZipError([&] { TZipReader Reader(Stream.get()); }, C.Cause, C.Member);
  }
  // Exactly at the limits is allowed.
  auto AtLimits = StreamOf(BuildZip({{"12345678", Pattern(1000), 0}, {"b", Pattern(500), 8}, {"c", {}}}));
  // Three entries, 1,000 bytes in the largest, 1,000 + 500 + 0 = 1,500 together and a name of
  // eight characters: each limit is met exactly, so only values above it may raise.
  EXPECT_NO_THROW(TZipReader(AtLimits.get(), Small));
  // The defaults are the documented ones.
  const TZipLimits Defaults;
  EXPECT_EQ(Defaults.MaxEntries, 65536);
  EXPECT_EQ(Defaults.MaxMemberSize, Int64(256) * 1024 * 1024);
  EXPECT_EQ(Defaults.MaxTotalSize, Int64(1024) * 1024 * 1024);
  EXPECT_EQ(Defaults.MaxNameLength, 1024);
}

TEST(SystemZip, TruncationAtEverySixteenthRaisesAndNeverCrashes) {
  TDeflate64Writer W;
  W.Literals(Pattern(3000));
  // The match is longer than its distance, so it copies the last 1,000 bytes twice, the second
  // time from its own output.
  W.Match(2000, 1000);
  const TBytes Archive = BuildZip({{"a.xml", Concat(BytesOf("<a/>"), Pattern(4000)), 8},
                                   {"b.bin", Pattern(2000), 0},
                                   {"c.bin", W.Output(), 9, W.Finish()}});
  for (int Sixteenth = 0; Sixteenth < 16; ++Sixteenth) {
    SCOPED_TRACE(Sixteenth);
    // Multiplying before dividing keeps the cut points spread evenly. Sixteenth 0 gives no bytes
    // at all, and 15 still cuts off the end record, so the directory cannot be found at any of
    // them.
    const TBytes Cut(Archive.begin(), Archive.begin() + Archive.size() * Sixteenth / 16);
    EXPECT_THROW(ReadAll(Cut), EZipError);
  }
  // Read whole, the same archive gives its three entries, so the errors above come from the
  // cutting.
  EXPECT_EQ(ReadAll(Archive).size(), 3u);
}

// A memory stream that refuses every byte from the Limit-th on.
class TFailingStream : public TMemoryStream {
 public:
  explicit TFailingStream(Int64 ALimit) : FLimit(ALimit) {}
  Int64 Write(const void* Buffer, Int64 Count) override {
    // For example, with a limit of 10, position 4 and 8 bytes offered, 6 are written; at or past
    // the limit the result is 0, never negative. The short count is returned rather than raised,
    // so the caller has to notice it.
    const Int64 Room = std::max<Int64>(0, std::min(Count, FLimit - Position()));
    return TMemoryStream::Write(Buffer, Room);
  }

 private:
  Int64 FLimit;
};

TEST(SystemZip, WrittenArchivesReadBackInOrderWithUTF8Names) {
  const std::vector<std::pair<UnicodeString, TBytes>> Members = {
      {u"skin.xml", BytesOf("<skin/>")},
      {u"views/phone/main.xml", Concat(BytesOf("<view>"), Pattern(20000))},
      {u"images/caf\u00e9 \u00fcber.png", Pattern(5000, 7)},
      {u"empty.txt", {}},
      {u"a/b/c/d.bin", Noise(3000, 3)},
  };
  TZipWriter Writer;
  for (const auto& [Name, Data] : Members) {
    auto Source = StreamOf(Data);
    Source->Seek(0, soEnd);  // read from its start whatever its position
    // Source is destroyed at the end of this pass, long before SaveToStream, so Add must have
    // taken the content by the time it returns.
    Writer.Add(Name, Source.get());
  }
  EXPECT_EQ(Writer.Count(), Integer(Members.size()));
  TMemoryStream Target;
  Writer.SaveToStream(&Target);
  const TBytes Archive = BytesOf(Target);

  Target.SetPosition(0);
  TZipReader Reader(&Target);
  ASSERT_EQ(Reader.Count(), Integer(Members.size()));
  for (Integer I = 0; I < Reader.Count(); ++I) {
    SCOPED_TRACE(U8(Members[I].first));
    EXPECT_EQ(Reader.Entry(I).Name, Members[I].first);
    // Deflate is expected for the empty member and the noise too, although neither gets smaller by
    // it.
    EXPECT_EQ(Reader.Entry(I).Method, ZipMethodDeflate);
    EXPECT_TRUE(BytesOf(*Reader.ReadEntry(I)) == Members[I].second);
  }
  // The UTF-8 flag (bit 11) in the central directory: set for the non-ASCII name only.
  for (size_t P = 0; P + 46 <= Archive.size(); ++P) {
    // Bytes 50 4B 01 02 begin a central directory header of 46 fixed bytes followed by the name.
    // The loop bound keeps the fixed part inside the archive. The name's length is at offset 28,
    // low byte first, and the flags at 8 and 9, so bit 11 is 0x08 of the second flag byte.
    if (!(Archive[P] == 0x50 && Archive[P + 1] == 0x4B && Archive[P + 2] == 1 && Archive[P + 3] == 2))
      continue;
    const size_t NameLength = Archive[P + 28] | (Archive[P + 29] << 8);
    const std::string Name(Archive.begin() + P + 46, Archive.begin() + P + 46 + NameLength);
    const bool Ascii = std::all_of(Name.begin(), Name.end(), [](char C) { return (C & 0x80) == 0; });
    EXPECT_EQ((Archive[P + 9] & 0x08) != 0, !Ascii) << Name;
  }
  if (HasTool("unzip")) {
    TTempFolder Folder;
    Folder.Write("out.zip", std::string_view(reinterpret_cast<const char*>(Archive.data()), Archive.size()));
    EXPECT_EQ(std::system(("unzip -tqq " + (Folder / "out.zip").string() + " >/dev/null 2>&1").c_str()), 0);
  } else {
    // Logged, not skipped, because the checks that follow do not need the tool.
    GTEST_LOG_(INFO) << "unzip is not installed: the written archive is not checked by unzip";
  }

  // An empty writer gives an empty archive that opens.
  TMemoryStream Empty;
  TZipWriter().SaveToStream(&Empty);
  Empty.SetPosition(0);
  // An archive without members still has its end record, unlike the stream of no bytes at all,
  // which is refused as not an archive.
  EXPECT_EQ(TZipReader(&Empty).Count(), 0);
}

TEST(SystemZip, RefusedOrFailedWritesLeaveTheTargetAsItWas) {
  // Names are refused when added, before anything is written.
  struct TCase {
    const char16_t* Name;
    TZipErrorCause Cause;
  } Cases[] = {
      {u"views/../../x.xml", zcUnsafeName},
      {u"/etc/x", zcUnsafeName},
      {u"C:/x", zcUnsafeName},
      {u"a//b", zcUnsafeName},
      {u"views/", zcUnsafeName},
      {u"", zcUnsafeName},
      {u"a\u0001", zcUnsafeName},
      {u"skin.xml", zcDuplicateName},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Name));
    TZipWriter Writer;
    auto Source = StreamOf(BytesOf("data"));
    // This first member gives the last row its duplicate, and the count of 1 afterwards shows that
    // a refused name leaves the writer unchanged.
    Writer.Add(u"skin.xml", Source.get());
    ExpectZipError([&] { Writer.Add(C.Name, Source.get()); }, C.Cause, C.Name);
    EXPECT_EQ(Writer.Count(), 1);
  }
  // A target that fails part-way is given back what it held.
  TZipWriter Writer;
  auto Source = StreamOf(Noise(4000, 9));
  Writer.Add(u"a.bin", Source.get());
  Writer.Add(u"b.bin", Source.get());
  TMemoryStream Whole;
  Writer.SaveToStream(&Whole);
  // Four bytes are already in the target, so a limit of 4 refuses the archive's first byte, 10
  // lets six through, the half stops in mid-archive, and the size plus 3 refuses just the last
  // byte.
  for (Int64 FailAt : {Int64(4), Int64(10), Whole.Size() / 2, Whole.Size() + 3}) {
    SCOPED_TRACE(FailAt);
    TFailingStream Target(FailAt);
    Target.WriteBuffer("abcd", 4);
    ExpectZipError([&] { Writer.SaveToStream(&Target); }, zcWriteFailed, u"");
    // Both the content and the position must be back: bytes left behind the "abcd" would show in
    // the text. The writer is saved from again in each pass, so a failed save must not use it up.
    EXPECT_EQ(TextOf(Target), "abcd");
    EXPECT_EQ(Target.Position(), 4);
  }
}

TEST(SystemZip, Deflate64FromAnotherWriterOpensAndUnzipAgrees) {
  // Our own Deflate64 archive first: unzip must agree that it is sound.
  TDeflate64Writer W = WideDeflate64();
  const TBytes Ours = BuildZip({{"wide.bin", W.Output(), 9, W.Finish()}});
  // The noise repeats at a distance of 70,000, beyond the 65,536 that Deflate64 can reach; the
  // pattern after it gives the packer something to shrink.
  const TBytes Data = Concat(Noise(70000, 5), Concat(Noise(70000, 5), Pattern(100000)));
  TTempFolder Folder;
  Folder.Write("ours.zip", std::string_view(reinterpret_cast<const char*>(Ours.data()), Ours.size()));
  Folder.Write("data.bin", std::string_view(reinterpret_cast<const char*>(Data.data()), Data.size()));
  if (HasTool("unzip"))
    EXPECT_EQ(std::system(("unzip -tqq " + (Folder / "ours.zip").string() + " >/dev/null 2>&1").c_str()), 0);
  else
    GTEST_LOG_(INFO) << "unzip is not installed: our Deflate64 archive is not checked by unzip";

  const char* SevenZip = HasTool("7zz") ? "7zz" : HasTool("7z") ? "7z" : nullptr;
  // Skipping returns from the test, which is why the check of our own archive comes before it.
  if (!SevenZip)
    GTEST_SKIP() << "7-Zip (7zz or 7z) is not installed: no Deflate64 archive from another writer";
  // The command changes into the folder first, so that the member is named data.bin without a path
  // and the archive lands beside it.
  const std::string Command = "cd " + Folder.Path().string() + " && " + SevenZip +
                              " a -tzip -mm=Deflate64 theirs.zip data.bin >/dev/null 2>&1";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  if (HasTool("unzip")) {
    EXPECT_EQ(std::system(("unzip -tqq " + (Folder / "theirs.zip").string() + " >/dev/null 2>&1").c_str()),
              0);
  }
  const std::string Theirs = Folder.Read("theirs.zip");
  auto Stream = StreamOf(Theirs);
  TZipReader Reader(Stream.get());
  ASSERT_EQ(Reader.Count(), 1);
  // Without this check the test could pass on an archive that was packed with another method and
  // say nothing about Deflate64.
  EXPECT_EQ(Reader.Entry(0).Method, ZipMethodDeflate64);
  EXPECT_TRUE(BytesOf(*Reader.ReadEntry(0)) == Data);
  // The same data as Deflate reads the same.
  EXPECT_TRUE(ReadAll(BuildZip({{"data.bin", Data, 8}}))[0] == Data);
}

TEST(SystemZip, TheInflaterAloneStopsAtItsCap) {
  TDeflate64Writer W = WideDeflate64();
  const TBytes Stream = W.Finish();
  // The old content must be replaced, not added to, for the comparison below to hold.
  TBytes Out = BytesOf("old");
  // The cap is exactly the output's length and must be accepted; one byte less, in the next call,
  // must raise and carry the member name passed in.
  InflateDeflate64(Stream.data(), Stream.size(), W.Output().size(), Out);
  EXPECT_TRUE(Out == W.Output());
  ExpectZipError([&] { InflateDeflate64(Stream.data(), Stream.size(), W.Output().size() - 1, Out, u"x"); },
                 zcSizeMismatch, u"x");
  ExpectZipError([&] { InflateDeflate64(Stream.data(), 0, 100, Out); }, zcDamaged, u"");
  // Dynamic blocks come from zlib: a stream without length-258 matches reads the same in both.
  const TBytes Text = Noise(20000, 11);
  // Code 285 means a length of 258 in Deflate but 3 plus a 16-bit number in Deflate64, so a plain
  // stream is a fair input only while that code does not occur.
  const TBytes Packed = RawDeflate(Text);
  InflateDeflate64(Packed.data(), Packed.size(), Text.size(), Out);
  EXPECT_TRUE(Out == Text);
}

}  // namespace
