// Built-in resources: the registry of compiled tables, the look-up and the resource stream.
#include "platform/win/Resources.h"

#include <functional>

#include "platform/win/BmpCodec.h"

// The bounds of the tables' section, which the linker defines for a section named as a C
// identifier. Weak, so that a program without resources links too: both are then null.
extern "C" {
extern const TResourceTable* const __start_oxc_resource_tables[] __attribute__((weak, visibility("hidden")));
extern const TResourceTable* const __stop_oxc_resource_tables[] __attribute__((weak, visibility("hidden")));
}

namespace {

char16_t FoldCase(char16_t C) noexcept {
  return C >= u'a' && C <= u'z' ? char16_t(C - (u'a' - u'A')) : C;
}

// A name or type as the caller gave it: an id in the pointer, a text "#123" for the id 123, or
// a text.
TResourceKey KeyOf(const char16_t* Name) noexcept {
  if (IS_INTRESOURCE(Name)) return {nullptr, Word(reinterpret_cast<NativeUInt>(Name))};
  if (Name[0] == u'#' && Name[1] != 0) {
    Cardinal Id = 0;
    const char16_t* P = Name + 1;
    while (*P >= u'0' && *P <= u'9' && Id <= 0xFFFFu)
      Id = Id * 10 + Cardinal(*P++ - u'0');
    if (*P == 0 && Id <= 0xFFFFu) return {nullptr, Word(Id)};
  }
  return {Name, 0};
}

Boolean SameKey(const TResourceKey& Stored, const TResourceKey& Wanted) noexcept {
  if (!Stored.Text || !Wanted.Text) return !Stored.Text && !Wanted.Text && Stored.Id == Wanted.Id;
  const char16_t* A = Stored.Text;
  const char16_t* B = Wanted.Text;
  for (; *A && *B; ++A, ++B)
    if (FoldCase(*A) != FoldCase(*B)) return false;
  return *A == *B;
}

HMODULE ModuleOf(HMODULE Module) noexcept {
  return Module ? Module : HInstance;
}

// Only the program's own module has resources.
template <class F>
void ForEachTable(HMODULE Module, F&& Visit) {
  if (ModuleOf(Module) != HInstance || !__start_oxc_resource_tables) return;
  for (const TResourceTable* const* T = __start_oxc_resource_tables; T != __stop_oxc_resource_tables; ++T)
    if (*T) Visit(**T);
}

// The entry the handle names when it is one of the module's, else nullptr.
const TResourceEntry* EntryOf(HMODULE Module, HRSRC ResInfo) noexcept {
  const auto* Wanted = reinterpret_cast<const TResourceEntry*>(ResInfo);
  const TResourceEntry* Found = nullptr;
  if (Wanted)
    ForEachTable(ModuleOf(Module), [&](const TResourceTable& T) {
      const std::less<const TResourceEntry*> Before;
      if (!Before(Wanted, T.Entries) && Before(Wanted, T.Entries + T.Count)) Found = Wanted;
    });
  if (!Found) SetLastError(ERROR_INVALID_HANDLE);
  return Found;
}

// The text of a name for messages: an id as its number.
UnicodeString NameText(const char16_t* Name) {
  return IS_INTRESOURCE(Name) ? IntToStr(Integer(reinterpret_cast<NativeUInt>(Name))) : UnicodeString(Name);
}

class TDibStream : public TCustomMemoryStream {
 public:
  TDibStream(const void* Data, Int64 Size) { SetPointer(const_cast<void*>(Data), Size); }
};

}  // namespace

HRSRC FindResourceW(HMODULE Module, const char16_t* Name, const char16_t* Type) {
  const TResourceKey WantedName = KeyOf(Name);
  const TResourceKey WantedType = KeyOf(Type);
  const TResourceEntry* Found = nullptr;
  Boolean AnyTable = false;
  Boolean AnyOfType = false;
  ForEachTable(ModuleOf(Module), [&](const TResourceTable& T) {
    AnyTable = true;
    for (std::size_t I = 0; I < T.Count && !Found; ++I) {
      const TResourceEntry& E = T.Entries[I];
      if (!SameKey(E.Type, WantedType)) continue;
      AnyOfType = true;
      if (SameKey(E.Name, WantedName)) Found = &E;
    }
  });
  if (!Found)
    SetLastError(!AnyTable   ? ERROR_RESOURCE_DATA_NOT_FOUND
                 : AnyOfType ? ERROR_RESOURCE_NAME_NOT_FOUND
                             : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return reinterpret_cast<HRSRC>(const_cast<TResourceEntry*>(Found));
}

HGLOBAL LoadResource(HMODULE Module, HRSRC ResInfo) {
  const TResourceEntry* E = EntryOf(Module, ResInfo);
  return E ? const_cast<void*>(E->Data) : nullptr;
}

const void* LockResource(HGLOBAL ResData) {
  return ResData;
}

DWORD SizeofResource(HMODULE Module, HRSRC ResInfo) {
  const TResourceEntry* E = EntryOf(Module, ResInfo);
  return E ? E->Size : 0;
}

HBITMAP LoadBitmapW(HINSTANCE Instance, const char16_t* BitmapName) {
  HRSRC Info = FindResourceW(Instance, BitmapName, RT_BITMAP);
  if (!Info) return nullptr;
  TDibStream Dib(LockResource(LoadResource(Instance, Info)), SizeofResource(Instance, Info));
  TBmpImage Image;
  try {
    Image = ReadDib(Dib);
  } catch (const EBmpError&) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (Image.Width <= 0 || Image.Height <= 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return CreateBitmap(Image.Width, Image.Height, 1, 32, Image.Pixels.data());
}

// ---------------------------------------------------------------------------------------------
// TResourceStream

TResourceStream::TResourceStream(HINSTANCE Instance, const UnicodeString& ResName, const char16_t* ResType) {
  Initialize(Instance, ResName.c_str(), ResType);
}

TResourceStream::TResourceStream(HINSTANCE Instance, Integer ResID, const char16_t* ResType) {
  Initialize(Instance, MAKEINTRESOURCEW(NativeUInt(ResID)), ResType);
}

void TResourceStream::Initialize(HINSTANCE Instance, const char16_t* Name, const char16_t* ResType) {
  HRSRC Info = FindResourceW(Instance, Name, ResType);
  if (!Info) throw EResNotFound(Format(ResourcesConst::SResNotFound, {NameText(Name)}));
  SetPointer(const_cast<void*>(LockResource(LoadResource(Instance, Info))), SizeofResource(Instance, Info));
}

Int64 TResourceStream::Write(const void*, Int64) {
  throw EStreamError(ResourcesConst::SCantWriteResourceStreamError);
}
