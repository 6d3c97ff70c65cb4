// Text files of every kind reach string lists: loading any bytes in any encoding must end in a
// list or in the stream and decoding errors, and the list's own UTF-16 form must read back as the
// same items. Reads are cut unevenly, as from a file read in pieces.
//
// The first byte picks the encoding given for text without a byte-order mark (bits 0..2) and the
// largest piece a read gets (the other bits; 0 serves every read whole). The rest is the file.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "FuzzSupport.h"
#include "OXC/Base/OXC.Classes.StringList.h"
#include "platform/rtl/System.Encoding.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

// Strict decoders make the loader fall back to the default encoding; a multi-byte code page and
// UTF-7 decode in states of their own.
TEncoding* GEncodings[8] = {};

UnicodeString SavedAndLoaded(TOXCStringList& List, TOXCStringList& Into) {
  TMemoryStream Saved;
  List.SaveToStream(&Saved);
  Saved.SetPosition(0);
  Into.LoadFromStream(&Saved);
  return Into.GetText();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  TEncoding* const Encodings[] = {
      nullptr,
      TEncoding::UTF8(),
      TEncoding::Unicode(),
      TEncoding::BigEndianUnicode(),
      TEncoding::UTF7(),
      new TMBCSEncoding(1251, MB_ERR_INVALID_CHARS, 0),
      new TMBCSEncoding(932),
      new TMBCSEncoding(1253, MB_ERR_INVALID_CHARS, 0),
  };
  std::copy(std::begin(Encodings), std::end(Encodings), GEncodings);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  TEncoding* const Encoding = GEncodings[Data[0] & 7];
  TOXCStringList List;
  try {
    TFuzzInputStream Input(Data + 1, Size - 1, Data[0] >> 3, OxFuzzHash(Data, Size));
    List.LoadFromStream(&Input, Encoding);
  } catch (const EReadError&) {
    return 0;
  } catch (const EEncodingError&) {
    return 0;
  }

  // No item holds a line break, so the UTF-16 form keeps every item as it is.
  TOXCStringList Back;
  if (SavedAndLoaded(List, Back) != List.GetText() || Back.Count() != List.Count()) std::abort();
  for (Integer I = 0; I < List.Count(); ++I)
    if (Back.GetString(I) != List.GetString(I)) std::abort();

  // The given encoding may lack characters; it writes a substitute or raises its error.
  if (Encoding) {
    try {
      TMemoryStream Saved;
      List.SaveToStream(&Saved, Encoding);
    } catch (const EEncodingError&) {
    }
  }
  return 0;
}
