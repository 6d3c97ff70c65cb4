// Track records come back from caches and playlists on disk: loading any bytes must end in a
// record or in the stream read error, and a loaded record must survive its own stream form
// unchanged. Reads are cut unevenly, as from a file read in pieces.
//
// The first byte picks the record class (bit 0: the full record with custom fields and data
// block) and the largest piece a read gets (the other bits; 0 serves every read whole). The rest
// is the stream.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "audio/OXR.FileInfo.h"
#include "audio/OXR.Startup.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

std::string Saved(const TOXRCustomFileInfo& Info) {
  TMemoryStream Stream;
  Info.SaveToStream(&Stream);
  return std::string(static_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size()));
}

TOwned<TOXRCustomFileInfo> Make(bool Full) {
  if (Full) return MakeOwned<TOXRFileInfo>();
  return MakeOwned<TOXRCustomFileInfo>();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  InitializeAudio();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const bool Full = (Data[0] & 1) != 0;
  TOwned<TOXRCustomFileInfo> Info = Make(Full);
  try {
    TFuzzInputStream Input(Data + 1, Size - 1, Data[0] >> 1, OxFuzzHash(Data, Size));
    Info->LoadFromStream(&Input);
  } catch (const EReadError&) {
    // The fields read until the damage stay; the record must still be whole.
  }

  // What was loaded is kept as read; writing it and reading it back is a fixed point.
  const std::string First = Saved(*Info);
  TOwned<TOXRCustomFileInfo> Again = Make(Full);
  TFuzzInputStream Back(reinterpret_cast<const uint8_t*>(First.data()), First.size());
  Again->LoadFromStream(&Back);
  if (Back.Position() != Back.Size()) std::abort();
  if (Saved(*Again) != First) std::abort();

  // The readers of what was loaded, and a copy.
  volatile size_t Sum = Info->TrackNumber().size() + Info->DiskTotal().size() + Info->IsEmpty();
  Sum = Sum + static_cast<size_t>(Info->TextAsSingle(TOXRTag::TrackGain) != 0);
  if (auto* Record = dynamic_cast<TOXRFileInfo*>(Info.get())) {
    for (Integer I = 0; I < Record->CustomFields()->Count() && I < 16; ++I) {
      const AnsiString& Name = Record->CustomFields()->Item(I)->Name();
      Sum = Sum + Record->GetValue(oxAnsiToString(Name, DefaultSystemCodePage)).size();
    }
  }
  // A copy takes the BPM through its setter, which turns values below 1 into 0; all else is exact.
  Info->SetBPM(Info->BPM());
  if (Saved(*Info->Clone()) != Saved(*Info)) std::abort();
  return 0;
}
