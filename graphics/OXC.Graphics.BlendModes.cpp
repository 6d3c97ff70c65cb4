/*
 * Turns a mode, two pixel buffers and an opacity into blended target pixels. Blend picks a
 * function from an array indexed by the mode; that function hands Run a worker and, for the modes
 * computed per channel, a table number. Run publishes the table and opacity in class statics, cuts
 * the pixels into chunks and starts the worker on them. The table worker turns source pixels into
 * mode results and passes them to the same span routine that bmNormal uses, while greyscale blends
 * pixel by pixel. Initialize has to come before the first Blend, and Finalize after the last one
 * has returned.
 */
#include "graphics/OXC.Graphics.BlendModes.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "platform/rtl/System.Thread.h"

namespace {

constexpr Integer ModeCount = Integer(TOXCBlendMode::bmGrayscale) + 1;
constexpr Integer FirstTableMode = Integer(TOXCBlendMode::bmMultiply);

// The mode's value for source channel S and target channel D, straight bytes both, before the
// clamp to 0..255.
Integer TableFunction(TOXCBlendMode Mode, Integer S, Integer D) noexcept {
  // The shifts divide by 256, not 255, so bmMultiply of 255 and 255 gives 254. Results may leave
  // the byte range here: bmAddition of 200 and 100 gives 300, bmSubtract of source 80 from target
  // 50 gives -30.
  switch (Mode) {
    case TOXCBlendMode::bmMultiply:
      return (S * D) >> 8;
    case TOXCBlendMode::bmScreen:
      return 255 - (((255 - S) * (255 - D)) >> 8);
    case TOXCBlendMode::bmOverlay:
      return D < 128 ? (2 * S * D) >> 8 : 255 - ((2 * (255 - S) * (255 - D)) >> 8);
    case TOXCBlendMode::bmAddition:
      return S + D;
    case TOXCBlendMode::bmSubtract:
      return D - S;
    case TOXCBlendMode::bmDifference:
      return std::abs(S - D);
    case TOXCBlendMode::bmDivide:
      // S + 1 keeps the divisor from being zero. Source 255 returns D unchanged, 127 doubles it,
      // and 0 gives 256 * D, which the clamp turns into 255 for any D above 0.
      return oxMulDiv(256, D, S + 1);
    case TOXCBlendMode::bmLighten:
      return std::max(S, D);
    case TOXCBlendMode::bmDarken:
      return std::min(S, D);
    default:
      return D;
  }
}

#if defined(__SSE2__)
// TOXCColors::Mul of eight 16-bit lanes: a * b / 255 rounded, which is what the table holds (the
// quotient is never a half, so the table's halves away from zero never come into it).
inline __m128i Mul8(__m128i A, __m128i B) noexcept {
  // Adding 128 and then the sum's own high byte replaces a division by 255. For 200 * 100: 20128 +
  // 78 = 20206, shifted to 78. The largest case, 255 * 255, reaches 65407, so unsigned sixteen-bit
  // lanes do not overflow.
  const __m128i T = _mm_add_epi16(_mm_mullo_epi16(A, B), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(T, _mm_srli_epi16(T, 8)), 8);
}

// TOXCColors::AlphaBlend of two pixels in sixteen-bit lanes: the source scaled by the opacity,
// over the target scaled by what the scaled alpha leaves.
inline __m128i Over2(__m128i Target, __m128i Source, __m128i Alpha) noexcept {
  const __m128i Scaled = Mul8(Source, Alpha);
  // 0xFF selects lane 3 in both halves, which copies each pixel's alpha over its four lanes so
  // that one subtraction yields the target's factor for every channel.
  const __m128i ScaledAlpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(Scaled, 0xFF), 0xFF);
  const __m128i Rest = _mm_sub_epi16(_mm_set1_epi16(255), ScaledAlpha);
  return _mm_add_epi16(Mul8(Target, Rest), Scaled);
}
#endif

