#include "OXC/Base/OXC.Utils.Strings.UTF8.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include <immintrin.h>
#define OXC_UTF8_X86 1
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// The character-at-a-time decoder: the one place that decides what is malformed and where. The
// vector blocks only ever take blocks that it would decode without a stop.

// Decodes characters while P lies below Until (the last may reach past it, up to End); Done once
// it gets there.
[[gnu::always_inline]] inline TOXCUTF8Stop DecodeScalar(const Byte*& P, const Byte* Until, const Byte* End,
                                                        Char*& Out, Char* OutEnd, bool Allow) noexcept {
  while (P < Until) {
    if (Out == OutEnd) return TOXCUTF8Stop::DestFull;
    const Byte B0 = *P;
    if (B0 < 0x80) {
      *Out++ = B0;
      ++P;
      continue;
    }
    // The second byte's range carries the shortest-form, surrogate and last-code-point rules.
    ptrdiff_t Need;
    Byte Low2 = 0x80, High2 = 0xBF;
    if (B0 >= 0xC2 && B0 <= 0xDF) {
      Need = 2;
    } else if (B0 >= 0xE0 && B0 <= 0xEF) {
      Need = 3;
      if (B0 == 0xE0) Low2 = 0xA0;
      if (B0 == 0xED && !Allow) High2 = 0x9F;
    } else if (B0 >= 0xF0 && B0 <= 0xF4) {
      Need = 4;
      if (B0 == 0xF0) Low2 = 0x90;
      if (B0 == 0xF4) High2 = 0x8F;
    } else {
      return TOXCUTF8Stop::Invalid;
    }
    const ptrdiff_t Have = End - P < Need ? End - P : Need;
    if (Have >= 2 && (P[1] < Low2 || P[1] > High2)) return TOXCUTF8Stop::Invalid;
    for (ptrdiff_t K = 2; K < Have; ++K)
      if ((P[K] & 0xC0) != 0x80) return TOXCUTF8Stop::Invalid;
    if (Have < Need) return TOXCUTF8Stop::Truncated;
    if (Need == 2) {
      *Out++ = static_cast<Char>(((B0 & 0x1Fu) << 6) | (P[1] & 0x3Fu));
    } else if (Need == 3) {
      *Out++ = static_cast<Char>(((B0 & 0x0Fu) << 12) | ((P[1] & 0x3Fu) << 6) | (P[2] & 0x3Fu));
    } else {
      if (OutEnd - Out < 2) return TOXCUTF8Stop::DestFull;
      const uint32_t Code =
          (((B0 & 0x07u) << 18) | ((P[1] & 0x3Fu) << 12) | ((P[2] & 0x3Fu) << 6) | (P[3] & 0x3Fu)) - 0x10000;
      *Out++ = static_cast<Char>(0xD800 + (Code >> 10));
      *Out++ = static_cast<Char>(0xDC00 + (Code & 0x3FF));
    }
    P += Need;
  }
  return TOXCUTF8Stop::Done;
}

TOXCUTF8Decoded Result(const Byte* P, const Byte* Source, const Char* Out, const Char* Dest,
                       TOXCUTF8Stop Stop) noexcept {
  return {static_cast<Integer>(P - Source), static_cast<Integer>(Out - Dest), Stop};
}

TOXCUTF8Decoded DecodePlain(Char* Dest, Integer Capacity, const Byte* Source, Integer Count,
                            Boolean AllowSurrogates) noexcept {
  const Byte* P = Source;
  const Byte* const End = Source + (Count > 0 ? Count : 0);
  Char* Out = Dest;
  Char* const OutEnd = Dest + (Capacity > 0 ? Capacity : 0);
  TOXCUTF8Stop Stop;
  for (;;) {
    // Runs of ASCII eight at a time.
    while (End - P >= 8 && OutEnd - Out >= 8) {
      uint64_t W;
      std::memcpy(&W, P, 8);
      if (W & 0x8080808080808080ull) break;
      for (int K = 0; K < 8; ++K)
        Out[K] = P[K];
      Out += 8;
      P += 8;
    }
    Stop = DecodeScalar(P, End - P > 8 ? P + 8 : End, End, Out, OutEnd, AllowSurrogates);
    if (Stop != TOXCUTF8Stop::Done || P >= End) break;
  }
  return Result(P, Source, Out, Dest, Stop);
}

