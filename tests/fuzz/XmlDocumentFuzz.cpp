// Skin, view and layout files are loaded into the document model from outside. Whatever the
// bytes, a load ends in a tree or in an exception that leaves the document empty; it never
// crashes, hangs or grows without bound. A load read whole and one read in small uneven pieces
// end the same way. A tree that loaded saves as text and as "SXML", and each reads back as the
// same tree (text: with the changes the text form makes by design); saving what came back gives
// the very same bytes again.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "XmlDocumentFuzzSupport.h"

using namespace OxXmlFuzz;

namespace {

// OX_FUZZ_TRACE set: each outcome is printed, to see what a replayed input loads as.
bool Trace = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  Trace = std::getenv("OX_FUZZ_TRACE") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > MaxInput) return 0;
  const uint64_t Seed = OxFuzzHash(Data, Size);
  TFuzzInputStream WholeInput(Data, Size);
  const TOutcome Whole = Load(&WholeInput);
  TFuzzInputStream CutInput(Data, Size, 16, Seed);
  const TOutcome Cut = Load(&CutInput);
  if (Trace)
    std::fprintf(stderr, "%s\n%s\n", StringToUTF8(Whole.Error).c_str(),
                 Whole.Error.empty()
                     ? Save(Whole.Document.get(), TOXCXMLDocumentFormatSettings::Default()).c_str()
                     : "");
  // A strict decoder raises where it meets a bad byte, and how far ahead it has decoded depends
  // on the cut; every other outcome must not.
  if (!Whole.PlatformError && !Cut.PlatformError) CheckSameOutcome(Whole, Cut);
  if (!Whole.Error.empty()) return 0;
  // The magic of a compact form sends the input to its reader, whose names are not checked.
  const bool FromText = Size < 4 || (std::memcmp(Data, "SXML", 4) != 0 && std::memcmp(Data, "BXML", 4) != 0);
  CheckTextRoundTrip(Whole.Document.get(), Seed, FromText);
  CheckBinaryRoundTrip(Whole.Document.get());
  return 0;
}
