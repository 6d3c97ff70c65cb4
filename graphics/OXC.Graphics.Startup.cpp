#include "graphics/OXC.Graphics.Startup.h"

#include "OXC/Base/OXC.Utils.DPIAware.h"
#include "graphics/OXC.Graphics.BlendModes.h"
#include "graphics/OXC.Graphics.Blur.h"
#include "graphics/OXC.Graphics.Cairo.Fonts.h"
#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Colors.h"
#include "graphics/OXC.Graphics.FontRepository.h"
#include "graphics/OXC.Graphics.Images.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "graphics/OXC.Graphics.Render.Direct2D.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "graphics/OXC.Graphics.SkinImage.h"
#include "graphics/OXC.Graphics.TextLayout.Paint.h"
#include "graphics/OXC.Graphics.TextLayout.h"
#include "platform/vcl/Vcl.Controls.h"
#include "platform/vcl/Vcl.Imaging.GIFImg.h"
#include "platform/vcl/Vcl.Imaging.jpeg.h"
#include "platform/vcl/Vcl.Imaging.pngimage.h"
#include "platform/vcl/Vcl.ImgList.h"
#include "platform/win/Gdi.h"
#include "platform/win/Monitors.h"

namespace {

// The window core's answers: the screen's DPI and the effective DPI of the monitor at a point.
Integer ScreenDpi() {
  return Integer(GetDpiForSystem());
}

HRESULT MonitorDpi(const TPoint& ScreenPoint, Integer& Dpi) {
  return MonitorDpiAtPoint(POINT{ScreenPoint.X, ScreenPoint.Y}, Dpi);
}

// A disabled image of an image list takes the grey of every other disabled image.
void DisabledImagePixels(Cardinal* Pixels, Integer Count) {
  static_assert(sizeof(TOXCPixel32) == sizeof(Cardinal));
  TOXCColors::MakeDisabled(reinterpret_cast<TOXCPixel32*>(Pixels), Count, false);
}

// The picture's graphic classes over the GDI+ images, by extension; each later one is found first,
// so the order says nothing about recognition, which goes by signature.
void RegisterPictureFormats() {
  TPicture::RegisterFileFormat(u"gif", u"GIF Image", GraphicClassOf<TGIFImage>());
  TPicture::RegisterFileFormat(u"jpeg", u"JPEG Image", GraphicClassOf<TJPEGImage>());
  TPicture::RegisterFileFormat(u"jpg", u"JPEG Image", GraphicClassOf<TJPEGImage>());
  TPicture::RegisterFileFormat(u"png", u"PNG Image", GraphicClassOf<TPngImage>());
}

void UnregisterPictureFormats() {
  TPicture::UnregisterGraphicClass(GraphicClassOf<TPngImage>());
  TPicture::UnregisterGraphicClass(GraphicClassOf<TJPEGImage>());
  TPicture::UnregisterGraphicClass(GraphicClassOf<TGIFImage>());
}

}  // namespace

void InitializeGraphics() {
  InitializeColors();  // every other graphics module computes through the colour tables
  SetDisabledImageFilter(DisabledImagePixels);
  // The screen's DPI and the monitors' from the window core; a window control's rectangle and a
  // control's DPI from the control tree.
  TOXCDpiQueries Queries;
  Queries.ScreenDpi = ScreenDpi;
  Queries.MonitorDpi = MonitorDpi;
  Queries.WindowRect = ControlWindowRect;
  Queries.ControlDpi = ControlCurrentDpi;
  oxSetDpiQueries(Queries);
  InitializeFonts();
  // Only the text lock of the cairo back end; its faces and buffer come with the first text.
  InitializeCairoFonts();
  // GDI+ first, then the canvas routines, whose paint canvas draws through it, then its back end.
  oxGdiplusStartup();
  // The canvas routines' alpha fills, frames, gradients and arrows paint through this one render.
  oxSetPaintRender(MakeOwned<TOXCGdiplusPaintCanvas>());
  InitializeGdiplusRender();
  // The process-wide cairo render; its sessions draw with cairo alone, GDI's bitmaps included.
  InitializeCairoRender();
  // Untried here: Direct2D is loaded when the first window render asks for it.
  InitializeDirect2D();
  InitializeImages();
  // They hold GDI+ images, so they come after GDI+ and go before it.
  RegisterPictureFormats();
  // The skin image renderer's lock, and the compression level and dormant switch at their start.
  InitializeSkinImages();
  InitializeBlur();
  TOXCSoftwareImplBlendMode::Initialize();
}

void FinalizeGraphics() {
  // The shared cairo render goes first: a session of it may still hold a DC's state.
  FinalizeCairoRender();
  // The text layout's shared blur filter holds a blur core: it goes before the blur module.
  FinalizeTextLayout();
  // The shared text DIB holds a DIB section and its DC, which go before the GDI's end.
  oxFreeSharedTextDib();
  TOXCSoftwareImplBlendMode::Finalize();
  FinalizeBlur();
  // The renderer's memory DC is a GDI object: it goes before the GDI's end.
  FinalizeSkinImages();
  UnregisterPictureFormats();
  FinalizeImages();
  // The factories go, DirectWrite's over the font layer among them, while that layer is there.
  FinalizeDirect2D();
  // The cached brushes, pens and fonts go while GDI+ and the font layer are still there.
  FinalizeGdiplusRender();
  // The cairo faces and the UTF-8 buffer are plain memory; the text lock goes with them.
  FinalizeCairoFonts();
  // A font loader still running is stopped first: it enumerates through a DC of its own.
  FinalizeFonts();
  // The shared canvases (the paint canvas among them) and the pooled clip regions hold GDI and
  // GDI+ objects, which must go before the GDI's and GDI+'s own ends. The colour tables are plain
  // memory that lives as long as the program.
  FinalizeCanvas();
  TOXCRegionManager::Finalize();
  oxGdiplusShutdown();
  oxSetDpiQueries({});
  SetDisabledImageFilter(nullptr);
}
