#include "graphics/OXC.Graphics.BlendModes.h"

#include <algorithm>
#include <cstdlib>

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
      return oxMulDiv(256, D, S + 1);
    case TOXCBlendMode::bmLighten:
      return std::max(S, D);
    case TOXCBlendMode::bmDarken:
      return std::min(S, D);
    default:
      return D;
  }
}

}  // namespace

TOXCSoftwareImplBlendMode::TBlendProc TOXCSoftwareImplBlendMode::FFunctions[11] = {};
TOXCCriticalSection* TOXCSoftwareImplBlendMode::FLock = nullptr;
std::unique_ptr<TOXCSoftwareImplBlendMode::TTable>
    TOXCSoftwareImplBlendMode::FTables[TOXCSoftwareImplBlendMode::TableCount];
const TOXCSoftwareImplBlendMode::TTable* TOXCSoftwareImplBlendMode::FCurrentTable = nullptr;
Byte TOXCSoftwareImplBlendMode::FCurrentAlpha = 255;
TOXCSoftwareImplBlendMode::TChunk* TOXCSoftwareImplBlendMode::FSmallChunk = nullptr;
std::vector<TOwned<TOXCSoftwareImplBlendMode::TChunk>> TOXCSoftwareImplBlendMode::FChunks;

static_assert(ModeCount == 11);

// =============================================================================================
// Start and end

void TOXCSoftwareImplBlendMode::Initialize() {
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
  TOXCLockGuard Guard(*FLock);
  if (TableIndex >= 0) {
    std::unique_ptr<TTable>& Table = FTables[TableIndex];
    if (!Table) {
      const auto Mode = TOXCBlendMode(FirstTableMode + TableIndex);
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
  if (FChunks.empty()) {
    const Integer Processors = std::max(1, CPUCount());
    for (Integer I = 0; I < Processors; ++I)
      FChunks.push_back(MakeOwned<TChunk>());
  }
  const Integer Chunks = Integer(FChunks.size());
  const Integer Part = Count / Chunks;
  std::vector<Pointer> Items(FChunks.size());
  for (Integer I = 0; I < Chunks; ++I) {
    TChunk* Chunk = FChunks[size_t(I)].get();
    Chunk->Count = I == Chunks - 1 ? Part + Count % Chunks : Part;
    Chunk->Source = From + size_t(I) * size_t(Part);
    Chunk->Target = To + size_t(I) * size_t(Part);
    Items[size_t(I)] = Chunk;
  }
  TOXCMultithreadedOperation::Run(Items.data(), Chunks, Worker);
}

// =============================================================================================
// The modes

template <TOXCBlendMode Mode>
void TOXCSoftwareImplBlendMode::BlendTable(TOXCBaseDib* Target, const TOXCBaseDib* Source, Byte Alpha) {
  Run(Target, Source, Alpha, TableWorker, Integer(Mode) - FirstTableMode);
}

void TOXCSoftwareImplBlendMode::BlendNormal(TOXCBaseDib* Target, const TOXCBaseDib* Source, Byte Alpha) {
  Run(Target, Source, Alpha, NormalWorker, -1);
}

void TOXCSoftwareImplBlendMode::BlendGrayscale(TOXCBaseDib* Target, const TOXCBaseDib* Source, Byte Alpha) {
  Run(Target, Source, Alpha, GrayscaleWorker, -1);
}

void TOXCSoftwareImplBlendMode::TableWorker(Pointer Item) {
  const TChunk& Chunk = *static_cast<const TChunk*>(Item);
  const auto& Table = FCurrentTable->Entries;
  const Byte Alpha = FCurrentAlpha;
  for (Integer I = 0; I < Chunk.Count; ++I) {
    TOXCPixel32 S = Chunk.Source[I];
    if (S.A == 0) continue;
    TOXCPixel32& D = Chunk.Target[I];
    // Every table is a function of straight channels: both sides are looked up unpremultiplied.
    const Boolean Translucent = S.A < 255;
    if (Translucent) {
      S.B = TOXCColors::Div(S.B, S.A);
      S.G = TOXCColors::Div(S.G, S.A);
      S.R = TOXCColors::Div(S.R, S.A);
    }
    if (D.A == 255) {
      S.B = Table[S.B][D.B];
      S.G = Table[S.G][D.G];
      S.R = Table[S.R][D.R];
    } else if (D.A > 0) {
      // Where the target is partly transparent the mode shows only as much as the target covers;
      // the rest is the source as it is. The two parts add up to at most 255.
      const Byte Covered = D.A, Uncovered = Byte(255 - D.A);
      auto Mix = [&Table, Covered, Uncovered](Byte SC, Byte DC) {
        return Byte(TOXCColors::Mul(SC, Uncovered) +
                    TOXCColors::Mul(Table[SC][TOXCColors::Div(DC, Covered)], Covered));
      };
      S.B = Mix(S.B, D.B);
      S.G = Mix(S.G, D.G);
      S.R = Mix(S.R, D.R);
    }
    if (Translucent) {
      S.B = TOXCColors::Mul(S.B, S.A);
      S.G = TOXCColors::Mul(S.G, S.A);
      S.R = TOXCColors::Mul(S.R, S.A);
    }
    TOXCColors::AlphaBlend(D, S, Alpha);
  }
}

void TOXCSoftwareImplBlendMode::NormalWorker(Pointer Item) {
  const TChunk& Chunk = *static_cast<const TChunk*>(Item);
  const Byte Alpha = FCurrentAlpha;
  for (Integer I = 0; I < Chunk.Count; ++I)
    TOXCColors::AlphaBlend(Chunk.Target[I], Chunk.Source[I], Alpha);
}

void TOXCSoftwareImplBlendMode::GrayscaleWorker(Pointer Item) {
  const TChunk& Chunk = *static_cast<const TChunk*>(Item);
  const Byte Alpha = FCurrentAlpha;
  for (Integer I = 0; I < Chunk.Count; ++I) {
    // The source is only a mask: how much of the grey shows.
    TOXCPixel32 Grey = Chunk.Target[I];
    TOXCColors::Grayscale(Grey);
    TOXCColors::AlphaBlend(Chunk.Target[I], Grey, TOXCColors::Mul(Alpha, Chunk.Source[I].A));
  }
}
