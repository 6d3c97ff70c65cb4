/*
 * Checks the block move and zero fill routines byte by byte. The move tests fetch each variant's
 * procedure directly instead of relying on the one the processor would get, run it over a table of
 * sizes, alignments and shifts, and compare the whole buffer with what memmove leaves, so stray
 * writes around the target show up too. The last test covers how processor feature bits select a
 * variant.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "OXC/Base/OXC.FastCode.h"

namespace {

// Makes misplaced bytes visible. The odd factor 131 gives 256 different values within a block of
// 256, and the second term shifts the next block: byte 0 is 1, byte 1 is 132, byte 256 is 8
// instead of 1 again.
std::vector<unsigned char> Pattern(size_t Size) {
  std::vector<unsigned char> V(Size);
  for (size_t I = 0; I < Size; ++I)
    V[I] = static_cast<unsigned char>(I * 131 + (I >> 8) * 7 + 1);
  return V;
}

const TFastMoveVariant Variants[] = {TFastMoveVariant::x87, TFastMoveVariant::MMX, TFastMoveVariant::SSE,
                                     TFastMoveVariant::SSE2};
// One size or more from every path of the copy: the unrolled small moves, up to 64, the
// 32-byte steps and the streaming blocks, with odd tails.
const Integer Sizes[] = {1,  2,  3,  4,   5,   7,   8,   9,    15,   16,   17,   31,   35,        36,   37,
                         63, 64, 65, 100, 127, 128, 129, 1000, 2047, 2048, 2049, 2063, 4096 + 13, 20000};
// With the largest shift, 4097 to the left, the target still starts at 4200 - 4097 = 103 or later,
// inside the buffer.
constexpr size_t Margin = 4200;  // room for the largest shift on both sides

TEST(FastCode, SeparateRangesCopyLikeMemmoveAtEveryAlignment) {
  for (TFastMoveVariant Variant : Variants) {
    TFastMoveProc Move = FastMoveProcOf(Variant);
    for (Integer Size : Sizes) {
      // Offsets go up to 15, so at least 17 bytes behind the target stay as guard.
      const size_t Room = static_cast<size_t>(Size) + 32;
      const std::vector<unsigned char> Source = Pattern(Room);
      for (int SA = 0; SA < 16; ++SA)
        for (int DA = 0; DA < 16; ++DA) {
          std::vector<unsigned char> Got(Room, 0xEE);
          std::vector<unsigned char> Want(Room, 0xEE);
          // The source comes first here, the reverse of memmove's order below.
          Move(Source.data() + SA, Got.data() + DA, Size);
          std::memmove(Want.data() + DA, Source.data() + SA, static_cast<size_t>(Size));
          ASSERT_EQ(Got, Want) << "variant " << int(Variant) << " size " << Size << " alignments " << SA
                               << "/" << DA;
        }
    }
  }
}

TEST(FastCode, OverlappingRangesMoveAsThroughABuffer) {
  // Negative shifts move the block to the left (Dest below Source), positive ones to the right.
  const long Shifts[] = {-4097, -1000, -129, -17, -16, -1, 1, 16, 17, 129, 1000, 4097};
  for (TFastMoveVariant Variant : Variants) {
    TFastMoveProc Move = FastMoveProcOf(Variant);
    for (Integer Size : Sizes) {
      const std::vector<unsigned char> Initial = Pattern(2 * Margin + static_cast<size_t>(Size) + 16);
      for (long Shift : Shifts)
        for (int SA = 0; SA < 16; SA += 3) {
          // Source and target lie in the same buffer. With size 100 and shift 1, a plain forward
          // copy would overwrite bytes before reading them and smear the first one along.
          std::vector<unsigned char> Got = Initial;
          std::vector<unsigned char> Want = Initial;
          const size_t From = Margin + static_cast<size_t>(SA);
          // Added as signed numbers, since Shift may be negative; the sum stays positive thanks to
          // Margin.
          const size_t To = static_cast<size_t>(static_cast<long>(From) + Shift);
          Move(Got.data() + From, Got.data() + To, Size);
          std::memmove(Want.data() + To, Want.data() + From, static_cast<size_t>(Size));
          ASSERT_EQ(Got, Want) << "variant " << int(Variant) << " size " << Size << " shift " << Shift
                               << " alignment " << SA;
        }
    }
  }
}

TEST(FastCode, NothingHappensForEmptyOrNegativeCountsOrTheSameRange) {
  const std::vector<unsigned char> Initial = Pattern(64);
  for (TFastMoveVariant Variant : Variants) {
    TFastMoveProc Move = FastMoveProcOf(Variant);
    // Negative counts must be treated as signed: read as unsigned, -1 would become a huge length.
    for (Integer Count : {0, -1, -5000}) {
      std::vector<unsigned char> Buffer = Initial;
      Move(Buffer.data(), Buffer.data() + 8, Count);
      EXPECT_EQ(Buffer, Initial) << "count " << Count;
      // Nothing is read either: a null source with no bytes to move is fine.
      Move(nullptr, Buffer.data(), Count);
      EXPECT_EQ(Buffer, Initial) << "count " << Count;
    }
    std::vector<unsigned char> Buffer = Initial;
    Move(Buffer.data() + 3, Buffer.data() + 3, 40);
    EXPECT_EQ(Buffer, Initial);
  }
}

TEST(FastCode, ZeroFillClearsExactlyTheRange) {
  for (Integer Count : {-3, 0, 1, 7, 64, 3000}) {
    std::vector<unsigned char> Buffer(3100, 0xAB);
    // Starts at offset 5 to get an uneven address, with guard bytes on both sides; the longest
    // fill ends at 3005 of 3100.
    FastZeroMem(Buffer.data() + 5, Count);
    for (size_t I = 0; I < Buffer.size(); ++I) {
      // The cast keeps the comparison signed, so for a count of -3 no byte counts as inside.
      const bool Inside = I >= 5 && static_cast<Integer>(I - 5) < Count;
      ASSERT_EQ(Buffer[I], Inside ? 0 : 0xAB) << "count " << Count << " byte " << I;
    }
  }
}

TEST(FastCode, TheVariantFollowsTheProcessorFeatures) {
  struct TCase {
    Cardinal Edx;
    TFastMoveVariant Variant;
  };
  // Bits 23, 25 and 26 stand for MMX, SSE and SSE2. The best one present decides, even without the
  // lower ones: bit 26 alone gives SSE2, and all bits but 26 give SSE.
  const TCase Cases[] = {
      {0, TFastMoveVariant::x87},
      {1u << 23, TFastMoveVariant::MMX},
      {(1u << 23) | (1u << 25), TFastMoveVariant::SSE},
      {1u << 26, TFastMoveVariant::SSE2},
      {0xFFFFFFFFu, TFastMoveVariant::SSE2},
      {~(1u << 26), TFastMoveVariant::SSE},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(FastMoveVariantFor(C.Edx), C.Variant) << std::hex << C.Edx;
#if defined(__x86_64__)
  // Every x86-64 processor has SSE2, and module start chose by it.
  EXPECT_EQ(FastMoveVariant(), TFastMoveVariant::SSE2);
  EXPECT_EQ(FastMove, FastMoveProcOf(TFastMoveVariant::SSE2));
#endif
}

}  // namespace