// One character, or a pair, at P in UTF-8 (a lone surrogate becomes U+FFFD); returns the
// output's new end.
[[gnu::always_inline]] inline Byte* EncodeOne(const Char*& P, const Char* End, Byte* Q) noexcept {
  const Char C = *P++;
  if (C < 0x80) {
    *Q++ = static_cast<Byte>(C);
    return Q;
  }
  if (C < 0x800) {
    *Q++ = static_cast<Byte>(0xC0 | (C >> 6));
    *Q++ = static_cast<Byte>(0x80 | (C & 0x3F));
    return Q;
  }
  uint32_t Code = C;
  if (C >= 0xD800 && C <= 0xDFFF) {
    if (C <= 0xDBFF && P < End && *P >= 0xDC00 && *P <= 0xDFFF)
      Code = 0x10000 + ((uint32_t(C) - 0xD800) << 10) + (uint32_t(*P++) - 0xDC00);
    else
      Code = 0xFFFD;
  }
  if (Code < 0x10000) {
    *Q++ = static_cast<Byte>(0xE0 | (Code >> 12));
    *Q++ = static_cast<Byte>(0x80 | ((Code >> 6) & 0x3F));
    *Q++ = static_cast<Byte>(0x80 | (Code & 0x3F));
  } else {
    *Q++ = static_cast<Byte>(0xF0 | (Code >> 18));
    *Q++ = static_cast<Byte>(0x80 | ((Code >> 12) & 0x3F));
    *Q++ = static_cast<Byte>(0x80 | ((Code >> 6) & 0x3F));
    *Q++ = static_cast<Byte>(0x80 | (Code & 0x3F));
  }
  return Q;
}

Integer EncodePlain(Byte* Dest, const Char* Source, Integer Count) noexcept {
  const Char* P = Source;
  const Char* const End = Source + (Count > 0 ? Count : 0);
  Byte* Q = Dest;
  while (P < End)
    Q = EncodeOne(P, End, Q);
  return static_cast<Integer>(Q - Dest);
}

#ifdef OXC_UTF8_X86
// ---------------------------------------------------------------------------------------------
// Decoding blocks of 16 bytes. Every byte is classified at once; the block is taken when its
// continuation bytes stand exactly where its lead bytes want them, no lead needs a four-byte
// sequence and no shortest-form or surrogate rule is broken. A sequence cut by the block's end is
// left to the next block. Every byte position then yields the unit a sequence starting there
// would give, and the units of the lead positions are packed together.

constexpr ptrdiff_t DecodeBlockBytes = 16;
// The block reads two bytes past its end (the second and third byte of every position).
constexpr ptrdiff_t DecodeBlockReach = DecodeBlockBytes + 2;

inline __m128i Masked8(__m128i V, int Mask, int Value) noexcept {
  return _mm_cmpeq_epi8(_mm_and_si128(V, _mm_set1_epi8(static_cast<char>(Mask))),
                        _mm_set1_epi8(static_cast<char>(Value)));
}

struct TBlockClasses {
  __m128i Two, Three;  // lanes of two- and three-byte leads
  unsigned Leads;      // bit per lead byte of the whole characters taken
  unsigned Width;      // bytes taken; 0 when the block needs the scalar decoder
};