// bmNormal over a run: TOXCColors::AlphaBlend of every pixel, four at a time where the processor
// can, with the same bytes.
void NormalSpan(const TOXCPixel32* Source, TOXCPixel32* Target, Integer Count, Byte Alpha) noexcept {
  Integer I = 0;
#if defined(__SSE2__)
  const __m128i Zero = _mm_setzero_si128();
  const __m128i Opacity = _mm_set1_epi16(Alpha);
  // Unaligned loads and stores are needed because a chunk can begin at any pixel. Interleaving
  // with zero widens bytes to the sixteen-bit lanes that Over2 works in.
  for (; I + 4 <= Count; I += 4) {
    const __m128i S = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + I));
    const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Target + I));
    const __m128i Low = Over2(_mm_unpacklo_epi8(D, Zero), _mm_unpacklo_epi8(S, Zero), Opacity);
    const __m128i High = Over2(_mm_unpackhi_epi8(D, Zero), _mm_unpackhi_epi8(S, Zero), Opacity);
    // The pack saturates sums above 255 as AlphaBlend does.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Target + I), _mm_packus_epi16(Low, High));
  }
#endif
  // Takes the up to three pixels left over, or the whole run in a build without SSE2.
  for (; I < Count; ++I)
    TOXCColors::AlphaBlend(Target[I], Source[I], Alpha);
}

}  // namespace

TOXCSoftwareImplBlendMode::TBlendProc TOXCSoftwareImplBlendMode::FFunctions[11] = {};
TOXCCriticalSection* TOXCSoftwareImplBlendMode::FLock = nullptr;
std::unique_ptr<TOXCSoftwareImplBlendMode::TTable>
    TOXCSoftwareImplBlendMode::FTables[TOXCSoftwareImplBlendMode::TableCount];
// Points into FTables and owns nothing. Modes without a table leave it as the previous blend set
// it, so only TableWorker may read it.
const TOXCSoftwareImplBlendMode::TTable* TOXCSoftwareImplBlendMode::FCurrentTable = nullptr;
Byte TOXCSoftwareImplBlendMode::FCurrentAlpha = 255;
TOXCSoftwareImplBlendMode::TChunk* TOXCSoftwareImplBlendMode::FSmallChunk = nullptr;
std::vector<TOwned<TOXCSoftwareImplBlendMode::TChunk>> TOXCSoftwareImplBlendMode::FChunks;

// Blend checks its index against ModeCount, while FFunctions has a fixed length of 11. A new mode
// must extend both, and needs its own entry in Initialize.
static_assert(ModeCount == 11);

// =============================================================================================
// Start and end

void TOXCSoftwareImplBlendMode::Initialize() {
  // The lock doubles as the mark of a started class, so a second call changes nothing.
  if (FLock) return;
  FFunctions[Integer(TOXCBlendMode::bmNormal)] = BlendNormal;
  FFunctions[Integer(TOXCBlendMode::bmMultiply)] = BlendTable<TOXCBlendMode::bmMultiply>;
  FFunctions[Integer(TOXCBlendMode::bmScreen)] = BlendTable<TOXCBlendMode::bmScreen>;
  FFunctions[Integer(TOXCBlendMode::bmOverlay)] = BlendTable<TOXCBlendMode::bmOverlay>;
  FFunctions[Integer(TOXCBlendMode::bmAddition)] = BlendTable<TOXCBlendMode::bmAddition>;
  FFunctions[Integer(TOXCBlendMode::bmSubtract)] = BlendTable<TOXCBlendMode::bmSubtract>;
  FFunctions[Integer(TOXCBlendMode::bmDifference)] = BlendTable<TOXCBlendMode::bmDifference>;
  FFunctions[Integer(TOXCBlendMode::bmDivide)] = BlendTable<TOXCBlendMode::bmDivide>;
  FFunctions[Integer(TOXCBlendMode::bmLighten)] = BlendTable<TOXCBlendMode::bmLighten>;
  FFunctions[Integer(TOXCBlendMode::bmDarken)] = BlendTable<TOXCBlendMode::bmDarken>;
  FFunctions[Integer(TOXCBlendMode::bmGrayscale)] = BlendGrayscale;
  FLock = CreateObject<TOXCCriticalSection>(nullptr, u"BlendModes");
  FSmallChunk = CreateObject<TChunk>();
}

void TOXCSoftwareImplBlendMode::Finalize() {
  // The lock is not taken here, so no blend may still be running: its table, chunks and lock would
  // be freed under it.
  if (!FLock) return;
  FChunks.clear();
  for (std::unique_ptr<TTable>& Table : FTables)
    Table.reset();
  FCurrentTable = nullptr;
  FreeAndNil(FSmallChunk);
  FreeAndNil(FLock);
}

// =============================================================================================
// The core

