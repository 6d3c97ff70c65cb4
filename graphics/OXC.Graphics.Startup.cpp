#include "graphics/OXC.Graphics.Startup.h"

#include "OXC/Base/OXC.Utils.DPIAware.h"
#include "graphics/OXC.Graphics.BlendModes.h"
#include "graphics/OXC.Graphics.Blur.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Colors.h"
#include "graphics/OXC.Graphics.FontRepository.h"
#include "graphics/OXC.Graphics.Images.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "graphics/OXC.Graphics.TextLayout.Paint.h"
#include "graphics/OXC.Graphics.TextLayout.h"
#include "platform/rtl/System.Scope.h"
#include "platform/win/Gdi.h"

namespace {

// The screen's LOGPIXELSY, read through a screen DC as the platform's programs read it; 0 while
// no DC can be had.
Integer ScreenDpi() {
  HDC DC = GetDC(nullptr);
  if (!DC) return 0;
  TScopeExit Release([DC] { ReleaseDC(nullptr, DC); });
  return GetDeviceCaps(DC, LOGPIXELSY);
}

}  // namespace

void InitializeGraphics() {
  InitializeColors();  // every other graphics module computes through the colour tables
  // The screen's DPI from the raster stand-in's screen; the window core installs all four queries
  // when it comes.
  TOXCDpiQueries Queries;
  Queries.ScreenDpi = ScreenDpi;
  oxSetDpiQueries(Queries);
  InitializeFonts();
  // GDI+ first, then the canvas routines, whose paint canvas draws through it, then its back end.
  oxGdiplusStartup();
  // The canvas routines' alpha fills, frames, gradients and arrows paint through this one render.
  oxSetPaintRender(MakeOwned<TOXCGdiplusPaintCanvas>());
  InitializeGdiplusRender();
  InitializeImages();
  InitializeBlur();
  TOXCSoftwareImplBlendMode::Initialize();
}

void FinalizeGraphics() {
  // The text layout's shared blur filter holds a blur core: it goes before the blur module.
  FinalizeTextLayout();
  // The shared text DIB holds a DIB section and its DC, which go before the GDI's end.
  oxFreeSharedTextDib();
  TOXCSoftwareImplBlendMode::Finalize();
  FinalizeBlur();
  FinalizeImages();
  // The cached brushes, pens and fonts go while GDI+ and the font layer are still there.
  FinalizeGdiplusRender();
  // A font loader still running is stopped first: it enumerates through a DC of its own.
  FinalizeFonts();
  // The shared canvases (the paint canvas among them) and the pooled clip regions hold GDI and
  // GDI+ objects, which must go before the GDI's and GDI+'s own ends. The colour tables are plain memory that lives as long as the program.
  FinalizeCanvas();
  TOXCRegionManager::Finalize();
  oxGdiplusShutdown();
  oxSetDpiQueries({});
}