[[gnu::always_inline]] inline TBlockClasses Classify(__m128i B0, __m128i B1, bool Allow) noexcept {
  TBlockClasses C;
  const __m128i Cont = Masked8(B0, 0xC0, 0x80);
  C.Two = Masked8(B0, 0xE0, 0xC0);
  C.Three = Masked8(B0, 0xF0, 0xE0);
  // C0 and C1 are always overlong; E0 wants A0 or more; F0 and up is the scalar decoder's.
  __m128i Bad = _mm_or_si128(Masked8(B0, 0xFE, 0xC0), Masked8(B0, 0xF0, 0xF0));
  Bad = _mm_or_si128(Bad, _mm_and_si128(_mm_cmpeq_epi8(B0, _mm_set1_epi8(static_cast<char>(0xE0))),
                                        Masked8(B1, 0xE0, 0x80)));
  if (!Allow)
    Bad = _mm_or_si128(Bad, _mm_and_si128(_mm_cmpeq_epi8(B0, _mm_set1_epi8(static_cast<char>(0xED))),
                                          Masked8(B1, 0xE0, 0xA0)));
  C.Leads = 0;
  C.Width = 0;
  if (_mm_movemask_epi8(Bad)) return C;
  const unsigned Conts = static_cast<unsigned>(_mm_movemask_epi8(Cont));
  const unsigned Lead2 = static_cast<unsigned>(_mm_movemask_epi8(C.Two));
  const unsigned Lead3 = static_cast<unsigned>(_mm_movemask_epi8(C.Three));
  const unsigned Cut = (Lead2 & 0x8000u) | (Lead3 & 0xC000u);
  const unsigned Width = Cut ? static_cast<unsigned>(__builtin_ctz(Cut)) : 16u;
  const unsigned Keep = (1u << Width) - 1;
  const unsigned Expected = ((Lead2 | Lead3) << 1) | (Lead3 << 2);
  // A continuation wanted at the first cut lead means a sequence before it is broken.
  if (((Conts ^ Expected) & Keep) != 0 || (Expected & (1u << Width)) != 0) return C;
  C.Leads = ~Conts & Keep;
  C.Width = Width;
  return C;
}

// The unit each of eight positions would start, from its first three bytes widened to 16 bits
// and the word masks of the two- and three-byte leads.
[[gnu::always_inline]] inline __m128i Units8(__m128i W0, __m128i W1, __m128i W2, __m128i M2,
                                             __m128i M3) noexcept {
  const __m128i Low6 = _mm_set1_epi16(0x3F);
  const __m128i U2 =
      _mm_or_si128(_mm_slli_epi16(_mm_and_si128(W0, _mm_set1_epi16(0x1F)), 6), _mm_and_si128(W1, Low6));
  const __m128i U3 =
      _mm_or_si128(_mm_or_si128(_mm_slli_epi16(W0, 12), _mm_slli_epi16(_mm_and_si128(W1, Low6), 6)),
                   _mm_and_si128(W2, Low6));
  return _mm_or_si128(_mm_andnot_si128(_mm_or_si128(M2, M3), W0),
                      _mm_or_si128(_mm_and_si128(M2, U2), _mm_and_si128(M3, U3)));
}

// Out has room for 16 units and P for DecodeBlockReach bytes; returns the bytes taken.
[[gnu::always_inline]] inline ptrdiff_t DecodeBlockSSE2(const Byte* P, Char*& Out, bool Allow) noexcept {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i B0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  if (_mm_movemask_epi8(B0) == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), _mm_unpacklo_epi8(B0, Zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 8), _mm_unpackhi_epi8(B0, Zero));
    Out += 16;
    return 16;
  }
  const __m128i B1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 1));
  const TBlockClasses C = Classify(B0, B1, Allow);
  if (C.Width == 0) return 0;
  const __m128i B2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 2));
  alignas(16) Char Lanes[16];
  _mm_store_si128(
      reinterpret_cast<__m128i*>(Lanes),
      Units8(_mm_unpacklo_epi8(B0, Zero), _mm_unpacklo_epi8(B1, Zero), _mm_unpacklo_epi8(B2, Zero),
             _mm_unpacklo_epi8(C.Two, C.Two), _mm_unpacklo_epi8(C.Three, C.Three)));
  _mm_store_si128(
      reinterpret_cast<__m128i*>(Lanes + 8),
      Units8(_mm_unpackhi_epi8(B0, Zero), _mm_unpackhi_epi8(B1, Zero), _mm_unpackhi_epi8(B2, Zero),
             _mm_unpackhi_epi8(C.Two, C.Two), _mm_unpackhi_epi8(C.Three, C.Three)));
  // Packed without a branch: every lane is stored, the output moves on at the leads only.
  Char* O = Out;
  for (unsigned K = 0; K < 16; ++K) {
    *O = Lanes[K];
    O += (C.Leads >> K) & 1;
  }
  Out = O;
  return static_cast<ptrdiff_t>(C.Width);
}

