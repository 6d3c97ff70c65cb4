// The stream adapter: IStream calls reach the TStream, and Stat fills only what it says.
#include <gtest/gtest.h>

#include "platform/gdiplus/GdiPlusStream.h"

namespace {

// Drives the adapter through IStream and checks bytes, positions and result codes, first over a
// memory stream, then over one whose reads, writes and seeks throw. The first test is a single
// sequence: the five bytes written at its start fix the later offsets and the size, and each read
// begins where the last seek left the position.
TEST(TStreamAdapterTest, ReadsWritesSeeksAndStats) {
  auto* Memory = new TMemoryStream;
  TIntfPtr<IStream> S(new TStreamAdapter(Memory, soOwned));  // frees the stream with itself
  DWORD Done = 0;
  EXPECT_EQ(S->Write("hello", 5, &Done), S_OK);
  EXPECT_EQ(Done, 5u);
  UInt64 Position = 99;
  EXPECT_EQ(S->Seek(1, STREAM_SEEK_SET, &Position), S_OK);
  EXPECT_EQ(Position, 1u);
  char Buffer[10] = {};
  // Only 4 bytes remain after position 1, so the short read gives S_FALSE with the count. The
  // zeroed buffer ends the text.
  EXPECT_EQ(S->Read(Buffer, 10, &Done), S_FALSE);
  EXPECT_EQ(Done, 4u);
  EXPECT_STREQ(Buffer, "ello");
  EXPECT_EQ(S->Seek(-2, STREAM_SEEK_END, &Position), S_OK);
  EXPECT_EQ(Position, 3u);
  EXPECT_EQ(S->Seek(1, STREAM_SEEK_CUR, nullptr), S_OK);
  EXPECT_EQ(S->Read(Buffer, 1, nullptr), S_OK);
  EXPECT_EQ(Buffer[0], 'o');
  EXPECT_EQ(S->Seek(0, 3, &Position), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(S->Read(nullptr, 1, &Done), STG_E_INVALIDPOINTER);

  STATSTG Stat;
  // Set beforehand so that a field Stat skips can be told from one it clears.
  Stat.grfMode = 77;
  Stat.mtime.dwLowDateTime = 5;
  EXPECT_EQ(S->Stat(&Stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(Stat.type, STGTY_STREAM);
  EXPECT_EQ(Stat.cbSize, 5u);
  EXPECT_EQ(Stat.grfMode, 77u);  // left as it was
  EXPECT_EQ(Stat.mtime.dwLowDateTime, 5u);
  EXPECT_EQ(S->Stat(nullptr, 0), STG_E_INVALIDPOINTER);

  void* Found = nullptr;
  EXPECT_EQ(S->QueryInterface(IStream::IID, &Found), S_OK);
  EXPECT_EQ(Found, static_cast<void*>(S.Get()));
}

// A stream that fails: its exceptions become faults, never leave the adapter.
class TFailingStream : public TStream {
 public:
  Int64 Read(void*, Int64) override { throw EReadError(u"no"); }
  Int64 Write(const void*, Int64) override { throw EWriteError(u"no"); }
  Int64 Seek(Int64, TSeekOrigin) override { throw EReadError(u"no"); }
};

TEST(TStreamAdapterTest, FailuresOfTheStreamAreFaults) {
  TFailingStream Failing;
  // The stream lives on the stack, so the adapter is made without soOwned and must not delete it.
  TIntfPtr<IStream> S(new TStreamAdapter(&Failing));
  char Byte = 0;
  // Starts nonzero to show that a failed read resets the count.
  DWORD Done = 9;
  EXPECT_EQ(S->Read(&Byte, 1, &Done), STG_E_READFAULT);
  EXPECT_EQ(Done, 0u);
  EXPECT_EQ(S->Write(&Byte, 1, &Done), STG_E_WRITEFAULT);
  EXPECT_EQ(S->Seek(0, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  STATSTG Stat;
  EXPECT_EQ(S->Stat(&Stat, 0), STG_E_READFAULT);
}

}  // namespace
