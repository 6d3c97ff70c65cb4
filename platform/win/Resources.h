// Built-in resources: named blocks of bytes compiled into the program (cmake/OxResources.cmake
// makes a table of them from the files under resources/ or a test's fixtures) and found as the
// platform finds them, by module, type and name. A name or a type is a text, compared without
// regard to ASCII case, or an integer id carried in the pointer's value (MAKEINTRESOURCEW); a
// text "#123" means the id 123. Every compiled table belongs to the program's own module,
// HInstance, which a null module also names. The bytes are read-only and live as long as the
// program, so nothing is ever freed.
//
// Bitmaps (RT_BITMAP) are kept as the platform keeps them: a packed DIB, the .bmp file without
// its 14-byte file header. LoadBitmapW reads one into a GDI bitmap; every other type is read as
// bytes, through TResourceStream.
#pragma once

#include <cerrno>
#include <cstddef>

#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/win/Gdi.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Libraries.h"
#include "platform/win/Windows.h"

struct HRSRC__;
// The found resource: a key into the module's tables, never followed unchecked.
using HRSRC = HRSRC__*;

// An integer id travels in the low 16 bits of a name pointer whose upper bits are 0.
inline const char16_t* MAKEINTRESOURCEW(NativeUInt Id) noexcept {
  return reinterpret_cast<const char16_t*>(Id & 0xFFFFu);
}
inline Boolean IS_INTRESOURCE(const char16_t* Name) noexcept {
  return (reinterpret_cast<NativeUInt>(Name) >> 16) == 0;
}

// The standard types the programs keep.
inline const char16_t* const RT_BITMAP = MAKEINTRESOURCEW(2);
inline const char16_t* const RT_RCDATA = MAKEINTRESOURCEW(10);

// What FindResourceW leaves in GetLastError. Like every platform error they are the C
// library's errno values, so SysErrorMessage gives their text.
// The module is not the program's, or the program has no resources at all.
inline constexpr Cardinal ERROR_RESOURCE_DATA_NOT_FOUND = ENODATA;
// No resource of that type.
inline constexpr Cardinal ERROR_RESOURCE_TYPE_NOT_FOUND = ENOMSG;
// Resources of that type, but none of that name.
inline constexpr Cardinal ERROR_RESOURCE_NAME_NOT_FOUND = ENOENT;
// A bitmap resource whose bytes are not a bitmap.
inline constexpr Cardinal ERROR_INVALID_DATA = EBADMSG;

// nullptr (last error as above) when the module has no such resource. Language versions are
// not kept: one resource per type and name.
HRSRC FindResourceW(HMODULE Module, const char16_t* Name, const char16_t* Type);
// The resource's bytes as a handle for LockResource; nullptr (ERROR_INVALID_HANDLE) for a
// resource that is not the module's.
HGLOBAL LoadResource(HMODULE Module, HRSRC ResInfo);
// The first byte; the bytes are read-only and never move. nullptr for nullptr.
const void* LockResource(HGLOBAL ResData);
// The size in bytes; 0 (ERROR_INVALID_HANDLE) for a resource that is not the module's.
DWORD SizeofResource(HMODULE Module, HRSRC ResInfo);
// A new 32-bit bitmap of the RT_BITMAP resource, with alpha 0 where the bitmap stores none;
// nullptr when it is missing (the errors of FindResourceW) or damaged (ERROR_INVALID_DATA).
HBITMAP LoadBitmapW(HINSTANCE Instance, const char16_t* BitmapName);

// ---------------------------------------------------------------------------------------------
// What the generated tables are made of (cmake/OxResources.cmake writes them).

// A type or a name: an id when Text is nullptr.
struct TResourceKey {
  const char16_t* Text = nullptr;
  Word Id = 0;
};

struct TResourceEntry {
  TResourceKey Type;
  TResourceKey Name;
  const void* Data = nullptr;
  DWORD Size = 0;
};

// The entries of one compiled set. The generated source puts a pointer to its table into the
// linker section "oxc_resource_tables"; the linker's bounds of that section (its name after
// __start_ and __stop_) list every table of the program. So the tables are plain constant data: no code runs
// at start-up to register them, and the order of the sources does not matter. Every table belongs to the
// program's module.
struct TResourceTable {
  const TResourceEntry* Entries = nullptr;
  std::size_t Count = 0;
};

// ---------------------------------------------------------------------------------------------
OXC_EXCEPTION(EResNotFound, Exception)

namespace ResourcesConst {
inline constexpr const char16_t* SResNotFound = u"Resource %s not found";
inline constexpr const char16_t* SCantWriteResourceStreamError =
    u"Can't write to a read-only resource stream";
}  // namespace ResourcesConst

// A read-only stream over a resource's bytes. A missing resource raises EResNotFound
// "Resource %s not found" with its name (an id as its number); writing raises EStreamError.
class TResourceStream : public TCustomMemoryStream {
  OXC_CLASS(TResourceStream, TCustomMemoryStream)
 public:
  TResourceStream(HINSTANCE Instance, const UnicodeString& ResName, const char16_t* ResType);
  // The resource of an integer id.
  TResourceStream(HINSTANCE Instance, Integer ResID, const char16_t* ResType);

  Int64 Write(const void* Buffer, Int64 Count) override;

 private:
  void Initialize(HINSTANCE Instance, const char16_t* Name, const char16_t* ResType);
};
