// The generator read back by the tests' own parser and inflaters (and unzip where installed):
// well-formed archives hold exactly the members, order, methods and bytes asked for; the
// Deflate64 encoder's streams decode to their input and use the codes only Deflate64 has; every
// hostile form carries exactly the fault it is named for.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "SkinGenTestSupport.h"

namespace {

using namespace skingen;
using namespace skingen_test;

// The member's bytes as the archive holds them, decoded by a path that is not the generator's.
TBytes Decoded(const TBytes& Archive, const TEntry& E) {
  // The central directory entry decides how to decode, not the local header, so a check that cares
  // about the local method has to compare it separately. An entry with no data still goes through
  // the decoder for its method.
  const TBytes Payload = PayloadOf(Archive, E);
  switch (E.Method) {
    case 0:
      return Payload;
    case 8:
      return ZlibInflate(Payload);
    // The flag true selects the Deflate64 reading, in which length code 285 and distance codes 30
    // and 31 have their wide meaning. zlib's inflate has no such mode, so method 9 needs the
    // reference decoder.
    case 9:
      return ReferenceInflate(Payload, true);
  }
  // A method outside 0, 8 and 9 throws instead of returning empty bytes, which a comparison with
  // an empty member would accept.
  throw TParseError("method " + std::to_string(E.Method));
}

// A machine without unzip passes: the helper prints a note and returns. With unzip present, a
// non-zero result from UnzipTest is a non-fatal failure, so the caller carries on with its next
// case.
void ExpectUnzipAccepts(const TBytes& Archive, const std::string& Stem) {
  if (!HaveUnzip()) {
    std::printf("unzip is not installed: the check by unzip -t is left out\n");
    return;
  }
  EXPECT_EQ(UnzipTest(Archive, Stem), 0) << "unzip -t refuses " << Stem;
}

// ---------------------------------------------------------------------------------------------
// Well-formed archives

struct TWellFormedCase {
  // Used twice: as the trace text on a failure and as the stem handed to UnzipTest.
  const char* Label;
  std::vector<TMember> Members;
  TArchiveOptions Options;
};

// This builder and the two after it start from default options and change a single field, so a
// case that uses one differs from the defaults in that respect alone.
TArchiveOptions Zip64EndOptions() {
  TArchiveOptions O;
  O.Zip64End = true;
  return O;
}
TArchiveOptions CommentOptions(std::string Comment) {
  TArchiveOptions O;
  O.Comment = std::move(Comment);
  return O;
}
TArchiveOptions PrefixOptions(TBytes Prefix) {
  TArchiveOptions O;
  O.Prefix = std::move(Prefix);
  return O;
}

std::vector<TWellFormedCase> WellFormedCases() {
  // Members is taken by value, so Change edits a copy and Mixed stays as it was for the next case.
  // Passing it by reference would pile the changes of earlier cases onto later ones.
  auto With = [](std::vector<TMember> Members, auto Change) {
    for (TMember& M : Members)
      Change(M);
    return Members;
  };
  const std::vector<TMember> Mixed = {
      Member("skin.xml", "<skin/>"), Member("views/phone/main.xml", "<view/>"),
      Member("noise.bin", NoisyBytes(100000, 7)), Member("text.txt", std::string(5000, 'x'))};
  // In code page 437 the byte 0x82 is an accented e, but alone it is not valid UTF-8. The name
  // therefore goes in with the UTF-8 flag forced clear, while the two-byte form in the "names"
  // case leaves the flag to the writer.
  TMember Cp437 = Member("\x82t\x82.xml", "cp437");
  Cp437.Utf8Flag = TUtf8Flag::Clear;
  TMember Commented = Member("c.txt", "c");
  Commented.Comment = "entry comment";
  std::vector<TWellFormedCase> Cases;
  Cases.push_back({"stored", With(Mixed, [](TMember& M) { M.Method = TMethod::Stored; }), {}});
  Cases.push_back({"deflate", Mixed, {}});
  Cases.push_back({"deflate64", With(Mixed, [](TMember& M) { M.Method = TMethod::Deflate64; }), {}});
  Cases.push_back({"descriptor", With(Mixed, [](TMember& M) { M.DataDescriptor = true; }), {}});
  // Zip64 on a member and Zip64End on the archive are separate switches. This case sets both; the
  // next sets only the member's, together with a descriptor, and expects no zip64 end record.
  Cases.push_back({"zip64", With(Mixed, [](TMember& M) { M.Zip64 = true; }), Zip64EndOptions()});
  Cases.push_back(
      {"zip64-descriptor", With(Mixed, [](TMember& M) { M.Zip64 = M.DataDescriptor = true; }), {}});
  Cases.push_back({"folders-and-empty",
                   {FolderMember("views/"), Member("empty.txt", ""), Member("views/a.xml", "a"),
                    Member("stored-empty", "", TMethod::Stored)},
                   {}});
  Cases.push_back({"names", {Member("views/\xC3\xA9t\xC3\xA9.xml", "utf8"), Cp437}, {}});
  Cases.push_back({"comments", {Commented}, CommentOptions("archive comment")});
  Cases.push_back({"prefix", {Member("a.txt", "a")}, PrefixOptions(Bytes("#!/bin/sh\nexit 0\n"))});
  Cases.push_back({"backslash", {Member("views\\phone\\a.xml", "b")}, {}});
  return Cases;
}

TEST(SkinGenWellFormed, HoldsTheMembersAsAsked) {
  for (const TWellFormedCase& C : WellFormedCases()) {
    SCOPED_TRACE(C.Label);
    const TBytes Archive = WriteZip(C.Members, C.Options);
    const TZipView View = Parse(Archive);
    // Fatal, because the loop below indexes both lists with the same I. Pairing by position is
    // also what checks the order of the members. A failure here returns from the whole test, so
    // later cases do not run.
    ASSERT_EQ(View.Entries.size(), C.Members.size());
    EXPECT_EQ(View.Comment, C.Options.Comment);
    EXPECT_EQ(View.Zip64End, C.Options.Zip64End);
    for (size_t I = 0; I < C.Members.size(); ++I) {
      const TMember& M = C.Members[I];
      const TEntry& E = View.Entries[I];
      SCOPED_TRACE(M.Name);
      EXPECT_EQ(E.Name, M.Name);
      EXPECT_EQ(E.Local.Name, M.Name);
      EXPECT_EQ(E.Comment, M.Comment);
      // The enum maps to the ids the format stores: 0 for stored, 8 for Deflate, and 9 for
      // whatever remains, here Deflate64.
      EXPECT_EQ(E.Method, M.Method == TMethod::Stored ? 0 : M.Method == TMethod::Deflate ? 8 : 9);
      EXPECT_EQ(E.Local.Method, E.Method);
      EXPECT_EQ(E.Flags, E.Local.Flags);
      // Masking with 0x80 finds non-ASCII bytes whether char is signed or not; a test such as Ch <
      // 128 would be true for every signed char.
      const bool Ascii = std::all_of(M.Name.begin(), M.Name.end(), [](char Ch) { return (Ch & 0x80) == 0; });
      // Bit 11 of the flags marks a UTF-8 name. It is expected only when the name has a non-ASCII
      // byte and the member did not ask for it clear: set for the UTF-8 name in "names", clear for
      // its code page 437 neighbour and for plain names such as skin.xml.
      EXPECT_EQ((E.Flags & 0x800) != 0, M.Utf8Flag != TUtf8Flag::Clear && !Ascii);
      EXPECT_EQ((E.External & 0x10) != 0, M.Folder);
      EXPECT_EQ(E.Size, M.Data.size());
      EXPECT_EQ(E.Crc, Crc32(M.Data));
      const TBytes Data = Decoded(Archive, E);
      EXPECT_EQ(Data, M.Data);
      // Flag bit 3 says that CRC and sizes follow the data. The local header then holds zeros, and
      // the descriptor has to agree with the central directory. Without a descriptor the local
      // header itself must carry the final values.
      if (M.DataDescriptor) {
        EXPECT_EQ(E.Flags & 8, 8);
        EXPECT_EQ(E.Local.Crc, 0u);
        EXPECT_EQ(E.Local.Size, 0u);
        EXPECT_EQ(E.DescriptorCrc, E.Crc);
        EXPECT_EQ(E.DescriptorSize, E.Size);
        EXPECT_EQ(E.DescriptorCompressedSize, E.CompressedSize);
      } else {
        EXPECT_EQ(E.Local.Crc, E.Crc);
        EXPECT_EQ(E.Local.Size, E.Size);
        EXPECT_EQ(E.Local.CompressedSize, E.CompressedSize);
      }
      if (M.Zip64) {
        // 45 stands for version 4.5 of the ZIP specification, the one that a reader needs for
        // zip64 fields.
        EXPECT_EQ(E.Needed, 45);
      }
    }
    if (!HaveUnzip()) {
      std::printf("unzip is not installed: the check by unzip -t is left out\n");
      // Only the unzip step is skipped; the loop goes on so that the remaining cases still get the
      // parser's checks.
      continue;
    }
    EXPECT_EQ(UnzipTest(Archive, C.Label), 0) << "unzip -t on " << C.Label;
  }
}

TEST(SkinGenWellFormed, SameMembersGiveTheSameBytes) {
  const std::vector<TMember> Members = {Member("a.txt", "a"),
                                        Member("b.bin", NoisyBytes(1000, 1), TMethod::Deflate64)};
  // Two separate runs must agree byte for byte, so nothing that varies between runs, such as the
  // current time, may reach the output. The next lines ask the same of NoisyBytes: equal seeds
  // repeat, different seeds differ.
  EXPECT_EQ(WriteZip(Members), WriteZip(Members));
  EXPECT_EQ(NoisyBytes(64, 9), NoisyBytes(64, 9));
  EXPECT_NE(NoisyBytes(64, 9), NoisyBytes(64, 10));
}

// What the format cannot hold is refused, not wrapped into another archive.
TEST(SkinGenWellFormed, RefusesWhatItCannotWrite) {
  // Name and comment lengths are 16-bit fields, so 0xFFFF is the largest that fits. 0x10000 is one
  // more and would be stored as 0 if it wrapped.
  TMember LongName = Member(std::string(0x10000, 'a'), "x");
  TMember LongComment = Member("a", "x");
  LongComment.Comment.assign(0x10000, 'c');
  TMember SharesItself = Member("a", "x");
  // The index 0 names the member itself, as it is the only one in the list, so there is no earlier
  // local header to share.
  SharesItself.Lies.SharesLocalOf = 0;
  TArchiveOptions LongArchiveComment;
  LongArchiveComment.Comment.assign(0x10000, 'c');
  EXPECT_THROW(WriteZip({LongName}), std::invalid_argument);
  EXPECT_THROW(WriteZip({LongComment}), std::invalid_argument);
  EXPECT_THROW(WriteZip({SharesItself}), std::invalid_argument);
  EXPECT_THROW(WriteZip({Member("a", "x")}, LongArchiveComment), std::invalid_argument);
  // The longest of each still goes in whole.
  LongName.Name.pop_back();
  LongArchiveComment.Comment.pop_back();
  const TZipView View = Parse(WriteZip({LongName}, LongArchiveComment));
  EXPECT_EQ(View.Entries.at(0).Name.size(), 0xFFFFu);
  EXPECT_EQ(View.Comment.size(), 0xFFFFu);
}

// More than 65,535 entries need the zip64 end record; the classic record keeps its markers.
TEST(SkinGenWellFormed, HugeDirectoryCarriesTheZip64End) {
  const TBytes Archive = HugeDirectory(100000);
  const TZipView View = Parse(Archive);
  EXPECT_TRUE(View.Zip64End);
  ASSERT_EQ(View.Entries.size(), 100000u);
  EXPECT_EQ(View.Entries.front().Name, "d/000000.txt");
  EXPECT_EQ(View.Entries.back().Name, "d/099999.txt");
  // The content is one letter chosen by the index: 99999 % 26 is 3, since 26 * 3846 is 99996, so
  // the last entry holds 'd'.
  EXPECT_EQ(Decoded(Archive, View.Entries[99999]), TBytes{'a' + 99999 % 26});
  // The classic end record is 22 bytes when the archive comment is empty, and its total entry
  // count is the two bytes at offset 10. 100,000 does not fit there; wrapped, it would read
  // 34,464, so the marker 0xFFFF has to stand in its place. With a comment on the archive this
  // offset would be wrong.
  EXPECT_EQ(Get(Archive, Archive.size() - 22 + 10, 2), 0xFFFFu);
  ExpectUnzipAccepts(Archive, "huge");
}

// ---------------------------------------------------------------------------------------------
// The Deflate64 encoder

struct TDeflate64Case {
  const char* Label;
  TBytes Data;
  // True means that the stream must use the code. False asserts nothing, so the encoder may still
  // use a wide code in such a case without failing.
  bool Length285, Distance30, Distance31;
};

// With noise as the block, the second copy has its match exactly one block length back, so the
// size of the block picks the distance code. Code 30 covers 32,769 to 49,152 and code 31 covers
// 49,153 to 65,536, which puts 40,000 in the first and 60,000 in the second.
TBytes Repeated(const TBytes& Block, int Times) {
  TBytes Out;
  for (int I = 0; I < Times; ++I)
    Out.insert(Out.end(), Block.begin(), Block.end());
  return Out;
}

TEST(SkinGenDeflate64, DecodesToItsInputWithTheWideCodes) {
  if (!HaveSevenZip()) std::printf("7z is not installed: the check by 7z t is left out\n");
  TBytes Text;
  for (int I = 0; I < 3000; ++I) {
    const std::string Line =
        "<button id=\"b" + std::to_string(I % 97) + "\" x=\"" + std::to_string(I) + "\"/>\n";
    Text.insert(Text.end(), Line.begin(), Line.end());
  }
  // Both runs are longer than the longest Deflate64 match, 65,538 bytes, so a match of full length
  // is possible in each.
  TBytes Runs(300000, 0);
  Runs.insert(Runs.end(), 70000, 0xFF);
  const std::vector<TDeflate64Case> Cases = {
      {"empty", {}, false, false, false},
      {"one byte", {42}, false, false, false},
      {"noise", NoisyBytes(20000, 1), false, false, false},
      {"text", Text, false, false, false},
      {"a long run", Runs, true, false, false},
      {"a block 40,000 bytes back", Repeated(NoisyBytes(40000, 2), 2), false, true, false},
      {"a block 60,000 bytes back", Repeated(NoisyBytes(60000, 3), 2), false, false, true},
      {"beyond one block", NoisyBytes(3u << 20, 4), false, false, false},
  };
  for (const TDeflate64Case& C : Cases) {
    SCOPED_TRACE(C.Label);
    const TBytes Stream = Deflate64(C.Data);
    TInflateTrace Trace;
    EXPECT_EQ(ReferenceInflate(Stream, true, &Trace), C.Data);
    if (C.Length285) {
      EXPECT_TRUE(Trace.UsedLength285);
      // In Deflate64, code 285 has base 3 and 16 extra bits, so the longest match is 3 + 65,535 =
      // 65,538. Plain Deflate stops at 258.
      EXPECT_EQ(Trace.LongestMatch, 65538u);
    }
    if (C.Distance30) {
      EXPECT_TRUE(Trace.UsedDistance30);
    }
    if (C.Distance31) {
      EXPECT_TRUE(Trace.UsedDistance31);
    }
    // Of these inputs only "beyond one block", at 3,145,728 bytes, passes the 1,048,576 limit. It
    // proves that the encoder splits long input and that the decoder carries on across blocks.
    if (C.Data.size() > (1u << 20)) {
      EXPECT_GT(Trace.Blocks, 1u);
    }
    // unzip and 7z read Deflate64 themselves: independent checks of every case.
    const TBytes Archive = WriteZip({Member("d.bin", C.Data, TMethod::Deflate64)});
    ExpectUnzipAccepts(Archive, "d64");
    if (HaveSevenZip()) {
      EXPECT_EQ(SevenZipTest(Archive, "d64"), 0);
    }
  }
}

// The wide codes are what tell Deflate64 from Deflate: where the encoder used none of them the
// stream is also valid Deflate, which zlib confirms; where it did, zlib refuses it.
TEST(SkinGenDeflate64, IsDeflateExactlyWhereNoWideCodeIsUsed) {
  // The text comes to 1,190 bytes, ten lines of 11 and ninety of 12, so no match can lie far
  // enough back to need distance code 30 or 31. That leaves the length as the only thing to check
  // before zlib is asked.
  TBytes Short;
  for (int I = 0; I < 100; ++I) {
    const std::string Line = "<b id=\"" + std::to_string(I) + "\"/>";
    Short.insert(Short.end(), Line.begin(), Line.end());
  }
  TInflateTrace Trace;
  ASSERT_EQ(ReferenceInflate(Deflate64(Short), true, &Trace), Short);
  // This is a precondition, hence fatal. A match above 258 would use code 285 in its Deflate64
  // sense, and zlib would read the same bits differently.
  ASSERT_LE(Trace.LongestMatch, 258u);
  EXPECT_EQ(ZlibInflate(Deflate64(Short)), Short);
  // 100 bytes again 40,000 bytes later: distance code 30, which Deflate does not have.
  TBytes Far = NoisyBytes(40000, 5);
  Far.insert(Far.end(), Far.begin(), Far.begin() + 100);
  // Cleared so that nothing noted while reading Short can satisfy the check on Far.
  Trace = {};
  ASSERT_EQ(ReferenceInflate(Deflate64(Far), true, &Trace), Far);
  ASSERT_TRUE(Trace.UsedDistance30);
  EXPECT_THROW(ZlibInflate(Deflate64(Far)), TParseError);
}

TEST(SkinGenDeflate64, FarDistanceReachesBeforeTheOutput) {
  struct TCase {
    size_t Literals;
    uint32_t Distance;
    bool Valid;
  };
  // The pairs sit on both sides of the limit. After 10 literals, distance 10 reaches the first
  // byte and is valid, while 11 points one byte before it. With no literals even distance 1 has
  // nothing to copy, and 65,536 is the farthest Deflate64 can express.
  for (const TCase& C : {TCase{10, 10, true}, TCase{10, 11, false}, TCase{0, 1, false},
                         TCase{100, 40000, false}, TCase{100, 65536, false}}) {
    SCOPED_TRACE(C.Distance);
    const TBytes Stream = Deflate64WithDistance(C.Literals, C.Distance);
    if (C.Valid) {
      // The match that follows the literals is 3 bytes long, so 10 literals give 13 bytes.
      EXPECT_EQ(ReferenceInflate(Stream, true).size(), C.Literals + 3);
    } else {
      // The message is compared as well as the type, because the decoder could throw TParseError
      // for a different fault, such as a malformed header, and a bare EXPECT_THROW would accept
      // that.
      try {
        ReferenceInflate(Stream, true);
        ADD_FAILURE() << "decoded";
      } catch (const TParseError& E) {
        EXPECT_STREQ(E.what(), "distance beyond the output");
      }
    }
  }
  if (HaveUnzip()) {
    // The 103 bytes are the 100 literals plus the match of 3, the length the stream claims to
    // decode to. The length thus gives no second reason for a refusal besides the distance.
    TMember Far = Member("far.bin", TBytes(103, 'a'), TMethod::Deflate64);
    Far.Lies.Payload = Deflate64WithDistance(100, 40000);
    EXPECT_NE(UnzipTest(WriteZip({Far}), "far"), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Hostile forms

struct THostileCase {
  const char* Label;
  // Make runs only when the test reaches the case, so building the table does not build the
  // archives, the 64 MiB bomb among them.
  std::function<TBytes()> Make;
  // It returns void, which the fatal ASSERT macros require of the function they stand in. A fatal
  // failure leaves only this callback; the test then goes on to the unzip step and the next case.
  std::function<void(const TBytes&, const TZipView&)> Check;
  // unzip -t itself sees the fault; it follows the local header and the stream, so the central
  // directory's lies pass it.
  bool UnzipRefuses;
};

// The text is 32 bytes, the same 16 twice, and the false sizes below, 5 and 1 << 30, are picked to
// differ from it.
TMember Plain() {
  return Member("views/a.xml", "<view name=\"a\"/><view name=\"a\"/>");
}
// A plain function pointer accepts only lambdas that capture nothing, so a lie that depends on a
// local variable needs another parameter type.
TMember Lying(void (*Lie)(TMember&)) {
  TMember M = Plain();
  Lie(M);
  return M;
}

std::vector<THostileCase> HostileCases() {
  // The checks that need this value capture it by copy, since they run after this function has
  // returned and a reference would dangle.
  const TBytes PlainData = Plain().Data;
  return {
      {"zip bomb", [] { return WriteZip({ZipBomb("bomb.bin", 64u << 20, 1024)}); },
       [](const TBytes& A, const TZipView& V) {
         // Both headers claim 1,024 bytes while the stream inflates to 67,108,864, so comparing
         // the headers reveals nothing. Only a reader that counts its output as it inflates
         // notices. The bound on the archive's size shows that the large content really is
         // compressed.
         ASSERT_EQ(V.Entries.size(), 1u);
         EXPECT_EQ(V.Entries[0].Size, 1024u);
         EXPECT_EQ(V.Entries[0].Local.Size, 1024u);
         EXPECT_LT(A.size(), 200000u);
         EXPECT_EQ(ZlibInflate(PayloadOf(A, V.Entries[0])).size(), 64u << 20);
       },
       true},
      {"local size lies", [] { return WriteZip({Lying([](TMember& M) { M.Lies.LocalSize = 5; })}); },
       [=](const TBytes& A, const TZipView& V) {
         // Only the local header lies. The central size is right and the data decodes in full, so
         // the fault shows only when the two headers are compared. The next case turns this round.
         EXPECT_EQ(V.Entries[0].Local.Size, 5u);
         EXPECT_EQ(V.Entries[0].Size, PlainData.size());
         EXPECT_EQ(Decoded(A, V.Entries[0]), PlainData);
       },
       false},
      {"central size lies",
       [] { return WriteZip({Lying([](TMember& M) { M.Lies.CentralSize = 1u << 30; })}); },
       [=](const TBytes& A, const TZipView& V) {
         EXPECT_EQ(V.Entries[0].Size, 1u << 30);
         EXPECT_EQ(V.Entries[0].Local.Size, PlainData.size());
         EXPECT_EQ(Decoded(A, V.Entries[0]), PlainData);
       },
       false},
      {"compressed size lies",
       [] { return WriteZip({Lying([](TMember& M) { M.Lies.CentralCompressedSize = 3; })}); },
       [](const TBytes&, const TZipView& V) {
         EXPECT_EQ(V.Entries[0].CompressedSize, 3u);
         EXPECT_NE(V.Entries[0].Local.CompressedSize, 3u);
       },
       false},
      {"wrong CRC", [] { return WriteZip({Lying([](TMember& M) { M.Lies.Crc = 0x12345678; })}); },
       [](const TBytes& A, const TZipView& V) {
         // Both headers repeat the same false value, so they agree with each other. The fault
         // appears only when the decoded data is checksummed.
         EXPECT_EQ(V.Entries[0].Crc, 0x12345678u);
         EXPECT_EQ(V.Entries[0].Local.Crc, 0x12345678u);
         EXPECT_NE(Crc32(Decoded(A, V.Entries[0])), 0x12345678u);
       },
       true},
      {"wrong CRC in a descriptor",
       [] {
         return WriteZip({Lying([](TMember& M) {
           M.DataDescriptor = true;
           M.Lies.Crc = 0x12345678;
         })});
       },
       [](const TBytes& A, const TZipView& V) {
         EXPECT_EQ(V.Entries[0].DescriptorCrc, 0x12345678u);
         EXPECT_NE(Crc32(Decoded(A, V.Entries[0])), 0x12345678u);
       },
       true},
      {"duplicate after mapping", [] { return WriteZip(DuplicateAfterMapping()); },
       [](const TBytes&, const TZipView& V) {
         // The names differ as bytes, so a plain duplicate check passes. They become the same path
         // once a reader turns backslashes into slashes.
         ASSERT_EQ(V.Entries.size(), 2u);
         EXPECT_EQ(V.Entries[0].Name, "a/b");
         EXPECT_EQ(V.Entries[1].Name, "a\\b");
       },
       false},
      {"overlapping entries", [] { return WriteZip(OverlappingEntries()); },
       [](const TBytes&, const TZipView& V) {
         ASSERT_EQ(V.Entries.size(), 2u);
         // Two central records point at one local header, which is why the second entry's local
         // name reads views/a.xml, the name of the first.
         EXPECT_EQ(V.Entries[0].LocalOffset, V.Entries[1].LocalOffset);
         EXPECT_EQ(V.Entries[1].Name, "views/b.xml");
         EXPECT_EQ(V.Entries[1].Local.Name, "views/a.xml");
       },
       false},
      {"unsupported method", [] { return WriteZip({Lying([](TMember& M) { M.Lies.MethodId = 98; })}); },
       [](const TBytes&, const TZipView& V) {
         EXPECT_EQ(V.Entries[0].Method, 98);
         EXPECT_EQ(V.Entries[0].Local.Method, 98);
       },
       true},
      {"encryption flag", [] { return WriteZip({Lying([](TMember& M) { M.Lies.Encrypted = true; })}); },
       [=](const TBytes& A, const TZipView& V) {
         // Only the flag is set; the payload is not encrypted, as it still decodes to the plain
         // text. A reader has to refuse on the flag and cannot count on the data looking wrong.
         EXPECT_EQ(V.Entries[0].Flags & 1, 1);
         EXPECT_EQ(V.Entries[0].Local.Flags & 1, 1);
         EXPECT_EQ(Decoded(A, V.Entries[0]), PlainData);
       },
       true},
      {"local name differs",
       [] { return WriteZip({Lying([](TMember& M) { M.Lies.LocalName = "views/b.xml"; })}); },
       [](const TBytes&, const TZipView& V) {
         EXPECT_EQ(V.Entries[0].Name, "views/a.xml");
         EXPECT_EQ(V.Entries[0].Local.Name, "views/b.xml");
       },
       false},
      {"Deflate64 distance beyond its output",
       [] {
         TMember Far = Member("far.bin", TBytes(13, 'a'), TMethod::Deflate64);
         Far.Lies.Payload = Deflate64WithDistance(10, 40000);
         return WriteZip({Far});
       },
       [](const TBytes& A, const TZipView& V) {
         // Decoded also throws TParseError for a method it does not know, so the method is checked
         // first to make sure that the throw below comes from the stream.
         EXPECT_EQ(V.Entries[0].Method, 9);
         EXPECT_THROW(Decoded(A, V.Entries[0]), TParseError);
       },
       true},
  };
}

TEST(SkinGenHostile, EachFormCarriesItsFault) {
  const bool Unzip = HaveUnzip();
  if (!Unzip) std::printf("unzip is not installed: the check by unzip -t is left out\n");
  for (const THostileCase& C : HostileCases()) {
    SCOPED_TRACE(C.Label);
    const TBytes Archive = C.Make();
    const TZipView View = Parse(Archive);
    C.Check(Archive, View);
    // False means that nothing is asserted about unzip, not that unzip has to accept the archive.
    if (Unzip && C.UnzipRefuses) {
      EXPECT_NE(UnzipTest(Archive, "hostile"), 0);
    }
  }
}

TEST(SkinGenHostile, UnsafeNamesGoInVerbatim) {
  const auto Names = UnsafeNames();
  const std::set<std::string> Distinct(Names.begin(), Names.end());
  EXPECT_EQ(Distinct.size(), Names.size());
  // Each kind of unsafe name is there at least once.
  auto Any = [&](auto Test) { return std::any_of(Names.begin(), Names.end(), Test); };
  EXPECT_TRUE(Any([](const std::string& N) { return N.find("..") != std::string::npos; }));
  EXPECT_TRUE(Any([](const std::string& N) { return !N.empty() && N[0] == '/'; }));
  // A drive prefix such as C:/ has the colon at index 1 and the slash at index 2; the size test
  // comes first so that short names are not read past their end.
  EXPECT_TRUE(Any([](const std::string& N) { return N.size() > 2 && N[1] == ':' && N[2] == '/'; }));
  // Here the colon must come somewhere other than index 1, so a drive prefix cannot satisfy this
  // check too.
  EXPECT_TRUE(Any(
      [](const std::string& N) { return N.find(':') != std::string::npos && N.size() > 3 && N[1] != ':'; }));
  EXPECT_TRUE(Any([](const std::string& N) { return N.find('\x01') != std::string::npos; }));
  // An embedded zero byte survives only where names are handled as std::string with their length.
  // Passing one through a C string would cut it short, and the comparisons below would then fail.
  EXPECT_TRUE(Any([](const std::string& N) { return N.find('\0') != std::string::npos; }));
  for (const std::string& Name : Names) {
    SCOPED_TRACE(Name);
    const TZipView View = Parse(WriteZip({Member(Name, "x")}));
    ASSERT_EQ(View.Entries.size(), 1u);
    EXPECT_EQ(View.Entries[0].Name, Name);
    EXPECT_EQ(View.Entries[0].Local.Name, Name);
  }
}

TEST(SkinGenHostile, TruncationAndNoiseHaveNoDirectory) {
  const TBytes Whole = WriteZip({Member("skin.xml", "<skin/>"), Member("noise.bin", NoisyBytes(5000, 1))});
  // Cuts run from 0, an empty file, to 15/16 of the whole. The end record is the last thing in the
  // archive, so each cut loses it, and Parse has no directory to start from.
  for (size_t Sixteenth = 0; Sixteenth < 16; ++Sixteenth) {
    const size_t At = Whole.size() * Sixteenth / 16;
    SCOPED_TRACE(At);
    const TBytes Cut = Truncate(Whole, At);
    ASSERT_EQ(Cut.size(), At);
    EXPECT_TRUE(std::equal(Cut.begin(), Cut.end(), Whole.begin()));
    EXPECT_THROW(Parse(Cut), TParseError);
  }
  // A length beyond the end is clamped: the archive comes back unchanged, neither padded nor
  // refused.
  EXPECT_EQ(Truncate(Whole, Whole.size() + 10), Whole);
  EXPECT_EQ(Truncate(Whole, Whole.size() - 1).size(), Whole.size() - 1);

  const TBytes Noise = NotAZip(1 << 16, 3);
  EXPECT_EQ(Noise.size(), 1u << 16);
  // ZIP record signatures begin with the letters PK, so noise without that pair cannot contain one
  // by chance. Writing the bound as I + 1 < size keeps the look-ahead inside the buffer and avoids
  // the unsigned wrap that size() - 1 would give on an empty one.
  for (size_t I = 0; I + 1 < Noise.size(); ++I)
    ASSERT_FALSE(Noise[I] == 'P' && Noise[I + 1] == 'K') << I;
  EXPECT_THROW(Parse(Noise), TParseError);
  if (HaveUnzip()) {
    EXPECT_NE(UnzipTest(Noise, "noise"), 0);
    EXPECT_NE(UnzipTest(Truncate(Whole, Whole.size() / 2), "cut"), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// The catalogue

TEST(SkinGenCatalogue, NamesAreUniqueAndWellFormedOnesRead) {
  std::set<std::string> Names;
  for (const TNamedArchive& Form : Catalogue()) {
    SCOPED_TRACE(Form.Name);
    // insert reports false in second when the name is already in the set, so a repeated name fails
    // at its second use.
    EXPECT_TRUE(Names.insert(Form.Name).second);
    EXPECT_FALSE(Form.Archive.empty());
    // Hostile forms stop here, after the checks for a unique name and some content, because Parse
    // or Decoded may rightly throw on them.
    if (!Form.WellFormed) continue;
    // Each entry has to decode by method 0, 8 or 9 and match its central CRC. The catalogue holds
    // no list of expected members, so the stored CRC is the only reference for the content.
    const TZipView View = Parse(Form.Archive);
    for (const TEntry& E : View.Entries)
      EXPECT_EQ(Crc32(Decoded(Form.Archive, E)), E.Crc) << E.Name;
    ExpectUnzipAccepts(Form.Archive, "catalogue");
  }
}

}  // namespace
