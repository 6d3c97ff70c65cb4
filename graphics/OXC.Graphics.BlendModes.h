// Software blend modes: one 32-bit DIB (the source) composited onto another of the same size (the
// target) with one of eleven modes and a constant opacity. Both hold premultiplied pixels; the
// target changes in place, the source is only read. The table-driven modes look each colour
// channel up in a 256 x 256 table of the mode's function of straight (not premultiplied) source
// and target channels, made on the mode's first use; images of 640000 pixels or more are split
// into one chunk per processor and run on the thread pool while the caller waits.
//
// One blend runs at a time in the process: the workers read the class's current table and
// opacity, and the chunks are shared, so every blend holds the class's lock from start to end.
#pragma once

#include <memory>
#include <vector>

#include "graphics/OXC.Graphics.Colors.h"
#include "platform/rtl/System.h"

class TOXCBaseDib;
class TOXCCriticalSection;

enum class TOXCBlendMode : Byte {
  bmNormal,
  bmMultiply,
  bmScreen,
  bmOverlay,
  bmAddition,
  bmSubtract,
  bmDifference,
  bmDivide,
  bmLighten,
  bmDarken,
  bmGrayscale
};

namespace OXCBlendModesConst {
inline constexpr const char16_t* SDifferentSizes = u"Cannot blend DIBs with different sizes";
inline constexpr const char16_t* SNotStarted = u"Blend modes are not initialized";
}  // namespace OXCBlendModesConst

class TOXCSoftwareImplBlendMode : public TObject {
  OXC_CLASS(TOXCSoftwareImplBlendMode, TObject)
 public:
  // Blends of this many pixels or more are split over the processors.
  static constexpr Integer SplitPixelCount = 640000;

  // A run of pixels that one worker blends.
  class TChunk : public TObject {
    OXC_CLASS(TChunk, TObject)
   public:
    Integer Count = 0;
    const TOXCPixel32* Source = nullptr;
    TOXCPixel32* Target = nullptr;
  };

  using TBlendProc = void (*)(TOXCBaseDib* Target, const TOXCBaseDib* Source, Byte Alpha);

  TOXCSoftwareImplBlendMode() = delete;

  // Composites Source onto Target with the mode at the opacity Alpha. EInvalidOperation
  // (SDifferentSizes) when the widths or the heights differ; nothing for nil DIBs. Raises
  // EInvalidOperation (SNotStarted) outside Initialize .. Finalize.
  static void Blend(TOXCBlendMode Mode, TOXCBaseDib* Target, const TOXCBaseDib* Source, Byte Alpha);

  // The class's start: the function table, the lock and the small-image chunk. Finalize frees
  // them with the tables and the chunk array; a later Initialize starts afresh.
  static void Initialize();
  static void Finalize();

  // What the blends ran over, for looking into the split: the chunk of the last blend below
  // SplitPixelCount, and the array that the large ones share (empty until the first of them; one
  // chunk per processor counted then, at least one).
  static const TChunk* SmallChunk() noexcept { return FSmallChunk; }
  static Integer ChunkCount() noexcept { return Integer(FChunks.size()); }
  static const TChunk* Chunk(Integer Index) { return FChunks.at(size_t(Index)).get(); }

 private:
  struct TTable {
    Byte Entries[256][256];  // [source channel][target channel]
  };
  static constexpr Integer TableCount = 9;  // bmMultiply .. bmDarken
  static_assert(TableCount == Integer(TOXCBlendMode::bmDarken) - Integer(TOXCBlendMode::bmMultiply) + 1);

  // The blend core: checks the sizes, holds the lock, makes table TableIndex (bmMultiply is 0)
  // current when it is not negative, and runs Worker over the pixels, split or not.
  static void Run(TOXCBaseDib* Target, const TOXCBaseDib* Source, Byte Alpha, void (*Worker)(Pointer Chunk),
                  Integer TableIndex);
  template <TOXCBlendMode Mode>
  static void BlendTable(TOXCBaseDib* Target, const TOXCBaseDib* Source, Byte Alpha);
  static void BlendNormal(TOXCBaseDib* Target, const TOXCBaseDib* Source, Byte Alpha);
  static void BlendGrayscale(TOXCBaseDib* Target, const TOXCBaseDib* Source, Byte Alpha);
  static void TableWorker(Pointer Chunk);
  static void NormalWorker(Pointer Chunk);
  static void GrayscaleWorker(Pointer Chunk);

  static TBlendProc FFunctions[11];
  static TOXCCriticalSection* FLock;
  static std::unique_ptr<TTable> FTables[TableCount];
  static const TTable* FCurrentTable;
  static Byte FCurrentAlpha;
  static TChunk* FSmallChunk;
  static std::vector<TOwned<TChunk>> FChunks;
};
