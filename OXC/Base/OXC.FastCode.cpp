#include "OXC/Base/OXC.FastCode.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <emmintrin.h>
#define OXC_FASTCODE_X86 1
#endif

namespace {

// The plain variant: the C library's move, which is already tuned for every size.
void MovePlain(const void* Source, void* Dest, Integer Count) {
  if (Count <= 0 || Source == Dest) return;
  std::memmove(Dest, Source, static_cast<size_t>(Count));
}

#ifdef OXC_FASTCODE_X86
// From this size on, stores bypass the cache so that a large copy does not evict the working set.
constexpr Integer StreamingThreshold = 2048;

// A prefetch address, which may lie outside the buffer: a prefetch never faults.
const char* Ahead(const unsigned char* P, intptr_t Offset) {
  return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(P) + static_cast<uintptr_t>(Offset));
}

// Forward copy with the destination aligned to 16 bytes and non-temporal stores. Safe when Dest
// lies below Source or the ranges do not overlap: every block is loaded before it is stored, and
// the stores stay below the loads still to come.
void StreamForward(const unsigned char* S, unsigned char* D, size_t N) {
  size_t Head = (16 - (reinterpret_cast<uintptr_t>(D) & 15)) & 15;
  std::memmove(D, S, Head);
  S += Head, D += Head, N -= Head;
  for (; N >= 128; S += 128, D += 128, N -= 128) {
    _mm_prefetch(Ahead(S, 512), _MM_HINT_NTA);
    __m128i R[8];
    for (int I = 0; I < 8; ++I)
      R[I] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S) + I);
    for (int I = 0; I < 8; ++I)
      _mm_stream_si128(reinterpret_cast<__m128i*>(D) + I, R[I]);
  }
  for (; N >= 16; S += 16, D += 16, N -= 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(D), _mm_loadu_si128(reinterpret_cast<const __m128i*>(S)));
  _mm_sfence();
  std::memmove(D, S, N);
}

// The mirror image for Dest above an overlapping Source: from the end towards the start.
void StreamBackward(const unsigned char* S, unsigned char* D, size_t N) {
  const unsigned char* SE = S + N;
  unsigned char* DE = D + N;
  size_t Tail = reinterpret_cast<uintptr_t>(DE) & 15;
  SE -= Tail, DE -= Tail, N -= Tail;
  std::memmove(DE, SE, Tail);
  for (; N >= 128; SE -= 128, DE -= 128, N -= 128) {
    _mm_prefetch(Ahead(SE, -512), _MM_HINT_NTA);
    __m128i R[8];
    for (int I = 0; I < 8; ++I)
      R[I] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(SE - 128) + I);
    for (int I = 0; I < 8; ++I)
      _mm_stream_si128(reinterpret_cast<__m128i*>(DE - 128) + I, R[I]);
  }
  for (; N >= 16; SE -= 16, DE -= 16, N -= 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(DE - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(SE - 16)));
  _mm_sfence();
  std::memmove(D, S, N);
}

void MoveSSE2(const void* Source, void* Dest, Integer Count) {
  if (Count <= 0 || Source == Dest) return;
  if (Count < StreamingThreshold) {
    std::memmove(Dest, Source, static_cast<size_t>(Count));
    return;
  }
  auto* S = static_cast<const unsigned char*>(Source);
  auto* D = static_cast<unsigned char*>(Dest);
  const size_t N = static_cast<size_t>(Count);
  const uintptr_t SA = reinterpret_cast<uintptr_t>(S);
  const uintptr_t DA = reinterpret_cast<uintptr_t>(D);
  if (SA > DA || SA + N <= DA)
    StreamForward(S, D, N);
  else
    StreamBackward(S, D, N);
}
#endif

TFastMoveVariant GVariant = TFastMoveVariant::x87;

}  // namespace

TFastMoveProc FastMove = MovePlain;

void FastZeroMem(void* P, Integer Count) {
  if (Count > 0) std::memset(P, 0, static_cast<size_t>(Count));
}

TFastMoveVariant FastMoveVariantFor(Cardinal CpuidEdx) noexcept {
  if (CpuidEdx & (1u << 26)) return TFastMoveVariant::SSE2;
  if (CpuidEdx & (1u << 25)) return TFastMoveVariant::SSE;
  if (CpuidEdx & (1u << 23)) return TFastMoveVariant::MMX;
  return TFastMoveVariant::x87;
}

TFastMoveProc FastMoveProcOf(TFastMoveVariant Variant) noexcept {
#ifdef OXC_FASTCODE_X86
  // Only the large-block path differs in a way worth having; the older variants use the plain move.
  if (Variant == TFastMoveVariant::SSE2) return MoveSSE2;
#else
  (void)Variant;
#endif
  return MovePlain;
}

TFastMoveVariant FastMoveVariant() noexcept {
  return GVariant;
}

void InitializeFastCode() {
  Cardinal Edx = 0;
#ifdef OXC_FASTCODE_X86
  unsigned int A, B, C, D;
  if (__get_cpuid(1, &A, &B, &C, &D)) Edx = D;
#endif
  GVariant = FastMoveVariantFor(Edx);
  FastMove = FastMoveProcOf(GVariant);
}