TOXCUTF8Decoded DecodeSSE2(Char* Dest, Integer Capacity, const Byte* Source, Integer Count,
                           Boolean AllowSurrogates) noexcept {
  const Byte* P = Source;
  const Byte* const End = Source + (Count > 0 ? Count : 0);
  Char* Out = Dest;
  Char* const OutEnd = Dest + (Capacity > 0 ? Capacity : 0);
  TOXCUTF8Stop Stop;
  for (;;) {
    while (End - P >= DecodeBlockReach && OutEnd - Out >= 16) {
      const ptrdiff_t N = DecodeBlockSSE2(P, Out, AllowSurrogates);
      if (N == 0) break;
      P += N;
    }
    // A block the vector code refused, or the last bytes.
    const bool Room = End - P >= DecodeBlockReach && OutEnd - Out >= 16;
    Stop = DecodeScalar(P, Room ? P + DecodeBlockBytes : End, End, Out, OutEnd, AllowSurrogates);
    if (Stop != TOXCUTF8Stop::Done || P >= End) break;
  }
  return Result(P, Source, Out, Dest, Stop);
}

// For each 8-bit mask, the byte shuffle that packs the 16-bit lanes it marks to the front, and
// the same for the 4-byte groups of the encoder marked by a 2-bit length code per lane.
struct TPackTables {
  constexpr TPackTables() noexcept {
    for (unsigned M = 0; M < 256; ++M) {
      unsigned N = 0;
      for (unsigned K = 0; K < 8; ++K)
        if (M & (1u << K)) {
          Units[M][N++] = static_cast<Byte>(2 * K);
          Units[M][N++] = static_cast<Byte>(2 * K + 1);
        }
      for (; N < 16; ++N)
        Units[M][N] = 0x80;
      // Bits 0-3: the lane takes two bytes or more; bits 4-7: three.
      N = 0;
      for (unsigned K = 0; K < 4; ++K) {
        const unsigned Length = 1 + ((M >> K) & 1) + ((M >> (K + 4)) & 1);
        for (unsigned J = 0; J < Length; ++J)
          Bytes[M][N++] = static_cast<Byte>(4 * K + J);
      }
      ByteCounts[M] = static_cast<Byte>(N);
      for (; N < 16; ++N)
        Bytes[M][N] = 0x80;
    }
  }
  alignas(16) Byte Units[256][16]{};
  alignas(16) Byte Bytes[256][16]{};
  Byte ByteCounts[256]{};
};
constexpr TPackTables PackTables;

__attribute__((target("avx2"))) inline ptrdiff_t DecodeBlockAVX2(const Byte* P, Char*& Out,
                                                                 bool Allow) noexcept {
  const __m128i B0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  const __m128i B1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 1));
  const TBlockClasses C = Classify(B0, B1, Allow);
  if (C.Width == 0) return 0;
  const __m128i B2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 2));
  const __m256i W0 = _mm256_cvtepu8_epi16(B0), W1 = _mm256_cvtepu8_epi16(B1), W2 = _mm256_cvtepu8_epi16(B2);
  const __m256i M2 = _mm256_cvtepi8_epi16(C.Two), M3 = _mm256_cvtepi8_epi16(C.Three);
  const __m256i Low6 = _mm256_set1_epi16(0x3F);
  const __m256i U2 = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(W0, _mm256_set1_epi16(0x1F)), 6),
                                     _mm256_and_si256(W1, Low6));
  const __m256i U3 = _mm256_or_si256(
      _mm256_or_si256(_mm256_slli_epi16(W0, 12), _mm256_slli_epi16(_mm256_and_si256(W1, Low6), 6)),
      _mm256_and_si256(W2, Low6));
  const __m256i U = _mm256_or_si256(_mm256_andnot_si256(_mm256_or_si256(M2, M3), W0),
                                    _mm256_or_si256(_mm256_and_si256(M2, U2), _mm256_and_si256(M3, U3)));
  const unsigned LowLeads = C.Leads & 0xFF, HighLeads = C.Leads >> 8;
  const __m128i Low =
      _mm_shuffle_epi8(_mm256_castsi256_si128(U),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(PackTables.Units[LowLeads])));
  const __m128i High =
      _mm_shuffle_epi8(_mm256_extracti128_si256(U, 1),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(PackTables.Units[HighLeads])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), Low);
  Out += __builtin_popcount(LowLeads);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), High);
  Out += __builtin_popcount(HighLeads);
  return static_cast<ptrdiff_t>(C.Width);
}

