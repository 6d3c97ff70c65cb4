// INI and language files come from outside: loading any bytes must end in a document or in one of
// the platform's exceptions, every typed read of what was loaded must be safe, and a document must
// survive its own text form unchanged.
#include <cstdlib>

#include "FuzzSupport.h"
#include "OXC/Base/OXC.Classes.StringList.h"
#include "OXC/Base/OXC.FileFormats.INI.h"
#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

// Typed reads of the first lines of every section (lookups are linear, so all lines of a long
// section would cost quadratic time and teach the fuzzer nothing new).
constexpr Integer LinesPerSection = 64;

size_t TouchSection(TOXCIniFileSection* Section) {
  size_t Sum = Section->Name().size() + Section->NameHash();
  const Integer Lines = std::min(Section->Count(), LinesPerSection);
  for (Integer I = 0; I < Lines; ++I) {
    const UnicodeString Key = Section->GetName(I);
    Sum += Section->LineHash(I);
    Sum += Section->ReadString(Key, u"").size();
    Sum += static_cast<size_t>(Section->ReadInteger(Key, 0));
    Sum += static_cast<size_t>(Section->ReadInt64(Key, 0));
    Sum += Section->ReadBool(Key, false);
    const TRect Rect = Section->ReadRect(Key);
    for (Integer Side : {Rect.Left, Rect.Top, Rect.Right, Rect.Bottom})
      Sum += static_cast<size_t>(Side);
    TMemoryStream Decoded;
    if (Section->ReadStream(Key, &Decoded)) Sum += static_cast<size_t>(Decoded.Size());
  }
  return Sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  auto Ini = TOXCIniFile::CreateEmpty();
  try {
    TFuzzInputStream Input(Data, Size);
    Ini->LoadFromStream(&Input);
  } catch (const Exception&) {
    return 0;
  }

  volatile size_t Sum = 0;
  for (Integer I = 0; I < Ini->SectionCount(); ++I)
    Sum = Sum + TouchSection(Ini->Sections(I));

  // Sections without lines and lines before the first header are dropped by the first save;
  // after that the text form must be a fixed point.
  auto Copy = TOXCIniFile::CreateEmpty();
  Copy->Assign(Ini.get());
  auto Again = TOXCIniFile::CreateEmpty();
  Again->Assign(Copy.get());
  if (!Copy->Equals(Again.get())) std::abort();

  // The other encodings of a save; a character that one cannot hold may raise.
  for (TEncoding* Encoding : {TEncoding::UTF8(), TEncoding::ANSI(), Ini->Encoding()}) {
    try {
      TMemoryStream Saved;
      Ini->SaveToStream(&Saved, Encoding);
      Sum = Sum + static_cast<size_t>(Saved.Size());
    } catch (const Exception&) {
    }
  }
  return 0;
}
