// The Deflate64 inflater alone on any bytes: it must end in output no longer than its cap or in
// EZipError, never touching memory outside its buffers, and the same input must always give the
// same result.
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/rtl/System.Zip.h"

namespace {

// Small enough that a run stays fast, large enough to pass the 64 KiB window several times.
constexpr size_t OutputCap = 256 * 1024;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TBytes Output;
  bool Inflated = true;
  try {
    InflateDeflate64(Data, Size, OutputCap, Output);
  } catch (const EZipError&) {
    Inflated = false;
  }
  if (Output.size() > OutputCap) std::abort();
  if (!Inflated) return 0;
  // A cap of exactly the output is enough; one byte less is not.
  TBytes Again;
  InflateDeflate64(Data, Size, Output.size(), Again);
  if (Again != Output) std::abort();
  if (!Output.empty()) {
    try {
      InflateDeflate64(Data, Size, Output.size() - 1, Again);
      std::abort();
    } catch (const EZipError&) {
    }
  }
  return 0;
}
