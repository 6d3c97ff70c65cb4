#include "graphics/OXC.Graphics.Blur.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>

#include "OXC/Base/OXC.Classes.Collections.Hash.h"
#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "graphics/OXC.Graphics.Dib.h"

namespace {

using TCoreCache = TOXCValueCacheManager<Integer, TIntfPtr<IOXCBlurFilterCore>>;

constexpr Integer CacheCapacity = 8;

// The module's state, made by InitializeBlur. The lock guards the cache and the factory: filters
// are made on painting threads and on workers that fill DIBs alike.
TOXCCriticalSection* GLock = nullptr;
TCoreCache* GCache = nullptr;
TOXCBlurFilterCoreFactory GFactory;

// The core of a radius: the cached one, else a new one from the factory, which the cache keeps.
// Nil while the module is not started.
TIntfPtr<IOXCBlurFilterCore> CoreOfRadius(Integer Radius) {
  if (!GLock) return nullptr;
  TOXCLockGuard Guard(*GLock);
  TIntfPtr<IOXCBlurFilterCore> Core;
  if (GCache && GCache->Get(Radius, Core)) return Core;
  if (!GFactory) return nullptr;
  Core = GFactory(Radius);
  if (Core && GCache) GCache->Add(Radius, Core);
  return Core;
}

// The four channel sums of the stack's window, one lane per byte of a pixel.
struct TSums {
  Cardinal V[4] = {};

  void Add(const TOXCPixel32& P) noexcept {
    V[0] += P.B;
    V[1] += P.G;
    V[2] += P.R;
    V[3] += P.A;
  }
  void Sub(const TOXCPixel32& P) noexcept {
    V[0] -= P.B;
    V[1] -= P.G;
    V[2] -= P.R;
    V[3] -= P.A;
  }
  void AddWeighted(const TOXCPixel32& P, Cardinal W) noexcept {
    V[0] += P.B * W;
    V[1] += P.G * W;
    V[2] += P.R * W;
    V[3] += P.A * W;
  }
  void Add(const TSums& S) noexcept {
    for (Integer C = 0; C < 4; ++C)
      V[C] += S.V[C];
  }
  void Sub(const TSums& S) noexcept {
    for (Integer C = 0; C < 4; ++C)
      V[C] -= S.V[C];
  }
};

}  // namespace

// =============================================================================================
// TOXCBlurFilter

TOXCBlurFilter::TOXCBlurFilter() {
  SetRadius(DefaultRadius);
}

void TOXCBlurFilter::Apply(TOXCBaseDib* Dib) const {
  if (FCoreRadius <= 0 || !FCore || !Dib || Dib->Empty()) return;
  FCore->Apply(Dib->Colors(), Dib->Width(), Dib->Height());
}

void TOXCBlurFilter::SetRadius(Integer Value) {
  Value = std::clamp(Value, 0, MaxRadius);
  // A filter that got no core (made before the module started) asks again even for its radius.
  if (Value == FRadius && FCore) return;
  FRadius = Value;
  FCore = nullptr;
  FCoreRadius = 0;
  FCore = CoreOfRadius(Value);
  if (FCore) FCoreRadius = FCore->GetSize();
}

// =============================================================================================
// TOXCSoftwareImplStackBlur

TOXCSoftwareImplStackBlur::TOXCSoftwareImplStackBlur(Integer ARadius)
    : FRadius(std::clamp(ARadius, 0, TOXCBlurFilter::MaxRadius)) {
  RegisterInterface<IOXCBlurFilterCore>();
  FKernelHalf = FRadius + 1;
  FKernelSize = 2 * FRadius + 1;
  FDivSum = FKernelHalf * FKernelHalf;
  // Every weighted sum of bytes is below 256 times the sum of the weights.
  const Integer Entries = FDivSum * 256;
  FDivTable = std::make_unique<Byte[]>(size_t(Entries));
  for (Integer I = 0; I < Entries; ++I)
    FDivTable[size_t(I)] = Byte(I / FDivSum);
  FWeights = std::make_unique<Byte[]>(size_t(FKernelSize));
  for (Integer Offset = -FRadius; Offset <= FRadius; ++Offset)
    FWeights[size_t(Offset + FRadius)] = Byte(FKernelHalf - std::abs(Offset));
  FWrap = std::make_unique<Integer[]>(size_t(2 * FKernelSize));
  for (Integer I = 0; I < 2 * FKernelSize; ++I)
    FWrap[size_t(I)] = I % FKernelSize;
}

void TOXCSoftwareImplStackBlur::Register() {
  TOXCBlurFilterCoreFactory Factory = [](Integer Radius) -> TIntfPtr<IOXCBlurFilterCore> {
    return TIntfPtr<IOXCBlurFilterCore>(CreateObject<TOXCSoftwareImplStackBlur>(Radius));
  };
  if (!GLock) {
    GFactory = std::move(Factory);
    return;
  }
  TOXCLockGuard Guard(*GLock);
  GFactory = std::move(Factory);
}

