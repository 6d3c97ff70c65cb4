// The shell's stock icons: SHGetStockIconInfo answers the built-in icons (StockIcons.h) by the
// shell's icon ids, each call a new copy of its own that the caller frees with DestroyIcon. No
// file lies behind them, so the location members say nothing.
#pragma once

#include "platform/win/Gdi.h"
#include "platform/win/Windows.h"

inline constexpr Integer MAX_PATH = 260;

// The stock icons we draw. SIID_HELP is the question mark.
enum SHSTOCKICONID : Integer {
  SIID_APPLICATION = 2,
  SIID_HELP = 23,
  SIID_WARNING = 78,
  SIID_INFO = 79,
  SIID_ERROR = 80,
};

// SHGetStockIconInfo's flags.
inline constexpr UINT SHGSI_ICONLOCATION = 0x0u;
inline constexpr UINT SHGSI_LARGEICON = 0x0u;
inline constexpr UINT SHGSI_SMALLICON = 0x1u;
inline constexpr UINT SHGSI_SHELLICONSIZE = 0x4u;
inline constexpr UINT SHGSI_ICON = 0x100u;

struct SHSTOCKICONINFO {
  DWORD cbSize = sizeof(SHSTOCKICONINFO);
  HICON hIcon = nullptr;
  Integer iSysImageIndex = -1;
  Integer iIcon = 0;
  char16_t szPath[MAX_PATH] = {};
};

// Fills the record: with SHGSI_ICON hIcon is a new icon, 32 pixels a side (16 with
// SHGSI_SMALLICON; SHGSI_SHELLICONSIZE changes nothing), drawn at that size; without it hIcon is
// nullptr. iSysImageIndex is -1, iIcon 0 and szPath empty. E_INVALIDARG, the record untouched,
// for a null record, a cbSize other than sizeof(SHSTOCKICONINFO), an id not above or another
// flag; E_FAIL when the copy cannot be made (memory ran out).
HRESULT SHGetStockIconInfo(SHSTOCKICONID Id, UINT Flags, SHSTOCKICONINFO* Info);
