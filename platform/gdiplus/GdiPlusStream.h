// Streams for the GDI+ stand-in: the platform's IStream interface (the part codecs use: Read,
// Write, Seek and Stat) and the stream adapter that presents a run-time TStream as one, counted
// like every interfaced object.
#pragma once

#include "platform/rtl/System.Streams.h"
#include "platform/win/Windows.h"

// A time stamp as the platform writes it: 100-nanosecond units in two halves.
struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};

inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
inline constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);
inline constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);

// What Stat tells of a stream.
struct STATSTG {
  char16_t* pwcsName = nullptr;
  DWORD type = 0;
  UInt64 cbSize = 0;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode = 0;
  DWORD grfLocksSupported = 0;
  TGUID clsid;
  DWORD grfStateBits = 0;
  DWORD reserved = 0;
};

class IStream : public virtual IInterface {
  OXC_INTERFACE("{0000000C-0000-0000-C000-000000000046}")
 public:
  // S_OK when all Count bytes moved, S_FALSE when fewer did; Done (may be null) gets the count.
  virtual HRESULT Read(void* Buffer, DWORD Count, DWORD* Done) = 0;
  virtual HRESULT Write(const void* Buffer, DWORD Count, DWORD* Done) = 0;
  // Origin is STREAM_SEEK_SET, _CUR or _END; NewPosition (may be null) gets the position.
  virtual HRESULT Seek(Int64 Move, DWORD Origin, UInt64* NewPosition) = 0;
  virtual HRESULT Stat(STATSTG* Stat, DWORD Flags) = 0;

 protected:
  ~IStream() = default;
};

enum class TStreamOwnership : uint8_t { soReference, soOwned };
using enum TStreamOwnership;

// An IStream over a TStream, freed by its last release; with soOwned it frees the stream too.
// Failures of the stream (its exceptions) answer the read or write fault.
class TStreamAdapter : public TInterfacedObject, public IStream {
  OXC_CLASS(TStreamAdapter, TInterfacedObject)
 public:
  TStreamAdapter(TStream* Stream, TStreamOwnership Ownership = soReference);
  ~TStreamAdapter() override;

  HRESULT Read(void* Buffer, DWORD Count, DWORD* Done) override;
  HRESULT Write(const void* Buffer, DWORD Count, DWORD* Done) override;
  HRESULT Seek(Int64 Move, DWORD Origin, UInt64* NewPosition) override;
  // Fills the type (STGTY_STREAM) and the size, and leaves the rest of the record as it was.
  HRESULT Stat(STATSTG* Stat, DWORD Flags) override;

  TStream* Stream() const { return FStream; }

 private:
  TStream* FStream;
  TStreamOwnership FOwnership;
};