__attribute__((target("avx2"))) TOXCUTF8Decoded DecodeAVX2(Char* Dest, Integer Capacity, const Byte* Source,
                                                           Integer Count, Boolean AllowSurrogates) noexcept {
  const Byte* P = Source;
  const Byte* const End = Source + (Count > 0 ? Count : 0);
  Char* Out = Dest;
  Char* const OutEnd = Dest + (Capacity > 0 ? Capacity : 0);
  TOXCUTF8Stop Stop;
  for (;;) {
    while (End - P >= DecodeBlockReach && OutEnd - Out >= 16) {
      // ASCII 32 bytes at a time while it lasts.
      if (End - P >= 32 && OutEnd - Out >= 32) {
        const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
        if (_mm256_movemask_epi8(V) == 0) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out),
                              _mm256_cvtepu8_epi16(_mm256_castsi256_si128(V)));
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + 16),
                              _mm256_cvtepu8_epi16(_mm256_extracti128_si256(V, 1)));
          P += 32;
          Out += 32;
          continue;
        }
      }
      const ptrdiff_t N = DecodeBlockAVX2(P, Out, AllowSurrogates);
      if (N == 0) break;
      P += N;
    }
    const bool Room = End - P >= DecodeBlockReach && OutEnd - Out >= 16;
    Stop = DecodeScalar(P, Room ? P + DecodeBlockBytes : End, End, Out, OutEnd, AllowSurrogates);
    if (Stop != TOXCUTF8Stop::Done || P >= End) break;
  }
  return Result(P, Source, Out, Dest, Stop);
}

// ---------------------------------------------------------------------------------------------
// Encoding blocks of eight units. Each unit is widened to 32 bits and given the bytes of its
// one-, two- or three-byte form; the forms are then packed together. A block with a surrogate
// goes through the character-at-a-time code, which pairs it or writes U+FFFD.

// The forms of four units in 32-bit lanes: bytes 0-2 hold the form, as many as its length.
[[gnu::always_inline]] inline __m128i Forms4(__m128i U, __m128i Two, __m128i Three) noexcept {
  const __m128i Low6 = _mm_set1_epi32(0x3F), Tag = _mm_set1_epi32(0x80);
  const __m128i Last = _mm_or_si128(Tag, _mm_and_si128(U, Low6));
  const __m128i Middle = _mm_or_si128(Tag, _mm_and_si128(_mm_srli_epi32(U, 6), Low6));
  const __m128i F2 =
      _mm_or_si128(_mm_or_si128(_mm_set1_epi32(0xC0), _mm_srli_epi32(U, 6)), _mm_slli_epi32(Last, 8));
  const __m128i F3 = _mm_or_si128(_mm_or_si128(_mm_set1_epi32(0xE0), _mm_srli_epi32(U, 12)),
                                  _mm_or_si128(_mm_slli_epi32(Middle, 8), _mm_slli_epi32(Last, 16)));
  const __m128i OnlyTwo = _mm_andnot_si128(Three, Two);
  return _mm_or_si128(_mm_andnot_si128(Two, U),
                      _mm_or_si128(_mm_and_si128(OnlyTwo, F2), _mm_and_si128(Three, F3)));
}

[[gnu::always_inline]] inline bool HasSurrogate(__m128i V) noexcept {
  return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(V, _mm_set1_epi16(static_cast<short>(0xF800))),
                                           _mm_set1_epi16(static_cast<short>(0xD800)))) != 0;
}

// Whether the eight units are all ASCII; if so, writes them narrowed to Q.
[[gnu::always_inline]] inline bool NarrowAscii8(__m128i V, Byte*& Q) noexcept {
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(V, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                        _mm_setzero_si128())) != 0xFFFF)
    return false;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(Q), _mm_packus_epi16(V, V));
  Q += 8;
  return true;
}

