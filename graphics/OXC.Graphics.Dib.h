// 32-bit DIBs, alpha masks and bitmaps: the system's working raster. A DIB holds Width x Height
// premultiplied B, G, R, A pixels (TOXCPixel32) in top-down rows without padding, pixel (x, y) at
// element y * Width + x. TOXCBaseDib is that buffer with its colour operations; TOXCDib keeps it in
// a DIB section selected into a memory DC of its own, so GDI draws straight into the pixels.
//
// A DIB is either empty (Width, Height, ColorCount and Colors all 0) or all three sizes are
// positive and Colors is valid. Every constructor and every size change goes through Resize, which
// keeps that true even when an allocation fails: a DIB that could not be made is left empty and
// holds no handle. A DIB belongs to one thread at a time; a worker may fill one while no other
// thread uses it.
#pragma once

#include "graphics/OXC.Graphics.Colors.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Types.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "platform/win/Gdi.h"

class TOXCDib;

// A GDI object could not be made. The message names what ("DIB", "DIB-DC", "region", "brush"), its
// size and the system's text of the last error, then the process's count of live GDI objects,
// which tells a handle leak from memory running out.
class ENotEnoughGraphicResources : public EOutOfResources {
  OXC_CLASS(ENotEnoughGraphicResources, EOutOfResources)
 public:
  ENotEnoughGraphicResources(const UnicodeString& Kind, Integer Width, Integer Height);
};

// The 40-byte header of a 32-bit top-down DIB of that size (height negative, one plane, BI_RGB,
// image size Width * Height * 4); every other field of Info is 0.
void oxInitBitmapInfo(BITMAPINFO& Info, Integer Width, Integer Height) noexcept;

// A DIB section of that size over oxInitBitmapInfo's header. Raises ENotEnoughGraphicResources
// ("DIB") when no pixels come back, with Bits and Bitmap 0 and no handle left behind.
void oxCreateDibSection(Integer Width, Integer Height, POXCPixel32& Bits, HBITMAP& Bitmap);

// ---------------------------------------------------------------------------------------------
// The pixel buffer. This class keeps its pixels in plain memory; a derived class that overrides
// Allocate or Reset makes its pixels in its own constructors, since the base's run before the
// overrides exist.
class TOXCBaseDib : public TObject {
  OXC_CLASS(TOXCBaseDib, TObject)
 public:
  TOXCBaseDib() = default;
  TOXCBaseDib(Integer AWidth, Integer AHeight);
  explicit TOXCBaseDib(const TRect& Rect);
  explicit TOXCBaseDib(const TSize& ASize);
  ~TOXCBaseDib() override = default;
  TOXCBaseDib(const TOXCBaseDib&) = delete;
  TOXCBaseDib& operator=(const TOXCBaseDib&) = delete;

  static TOwned<TOXCBaseDib> Create(Integer AWidth, Integer AHeight) {
    return MakeOwned<TOXCBaseDib>(AWidth, AHeight);
  }
  static TOwned<TOXCBaseDib> CreateEmpty() { return MakeOwned<TOXCBaseDib>(); }
  static TOwned<TOXCBaseDib> CreateForRect(const TRect& Rect) { return MakeOwned<TOXCBaseDib>(Rect); }
  static TOwned<TOXCBaseDib> CreateForSize(const TSize& ASize) { return MakeOwned<TOXCBaseDib>(ASize); }

  Integer ColorCount() const noexcept { return FColorCount; }
  Integer Width() const noexcept { return FWidth; }
  Integer Height() const noexcept { return FHeight; }
  TOXCPixel32* Colors() noexcept { return FColors; }
  const TOXCPixel32* Colors() const noexcept { return FColors; }
  Boolean Empty() const noexcept { return FColorCount == 0; }
  TRect ClientRect() const noexcept { return {0, 0, FWidth, FHeight}; }
  TSize Size() const noexcept { return {FWidth, FHeight}; }

  // False, changing nothing, when the size is the current one. Otherwise the pixels go; with both
  // sides positive new ones are made and reset. True also when the DIB became empty. A failed
  // allocation leaves the DIB empty and passes its exception on.
  Boolean Resize(Integer AWidth, Integer AHeight);

  // The same object, or another DIB of the same width and height (swapped sides differ) with the
  // same pixel bytes.
  virtual Boolean Equals(const TObject* Other) const;

  // The colour routines of TOXCColors over all pixels.
  void ApplyColorSchema(const TOXCColorSchema& Schema);
  void MakeDisabled(Boolean IncludeMask = false);
  void MakeOpaque();
  // Pixels of the colour's RGB become 0, all others opaque.
  void MakeTransparent(TColor Color);
  void MakeTransparent(TOXCPixel32 Color);
  void Premultiply();
  void Unpremultiply();
  // The stack blur of that radius (clamped to 32) over the pixels in place; nothing for an empty
  // DIB or a radius of 0 or less.
  void Blur(Integer Radius);

