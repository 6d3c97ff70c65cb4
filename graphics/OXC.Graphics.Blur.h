// The stack blur: blurs a buffer of 32-bit pixels in place by a radius of 0 to 32. The work is done
// by a blur core made for one radius, whose tables are computed once; cores come from one
// process-wide factory (the software stack blur, registered at start) and are shared through a
// process-wide cache of the last eight radii, so that the filters made for text shadows, image
// displays and DIBs reuse the tables of a radius. All four bytes of every pixel are blurred as
// stored, so premultiplied pixels stay premultiplied.
//
// A core holds nothing that changes while it blurs, and the cache takes a lock: any number of
// threads may blur at once, with the same radius or not, each over a buffer of its own.
#pragma once

#include <functional>
#include <memory>

#include "graphics/OXC.Graphics.Colors.h"
#include "platform/rtl/System.h"

class TOXCBaseDib;

// The blur of one radius.
class IOXCBlurFilterCore : public virtual IInterface {
  OXC_INTERFACE("{89DD6E84-C6CB-4367-90EC-3943D5593372}")
 public:
  // Blurs Width x Height pixels (top-down rows without padding) in place; nothing for an empty
  // buffer.
  virtual void Apply(TOXCPixel32* Colors, Integer Width, Integer Height) = 0;
  // The radius.
  virtual Integer GetSize() = 0;

 protected:
  ~IOXCBlurFilterCore() = default;
};

// Makes a core for a radius of 0..32.
using TOXCBlurFilterCoreFactory = std::function<TIntfPtr<IOXCBlurFilterCore>(Integer Radius)>;

// ---------------------------------------------------------------------------------------------
// A blur of a chosen radius over DIBs. It holds the core of its radius for as long as the radius
// stays.
class TOXCBlurFilter : public TObject {
  OXC_CLASS(TOXCBlurFilter, TObject)
 public:
  static constexpr Integer MaxRadius = 32;
  static constexpr Integer DefaultRadius = 20;

  // The radius is DefaultRadius.
  TOXCBlurFilter();
  static TOwned<TOXCBlurFilter> Create() { return MakeOwned<TOXCBlurFilter>(); }

  // Blurs the DIB's pixels in place by the core's radius; nothing for a radius of 0, an empty
  // DIB, or when no core could be had (the module not started).
  void Apply(TOXCBaseDib* Dib) const;

  Integer Radius() const noexcept { return FRadius; }
  // Clamped to 0..MaxRadius; nothing for the current radius. Otherwise the core of the new radius
  // comes from the cache, or from the factory, which adds it to the cache.
  void SetRadius(Integer Value);
  // The core of the radius, nil when none could be had.
  const TIntfPtr<IOXCBlurFilterCore>& Core() const noexcept { return FCore; }
  // The radius as the core answers it; Apply blurs by this one.
  Integer CoreRadius() const noexcept { return FCoreRadius; }

 private:
  TIntfPtr<IOXCBlurFilterCore> FCore;
  Integer FRadius = 0;
  Integer FCoreRadius = 0;
};

// ---------------------------------------------------------------------------------------------
// The software core: two linear passes of the stack blur, a row pass and a column pass. Each
// output byte is the sum of its neighbours at offsets -r..r weighted by r + 1 - |offset|, with
// positions outside the buffer repeating the edge pixel, divided by (r + 1)^2 and rounded down;
// the row pass's results, rounded so, are what the column pass sums.
class TOXCSoftwareImplStackBlur : public TInterfacedObject, public IOXCBlurFilterCore {
  OXC_CLASS(TOXCSoftwareImplStackBlur, TInterfacedObject)
 public:
  // The radius is clamped to 0..32; a core of radius 0 changes nothing.
  explicit TOXCSoftwareImplStackBlur(Integer ARadius);

  // The stack and the sums live in memory of the call itself, so concurrent calls are safe.
  void Apply(TOXCPixel32* Colors, Integer Width, Integer Height) override;
  Integer GetSize() override { return FRadius; }

  // Installs this class as the process's core factory.
  static void Register();

 private:
  Integer FRadius = 0;
  Integer FDivSum = 1;                // (r + 1)^2, the sum of the weights
  Integer FKernelSize = 1;            // 2r + 1
  Integer FKernelHalf = 1;            // r + 1
  std::unique_ptr<Byte[]> FDivTable;  // entry i: i div FDivSum, for every weighted sum of bytes
  std::unique_ptr<Byte[]> FWeights;   // offset -r..r at index offset + r: r + 1 - |offset|
  std::unique_ptr<Integer[]> FWrap;   // entry i of 2 * FKernelSize: i mod FKernelSize
};

// ---------------------------------------------------------------------------------------------
// Module start and end: the cache of eight cores and the software factory; the end drops both
// (filters keep the cores they hold). The graphics start-up and shutdown run them.
void InitializeBlur();
void FinalizeBlur();