Integer EncodeSSE2(Byte* Dest, const Char* Source, Integer Count) noexcept {
  const Char* P = Source;
  const Char* const End = Source + (Count > 0 ? Count : 0);
  Byte* Q = Dest;
  const __m128i Zero = _mm_setzero_si128();
  while (End - P >= 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    if (NarrowAscii8(V, Q)) {
      P += 8;
      continue;
    }
    if (HasSurrogate(V)) {
      for (const Char* Stop = P + 8; P < Stop;)
        Q = EncodeOne(P, End, Q);
      continue;
    }
    // Units below 0x8000 compare signed; from there on they are three bytes anyway.
    const __m128i Two16 = _mm_or_si128(_mm_cmpgt_epi16(V, _mm_set1_epi16(0x7F)), _mm_cmplt_epi16(V, Zero));
    const __m128i Three16 = _mm_or_si128(_mm_cmpgt_epi16(V, _mm_set1_epi16(0x7FF)), _mm_cmplt_epi16(V, Zero));
    alignas(16) uint32_t Forms[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(Forms),
                    Forms4(_mm_unpacklo_epi16(V, Zero), _mm_unpacklo_epi16(Two16, Two16),
                           _mm_unpacklo_epi16(Three16, Three16)));
    _mm_store_si128(reinterpret_cast<__m128i*>(Forms + 4),
                    Forms4(_mm_unpackhi_epi16(V, Zero), _mm_unpackhi_epi16(Two16, Two16),
                           _mm_unpackhi_epi16(Three16, Three16)));
    // Four bytes stored for every unit, the output moved on by its length.
    const unsigned TwoBits = static_cast<unsigned>(_mm_movemask_epi8(Two16));
    const unsigned ThreeBits = static_cast<unsigned>(_mm_movemask_epi8(Three16));
    for (unsigned K = 0; K < 8; ++K) {
      std::memcpy(Q, &Forms[K], 4);
      Q += 1 + ((TwoBits >> (2 * K)) & 1) + ((ThreeBits >> (2 * K)) & 1);
    }
    P += 8;
  }
  while (P < End)
    Q = EncodeOne(P, End, Q);
  return static_cast<Integer>(Q - Dest);
}

__attribute__((target("avx2"))) Integer EncodeAVX2(Byte* Dest, const Char* Source, Integer Count) noexcept {
  const Char* P = Source;
  const Char* const End = Source + (Count > 0 ? Count : 0);
  Byte* Q = Dest;
  while (End - P >= 16) {
    // ASCII sixteen units at a time while it lasts.
    const __m256i W = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
    if (_mm256_testz_si256(W, _mm256_set1_epi16(static_cast<short>(0xFF80)))) {
      const __m128i Packed = _mm_packus_epi16(_mm256_castsi256_si128(W), _mm256_extracti128_si256(W, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Q), Packed);
      P += 16;
      Q += 16;
      continue;
    }
    for (int Half = 0; Half < 2; ++Half) {
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
      if (NarrowAscii8(V, Q)) {
        P += 8;
        continue;
      }
      if (HasSurrogate(V)) {
        for (const Char* Stop = P + 8; P < Stop;)
          Q = EncodeOne(P, End, Q);
        // A pair across the halves has taken a unit of the next one: start over from P.
        break;
      }
      const __m256i U = _mm256_cvtepu16_epi32(V);
      const __m256i Two = _mm256_cmpgt_epi32(U, _mm256_set1_epi32(0x7F));
      const __m256i Three = _mm256_cmpgt_epi32(U, _mm256_set1_epi32(0x7FF));
      const __m256i Low6 = _mm256_set1_epi32(0x3F), Tag = _mm256_set1_epi32(0x80);
      const __m256i Last = _mm256_or_si256(Tag, _mm256_and_si256(U, Low6));
      const __m256i Middle = _mm256_or_si256(Tag, _mm256_and_si256(_mm256_srli_epi32(U, 6), Low6));
      const __m256i F2 = _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(0xC0), _mm256_srli_epi32(U, 6)),
                                         _mm256_slli_epi32(Last, 8));
      const __m256i F3 =
          _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(0xE0), _mm256_srli_epi32(U, 12)),
                          _mm256_or_si256(_mm256_slli_epi32(Middle, 8), _mm256_slli_epi32(Last, 16)));
      const __m256i F = _mm256_or_si256(_mm256_andnot_si256(Two, U),
                                        _mm256_or_si256(_mm256_and_si256(_mm256_andnot_si256(Three, Two), F2),
                                                        _mm256_and_si256(Three, F3)));
      const unsigned TwoBits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(Two)));
      const unsigned ThreeBits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(Three)));
      const unsigned LowKey = (TwoBits & 0xF) | ((ThreeBits & 0xF) << 4);
      const unsigned HighKey = (TwoBits >> 4) | (ThreeBits & 0xF0);
      const __m128i Low =
          _mm_shuffle_epi8(_mm256_castsi256_si128(F),
                           _mm_load_si128(reinterpret_cast<const __m128i*>(PackTables.Bytes[LowKey])));
      const __m128i High =
          _mm_shuffle_epi8(_mm256_extracti128_si256(F, 1),
                           _mm_load_si128(reinterpret_cast<const __m128i*>(PackTables.Bytes[HighKey])));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Q), Low);
      Q += PackTables.ByteCounts[LowKey];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Q), High);
      Q += PackTables.ByteCounts[HighKey];
      P += 8;
    }
  }
  while (P < End)
    Q = EncodeOne(P, End, Q);
  return static_cast<Integer>(Q - Dest);
}
#endif

