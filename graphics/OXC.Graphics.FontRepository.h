// The font repository and font heights. The repository lists the font families installed: the
// list is gathered once, by a task on the task pool through the GDI's font enumeration, and
// callers (the font picker) wait for that task and then walk the names through an enumerable
// that holds the repository's lock while it is walked. Beside it: the character height of a
// font height, a height given at 96 DPI set for another DPI, and the key text of a font that
// font caches go by.
#pragma once

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Utils.Common.h"
#include "platform/rtl/System.h"
#include "platform/vcl/Vcl.Graphics.h"

namespace OXCGraphicsFontsConst {
inline constexpr const char16_t* SRepositoryNotInitialized = u"The font repository is not initialized";
}  // namespace OXCGraphicsFontsConst

// A class of class methods over process-wide state: the lock, the family names (a case-sensitive
// string set, each name once, in no particular order) and the loader's state, made by
// InitializeFonts and freed by FinalizeFonts. Outside them GetFamilies and StartLoaderCore raise
// EInvalidOperation (SRepositoryNotInitialized); WaitLoader does nothing.
class TOXCFontRepository {
 public:
  // The loader's state besides a task handle of the task dispatcher.
  static constexpr TObjHandle LoaderNotStarted = 0;
  static constexpr TObjHandle LoaderFinished = ~TObjHandle(0);

  // Starts the loader when it has not started, waits for it and answers the names. The walk holds
  // the repository's lock from the making of its enumerator until the enumerator's last reference
  // goes, so walks on several threads follow one another.
  static TIntfPtr<IOXCEnumerable<UnicodeString>> GetFamilies();
  // Starts the loader while the state is 0; it runs at most once between InitializeFonts and
  // FinalizeFonts. The loader, on a pool thread: EnumFontFamiliesExW on a memory DC with a zeroed
  // LOGFONTW but for lfCharSet DEFAULT_CHARSET; every face name (up to its first zero, at most 32
  // units) whose type is not exactly RASTER_FONTTYPE and which does not begin with "@" goes into
  // the set, and the enumeration stops once the task's is-canceled test answers True. Then the DC
  // goes, the state becomes LoaderFinished and "Loader Finished" is logged under "Fonts"
  // (TOXCLogFile::Write to LogFileName(), silent while it is empty).
  static void StartLoaderCore();
  // While the state is 0, nothing with Cancel, else the loader is started. Then, while it is a
  // task handle: with Cancel the task is canceled with waiting, and the state is set to
  // LoaderFinished should the loader not have run at all (a pending task is dropped); without, the
  // task is waited for. The names gathered before a cancel stay.
  static void WaitLoader(Boolean Cancel);
  // 0, a task handle or LoaderFinished. The task may end before the dispatcher answers its handle,
  // so the handle is stored only while the state is still 0, and the loader's LoaderFinished
  // always wins.
  static TObjHandle LoaderState() noexcept;
};

// The character height (a negative LOGFONTW height) of a font height. 0 is read from the font's
// own handle as -|lfHeight|; values below 1 are answered as they are; a positive cell height is
// measured on the shared measuring canvas: the font assigned to the canvas's font at 96 pixels per
// inch and that height, the answer tmInternalLeading - tmHeight. The canvas font's pixels per inch
// are put back. Without the measuring canvas's GDI, 0.
Integer oxFontCharHeight(TFont* Font, Integer Height);
// Sets the font's Height for a height given at 96 DPI: at a DPI of at least 1 other than 96 a
// height of 0 or more becomes a character height first (oxFontCharHeight) and then
// MulDiv(Height, DPI, 96); at 96 or below 1 the height is set unchanged.
void oxSetFontHeightForDpi(TFont* Font, Integer Height, Integer DPI);
// "Name,Charset,Height,Orientation,Pitch,Style": the pitch by its ordinal (fpDefault 0,
// fpVariable 1, fpFixed 2) and the style code of oxFontStylesToInt (1 italic, 2 bold, 4
// underline, 8 strike-out), the numbers in decimal.
UnicodeString oxFontKey(TFont* Font);

// Module start and end (InitializeGraphics, FinalizeGraphics): the lock, the empty set of
// capacity 512 and the state 0; the end cancels a loader still pending or running and waits for
// it, then frees the lock and the set. While a walk holds the lock the end raises the lock's
// EInvalidOperation and frees nothing.
void InitializeFonts();
void FinalizeFonts();
