// Inside the window system: the built-in icons, the application's and those of the four kinds of
// message (error, question, warning, information). They are drawn in code, antialiased, on a
// 32-unit grid scaled to the size asked for, so that a box at 144 DPI shows a crisp 48-pixel icon
// rather than a stretched 32-pixel one, and no program needs icon resources of its own to show a
// message. LoadIconW (Cursors.h), SHGetStockIconInfo (Shell.h) and MessageBoxW (MessageBox.h)
// answer or draw them.
#pragma once

#include "platform/win/Gdi.h"

namespace win_detail {

enum class TStockIcon { Application, Error, Question, Warning, Information };

// Sizes a stock icon may be drawn at.
inline constexpr Integer MinStockIconSize = 8;
inline constexpr Integer MaxStockIconSize = 256;

// The shared icon of the kind at Size by Size pixels, drawn at its first use for that size and
// the same handle afterwards: it is not counted among the live objects and DestroyIcon leaves
// it. The size is held to MinStockIconSize .. MaxStockIconSize. nullptr (the GDI's error) when
// memory ran out.
HICON SharedStockIcon(TStockIcon Kind, Integer Size);

// The kind the MB_ICON* bits of a message box's flags name; False for none (or bits that name
// no kind).
Boolean StockIconOfMessageFlags(UINT Flags, TStockIcon& Kind);

}  // namespace win_detail
