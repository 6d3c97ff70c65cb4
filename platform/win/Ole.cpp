#include "platform/win/Ole.h"

#include <mutex>

#include "platform/win/Clipboard.h"

namespace {

std::mutex StartLock;
Integer Starts = 0;

}  // namespace

void ReleaseStgMedium(STGMEDIUM* Medium) {
  if (!Medium) return;
  if (Medium->pUnkForRelease)
    Medium->pUnkForRelease->_Release();
  else if (Medium->tymed == TYMED_HGLOBAL)
    GlobalFree(Medium->hGlobal);
  *Medium = STGMEDIUM();
}

HRESULT OleInitialize(void*) {
  std::lock_guard G(StartLock);
  return Starts++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
  {
    std::lock_guard G(StartLock);
    if (Starts == 0 || --Starts > 0) return;
  }
  win_detail::ClipboardEnd();
  ClipboardReset();
}
