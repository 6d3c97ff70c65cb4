// The stream adapter: IStream calls become TStream calls, and exceptions become faults.
#include "platform/gdiplus/GdiPlusStream.h"

TStreamAdapter::TStreamAdapter(TStream* Stream, TStreamOwnership Ownership)
    : FStream(Stream), FOwnership(Ownership) {
  // Codecs ask for the interface by its id alone.
  RegisterInterface<IStream>();
}

TStreamAdapter::~TStreamAdapter() {
  // With soReference the stream is left alone, so the caller must keep it alive for as long as the
  // adapter is in use.
  if (FOwnership == soOwned) FreeObject(FStream);
}

HRESULT TStreamAdapter::Read(void* Buffer, DWORD Count, DWORD* Done) {
  // Zeroed before the checks, so a refused or throwing call reports no bytes moved.
  if (Done) *Done = 0;
  if (!Buffer || !FStream) return STG_E_INVALIDPOINTER;
  try {
    const Int64 N = FStream->Read(Buffer, Count);
    if (Done) *Done = DWORD(N);
    // A short read still succeeds: when the stream yields 40 of 100 bytes, Done becomes 40 and the
    // answer is S_FALSE.
    return N == Int64(Count) ? S_OK : S_FALSE;
  } catch (...) {
    return STG_E_READFAULT;
  }
}

HRESULT TStreamAdapter::Write(const void* Buffer, DWORD Count, DWORD* Done) {
  if (Done) *Done = 0;
  if (!Buffer || !FStream) return STG_E_INVALIDPOINTER;
  try {
    const Int64 N = FStream->Write(Buffer, Count);
    if (Done) *Done = DWORD(N);
    // A short write is an error, unlike a short read, though Done still tells how many bytes went
    // through.
    return N == Int64(Count) ? S_OK : STG_E_WRITEFAULT;
  } catch (...) {
    return STG_E_WRITEFAULT;
  }
}

HRESULT TStreamAdapter::Seek(Int64 Move, DWORD Origin, UInt64* NewPosition) {
  if (!FStream) return STG_E_INVALIDPOINTER;
  // Origin is unsigned, so this one test leaves three values, and whatever is neither SET nor CUR
  // below means the end.
  if (Origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
  try {
    const Int64 P = FStream->Seek(Move, Origin == STREAM_SEEK_SET   ? soBeginning
                                        : Origin == STREAM_SEEK_CUR ? soCurrent
                                                                    : soEnd);
    // Tested before the cast, which would turn -1 into a huge position.
    if (P < 0) return STG_E_INVALIDFUNCTION;
    if (NewPosition) *NewPosition = UInt64(P);
    return S_OK;
  } catch (...) {
    return STG_E_INVALIDFUNCTION;
  }
}

HRESULT TStreamAdapter::Stat(STATSTG* Stat, DWORD /*Flags*/) {
  if (!Stat || !FStream) return STG_E_INVALIDPOINTER;
  try {
    Stat->type = STGTY_STREAM;
    Stat->cbSize = UInt64(FStream->Size());
    return S_OK;
  } catch (...) {
    return STG_E_READFAULT;
  }
}
