// The desktop window manager's attributes of a window that the frame of ours acts on: the dark
// frame (DWMWA_USE_IMMERSIVE_DARK_MODE: a 4-byte value, non-zero dark, which repaints the frame at
// once) and the corner preference (DWMWA_WINDOW_CORNER_PREFERENCE: DWMWCP_DEFAULT .. ROUNDSMALL,
// recorded and answered; our frame's corners stay square). Both take any window of the process,
// a top-level one's frame being the one they show on.
//
// Answers: S_OK; E_HANDLE for a handle that names no window; E_INVALIDARG for a nil value, a size
// other than 4 bytes, a corner preference out of range, or an attribute we do not keep (the
// others of the system: colours, cloaking, the extended frame bounds, none of which our frame has).
#pragma once

#include "platform/win/Windows.h"

inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);

inline constexpr DWORD DWMWA_USE_IMMERSIVE_DARK_MODE = 20;
inline constexpr DWORD DWMWA_WINDOW_CORNER_PREFERENCE = 33;

inline constexpr DWORD DWMWCP_DEFAULT = 0;
inline constexpr DWORD DWMWCP_DONOTROUND = 1;
inline constexpr DWORD DWMWCP_ROUND = 2;
inline constexpr DWORD DWMWCP_ROUNDSMALL = 3;

HRESULT DwmSetWindowAttribute(HWND Wnd, DWORD Attribute, const void* Value, DWORD Size);
HRESULT DwmGetWindowAttribute(HWND Wnd, DWORD Attribute, void* Value, DWORD Size);