  // The bitmap becomes 32 bits a pixel of the DIB's size, with the DIB's pixels.
  virtual void AssignTo(TBitmap* Bitmap) const;
  // Every byte 0.
  virtual void Reset();
  // The bytes of the part of Rect inside the DIB 0.
  virtual void ResetRect(const TRect& Rect);

 protected:
  // Makes FColors for the current Width x Height.
  virtual void Allocate();
  // Releases the pixels and empties the DIB; safe on a half-made one.
  virtual void Deallocate();
  void SetColors(TOXCPixel32* Value) noexcept { FColors = Value; }

 private:
  Integer FColorCount = 0;
  Integer FHeight = 0;
  Integer FWidth = 0;
  TOXCPixel32* FColors = nullptr;
  std::unique_ptr<TOXCPixel32[]> FMemory;  // this class's own pixels; a DIB section owns its own
};

// ---------------------------------------------------------------------------------------------
// The canvas of a TOXCDib. Its clip rectangle (at first the whole DIB) is where the clip routines
// narrow drawing while the canvas has no DC; when the handle is made, it is the DIB's DC, clipped
// to the rectangle when that is not the whole DIB.
class TOXCDibCanvas : public TCanvas {
  OXC_CLASS(TOXCDibCanvas, TCanvas)
 public:
  explicit TOXCDibCanvas(TOXCDib* ADib);

  TOXCDib* Dib() const noexcept { return FDib; }
  const TRect& ClipRectangle() const noexcept { return FClipRect; }
  void SetClipRectangle(const TRect& Value) { FClipRect = Value; }

 protected:
  void CreateHandle() override;

 private:
  TOXCDib* FDib;
  TRect FClipRect;
};

// ---------------------------------------------------------------------------------------------
// The pixel buffer as a DIB section, selected into a memory DC for the whole life of the pixels.
class TOXCDib : public TOXCBaseDib {
  OXC_CLASS(TOXCDib, TOXCBaseDib)
 public:
  TOXCDib() = default;
  TOXCDib(Integer AWidth, Integer AHeight);
  explicit TOXCDib(const TRect& Rect);
  explicit TOXCDib(const TSize& ASize);
  ~TOXCDib() override;

  static TOwned<TOXCDib> Create(Integer AWidth, Integer AHeight) {
    return MakeOwned<TOXCDib>(AWidth, AHeight);
  }
  static TOwned<TOXCDib> CreateEmpty() { return MakeOwned<TOXCDib>(); }
  static TOwned<TOXCDib> CreateForRect(const TRect& Rect) { return MakeOwned<TOXCDib>(Rect); }
  static TOwned<TOXCDib> CreateForSize(const TSize& ASize) { return MakeOwned<TOXCDib>(ASize); }

  // The DIB section whose bits are Colors; 0 when empty.
  HBITMAP Bitmap() const noexcept { return FBitmap; }
  // The memory DC that holds Bitmap; 0 when empty.
  HDC Handle() const noexcept { return FHandle; }
  // The canvas over Handle, made on first use and freed with the pixels; it takes Handle
  // whenever it has none.
  TOXCDibCanvas* Canvas();

  // Draws the graphic into a DIB of its size, cleared first whether or not the size changed:
  // partly transparent graphics bring their alpha, opaque ones become opaque, other transparent
  // ones are 0 where they leave the picture undrawn. Icons are drawn at the DIB's size and their
  // alpha is made whole. A missing or empty graphic empties the DIB.
  void Assign(TGraphic* Graphic);

  // The bitmap becomes 32 bits a pixel of the DIB's size, and the DIB is copied onto its canvas.
  void AssignTo(TBitmap* ABitmap) const override;

  // The whole DIB copied (BitBlt, all 32 bits) to Point of the canvas.
  void DrawCopy(TCanvas* ACanvas, const TPoint& Point) const;
  // Premultiplied source-over of the DIB's pixels onto the canvas, with the constant Alpha and
  // each pixel's own alpha. DrawBlendAt draws at the DIB's size; DrawBlend and DrawBlendPart
  // stretch the whole DIB, or its Source rectangle, into Target, by the nearest pixel, or, when
  // Smooth is asked and the sizes differ, filtered between the neighbouring pixels through GDI+
  // (which must be started; without it, or when GDI+ cannot make its objects, by the nearest
  // pixel all the same). The DC's window origin and clip hold on both paths.
  void DrawBlendAt(TCanvas* ACanvas, const TPoint& Point, Byte Alpha = 255) const;
  void DrawBlend(TCanvas* ACanvas, const TRect& Target, Byte Alpha = 255, Boolean Smooth = false) const;
  void DrawBlendPart(TCanvas* ACanvas, const TRect& Target, const TRect& Source, Byte Alpha = 255,
                     Boolean Smooth = false) const;
  // Source (DIB pixels) from the canvas's Source rectangle into the DIB's Target rectangle by
  // StretchBlt, nearest pixel.
  void StretchFrom(TCanvas* ACanvas, const TRect& Source, const TRect& Target);

  // Through the DC with the stock black brush (alpha 0 included), the window origin at (0, 0)
  // for the fill and put back after.
  void Reset() override;
  // Rect (logical coordinates of the DC) filled with the stock black brush.
  void ResetRect(const TRect& Rect) override;

