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

// The outcomes this form may have; anything else escapes and ends the run.
void CheckKnownError(const TOutcome& Outcome) {
  if (Outcome.Error.empty()) return;
  if (Outcome.Error.starts_with(u"EReadError: ")) return;
  if (Outcome.Error == u"EOXCXMLDocument: Only one Root available") return;
  Fail("an unexpected error", StringToUTF8(Outcome.Error));
}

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
  std::vector<uint8_t> File;
  if (Size < 4 || std::memcmp(Data, Magic, 4) != 0) File.assign(Magic, Magic + 4);
  File.insert(File.end(), Data, Data + Size);
  const uint64_t Seed = OxFuzzHash(File.data(), File.size());

  TFuzzInputStream WholeInput(File.data(), File.size());
  const TOutcome Whole = Load(&WholeInput);
  TFuzzInputStream CutInput(File.data(), File.size(), 16, Seed);
  const TOutcome Cut = Load(&CutInput);
  CheckKnownError(Whole);
  CheckSameOutcome(Whole, Cut);
  if (!Whole.Error.empty()) return 0;
  if (WholeInput.Position() != TreeEnd(File) || CutInput.Position() != TreeEnd(File))
    Fail("after the load the stream does not stand at the end of the tree block");

  CheckBinaryRoundTrip(Whole.Document.get());
  CheckTextRoundTrip(Whole.Document.get(), Seed, false);
  return 0;
}
