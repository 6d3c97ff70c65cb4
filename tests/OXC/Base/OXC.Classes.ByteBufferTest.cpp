/*
 * Checks the byte buffer and the data container through what callers can observe: pointers,
 * cursor, sizes, used count and the bytes themselves. Filled builds a buffer with a recognisable
 * pattern and BytesOf copies its whole block out for comparison; ContainerOf and DataOf play the
 * same parts for the container, which is filled from a memory stream. Each test makes its own
 * objects, so the tests may run in any order. Where locking matters, a second thread asks for the
 * data size, because that call waits while another thread holds the data.
 */
#include <gtest/gtest.h>

#include "TestWait.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "OXC/Base/OXC.Classes.ByteBuffer.h"

namespace {

// Copies Size() bytes rather than Used(), so comparisons also cover what lies past the used count.
// An empty buffer gives an empty vector.
std::vector<Byte> BytesOf(const TOXCByteBuffer& B) {
  return std::vector<Byte>(B.Data(), B.Data() + B.Size());
}

// A buffer of Size bytes, each set to Fill, with Used valid ones.
TOwned<TOXCByteBuffer> Filled(Integer Size, Byte Fill, Integer Used) {
  auto B = MakeOwned<TOXCByteBuffer>(Size);
  // A buffer of size zero has a null block, which must not reach memset.
  if (Size > 0) std::memset(B->Data(), Fill, static_cast<std::size_t>(Size));
  // Used must not exceed Size, since this loop writes unchecked. Filled(16, 0xAA, 10) gives 1 to
  // 10 followed by six bytes of 0xAA, so a lost or moved byte shows.
  for (Integer I = 0; I < Used; ++I)
    B->Data()[I] = static_cast<Byte>(I + 1);
  B->SetUsed(Used);
  return B;
}

// Adds nothing but its own class identity, so that Equals can be tried on objects that differ in
// class alone.
class TDerivedBuffer : public TOXCByteBuffer {
  OXC_CLASS(TDerivedBuffer, TOXCByteBuffer)
 public:
  using TOXCByteBuffer::TOXCByteBuffer;
};

// ---------------------------------------------------------------------------------------------
// TOXCByteBuffer

TEST(OXCByteBuffer, CreateTakesNoBlockForZeroAndRefusesNegativeSizes) {
  auto Empty = MakeOwned<TOXCByteBuffer>(0);
  EXPECT_EQ(Empty->Data(), nullptr);
  EXPECT_EQ(Empty->Cursor(), nullptr);
  EXPECT_EQ(Empty->Size(), 0);
  EXPECT_EQ(Empty->Used(), 0);

  auto Some = MakeOwned<TOXCByteBuffer>(16);
  ASSERT_NE(Some->Data(), nullptr);
  EXPECT_EQ(Some->Cursor(), Some->Data());
  EXPECT_EQ(BytesOf(*Some), std::vector<Byte>(16, 0));

  try {
    MakeOwned<TOXCByteBuffer>(-1);
    FAIL() << "nothing raised";
  } catch (const EInvalidArgument& E) {
    EXPECT_EQ(E.Message(), u"TOXCByteBuffer");
  }
}

TEST(OXCByteBuffer, SetSizeKeepsTheUsedBytesAndZeroFillsTheRest) {
  struct TCase {
    const char* Name;
    Integer Size, Used, NewSize;
    Integer ExpectedUsed;
  };
  // The expected count is the smaller of Used and NewSize: with 10 used, shrinking to 4 leaves 4,
  // while shrinking to 12 leaves 10.
  const TCase Cases[] = {
      {"grow keeps the used bytes", 16, 10, 32, 10},
      {"shrink cuts the used bytes", 16, 10, 4, 4},
      {"shrink above the used bytes", 16, 10, 12, 10},
      {"nothing used", 16, 0, 32, 0},
      {"to zero", 16, 10, 0, 0},
      {"from zero", 0, 0, 8, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Bytes past Used are 0xAA in the old block: none of them may reach the new one.
    auto B = Filled(C.Size, 0xAA, C.Used);
    B->SetSize(C.NewSize);
    EXPECT_EQ(B->Size(), C.NewSize);
    EXPECT_EQ(B->Used(), C.ExpectedUsed);
    EXPECT_EQ(B->Cursor(), B->Data());
    if (C.NewSize == 0) {
      EXPECT_EQ(B->Data(), nullptr);
      continue;
    }
    // For 16 to 32 with 10 used this is 1 to 10 and then 22 zeros, although the old block held
    // 0xAA from index 10 on.
    std::vector<Byte> Expected(static_cast<std::size_t>(C.NewSize), 0);
    for (Integer I = 0; I < C.ExpectedUsed; ++I)
      Expected[static_cast<std::size_t>(I)] = static_cast<Byte>(I + 1);
    EXPECT_EQ(BytesOf(*B), Expected);
  }
}

TEST(OXCByteBuffer, SetSizeToTheSameOrANegativeSizeChangesNothing) {
  auto B = Filled(16, 0xAA, 10);
  Byte* Data = B->Data();
  // A real resize puts the cursor back to the start of the block, so an offset of 5 that survives
  // shows that the call did nothing.
  B->SetCursor(Data + 5);
  for (Integer N : {16, -1}) {
    B->SetSize(N);
    EXPECT_EQ(B->Data(), Data);
    EXPECT_EQ(B->Cursor(), Data + 5);
    EXPECT_EQ(B->Size(), 16);
    EXPECT_EQ(B->Used(), 10);
  }
}

TEST(OXCByteBuffer, SetUsedIsClampedToTheBlock) {
  auto B = MakeOwned<TOXCByteBuffer>(64);
  const std::pair<Integer, Integer> Cases[] = {{100, 64}, {-5, 0}, {10, 10}, {64, 64}, {0, 0}};
  for (auto [Asked, Got] : Cases) {
    B->SetUsed(Asked);
    EXPECT_EQ(B->Used(), Got) << Asked;
  }
  auto Empty = MakeOwned<TOXCByteBuffer>(0);
  Empty->SetUsed(1);
  EXPECT_EQ(Empty->Used(), 0);
}

TEST(OXCByteBuffer, ClearZeroFillsOnlyWhenAsked) {
  auto B = Filled(8, 0xAA, 3);
  B->Clear(false);
  EXPECT_EQ(B->Used(), 0);
  // Index 7 lies past the three used bytes; its old fill shows that only the count was reset.
  EXPECT_EQ(B->Data()[7], 0xAA);
  // Raises the count again so that the second Clear has something to reset.
  B->SetUsed(3);
  B->Clear(true);
  EXPECT_EQ(B->Used(), 0);
  EXPECT_EQ(BytesOf(*B), std::vector<Byte>(8, 0));
  auto Empty = MakeOwned<TOXCByteBuffer>(0);
  Empty->Clear(true);
  EXPECT_EQ(Empty->Size(), 0);
}

TEST(OXCByteBuffer, EqualsComparesClassSizeAndTheWholeBlock) {
  auto A = Filled(8, 0, 3);
  auto Same = Filled(8, 0, 3);
  EXPECT_TRUE(A->Equals(Same.get()));
  EXPECT_TRUE(A->Equals(A.get()));

  // The same history gives the same block: memory a resize adds is defined.
  auto GrownA = Filled(8, 0x11, 3);
  // The fills differ at indices 3 to 7, past the used bytes. SetSize drops them, leaving both
  // blocks with 1, 2, 3 and 29 zeros.
  auto GrownB = Filled(8, 0x22, 3);
  GrownA->SetSize(32);
  GrownB->SetSize(32);
  EXPECT_TRUE(GrownA->Equals(GrownB.get()));

  // The used count takes no part, the bytes past it do.
  auto OtherUsed = Filled(8, 0, 3);
  OtherUsed->SetUsed(5);
  EXPECT_TRUE(A->Equals(OtherUsed.get()));
  auto PastUsed = Filled(8, 0, 3);
  PastUsed->Data()[7] = 1;
  EXPECT_FALSE(A->Equals(PastUsed.get()));

  EXPECT_FALSE(A->Equals(Filled(9, 0, 3).get()));
  EXPECT_FALSE(A->Equals(nullptr));
  auto Derived = MakeOwned<TDerivedBuffer>(8);
  std::memcpy(Derived->Data(), A->Data(), 8);
  // Asked in both directions, because a test for "is derived from" would accept one of them.
  EXPECT_FALSE(A->Equals(Derived.get()));
  EXPECT_FALSE(Derived->Equals(A.get()));
  auto Stream = MakeOwned<TMemoryStream>();
  EXPECT_FALSE(A->Equals(Stream.get()));

  EXPECT_TRUE(MakeOwned<TOXCByteBuffer>(0)->Equals(MakeOwned<TOXCByteBuffer>(0).get()));
}

// ---------------------------------------------------------------------------------------------
// TOXCDataContainer

using TContainer = TIntfPtr<IOXCDataContainer>;

TContainer ContainerOf(const std::vector<Byte>& Bytes) {
  auto Source = MakeOwned<TMemoryStream>();
  if (!Bytes.empty()) Source->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  // Writing leaves the position at the end, and the container reads from the current position, so
  // without the rewind it would find no bytes.
  Source->SetPosition(0);
  return TContainer(CreateObject<TOXCDataContainer>(Source.get(), static_cast<Integer>(Bytes.size())));
}

std::vector<Byte> DataOf(IOXCDataContainer* C) {
  const Byte* P = static_cast<const Byte*>(C->GetDataPtr());
  return std::vector<Byte>(P, P + C->GetDataSize());
}

TEST(OXCDataContainer, CreateReadsFromTheSourcePosition) {
  TContainer Empty(CreateObject<TOXCDataContainer>());
  EXPECT_EQ(Empty->GetDataSize(), 0);
  EXPECT_EQ(Empty->GetDataStream()->Size(), 0);

  auto Source = MakeOwned<TMemoryStream>();
  const Byte Bytes[] = {1, 2, 3, 4, 5, 6};
  Source->WriteBuffer(Bytes, 6);
  // Starting at 2 and taking 3 bytes leaves one unread at the end, so reading from the start or to
  // the end would both be noticed.
  Source->SetPosition(2);
  TContainer C(CreateObject<TOXCDataContainer>(Source.get(), 3));
  EXPECT_EQ(DataOf(C.Get()), (std::vector<Byte>{3, 4, 5}));
  EXPECT_EQ(Source->Position(), 5);
  EXPECT_EQ(C->GetDataStream()->Memory(), C->GetDataPtr());
}

TEST(OXCDataContainer, AShortSourceRaisesAReadErrorWithoutTakingTheMemory) {
  auto Source = MakeOwned<TMemoryStream>();
  const Byte Bytes[] = {1, 2, 3, 4};
  Source->WriteBuffer(Bytes, 4);
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  // The peak never falls, so memory touched and released again during a failed creation still
  // counts.
  const long PeakBefore = Usage.ru_maxrss;
  // 5 is one byte more than the source holds; INT_MAX asks for almost 2 GiB, far above the 256 MiB
  // allowed below.
  for (Integer Size : {5, INT_MAX}) {
    Source->SetPosition(0);
    EXPECT_THROW(CreateObject<TOXCDataContainer>(Source.get(), Size), EReadError) << Size;
  }
  getrusage(RUSAGE_SELF, &Usage);
  EXPECT_LT(Usage.ru_maxrss - PeakBefore, 256 * 1024) << "KiB taken for bytes that are not there";
  // A source that cannot tell its size still fails on the missing bytes.
  class TNoSize : public TMemoryStream {
   public:
    Int64 GetSize() override { return -1; }
  };
  auto Blind = MakeOwned<TNoSize>();
  Blind->WriteBuffer(Bytes, 4);
  Blind->SetPosition(0);
  EXPECT_THROW(CreateObject<TOXCDataContainer>(Blind.get(), 8), EReadError);
}

TEST(OXCDataContainer, SetDataSizeReplacesTheDataByZeros) {
  TContainer C = ContainerOf({1, 2, 3, 4, 5});
  // Unlike the buffer's SetSize, growing keeps nothing: 1 to 5 become eight zeros.
  EXPECT_TRUE(C->SetDataSize(8));
  EXPECT_EQ(DataOf(C.Get()), std::vector<Byte>(8, 0));
  EXPECT_TRUE(C->SetDataSize(2));
  EXPECT_EQ(DataOf(C.Get()), std::vector<Byte>(2, 0));
  EXPECT_TRUE(C->SetDataSize(0));
  EXPECT_EQ(C->GetDataSize(), 0);
}

TEST(OXCDataContainer, LivesWhileReferencesExist) {
  // Static because a local class cannot use the automatic variables of its function; it is
  // therefore reset below for repeated runs.
  static std::atomic<int> Destroyed{0};
  class TWatched : public TOXCDataContainer {
   public:
    ~TWatched() override { ++Destroyed; }
  };
  Destroyed = 0;
  TContainer Kept;
  {
    TContainer First(CreateObject<TWatched>());
    Kept = First;
  }
  EXPECT_EQ(Destroyed, 0);
  EXPECT_EQ(Kept->GetDataSize(), 0);
  Kept = nullptr;
  EXPECT_EQ(Destroyed, 1);
}

TEST(OXCDataContainer, ASizeRequestWaitsWhileAnotherThreadHoldsTheData) {
  TContainer C = ContainerOf({1, 2, 3});
  TMemoryStream* Data = C->LockData();
  std::atomic<bool> Started{false};
  // No size is -1, so this value means that the reader has not got its answer yet.
  std::atomic<Integer> Seen{-1};
  std::thread Reader([&] {
    Started = true;
    Seen = C->GetDataSize();
  });
  ASSERT_TRUE(WaitUntil([&] { return Started.load(); }));
  // Started is set just before the call, so the pause gives an unblocked GetDataSize time to
  // return and be caught.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Seen, -1);
  // Resizing under the lock tells the outcomes apart: 10 can only be read after this change, 3
  // would come from before it.
  Data->SetSize(10);
  C->UnlockData();
  Reader.join();
  EXPECT_EQ(Seen, 10);
}

TEST(OXCDataContainer, EqualsComparesReferencesSizesAndBytes) {
  TContainer A = ContainerOf({1, 2, 3});
  TContainer EmptyA(CreateObject<TOXCDataContainer>());
  TContainer EmptyB(CreateObject<TOXCDataContainer>());
  struct TCase {
    const char* Name;
    TContainer L, R;
    bool Expected;
  };
  const TCase Cases[] = {
      {"itself", A, A, true},
      {"two empty ones", EmptyA, EmptyB, true},
      {"with nil", A, nullptr, false},
      {"nil with one", nullptr, A, false},
      {"nil with nil", nullptr, nullptr, true},
      {"same bytes", A, ContainerOf({1, 2, 3}), true},
      {"other bytes", A, ContainerOf({1, 2, 4}), false},
      {"longer", A, ContainerOf({1, 2, 3, 4}), false},
      {"empty and not", EmptyA, A, false},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(oxDataContainerEquals(C.L, C.R), C.Expected) << C.Name;
  // Nothing stays locked after a comparison.
  std::thread Other([&] { EXPECT_EQ(A->GetDataSize(), 3); });
  // A lock left behind would show as a hang here, not as a failed expectation.
  Other.join();
}

}  // namespace
