// The shell's stock icons, copied from the shared built-in ones.
#include "platform/win/Shell.h"

#include "platform/win/StockIcons.h"

using win_detail::TStockIcon;

namespace {

Boolean KindOf(SHSTOCKICONID Id, TStockIcon& Kind) {
  switch (Id) {
    case SIID_APPLICATION:
      Kind = TStockIcon::Application;
      return true;
    case SIID_HELP:
      Kind = TStockIcon::Question;
      return true;
    case SIID_WARNING:
      Kind = TStockIcon::Warning;
      return true;
    case SIID_INFO:
      Kind = TStockIcon::Information;
      return true;
    case SIID_ERROR:
      Kind = TStockIcon::Error;
      return true;
  }
  return false;
}

}  // namespace

HRESULT SHGetStockIconInfo(SHSTOCKICONID Id, UINT Flags, SHSTOCKICONINFO* Info) {
  TStockIcon Kind;
  if (!Info || Info->cbSize != sizeof(SHSTOCKICONINFO) || !KindOf(Id, Kind) ||
      (Flags & ~(SHGSI_ICON | SHGSI_SMALLICON | SHGSI_SHELLICONSIZE)) != 0)
    return E_INVALIDARG;
  HICON Icon = nullptr;
  if (Flags & SHGSI_ICON) {
    // A copy, so that the caller's DestroyIcon frees it and leaves the shared one.
    HICON Shared = win_detail::SharedStockIcon(Kind, (Flags & SHGSI_SMALLICON) ? 16 : 32);
    Icon = Shared ? static_cast<HICON>(CopyImage(Shared, IMAGE_ICON, 0, 0, 0)) : nullptr;
    if (!Icon) return E_FAIL;
  }
  Info->hIcon = Icon;
  Info->iSysImageIndex = -1;
  Info->iIcon = 0;
  Info->szPath[0] = 0;
  return S_OK;
}