void TOXCSoftwareImplBlendMode::Blend(TOXCBlendMode Mode, TOXCBaseDib* Target, const TOXCBaseDib* Source,
                                      Byte Alpha) {
  if (!FLock) throw EInvalidOperation(OXCBlendModesConst::SNotStarted);
  const Integer Index = Integer(Mode);
  if (Index < 0 || Index >= ModeCount) return;
  FFunctions[Index](Target, Source, Alpha);
}

void TOXCSoftwareImplBlendMode::Run(TOXCBaseDib* Target, const TOXCBaseDib* Source, Byte Alpha,
                                    void (*Worker)(Pointer Chunk), Integer TableIndex) {
  if (!Target || !Source) return;
  if (Target->Width() != Source->Width() || Target->Height() != Source->Height())
    throw EInvalidOperation(OXCBlendModesConst::SDifferentSizes);
  // Held while the workers run, so a worker must never take this lock: on a pool thread it would
  // wait for a caller that is waiting for it.
  TOXCLockGuard Guard(*FLock);
  if (TableIndex >= 0) {
    std::unique_ptr<TTable>& Table = FTables[TableIndex];
    if (!Table) {
      const auto Mode = TOXCBlendMode(FirstTableMode + TableIndex);
      // The table is filled before it moves into its slot, so a failed allocation leaves the slot
      // empty and the next blend tries again. Without the clamp, the cast to Byte would wrap 300
      // to 44.
      auto Made = std::make_unique<TTable>();
      for (Integer S = 0; S < 256; ++S)
        for (Integer D = 0; D < 256; ++D)
          Made->Entries[S][D] = Byte(std::clamp(TableFunction(Mode, S, D), 0, 255));
      Table = std::move(Made);
    }
    FCurrentTable = Table.get();
  }
  FCurrentAlpha = Alpha;
  const Integer Count = Target->ColorCount();
  const TOXCPixel32* From = Source->Colors();
  TOXCPixel32* To = Target->Colors();
  if (Count < SplitPixelCount) {
    FSmallChunk->Count = Count;
    FSmallChunk->Source = From;
    FSmallChunk->Target = To;
    Worker(FSmallChunk);
    return;
  }
  // Made by the first large blend and reused until Finalize, so the chunk count stays fixed in
  // between. At least one chunk must exist, as the share below divides by their number.
  if (FChunks.empty()) {
    const Integer Processors = std::max(1, CPUCount());
    for (Integer I = 0; I < Processors; ++I)
      FChunks.push_back(MakeOwned<TChunk>());
  }
  const Integer Chunks = Integer(FChunks.size());
  const Integer Share = Count / Chunks;
  std::vector<Pointer> Items(FChunks.size());
  for (Integer I = 0; I < Chunks; ++I) {
    TChunk* Chunk = FChunks[size_t(I)].get();
    // The last chunk also takes the remainder: 640003 pixels over 8 chunks give seven of 80000 and
    // one of 80003. The ranges do not overlap, so workers write to the target without locking.
    Chunk->Count = I == Chunks - 1 ? Share + Count % Chunks : Share;
    Chunk->Source = From + size_t(I) * size_t(Share);
    Chunk->Target = To + size_t(I) * size_t(Share);
    Items[size_t(I)] = Chunk;
  }
  TOXCMultithreadedOperation::Run(Items.data(), Chunks, Worker);
}

// =============================================================================================
// The modes

template <TOXCBlendMode Mode>
void TOXCSoftwareImplBlendMode::BlendTable(TOXCBaseDib* Target, const TOXCBaseDib* Source, Byte Alpha) {
  // TBlendProc has no parameter for the mode, so each mode gets its own instance, which turns the
  // mode into a table index: bmMultiply 0, bmScreen 1.
  Run(Target, Source, Alpha, TableWorker, Integer(Mode) - FirstTableMode);
}

void TOXCSoftwareImplBlendMode::BlendNormal(TOXCBaseDib* Target, const TOXCBaseDib* Source, Byte Alpha) {
  // A negative index tells Run to leave the tables alone.
  Run(Target, Source, Alpha, NormalWorker, -1);
}

void TOXCSoftwareImplBlendMode::BlendGrayscale(TOXCBaseDib* Target, const TOXCBaseDib* Source, Byte Alpha) {
  Run(Target, Source, Alpha, GrayscaleWorker, -1);
}