 protected:
  // The DC first ("DIB-DC"), then the section ("DIB"), each raising ENotEnoughGraphicResources.
  void Allocate() override;
  void Deallocate() override;

 private:
  void AssignIcon(TIcon* Icon);

  HBITMAP FBitmap = nullptr;
  TOwned<TOXCDibCanvas> FCanvas;
  HDC FHandle = nullptr;
};

// ---------------------------------------------------------------------------------------------
// An alpha mask taken from a DIB and multiplied into DIBs of the same pixel count.
class TOXCDibMask : public TObject {
  OXC_CLASS(TOXCDibMask, TObject)
 public:
  TOXCDibMask() = default;

  // Copies the alpha of every pixel. The longest run of 255 values is kept to be skipped by
  // Apply, unless it is shorter than a third of the pixels; the buffer is kept for the next load
  // when it is large enough.
  void Load(const TOXCBaseDib* Dib);
  // Multiplies every pixel (all four bytes) by its mask value: 0 clears it, 255 keeps it. With a
  // rectangle only the pixels of the rectangle cut to the DIB. Raises EInvalidArgument when the
  // DIB's pixel count is not the mask's.
  void Apply(TOXCBaseDib* Dib) const;
  void Apply(TOXCBaseDib* Dib, const TRect& Rect) const;

  // The pixel count of the last load.
  Integer Count() const noexcept { return FCount; }

 private:
  void CheckCount(const TOXCBaseDib* Dib) const;
  // Pixels From..To - 1 of the buffer, the kept run left out.
  void ApplyRange(TOXCPixel32* Pixels, Integer From, Integer To) const noexcept;

  std::unique_ptr<Byte[]> FValues;
  Integer FCapacity = 0;
  Integer FCount = 0;
  Integer FRunFirst = -1;  // the kept run of 255 values, first and last index; -1 for none
  Integer FRunLast = -1;
};

// ---------------------------------------------------------------------------------------------
// A VCL bitmap with sized constructors and pixel access, whose pixels follow the colour schema.
class TOXCBitmap : public TBitmap, public IOXCColorSchema {
  OXC_CLASS(TOXCBitmap, TBitmap)
 public:
  TOXCBitmap() = default;
  // The pixel format first, then the size, then, when asked, the pixels cleared.
  TOXCBitmap(Integer AWidth, Integer AHeight, TPixelFormat APixelFormat = pf32bit, Boolean AReset = false);
  explicit TOXCBitmap(const TRect& Rect, TPixelFormat APixelFormat = pf32bit, Boolean AReset = false);

  static TOwned<TOXCBitmap> CreateSized(Integer AWidth, Integer AHeight, TPixelFormat APixelFormat = pf32bit,
                                        Boolean AReset = false) {
    return MakeOwned<TOXCBitmap>(AWidth, AHeight, APixelFormat, AReset);
  }
  static TOwned<TOXCBitmap> CreateForRect(const TRect& Rect, TPixelFormat APixelFormat = pf32bit,
                                          Boolean AReset = false) {
    return MakeOwned<TOXCBitmap>(Rect, APixelFormat, AReset);
  }

  TRect ClientRect() const noexcept { return {0, 0, Width(), Height()}; }
  // The whole bitmap filled with the stock black brush (every byte 0).
  void Reset();
  // Every alpha byte 255.
  void MakeOpaque();
  // Tints the pixels as they stand; nothing for an unassigned schema.
  void ApplyColorSchema(const TOXCColorSchema& Schema) override;

  // As the bitmap loads; above 16 bits a pixel the header's count of used colours is 0, since
  // such a file's colour table only hints at a palette that is never used.
  void LoadFromStream(TStream* Stream) override;

  // Not reference counted: the owner frees the bitmap.
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
};

// ---------------------------------------------------------------------------------------------
// Free routines

// All pixels of the bitmap as 32-bit top-down rows (Width * Height of them), read through the
// shared measuring canvas. UI thread only.
void oxBitmapGetPixels(TBitmap* Bitmap, TOXCPixel32DynArray& Pixels);
// Writes Width * Height pixels into the bitmap through the measuring canvas and tells the bitmap
// it changed. The array form raises EInvalidArgument when it holds fewer. UI thread only.
void oxBitmapSetPixels(TBitmap* Bitmap, const TOXCPixel32DynArray& Pixels);
void oxBitmapSetPixels(TBitmap* Bitmap, const TOXCPixel32* Pixels);

// A region of the pixels that are not the mask colour (magenta, by the low 24 bits), or 0 when
// every pixel is a mask pixel. The caller owns it.
HRGN oxCreateRegionFromDib(const TOXCBaseDib* Dib);

// Shows the premultiplied pixels of Source, from its (0, 0), as the window at WindowRect of the
// screen, with the constant Alpha over each pixel's own; a window that is not layered is made so
// first.
void oxUpdateLayeredWindow(HWND Window, HDC Source, const TRect& WindowRect, Byte Alpha);
