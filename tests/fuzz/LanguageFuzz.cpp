// Language files are written by translators and come with skins: loading any bytes must end in a
// language or in one of the platform's exceptions, every read of what was loaded must be safe,
// and the process-wide code page the file may set must stay one that the 8-bit conversions can
// use. Reads are cut unevenly, as from a file read in pieces.
//
// The first byte is the largest piece a read gets (0 serves every read whole); the rest is the
// file.
#include <cstdlib>

#include "FuzzSupport.h"
#include "OXC/Base/OXC.MUI.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/vcl/Vcl.Graphics.h"

namespace {

// What a language had before the input; a refused code page must leave it.
constexpr Integer Before = 1251;

bool IsLanguageCodePage(Integer CodePage) {
  return CodePage == 0 || CodePage == 874 || (CodePage >= 1250 && CodePage <= 1258);
}

// Reads of the first lines of every section, as the user interface reads them.
size_t TouchSections(TOXCLocalization& Lang) {
  size_t Sum = 0;
  for (Integer I = 0; I < Lang.SectionCount(); ++I) {
    TOXCIniFileSection* Section = Lang.Sections(I);
    for (Integer J = 0; J < Section->Count() && J < 64; ++J) {
      UnicodeString Value;
      if (Lang.TryReadString(Section->Name(), Section->GetName(J), Value)) Sum += Value.size();
    }
  }
  TOXCLocalizationInfo Info;
  TOwned<TIcon> Icon = MakeOwned<TIcon>();
  if (LangGetInfo(&Lang, Info, Icon.get()))
    Sum += Info.Name.size() + Info.Author.size() + size_t(Icon->Width());
  return Sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  // No English file to merge: a folder below a file can never exist.
  oxSetLangFolder(u"/dev/null/");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  oxDefaultCodePage = Before;
  TOXCLocalization Lang;
  bool Loaded = true;
  try {
    TFuzzInputStream Input(Data + 1, Size - 1, Data[0], OxFuzzHash(Data, Size));
    Lang.LoadFromStream(&Input);
  } catch (const Exception&) {
    Loaded = false;
  }

  const Integer Asked = Lang.ReadInteger(u"File", u"ANSICP", 0);
  const Integer Expected = Loaded && IsLanguageCodePage(Asked) ? Asked : Before;
  if (oxDefaultCodePage.load() != Expected) std::abort();
  // The conversions that fall back on it still work.
  if (oxAnsiToString(AnsiString("A\xA0"), -1).size() != 2) std::abort();
  if (oxStringToAnsi(u"A\u00A0", -1).empty()) std::abort();

  volatile size_t Sum = TouchSections(Lang);
  (void)Sum;
  oxDefaultCodePage = 0;
  return 0;
}