void TOXCSoftwareImplBlendMode::TableWorker(Pointer Item) {
  const TChunk& Chunk = *static_cast<const TChunk*>(Item);
  const auto& Table = FCurrentTable->Entries;
  const Byte Alpha = FCurrentAlpha;
  // The looked-up source pixels of a block go over the target together, as bmNormal's do. A
  // source of alpha 0 becomes 0, which leaves its target pixel as it is.
  constexpr Integer BlockSize = 256;
  // Results collect here instead of in the source, which must stay unchanged. The opacity enters
  // only when the block is blended, so one table serves every opacity.
  TOXCPixel32 Block[BlockSize];
  for (Integer First = 0; First < Chunk.Count; First += BlockSize) {
    const Integer Count = std::min(BlockSize, Chunk.Count - First);
    const TOXCPixel32* Source = Chunk.Source + First;
    TOXCPixel32* Target = Chunk.Target + First;
    for (Integer I = 0; I < Count; ++I) {
      TOXCPixel32 S = Source[I];
      // This also keeps a zero divisor out of the Div calls below.
      if (S.A == 0) {
        Block[I] = {};
        continue;
      }
      const TOXCPixel32 D = Target[I];
      // Every table is a function of straight channels: both sides are looked up unpremultiplied.
      const Boolean Translucent = S.A < 255;
      // At alpha 255 premultiplied and straight values are equal, so both conversions can be
      // skipped.
      if (Translucent) {
        S.B = TOXCColors::Div(S.B, S.A);
        S.G = TOXCColors::Div(S.G, S.A);
        S.R = TOXCColors::Div(S.R, S.A);
      }
      // Over a target pixel of alpha 0 neither branch runs and the source colour stays as it is.
      if (D.A == 255) {
        S.B = Table[S.B][D.B];
        S.G = Table[S.G][D.G];
        S.R = Table[S.R][D.R];
      } else if (D.A > 0) {
        // Where the target is partly transparent the mode shows only as much as the target
        // covers; the rest is the source as it is. The two parts add up to at most 255.
        const Byte Covered = D.A, Uncovered = Byte(255 - D.A);
        // Example for bmDifference: straight source 100, target alpha 51 and stored channel 51.
        // The target's straight value is 255 and the table gives 155; 100 * 204 / 255 = 80 plus
        // 155 * 51 / 255 = 31 makes 111.
        auto Mix = [&Table, Covered, Uncovered](Byte SC, Byte DC) {
          return Byte(TOXCColors::Mul(SC, Uncovered) +
                      TOXCColors::Mul(Table[SC][TOXCColors::Div(DC, Covered)], Covered));
        };
        S.B = Mix(S.B, D.B);
        S.G = Mix(S.G, D.G);
        S.R = Mix(S.R, D.R);
      }
      // NormalSpan expects premultiplied pixels. The mode changes colours only, so the source's
      // own alpha is the right factor.
      if (Translucent) {
        S.B = TOXCColors::Mul(S.B, S.A);
        S.G = TOXCColors::Mul(S.G, S.A);
        S.R = TOXCColors::Mul(S.R, S.A);
      }
      Block[I] = S;
    }
    NormalSpan(Block, Target, Count, Alpha);
  }
}

void TOXCSoftwareImplBlendMode::NormalWorker(Pointer Item) {
  const TChunk& Chunk = *static_cast<const TChunk*>(Item);
  NormalSpan(Chunk.Source, Chunk.Target, Chunk.Count, FCurrentAlpha);
}

void TOXCSoftwareImplBlendMode::GrayscaleWorker(Pointer Item) {
  const TChunk& Chunk = *static_cast<const TChunk*>(Item);
  const Byte Alpha = FCurrentAlpha;
  // The opacity differs from pixel to pixel, so NormalSpan, which takes one for the whole run,
  // does not fit. With opacity 128 and source alpha 128 the grey goes on at 64; source alpha 0
  // leaves the target as it was.
  for (Integer I = 0; I < Chunk.Count; ++I) {
    // The source is only a mask: how much of the grey shows.
    TOXCPixel32 Grey = Chunk.Target[I];
    TOXCColors::Grayscale(Grey);
    TOXCColors::AlphaBlend(Chunk.Target[I], Grey, TOXCColors::Mul(Alpha, Chunk.Source[I].A));
  }
}