#ifdef OXC_UTF8_X86
TOXCUTF8Variant GVariant = TOXCUTF8Variant::SSE2;
#else
TOXCUTF8Variant GVariant = TOXCUTF8Variant::Scalar;
#endif

}  // namespace

#ifdef OXC_UTF8_X86
TOXCUTF8DecodeProc oxUTF8Decode = DecodeSSE2;
TOXCUTF8EncodeProc oxUTF8Encode = EncodeSSE2;
#else
TOXCUTF8DecodeProc oxUTF8Decode = DecodePlain;
TOXCUTF8EncodeProc oxUTF8Encode = EncodePlain;
#endif

Boolean oxUTF8VariantSupported(TOXCUTF8Variant Variant) noexcept {
  switch (Variant) {
    case TOXCUTF8Variant::Scalar:
      return true;
#ifdef OXC_UTF8_X86
    case TOXCUTF8Variant::SSE2:
      return __builtin_cpu_supports("sse2");
    case TOXCUTF8Variant::AVX2:
      return __builtin_cpu_supports("avx2");
#endif
    default:
      return false;
  }
}

TOXCUTF8DecodeProc oxUTF8DecoderOf(TOXCUTF8Variant Variant) noexcept {
#ifdef OXC_UTF8_X86
  if (Variant == TOXCUTF8Variant::AVX2) return DecodeAVX2;
  if (Variant == TOXCUTF8Variant::SSE2) return DecodeSSE2;
#else
  (void)Variant;
#endif
  return DecodePlain;
}

TOXCUTF8EncodeProc oxUTF8EncoderOf(TOXCUTF8Variant Variant) noexcept {
#ifdef OXC_UTF8_X86
  if (Variant == TOXCUTF8Variant::AVX2) return EncodeAVX2;
  if (Variant == TOXCUTF8Variant::SSE2) return EncodeSSE2;
#else
  (void)Variant;
#endif
  return EncodePlain;
}

TOXCUTF8Variant oxUTF8Variant() noexcept {
  return GVariant;
}

void InitializeUTF8Codec() {
#ifdef OXC_UTF8_X86
  __builtin_cpu_init();
  GVariant = oxUTF8VariantSupported(TOXCUTF8Variant::AVX2) ? TOXCUTF8Variant::AVX2 : TOXCUTF8Variant::SSE2;
#endif
  oxUTF8Decode = oxUTF8DecoderOf(GVariant);
  oxUTF8Encode = oxUTF8EncoderOf(GVariant);
}
