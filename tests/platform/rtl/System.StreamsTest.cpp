/*
 * Exercises memory, byte-array, string, file and handle streams, together with the file routines
 * that work on bare handles. Fill writes test data and leaves the position behind it, so tests
 * that read go back to the start first. Many expectations rely on Pattern giving the same bytes
 * each time, with a shorter run equal to the start of a longer one. The file tests work inside a
 * folder held by their fixture and compare what a fresh read of the file returns. Pipes,
 * descriptors and errno tie the tests to a POSIX system.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <numeric>
#include <string>

#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.Streams.h"

#include "TestSupport.h"

namespace {

// Uses the form that raises on a short write, so a test cannot go on with less data than it asked
// for.
void Fill(TMemoryStream& S, const TBytes& B) {
  S.WriteBuffer(B.data(), static_cast<Int64>(B.size()));
}

// A view over memory that the stream does not own.
class TViewStream : public TCustomMemoryStream {
 public:
  // The caller's block has to stay valid as long as the stream. Reading works, but a write through
  // this view does not succeed, which the test of the buffer forms relies on.
  TViewStream(void* P, Int64 Size) { SetPointer(P, Size); }
};

// A stream that hands out at most Chunk bytes per call, as pipes and sockets do.
class TTrickleStream : public TMemoryStream {
 public:
  explicit TTrickleStream(Int64 AChunk) : Chunk(AChunk) {}
  Int64 Read(void* Buffer, Int64 Count) override {
    // Only large requests are cut. A count of zero or below is the smaller value and passes on
    // unchanged.
    return TMemoryStream::Read(Buffer, std::min(Count, Chunk));
  }
  Int64 Write(const void* Buffer, Int64 Count) override {
    return TMemoryStream::Write(Buffer, std::min(Count, Chunk));
  }
  Int64 Chunk;
};

}  // namespace

TEST(MemoryStreamTest, SeekOriginsAndPositionsOutsideTheData) {
  struct TCase {
    TSeekOrigin Origin;
    Int64 Offset;
    Int64 Expected;
  };
  // A 10-byte stream standing at 4; positions before 0 and past the end are kept as asked.
  const TCase Cases[] = {
      {soBeginning, 0, 0}, {soBeginning, 7, 7}, {soBeginning, -3, -3}, {soBeginning, 25, 25},
      {soCurrent, 3, 7},   {soCurrent, -4, 0},  {soCurrent, -9, -5},   {soEnd, 0, 10},
      {soEnd, -2, 8},      {soEnd, 5, 15},
  };
  for (const TCase& C : Cases) {
    // Each row gets a new stream, so soCurrent counts from 4 every time: an offset of -9 leads to
    // -5.
    TMemoryStream S;
    Fill(S, Pattern(10));
    S.SetPosition(4);
    EXPECT_EQ(S.Seek(C.Offset, C.Origin), C.Expected) << C.Offset;
    EXPECT_EQ(S.Position(), C.Expected);
    EXPECT_EQ(S.Size(), 10);
  }
  TMemoryStream S;
  Fill(S, Pattern(10));
  EXPECT_EQ(S.Seek(INT64_MAX, soBeginning), INT64_MAX);
  EXPECT_EQ(S.Seek(INT64_MAX, soCurrent), INT64_MAX);  // saturates, no overflow
  // At the largest position there is nothing to read, and the end of a one-byte write would not
  // fit in an Int64, so Write raises.
  Byte B = 0;
  EXPECT_EQ(S.Read(&B, 1), 0);
  EXPECT_THROW(S.Write(&B, 1), EStreamError);
}

TEST(MemoryStreamTest, ReadsAreShortAtTheEndAndEmptyOutsideTheData) {
  TMemoryStream S;
  Fill(S, Pattern(10));
  // The filler makes a byte that Read left alone recognisable.
  TBytes Out(8, 0xEE);
  S.SetPosition(6);
  // Bytes 6 to 9 are all that is left, so 4 of the 8 asked for arrive.
  EXPECT_EQ(S.Read(Out.data(), 8), 4);
  const TBytes B = Pattern(10);
  EXPECT_EQ(TBytes(Out.begin(), Out.begin() + 4), TBytes(B.begin() + 6, B.end()));
  EXPECT_EQ(Out[4], 0xEE);  // nothing written beyond what was read
  EXPECT_EQ(S.Position(), 10);
  EXPECT_EQ(S.Read(Out.data(), 8), 0);
  S.SetPosition(-2);
  EXPECT_EQ(S.Read(Out.data(), 8), 0);
  EXPECT_EQ(S.Write(Out.data(), 8), 0);  // writing before the start does nothing
  EXPECT_EQ(S.Size(), 10);
  S.SetPosition(0);
  // A negative count must neither read nor move the position backwards.
  EXPECT_EQ(S.Read(Out.data(), -1), 0);
  EXPECT_EQ(S.Read(Out.data(), 0), 0);
  EXPECT_EQ(S.Position(), 0);
}

TEST(MemoryStreamTest, WritingPastTheEndGrowsAndZeroFillsTheGap) {
  TMemoryStream S;
  Fill(S, {1, 2, 3});
  // The data ends at 3 and the write starts at 6. Bytes 3 to 5 have never been written and must
  // read as zero, and the size becomes 8.
  S.SetPosition(6);
  const Byte Tail[] = {9, 9};
  EXPECT_EQ(S.Write(Tail, 2), 2);
  EXPECT_EQ(BytesOf(S), (TBytes{1, 2, 3, 0, 0, 0, 9, 9}));
  EXPECT_EQ(S.Position(), 8);
  // Overwriting inside keeps the size.
  S.SetPosition(1);
  EXPECT_EQ(S.Write(Tail, 2), 2);
  EXPECT_EQ(BytesOf(S), (TBytes{1, 9, 9, 0, 0, 0, 9, 9}));
}

TEST(MemoryStreamTest, CapacityGrowsInStepsOf8KiB) {
  struct TCase {
    Int64 Size;
    Int64 Capacity;
  };
  // The capacity is the size rounded up to a multiple of 8192: one byte more than a block takes
  // two, and 20000 takes three, which is 24576.
  const TCase Cases[] = {{1, 8192}, {8191, 8192}, {8192, 8192}, {8193, 16384}, {20000, 24576}};
  for (const TCase& C : Cases) {
    TMemoryStream S;
    TBytes B = Pattern(static_cast<std::size_t>(C.Size));
    Fill(S, B);
    EXPECT_EQ(S.Capacity(), C.Capacity) << C.Size;
    EXPECT_EQ(BytesOf(S), B);
  }
  // Growing byte by byte keeps the steps and the content.
  TMemoryStream S;
  TBytes B = Pattern(9000);
  for (Byte X : B)
    S.WriteBuffer(&X, 1);
  EXPECT_EQ(S.Capacity(), 16384);
  EXPECT_EQ(BytesOf(S), B);
  // A capacity equal to the size trims exactly; a smaller one cuts the content to the block.
  S.SetCapacity(S.Size());
  EXPECT_EQ(S.Capacity(), 9000);
  // The request is rounded up to one block, so 8192 of the 9000 bytes survive and not 100.
  S.SetCapacity(100);
  EXPECT_EQ(S.Capacity(), 8192);
  EXPECT_EQ(S.Size(), 8192);
  EXPECT_EQ(BytesOf(S), TBytes(B.begin(), B.begin() + 8192));
  S.Clear();
  EXPECT_EQ(S.Capacity(), 0);
  EXPECT_EQ(S.Size(), 0);
  EXPECT_EQ(S.Position(), 0);
  EXPECT_EQ(S.Memory(), nullptr);
}

TEST(MemoryStreamTest, SetSizeKeepsContentZeroFillsAndPullsThePositionBack) {
  TMemoryStream S;
  Fill(S, {1, 2, 3, 4, 5, 6});
  S.SetPosition(2);
  S.SetSize(9);
  EXPECT_EQ(BytesOf(S), (TBytes{1, 2, 3, 4, 5, 6, 0, 0, 0}));
  EXPECT_EQ(S.Position(), 2);
  // Position 8 lies behind the new size of 4 and is pulled back to it. Growing, as above, leaves
  // the position where it was.
  S.SetPosition(8);
  S.SetSize(4);
  EXPECT_EQ(BytesOf(S), (TBytes{1, 2, 3, 4}));
  EXPECT_EQ(S.Position(), 4);
  S.SetSize(0);
  EXPECT_EQ(S.Size(), 0);
  EXPECT_EQ(S.Position(), 0);
  EXPECT_THROW(S.SetSize(-1), EArgumentOutOfRangeException);
}

TEST(MemoryStreamTest, WritingFromItsOwnMemoryWhileGrowing) {
  TMemoryStream S;
  TBytes B = Pattern(8192);
  Fill(S, B);
  // The block has to be full here. With room to spare the next write would not need to move the
  // memory, and the test would prove nothing.
  ASSERT_EQ(S.Capacity(), 8192);
  // The source lies in the block that the growth moves.
  S.WriteBuffer(S.Memory(), S.Size());
  TBytes Twice = B;
  Twice.insert(Twice.end(), B.begin(), B.end());
  EXPECT_EQ(BytesOf(S), Twice);
}

TEST(StreamTest, BufferFormsRaiseWhenBytesAreMissing) {
  TMemoryStream S;
  Fill(S, Pattern(5));
  S.SetPosition(0);
  Byte Out[8];
  try {
    // Read would return 5 here; the buffer form turns the missing sixth byte into an exception.
    S.ReadBuffer(Out, 6);
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), u"Stream read error");
  }
  S.SetPosition(0);
  EXPECT_NO_THROW(S.ReadBuffer(Out, 5));
  EXPECT_THROW(S.ReadBuffer(Out, -1), EReadError);

  Byte Block[4] = {1, 2, 3, 4};
  TViewStream View(Block, 4);
  try {
    View.WriteBuffer(Out, 1);
    FAIL();
  } catch (const EWriteError& E) {
    EXPECT_EQ(E.Message(), u"Stream write error");
  }
  // Nothing was asked for, so nothing is missing, even on a stream that accepts no bytes.
  EXPECT_NO_THROW(View.WriteBuffer(Out, 0));
  View.ReadBuffer(Out, 4);
  EXPECT_EQ(Out[3], 4);

  // A stream that moves a few bytes per call still fills the whole buffer.
  TTrickleStream Trickle(3);
  TBytes B = Pattern(20);
  // At 3 bytes a call, 20 bytes need seven calls, six of 3 and one of 2. The buffer forms
  // therefore have to repeat the call and move on in the buffer until all is done.
  Trickle.WriteBuffer(B.data(), 20);
  EXPECT_EQ(Trickle.Size(), 20);
  Trickle.SetPosition(0);
  TBytes Back(20);
  Trickle.ReadBuffer(Back, 0, 20);
  EXPECT_EQ(Back, B);
}

TEST(StreamTest, ByteArrayFormsCheckTheirRange) {
  struct TCase {
    Integer Offset, Count;
    bool Valid;
  };
  // An empty range may start right at the end of the 4-byte buffer, so {4, 0} is valid, while {3,
  // 2} would reach 5.
  const TCase Cases[] = {{0, 4, true},   {2, 2, true},  {4, 0, true},
                         {-1, 1, false}, {3, 2, false}, {0, -1, false}};
  for (const TCase& C : Cases) {
    TMemoryStream S;
    Fill(S, Pattern(8));
    S.SetPosition(0);
    TBytes Buffer(4);
    if (C.Valid) {
      EXPECT_NO_THROW(S.ReadBuffer(Buffer, C.Offset, C.Count));
      EXPECT_NO_THROW(S.WriteBuffer(Buffer, C.Offset, C.Count));
    } else {
      EXPECT_THROW(S.ReadBuffer(Buffer, C.Offset, C.Count), EArgumentOutOfRangeException) << C.Offset;
      EXPECT_THROW(S.WriteBuffer(Buffer, C.Offset, C.Count), EArgumentOutOfRangeException);
      // The range is checked before any byte moves, so the stream still stands at its start.
      EXPECT_EQ(S.Position(), 0);
    }
  }
}

TEST(StreamTest, TypedValuesRoundTrip) {
  // The compiler may put padding between B and C. A record is written whole with its padding, so
  // the sizes below use sizeof and not the sum of the members.
  struct TRecord {
    Integer A;
    Word B;
    Double C;
  };
  TMemoryStream S;
  S.WriteBufferData(Integer(-5));
  S.WriteBufferData(Word(0xBEEF));
  S.WriteBufferData(Double(2.5));
  EXPECT_EQ(S.WriteData(TRecord{7, 8, 9.5}), Int64(sizeof(TRecord)));
  EXPECT_EQ(S.Size(), Int64(4 + 2 + 8 + sizeof(TRecord)));
  const Byte* P = static_cast<const Byte*>(S.Memory());
  // As 32 bits, -5 is FFFFFFFB, so its lowest byte comes first. The Word follows directly at
  // offset 4, without any alignment.
  EXPECT_EQ(P[0], 0xFB);  // little-endian, in memory order
  EXPECT_EQ(P[4], 0xEF);

  S.SetPosition(0);
  Integer A = 0;
  Word B = 0;
  Double C = 0;
  TRecord R{};
  S.ReadBufferData(A);
  S.ReadBufferData(B);
  S.ReadBufferData(C);
  EXPECT_EQ(S.ReadData(R), Int64(sizeof(TRecord)));
  EXPECT_EQ(A, -5);
  EXPECT_EQ(B, 0xBEEF);
  EXPECT_EQ(C, 2.5);
  EXPECT_EQ(R.A, 7);
  EXPECT_EQ(R.C, 9.5);
  Int64 Missing = 0;
  // Three bytes are left for a value of eight. ReadData reports the 3 and thereby reaches the end,
  // so the buffer form after it finds nothing and raises.
  S.SetPosition(S.Size() - 3);
  EXPECT_EQ(S.ReadData(Missing), 3);
  EXPECT_THROW(S.ReadBufferData(Missing), EReadError);
}

TEST(StreamTest, CopyFrom) {
  struct TCase {
    Int64 SourceSize, SourcePosition, Count;
    Int64 Copied;  // -1: EReadError
    // Where the copied bytes begin in the source. The source ends at FirstByte + Copied, which for
    // a count of 0 is its full size although it stood at 4.
    Int64 FirstByte;
  };
  const TCase Cases[] = {
      {10, 4, 0, 10, 0},          // 0 copies all of the source from its start
      {10, 4, 3, 3, 4},           // otherwise from the position
      {10, 4, 6, 6, 4},           // up to the end exactly
      {10, 4, 7, -1, 0},          // a short source
      {10, 0, -1, -1, 0},         // a negative count
      {150000, 0, 0, 150000, 0},  // several blocks
      {150000, 100, 140000, 140000, 100},
      {0, 0, 0, 0, 0},
  };
  for (const TCase& C : Cases) {
    TMemoryStream Source;
    TBytes B = Pattern(static_cast<std::size_t>(C.SourceSize));
    Fill(Source, B);
    Source.SetPosition(C.SourcePosition);
    TMemoryStream Target;
    // The byte already in the target shows that the copy goes in at the target's position and
    // leaves earlier content in place.
    Fill(Target, {0xAA});
    if (C.Copied < 0) {
      EXPECT_THROW(Target.CopyFrom(&Source, C.Count), EReadError) << C.Count;
      continue;
    }
    EXPECT_EQ(Target.CopyFrom(&Source, C.Count), C.Copied) << C.Count;
    TBytes Expected{0xAA};
    Expected.insert(Expected.end(), B.begin() + C.FirstByte, B.begin() + C.FirstByte + C.Copied);
    EXPECT_EQ(BytesOf(Target), Expected);
    EXPECT_EQ(Source.Position(), C.FirstByte + C.Copied);
  }
  TMemoryStream Target;
  // The missing source is refused even with a count of 0, since that count means the whole source.
  EXPECT_THROW(Target.CopyFrom(nullptr, 0), EArgumentNilException);
}

TEST(StreamTest, SkipMovesForwardWithinTheData) {
  struct TCase {
    Int64 Position, Amount, Moved;
  };
  // Moved is capped by what is left: from 8 of 10, a skip of 4 moves 2. A position already past
  // the end, as 12 is, does not get pulled back, and INT64_MAX must not overflow when the position
  // is added.
  const TCase Cases[] = {{0, 4, 4},  {8, 4, 2},  {10, 1, 0},       {3, 0, 0},
                         {3, -2, 0}, {12, 5, 0}, {2, INT64_MAX, 8}};
  for (const TCase& C : Cases) {
    TMemoryStream S;
    Fill(S, Pattern(10));
    S.SetPosition(C.Position);
    EXPECT_EQ(S.Skip(C.Amount), C.Moved) << C.Position << " " << C.Amount;
    EXPECT_EQ(S.Position(), C.Position + C.Moved);
  }
}

TEST(MemoryStreamTest, LoadAndSaveThroughStreams) {
  TMemoryStream Source;
  TBytes B = Pattern(300);
  Fill(Source, B);
  Source.SetPosition(123);  // loading takes the whole source, whatever its position
  TMemoryStream S;
  // Starts with more content than the source has, so old bytes that survived the load would show.
  Fill(S, Pattern(5000));
  S.LoadFromStream(&Source);
  EXPECT_EQ(BytesOf(S), B);
  EXPECT_EQ(S.Position(), 0);

  TMemoryStream Out;
  Fill(Out, {1});
  S.SetPosition(50);
  S.SaveToStream(&Out);  // the whole content, after the target's position
  EXPECT_EQ(Out.Size(), 301);
  // Saving takes all 300 bytes although the stream stands at 50, and does not disturb that
  // position.
  EXPECT_EQ(S.Position(), 50);

  TMemoryStream Empty;
  S.LoadFromStream(&Empty);
  EXPECT_EQ(S.Size(), 0);
}

TEST(BytesStreamTest, BytesHoldTheContent) {
  TBytesStream S(TBytes{1, 2, 3});
  EXPECT_EQ(S.Size(), 3);
  EXPECT_EQ(S.Position(), 0);
  EXPECT_EQ(S.Bytes(), (TBytes{1, 2, 3}));
  // The stream starts at position 0 with its bytes already in place, so without this step the
  // write would replace the first two.
  S.Seek(0, soEnd);
  const Byte More[] = {4, 5};
  S.WriteBuffer(More, 2);
  EXPECT_EQ(S.Bytes(), (TBytes{1, 2, 3, 4, 5}));
  // Memory and Bytes give the same block, so the stream keeps no second copy of the content.
  EXPECT_EQ(S.Memory(), S.Bytes().data());
  S.SetSize(2);
  EXPECT_EQ(S.Bytes(), (TBytes{1, 2}));
  TBytes Big = Pattern(20000);
  // SetSize has cut the stream to 2 bytes and pulled the position back with it, so the big block
  // lands directly behind them and the size becomes 2 + 20000.
  S.WriteBuffer(Big);
  EXPECT_EQ(S.Size(), 20002);
  EXPECT_EQ(TBytes(S.Bytes().begin() + 2, S.Bytes().begin() + S.Size()), Big);
  S.Clear();
  EXPECT_TRUE(S.Bytes().empty());
}

TEST(StringStreamTest, TextInAnEncoding) {
  struct TCase {
    Integer CodePage;
    UnicodeString Text;
    TBytes Bytes;
  };
  // The same text gives different bytes per code page: the euro sign is the single byte 80 in 1252
  // and three bytes in 65001, which is UTF-8. Code page 1200 is UTF-16 with the low byte first.
  const TCase Cases[] = {
      {1252, u"A\u00E9\u20AC", {0x41, 0xE9, 0x80}},
      {65001, u"A\u00E9\u20AC", {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
      {1200, u"A\u00E9", {0x41, 0x00, 0xE9, 0x00}},
      {1251, u"\u042F\u0434", {0xDF, 0xE4}},
  };
  for (const TCase& C : Cases) {
    TStringStream S(C.Text, C.CodePage);  // owns the encoding it made
    EXPECT_EQ(S.Encoding()->CodePage(), Cardinal(C.CodePage));
    EXPECT_EQ(S.Bytes(), C.Bytes) << C.CodePage;
    EXPECT_EQ(S.DataString(), C.Text);
    EXPECT_EQ(S.Position(), 0);
  }

  TStringStream S(u"ab", TEncoding::UTF8(), true);  // a standard encoding is never freed
  S.Seek(0, soEnd);
  S.WriteString(u"\u00E9z");
  EXPECT_EQ(S.DataString(), u"ab\u00E9z");
  S.SetPosition(1);
  // The count is in bytes, not characters. From position 1, three bytes are the b and the accented
  // letter, which takes two in UTF-8, so the position becomes 4.
  EXPECT_EQ(S.ReadString(3), u"b\u00E9");
  EXPECT_EQ(S.Position(), 4);
  // One byte is left of the ten asked for. A read at the end gives an empty string and does not
  // raise.
  EXPECT_EQ(S.ReadString(10), u"z");
  EXPECT_EQ(S.ReadString(10), u"");
  EXPECT_EQ(TEncoding::UTF8()->GetString(TBytes{0x41}), u"A");

  TStringStream Plain(u"\u00FC");
  EXPECT_EQ(Plain.Encoding(), TEncoding::Default());
  // With no encoding given the default one applies, and it stores this letter in one byte, where
  // UTF-8 would need two.
  EXPECT_EQ(Plain.Bytes(), TBytes{0xFC});
  TStringStream FromBytes(TBytes{0x48, 0x69});
  EXPECT_EQ(FromBytes.DataString(), u"Hi");
}

// ---------------------------------------------------------------------------------------------
namespace {

class FileStreamTest : public testing::Test {
 protected:
  UnicodeString Path(const std::string& Name) const { return Folder.Name(Name); }
  void Write(const std::string& Name, const TBytes& B) const {
    // The file is closed when F goes out of scope, so the next step of a test can open it afresh.
    TFileStream F(Path(Name), fmCreate);
    F.WriteBuffer(B);
  }
  TBytes Read(const std::string& Name) const {
    // Loads through a separate stream, so a test sees what reached the file and not the state of
    // the stream it wrote with.
    TMemoryStream M;
    M.LoadFromFile(Path(Name));
    return BytesOf(M);
  }

  // Has to stand before Dir, whose initializer reads it; members are initialized in the order of
  // their declaration.
  TTempFolder Folder{"ox-streams"};
  const std::string Dir = Folder.Path().string();
};

bool IsOpen(THandle H) {
  // Asking for the descriptor's flags fails when it is closed and changes nothing when it is open.
  // The system may give the same number to the next file opened, so a test has to ask before it
  // opens another.
  return ::fcntl(static_cast<int>(H), F_GETFD) != -1;
}

}  // namespace

TEST_F(FileStreamTest, CreateWriteReopenAndRead) {
  TBytes B = Pattern(70000);
  // Declared outside the block, so the number can still be checked after the stream is gone.
  THandle Handle;
  {
    TFileStream F(Path("a \u00E9.bin"), fmCreate | fmShareExclusive);
    Handle = F.Handle();
    EXPECT_TRUE(IsOpen(Handle));
    EXPECT_EQ(F.FileName(), Path("a \u00E9.bin"));
    F.WriteBuffer(B);
    EXPECT_EQ(F.Size(), 70000);
    EXPECT_EQ(F.Position(), 70000);
  }
  EXPECT_FALSE(IsOpen(Handle));  // closed with the stream
  EXPECT_TRUE(FileExists(Path("a \u00E9.bin")));

  struct TMode {
    Word Mode;
    bool CanRead, CanWrite;
  };
  const TMode Modes[] = {
      {fmOpenRead, true, false},
      {fmOpenRead | fmShareDenyNone, true, false},
      {fmOpenWrite | fmShareDenyRead, false, true},
      {fmOpenReadWrite | fmShareDenyWrite, true, true},
  };
  for (const TMode& M : Modes) {
    TFileStream F(Path("a \u00E9.bin"), M.Mode);
    EXPECT_EQ(F.Size(), 70000);
    EXPECT_EQ(F.Position(), 0);
    TBytes Head(4);
    if (M.CanRead) {
      F.ReadBuffer(Head, 0, 4);
      EXPECT_EQ(Head, TBytes(B.begin(), B.begin() + 4));
    } else {
      EXPECT_THROW(F.ReadBuffer(Head, 0, 4), EReadError);
    }
    // Takes back the four bytes a successful read has moved. The write then puts the same bytes
    // over themselves, so the file still equals B after all modes.
    F.SetPosition(0);
    if (M.CanWrite)
      EXPECT_NO_THROW(F.WriteBuffer(TBytes(B.begin(), B.begin() + 4)));
    else
      EXPECT_THROW(F.WriteBuffer(TBytes{1}), EWriteError);
  }
  EXPECT_EQ(Read("a \u00E9.bin"), B);
}

TEST_F(FileStreamTest, SeekReadPastTheEndAndSetSize) {
  Write("f", Pattern(100));
  TFileStream F(Path("f"), fmOpenReadWrite);
  struct TCase {
    Int64 Offset;
    TSeekOrigin Origin;
    Int64 Expected;
  };
  // The rows run on one stream, each from where the row before ended: 10 and then 5 more give 15.
  // The seek to -1 fails and returns -1, unlike a memory stream, which would keep that position.
  const TCase Cases[] = {{10, soBeginning, 10},
                         {5, soCurrent, 15},
                         {-10, soEnd, 90},
                         {-1, soBeginning, -1},
                         {150, soBeginning, 150}};
  for (const TCase& C : Cases)
    EXPECT_EQ(F.Seek(C.Offset, C.Origin), C.Expected) << C.Offset;
  // Past the end: reads give nothing, and the failed seek left the position alone.
  Byte X;
  EXPECT_EQ(F.Read(&X, 1), 0);
  F.SetPosition(98);
  TBytes Two(5);
  EXPECT_EQ(F.Read(Two.data(), 5), 2);

  // The last read left the position at 100. Cutting the file to 40 brings it to the new end.
  F.SetSize(40);
  EXPECT_EQ(F.Size(), 40);
  EXPECT_EQ(F.Position(), 40);
  F.SetSize(50);
  F.SetPosition(40);
  // The buffer starts as FF, so the zeros found in it must come from the part by which the file
  // grew.
  TBytes Ext(10, 0xFF);
  F.ReadBuffer(Ext, 0, 10);
  EXPECT_EQ(Ext, TBytes(10, 0));
  EXPECT_THROW(F.SetSize(-1), EOSError);
  TBytes Expected = Pattern(40);
  Expected.resize(50, 0);
  EXPECT_EQ(Read("f"), Expected);
}

TEST_F(FileStreamTest, OpenAndCreateErrorsNameTheFileAndTheReason) {
  std::filesystem::create_directory(Dir + "/sub");
  struct TCase {
    std::string Name;
    Word Mode;
    bool Create;
    // The system error whose text has to end the message.
    int Errno;
  };
  const TCase Cases[] = {
      {"missing", fmOpenRead, false, ENOENT},  {"sub", fmOpenRead, false, EISDIR},  // a folder is not a file
      {"sub", fmOpenReadWrite, false, EISDIR}, {"nowhere/x", fmCreate, true, ENOENT},
      {"sub", fmCreate, true, EISDIR},
  };
  for (const TCase& C : Cases) {
    UnicodeString Name = Path(C.Name);
    try {
      TFileStream F(Name, C.Mode);
      // Reached only if the constructor did not raise. Otherwise Create tells which of the two
      // exception types is due.
      ADD_FAILURE() << C.Name;
    } catch (const EFCreateError& E) {
      EXPECT_TRUE(C.Create) << C.Name;
      EXPECT_EQ(E.Message(), u"Cannot create file \"" + Name + u"\". " + SysErrorMessage(C.Errno));
    } catch (const EFOpenError& E) {
      EXPECT_FALSE(C.Create) << C.Name;
      EXPECT_EQ(E.Message(), u"Cannot open file \"" + Name + u"\". " + SysErrorMessage(C.Errno));
    }
  }
  // A relative name is shown as a full path.
  try {
    TFileStream F(u"ox-no-such-file.bin", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& E) {
    // The name starts at 18 because the words "Cannot open file", a space and the opening
    // quotation mark come before it.
    EXPECT_EQ(E.Message().find(ExpandFileName(u"ox-no-such-file.bin")), 18u);
    EXPECT_EQ(ExpandFileName(u"ox-no-such-file.bin")[0], u'/');
  }
  EXPECT_THROW(TFileStream(u"", fmOpenRead), EFOpenError);
  // System calls end a name at the first zero character, so this one would silently create a file
  // called "a" if it were not refused.
  EXPECT_THROW(TFileStream(UnicodeString(u"a\0b", 3), fmCreate), EFCreateError);
  // The routine does not raise: it returns an invalid handle and leaves the reason in errno, which
  // has to be read before another call changes it.
  EXPECT_EQ(FileOpen(Path("missing"), fmOpenRead), INVALID_HANDLE_VALUE);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileStreamTest, CreateTruncatesAndMemoryStreamsSaveToFiles) {
  Write("t", Pattern(500));
  TMemoryStream M;
  // Shorter than the 500 bytes already in the file, so a file that was not truncated would show
  // its old tail.
  Fill(M, {5, 6, 7});
  M.SaveToFile(Path("t"));
  EXPECT_EQ(Read("t"), (TBytes{5, 6, 7}));
  EXPECT_THROW(M.LoadFromFile(Path("absent")), EFOpenError);
  EXPECT_EQ(BytesOf(M), (TBytes{5, 6, 7}));  // a failed load keeps the content
}

TEST_F(FileStreamTest, FileRoutines) {
  Write("r", {1, 2, 3, 4});
  std::filesystem::create_directory(Dir + "/d");
  struct TCase {
    UnicodeString Name;
    bool Exists;
  };
  const TCase Cases[] = {{Path("r"), true}, {Path("d"), false}, {Path("none"), false}, {u"", false}};
  for (const TCase& C : Cases)
    EXPECT_EQ(FileExists(C.Name), C.Exists);

  THandle H = FileOpen(Path("r"), fmOpenReadWrite);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  // The last argument is the origin, 2 for the end and 0 for the start. The 7 further down is no
  // origin and gives -1.
  EXPECT_EQ(FileSeek(H, 0, 2), 4);
  EXPECT_EQ(FileWrite(H, "xy", 2), 2);
  EXPECT_EQ(FileSeek(H, 1, 0), 1);
  char Buf[8] = {};
  // The file holds six bytes after the write, so from position 1 five of the eight asked for
  // arrive.
  EXPECT_EQ(FileRead(H, Buf, 8), 5);
  EXPECT_EQ(std::string(Buf, 5), std::string("\x02\x03\x04xy"));
  EXPECT_EQ(FileSeek(H, 0, 7), -1);
  FileClose(H);
  EXPECT_EQ(FileOpen(Path("r"), 3), INVALID_HANDLE_VALUE);  // no such access mode

  H = FileCreate(Path("new"));
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  FileClose(H);
  EXPECT_TRUE(FileExists(Path("new")));
}

TEST(HandleStreamTest, PipesStreamWithoutPositions) {
  int Fds[2];
  ASSERT_EQ(::pipe(Fds), 0);
  {
    // Index 1 is the pipe's write end and 0 its read end. Ten bytes fit into the pipe's buffer, so
    // one thread can write them all before it reads.
    THandleStream Out(static_cast<THandle>(Fds[1]));
    THandleStream In(static_cast<THandle>(Fds[0]));
    Out.WriteBuffer(Pattern(10));
    // A pipe has no position, so even asking for it fails. The read below has to work without one.
    EXPECT_EQ(In.Seek(0, soCurrent), -1);
    TBytes B(10);
    In.ReadBuffer(B, 0, 10);
    EXPECT_EQ(B, Pattern(10));
    EXPECT_EQ(In.Handle(), static_cast<THandle>(Fds[0]));
  }
  // A handle stream leaves its descriptor open.
  EXPECT_TRUE(IsOpen(static_cast<THandle>(Fds[0])));
  ::close(Fds[1]);
  // The ten bytes have been read and the only write end is closed, so a read reports the end of
  // the data at once instead of blocking.
  THandleStream In(static_cast<THandle>(Fds[0]));
  Byte X;
  EXPECT_EQ(In.Read(&X, 1), 0);  // end of the pipe
  EXPECT_THROW(In.ReadBuffer(&X, 1), EReadError);
  ::close(Fds[0]);
}