void TOXCSoftwareImplStackBlur::Apply(TOXCPixel32* Colors, Integer Width, Integer Height) {
  if (FRadius < 1 || !Colors || Width <= 0 || Height <= 0) return;
  const Integer R = FRadius, K = FKernelSize;
  const size_t W = size_t(Width), H = size_t(Height);
  const Byte* Div = FDivTable.get();
  const Byte* Weights = FWeights.get();
  const Integer* Wrap = FWrap.get();

  // The row pass's results, which the column pass reads: bytes, each already rounded down. Every
  // one is written before it is read, so the buffer starts uninitialised.
  const size_t Lanes = W * 4;
  const std::unique_ptr<Byte[]> Rows = std::make_unique_for_overwrite<Byte[]>(Lanes * H);

  // Row pass. The stack holds the window's 2r + 1 pixels; the slot of the pixel that leaves on
  // the left takes the one that comes in on the right. Out holds the window's left half with its
  // centre, In its right half: moving by one takes Out from the weighted sum and adds In.
  std::vector<TOXCPixel32> Stack(static_cast<size_t>(K));
  const Integer LastX = Width - 1;
  for (size_t Y = 0; Y < H; ++Y) {
    const TOXCPixel32* Source = Colors + Y * W;
    Byte* Target = Rows.get() + Y * Lanes;
    TSums Sum, Out, In;
    for (Integer Offset = -R; Offset <= R; ++Offset) {
      const TOXCPixel32 P = Source[std::clamp(Offset, 0, LastX)];
      Stack[size_t(Offset + R)] = P;
      Sum.AddWeighted(P, Weights[Offset + R]);
      if (Offset <= 0)
        Out.Add(P);
      else
        In.Add(P);
    }
    Integer Centre = R;  // the stack slot of pixel X
    for (Integer X = 0; X < Width; ++X) {
      for (Integer C = 0; C < 4; ++C)
        Target[4 * X + C] = Div[Sum.V[C]];
      Sum.Sub(Out);
      TOXCPixel32& Slot = Stack[size_t(Wrap[Centre + K - R])];
      Out.Sub(Slot);
      Slot = Source[std::min(X + R + 1, LastX)];
      In.Add(Slot);
      Sum.Add(In);
      Centre = Wrap[Centre + 1];
      const TOXCPixel32 Next = Stack[size_t(Centre)];
      Out.Add(Next);
      In.Sub(Next);
    }
  }

  // Column pass, over all columns at once so that it reads whole rows: lane I of the sums
  // belongs to byte I of a row. Row Y - r leaves the window, row Y + r + 1 comes in and row
  // Y + 1 becomes the centre.
  std::vector<Cardinal> Sum(Lanes), Out(Lanes), In(Lanes);
  const Byte* Plane = Rows.get();
  const Integer LastY = Height - 1;
  auto RowOf = [Plane, Lanes](Integer Y) { return Plane + size_t(Y) * Lanes; };
  for (Integer Offset = -R; Offset <= R; ++Offset) {
    const Byte* Row = RowOf(std::clamp(Offset, 0, LastY));
    const Cardinal Weight = Weights[Offset + R];
    std::vector<Cardinal>& Half = Offset <= 0 ? Out : In;
    for (size_t I = 0; I < Lanes; ++I) {
      Sum[I] += Row[I] * Weight;
      Half[I] += Row[I];
    }
  }
  Cardinal* S = Sum.data();
  Cardinal* O = Out.data();
  Cardinal* N = In.data();
  for (Integer Y = 0; Y < Height; ++Y) {
    Byte* Target = reinterpret_cast<Byte*>(Colors + size_t(Y) * W);
    for (size_t I = 0; I < Lanes; ++I)
      Target[I] = Div[S[I]];
    const Byte* Leaving = RowOf(std::max(Y - R, 0));
    const Byte* Coming = RowOf(std::min(Y + R + 1, LastY));
    const Byte* Next = RowOf(std::min(Y + 1, LastY));
    for (size_t I = 0; I < Lanes; ++I) {
      const Cardinal Added = N[I] + Coming[I];
      S[I] = S[I] - O[I] + Added;
      O[I] = O[I] - Leaving[I] + Next[I];
      N[I] = Added - Next[I];
    }
  }
}

// =============================================================================================
// Module start and end

void InitializeBlur() {
  if (!GLock) GLock = CreateObject<TOXCCriticalSection>(nullptr, u"BlurFilterCores");
  {
    TOXCLockGuard Guard(*GLock);
    if (!GCache) GCache = CreateObject<TCoreCache>(CacheCapacity);
  }
  TOXCSoftwareImplStackBlur::Register();
}

void FinalizeBlur() {
  if (!GLock) return;
  TCoreCache* Cache = nullptr;
  TOXCBlurFilterCoreFactory Factory;
  {
    TOXCLockGuard Guard(*GLock);
    Cache = std::exchange(GCache, nullptr);
    Factory = std::exchange(GFactory, nullptr);
  }
  // The cores go outside the lock; filters that still hold one keep it alive.
  FreeObject(Cache);
  FreeAndNil(GLock);
}
