// "SXML" files come from outside too (saved skins and layouts), and every count, length and
// index in them is untrusted. Whatever the bytes, a load ends in a tree or in the stream read
// error (or "Only one Root available") with the document left empty; the memory it takes grows
// with the input, never with the numbers in it. A load read whole and one read in small uneven
// pieces end the same way, and afterwards the stream stands at the end of the tree block. A tree
// that loaded saves again as "SXML" and reads back the same, and saves as text where its names
// allow and reads back as the text form makes it.
//
// The input is a whole file; one that does not start with the magic gets it put in front, so the
// fuzzer spends no time finding it.
#include <cstring>
#include <vector>

#include "XmlDocumentFuzzSupport.h"

using namespace OxXmlFuzz;

namespace {

constexpr char Magic[4] = {'S', 'X', 'M', 'L'};

// The tree block ends 12 bytes plus its recorded length into the file.
Int64 TreeEnd(const std::vector<uint8_t>& File) {
  UInt64 Length = 0;
  for (int I = 11; I >= 4; --I)
    Length = Length << 8 | File[static_cast<size_t>(I)];
  return 12 + static_cast<Int64>(Length);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > MaxInput) return 0;
  const TBinaryLoad Run = LoadBinaryInput(Data, Size, Magic);
  if (!Run.Whole.Error.empty()) return 0;
  if (Run.WholeEnd != TreeEnd(Run.File) || Run.CutEnd != TreeEnd(Run.File))
    Fail("after the load the stream does not stand at the end of the tree block");

  CheckBinaryRoundTrip(Run.Whole.Document.get());
  CheckTextRoundTrip(Run.Whole.Document.get(), Run.Seed, false);
  return 0;
}
