// Old "BXML" files are still read. Whatever the bytes, a load ends in a tree or in the stream
// read error (or "Only one Root available") with the document left empty; the memory it takes
// grows with the input, never with the counts in it. A load read whole and one read in small
// uneven pieces end the same way and leave the stream at the same place. A tree that loaded
// saves as "SXML" and reads back the same, and saves as text where its names allow and reads
// back as the text form makes it.
//
// The input is a whole file; one that does not start with the magic gets it put in front, so the
// fuzzer spends no time finding it.
#include <cstring>
#include <vector>

#include "XmlDocumentFuzzSupport.h"

using namespace OxXmlFuzz;

namespace {

constexpr char Magic[4] = {'B', 'X', 'M', 'L'};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > MaxInput) return 0;
  const TBinaryLoad Run = LoadBinaryInput(Data, Size, Magic);
  if (!Run.Whole.Error.empty()) return 0;
  if (Run.WholeEnd != Run.CutEnd) Fail("one read and small reads leave the stream at different places");

  CheckBinaryRoundTrip(Run.Whole.Document.get());
  CheckTextRoundTrip(Run.Whole.Document.get(), Run.Seed, false);
  return 0;
}
