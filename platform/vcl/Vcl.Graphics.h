// The graphics unit of the control layer: colours, the font object that text forms, renders and
// controls share, and the least of the control library's drawing classes over our GDI: the
// brush, the canvas, the graphic base with its bitmap and icon, the picture with its registry
// of graphic classes by file extension. The font holds its description only; font handles come
// with the GDI text. Every bitmap keeps 32-bit pixels underneath; its pixel format says what the
// picture means (how it draws and how it is saved), not how it is stored.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"
#include "platform/win/Gdi.h"

class TStream;
struct TBmpImage;

// ---------------------------------------------------------------------------------------------
// Colours: 0x00BBGGRR, or a system colour with the high byte 0xFF and the colour index below.
using TColor = Integer;

inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);

inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
inline constexpr TColor clMenuHighlight = clSystemColor | 29;
inline constexpr TColor clMenuBar = clSystemColor | 30;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The RGB of a colour: a system colour is the platform's GetSysColor of its index (a fixed light
// palette), every other value (clNone and clDefault too) comes back as it is.
TColor ColorToRGB(TColor Color);
// The colour-name table: "clRed" and its kin, the system colours, clNone and clDefault. Names are
// matched with ASCII case ignored; a value without a name answers False.
Boolean IdentToColor(const UnicodeString& Ident, Integer& Color);
Boolean ColorToIdent(Integer Color, UnicodeString& Ident);

// ---------------------------------------------------------------------------------------------
enum class TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using enum TFontStyle;
using TFontStyles = TSet<TFontStyle, 3>;
OXC_ENUM_TYPE(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
OXC_SET_TYPE(TFontStyles)

enum class TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
using enum TFontPitch;

// How glyph edges are smoothed; the GDI's output qualities, in their order (DEFAULT_QUALITY first).
enum class TFontQuality : uint8_t {
  fqDefault,
  fqDraft,
  fqProof,
  fqNonAntialiased,
  fqAntialiased,
  fqClearType,
  fqClearTypeNatural
};
using enum TFontQuality;
OXC_ENUM_TYPE(TFontQuality, fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType,
              fqClearTypeNatural)

// Its values are the GDI's character sets (ANSI_CHARSET, DEFAULT_CHARSET ... in Gdi.h).
using TFontCharset = Byte;
using TFontName = UnicodeString;

// The base of the drawing tools: it tells OnChange after each change.
class TGraphicsObject : public TPersistent {
  OXC_CLASS(TGraphicsObject, TPersistent)
 public:
  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  virtual void Changed();

 private:
  TNotifyEvent FOnChange;
};

// A font description. Height is in pixels (negative: the character height without internal
// leading, the usual form); Size is in points at PixelsPerInch, and the two are one value seen two
// ways. Every setter that changes something tells OnChange once.
//
// Handle is the GDI font of the description, made on first use and dropped after every change
// that the GDI font depends on (the colour and PixelsPerInch are not among them). Each font owns
// its own handle: two fonts of one description have two handles.
class TFont : public TGraphicsObject {
  OXC_CLASS(TFont, TGraphicsObject)
 public:
  TFont() = default;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;
  ~TFont() override;

  // The control layer's default font: 9 points at the screen's 96 pixels per inch.
  static constexpr const char16_t* DefaultName = u"Segoe UI";
  static constexpr Integer DefaultHeight = -12;
  static constexpr Integer ScreenPixelsPerInch = 96;

  // Another font copies its description; when the two differ in pixels per inch, the point size is
  // kept, so the copy looks the same size on its own device. One OnChange.
  void Assign(TPersistent* Source) override;

  const TFontName& Name() const noexcept { return FName; }
  void SetName(const TFontName& Value);
  Integer Height() const noexcept { return FHeight; }
  void SetHeight(Integer Value);
  // -Height * 72 / PixelsPerInch, rounded to the nearest point.
  Integer Size() const noexcept;
  void SetSize(Integer Value);
  TFontStyles Style() const noexcept { return FStyle; }
  void SetStyle(TFontStyles Value);
  TFontCharset Charset() const noexcept { return FCharset; }
  void SetCharset(TFontCharset Value);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  TFontPitch Pitch() const noexcept { return FPitch; }
  void SetPitch(TFontPitch Value);
  TFontQuality Quality() const noexcept { return FQuality; }
  void SetQuality(TFontQuality Value);
  // Escapement of the text in tenths of a degree.
  Integer Orientation() const noexcept { return FOrientation; }
  void SetOrientation(Integer Value);
  // The device resolution that relates Size and Height. Changing it keeps Height and tells nobody.
  Integer PixelsPerInch() const noexcept { return FPixelsPerInch; }
  void SetPixelsPerInch(Integer Value) { FPixelsPerInch = Value > 0 ? Value : ScreenPixelsPerInch; }

  // The GDI font of the description: Height as lfHeight, bold as FW_BOLD, Orientation as both
  // escapement and orientation, the name cut to 31 characters. Never nil while GDI can make fonts.
  HFONT Handle();
  Boolean HandleAllocated() const noexcept { return FHandle != nullptr; }

 protected:
  // Tells OnChange, then drops the handle (a canvas deselects it when told).
  void Changed() override;

 private:
  void FreeHandle();
  // A colour change tells OnChange but keeps the handle: the GDI font has no colour.
  void ColorChanged();

  HFONT FHandle = nullptr;
  TFontName FName = DefaultName;
  Integer FHeight = DefaultHeight;
  TFontStyles FStyle;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TColor FColor = clWindowText;
  TFontPitch FPitch = fpDefault;
  TFontQuality FQuality = fqDefault;
  Integer FOrientation = 0;
  Integer FPixelsPerInch = ScreenPixelsPerInch;
};

// ---------------------------------------------------------------------------------------------
namespace VclConst {
inline constexpr const char16_t* SNoCanvasHandle = u"Canvas does not allow drawing";
inline constexpr const char16_t* SOutOfResources = u"Out of system resources";
inline constexpr const char16_t* SInvalidBitmap = u"Bitmap image is not valid";
inline constexpr const char16_t* SInvalidIcon = u"Icon image is not valid";
inline constexpr const char16_t* SChangeIconSize = u"Cannot change the size of an icon";
inline constexpr const char16_t* SIconStreams = u"Icons are not written to streams";
inline constexpr const char16_t* SUnknownClipboardFormat = u"Unsupported clipboard format";
inline constexpr const char16_t* SUnknownExtension = u"Unknown picture file extension (.%s)";
inline constexpr const char16_t* SUnknownPictureFormat = u"Unknown picture format";
inline constexpr const char16_t* SVBitmaps = u"Bitmaps";
inline constexpr const char16_t* SVIcons = u"Icons";
}  // namespace VclConst

// Damaged or unreadable picture data, and pictures of a kind nobody reads.
OXC_EXCEPTION(EInvalidGraphic, Exception)
// An operation the graphic cannot do (an icon resized).
OXC_EXCEPTION(EInvalidGraphicOperation, Exception)

// ---------------------------------------------------------------------------------------------
enum class TBrushStyle : uint8_t { bsSolid, bsClear };
using enum TBrushStyle;

// A fill colour and style. The GDI brush is made on first use and dropped after every change;
// bsClear paints nothing and has no brush.
class TBrush : public TGraphicsObject {
  OXC_CLASS(TBrush, TGraphicsObject)
 public:
  TBrush() = default;
  TBrush(const TBrush&) = delete;
  TBrush& operator=(const TBrush&) = delete;
  ~TBrush() override;

  // Another brush's colour and style, with one OnChange.
  void Assign(TPersistent* Source) override;

  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const noexcept { return FStyle; }
  void SetStyle(TBrushStyle Value);
  // The solid brush of the colour (system colours resolved), or nullptr for bsClear.
  HBRUSH Handle();

 protected:
  // Tells OnChange first, so that a canvas can take the brush out of its DC, then drops the
  // handle.
  void Changed() override;

 private:
  void FreeHandle();

  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  HBRUSH FHandle = nullptr;
};

class TGraphic;

// Drawing on a device context. The DC is given (SetHandle) or made by a subclass's CreateHandle
// when first asked for. Asking for the handle puts the canvas's tools in the DC: the brush is
// selected; a solid brush makes text backgrounds opaque in its colour, a clear one transparent;
// the font's colour becomes the text colour. The DC stays its owner's: the canvas only takes
// its own brush out again when the handle goes.
class TCanvas : public TPersistent {
  OXC_CLASS(TCanvas, TPersistent)
 public:
  TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  ~TCanvas() override;

  // The DC with the tools applied; CreateHandle makes one when there is none. Without one
  // EInvalidOperation "Canvas does not allow drawing".
  HDC Handle();
  void SetHandle(HDC Value);
  Boolean HandleAllocated() const noexcept { return FHandle != nullptr; }

  TFont* Font() const noexcept { return FFont.get(); }
  TBrush* Brush() const noexcept { return FBrush.get(); }

  // Fills with the brush; a clear brush fills nothing.
  void FillRect(const TRect& Rect);
  // The graphic at its own size with its top-left corner at (X, Y); nothing for nil or empty.
  void Draw(Integer X, Integer Y, TGraphic* Graphic);
  // The graphic stretched into the rectangle (nearest pixel).
  void StretchDraw(const TRect& Rect, TGraphic* Graphic);
  // The bounds of what drawing can reach, in logical coordinates.
  TRect ClipRect();

  // A recursive lock for the threads that share the canvas; every Lock is matched by an Unlock.
  void Lock();
  void Unlock();
  // Locks held now (by any thread, counting nested ones).
  Integer LockCount() const noexcept { return FLockCount.load(); }

  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  // Called when the handle is asked for and there is none; the base makes nothing.
  virtual void CreateHandle() {}
  // After each drawing operation of the canvas: tells OnChange.
  virtual void Changed();

 private:
  void RequiredState();
  void DeselectHandles();
  void BrushChanged(TObject* Sender);
  void FontChanged(TObject* Sender);

  HDC FHandle = nullptr;
  HGDIOBJ FOldBrush = nullptr;  // the DC's own brush while ours is selected
  HGDIOBJ FOldFont = nullptr;   // the DC's own font while ours is selected
  Boolean FBrushValid = false;
  Boolean FFontValid = false;
  TOwned<TFont> FFont;
  TOwned<TBrush> FBrush;
  std::recursive_mutex FLock;
  std::atomic<Integer> FLockCount{0};
  TNotifyEvent FOnChange;
};

// ---------------------------------------------------------------------------------------------
// The picture base: a size, transparency, streams and files, and drawing through a canvas.
class TGraphic : public TPersistent {
  OXC_CLASS(TGraphic, TPersistent)
 public:
  virtual Integer Width() const = 0;
  virtual Integer Height() const = 0;
  virtual void SetSize(Integer AWidth, Integer AHeight) = 0;
  void SetWidth(Integer Value) { SetSize(Value, Height()); }
  void SetHeight(Integer Value) { SetSize(Width(), Value); }
  virtual Boolean Empty() const = 0;

  // A transparent graphic leaves parts of what lies under it visible.
  virtual Boolean Transparent() const { return FTransparent; }
  virtual void SetTransparent(Boolean Value);
  // Whether pixels may be partly transparent (alpha between 0 and 255), not only on or off.
  virtual Boolean SupportsPartialTransparency() const { return false; }
  // No palettes here: every picture has full-colour pixels.
  virtual HPALETTE Palette() const { return nullptr; }

  // Set by every change; cleared only by its owner.
  Boolean Modified() const noexcept { return FModified; }
  void SetModified(Boolean Value) { FModified = Value; }

  // A failed load raises and leaves the graphic as it was.
  virtual void LoadFromStream(TStream* Stream) = 0;
  virtual void SaveToStream(TStream* Stream) = 0;
  void LoadFromFile(const UnicodeString& FileName);
  void SaveToFile(const UnicodeString& FileName);

  // Whether a graphic of this class can read the stream at its position (which is kept); the
  // picture asks its registered classes in turn. Each class that reads streams says so.
  static Boolean CanLoadFromStream(TStream* Stream) {
    (void)Stream;
    return false;
  }

  // Marks the graphic modified and tells OnChange; Sender nil means the graphic itself.
  virtual void Changed(TObject* Sender = nullptr);
  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  friend class TCanvas;
  // Draws the whole graphic into the rectangle of the canvas.
  virtual void Draw(TCanvas* ACanvas, const TRect& Rect) = 0;

 private:
  Boolean FTransparent = false;
  Boolean FModified = false;
  TNotifyEvent FOnChange;
};

// A graphic class as the registry keeps it: the class, a factory and its stream check.
struct TGraphicClass {
  TClass Class = nullptr;
  TOwned<TGraphic> (*Create)() = nullptr;
  Boolean (*CanLoadFromStream)(TStream* Stream) = nullptr;

  explicit operator bool() const noexcept { return Create != nullptr; }
  friend bool operator==(const TGraphicClass& A, const TGraphicClass& B) noexcept {
    return A.Class == B.Class;
  }
};

template <class T>
TGraphicClass GraphicClassOf() {
  return {T::StaticClass(), []() -> TOwned<TGraphic> { return MakeOwned<T>(); }, &T::CanLoadFromStream};
}

// ---------------------------------------------------------------------------------------------
enum class TPixelFormat : uint8_t {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom
};
using enum TPixelFormat;
enum class TAlphaFormat : uint8_t { afIgnored, afDefined, afPremultiplied };
using enum TAlphaFormat;
enum class TBitmapHandleType : uint8_t { bmDIB, bmDDB };
using enum TBitmapHandleType;

class TBitmapCanvas;

// A raster picture over one GDI bitmap of 32-bit pixels, top-down B, G, R, A. The pixel format
// is the picture's meaning: pf32bit with alpha (afDefined straight, afPremultiplied
// premultiplied) blends by its alpha, every other format draws opaque, and formats below 32 bits
// carry alpha 0 (a change to one clears the alpha bytes). A transparent bitmap leaves the pixels
// of its transparent colour undrawn. Streams are BMP files.
class TBitmap : public TGraphic {
  OXC_CLASS(TBitmap, TGraphic)
 public:
  TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  ~TBitmap() override;

  // Another bitmap's pixels and settings; nil makes the bitmap empty.
  void Assign(TPersistent* Source) override;

  Integer Width() const override { return FWidth; }
  Integer Height() const override { return FHeight; }
  // Keeps the pixels of the part both sizes share (top-left); new pixels are 0. Negative sides
  // count as 0. EOutOfResources when the pixels cannot be had; the bitmap stays as it was.
  void SetSize(Integer AWidth, Integer AHeight) override;
  Boolean Empty() const override { return FWidth == 0 || FHeight == 0; }
  Boolean SupportsPartialTransparency() const override;

  // The bitmap, made (all pixels 0) when there is none; nullptr while the bitmap is empty.
  HBITMAP Handle();
  Boolean HandleAllocated() const noexcept { return FHandle != nullptr; }
  // Takes the handle over (nil empties the bitmap); the size comes from it and the format
  // becomes pf32bit. A handle that is not a live bitmap raises EInvalidGraphic and stays the
  // caller's.
  void SetHandle(HBITMAP Value);
  // Hands the bitmap over to the caller; the size stays and a blank one is made when asked.
  HBITMAP ReleaseHandle();
  TBitmapHandleType HandleType() const noexcept { return FHandleType; }
  // Recorded only: both kinds are the same 32-bit bitmap here.
  void SetHandleType(TBitmapHandleType Value);

  TPixelFormat PixelFormat() const noexcept { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value);
  TAlphaFormat AlphaFormat() const noexcept { return FAlphaFormat; }
  // On a 32-bit bitmap, a change to afPremultiplied premultiplies the pixels and a change away
  // from it takes the alpha out again, so the picture stays the same.
  void SetAlphaFormat(TAlphaFormat Value);

  // A DC with the bitmap selected, made on first use; drawing on it changes the bitmap.
  TCanvas* Canvas();

  // The colour left undrawn when the bitmap is transparent: the bottom-left pixel's, unless one
  // was set (clDefault goes back to the pixel). clDefault for an empty bitmap.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor Value);

  // BMP files through our codec. A damaged stream raises EInvalidGraphic with the codec's
  // message and leaves the bitmap as it was; the format follows the file's depth (16 bits read
  // as pf16bit), the alpha format stays. pf32bit writes 32 bits a pixel, everything else 24; an
  // empty bitmap writes an empty file, and one beyond the codec's limits raises
  // EInvalidGraphicOperation with its message.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  static Boolean CanLoadFromStream(TStream* Stream);
  // An RT_BITMAP resource of the module (a packed DIB), read as LoadFromStream reads a file. A
  // missing one raises EResNotFound "Resource %s not found".
  void LoadFromResourceName(HINSTANCE Instance, const UnicodeString& ResName);
  void LoadFromResourceID(HINSTANCE Instance, Integer ResID);

  // CF_BITMAP is a bitmap handle, whose pixels are copied (the handle stays the giver's); CF_DIB
  // a packed DIB block (the file without its 14-byte header). Saving makes a new bitmap handle of
  // the pixels as they are under CF_BITMAP, which is the caller's, with the bitmap's palette (none:
  // the pixels are full colour); an empty bitmap raises EInvalidGraphic "Bitmap image is not
  // valid".
  void LoadFromClipboardFormat(Cardinal Format, HANDLE Data, HPALETTE APalette);
  void SaveToClipboardFormat(Cardinal& Format, HANDLE& Data, HPALETTE& APalette);

  // The header of the image last loaded (size, depth, used colours as stored); after any other
  // change of size or format, a header that describes the bitmap as it is.
  const BITMAPINFOHEADER& InfoHeader() const noexcept { return FInfoHeader; }

 protected:
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  void SetInfoHeaderColorsUsed(DWORD Value) { FInfoHeader.biClrUsed = Value; }

 private:
  friend class TBitmapCanvas;
  // Deletes the canvas's DC, so that the bitmap is selected nowhere.
  void FreeContext() const;
  // Puts a bitmap of that size in place of the current one, which is deleted.
  void ReplaceHandle(HBITMAP Value, Integer AWidth, Integer AHeight);
  void DescribeInInfoHeader();
  // The pixel memory of the handle when it is a DIB section, else nullptr.
  Byte* SectionBits() const;
  // A copy of all pixels (0 for a bitmap without a handle).
  std::vector<Byte> CopyPixels() const;
  // Runs Edit over the pixels (Width * Height * 4 bytes) and keeps what it changed.
  template <class F>
  void EditPixels(F&& Edit);
  // Puts the decoded image in place of the bitmap: size, pixels, format and header.
  void LoadImage(const TBmpImage& Image);
  // A packed DIB from the stream's position, as the resources and the clipboard hold bitmaps.
  void LoadFromDib(TStream& Dib);
  void DrawBlended(HDC Dest, const TRect& Rect, HDC Source);
  void DrawTransparent(HDC Dest, const TRect& Rect, HDC Source);

  HBITMAP FHandle = nullptr;
  Integer FWidth = 0;
  Integer FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  TAlphaFormat FAlphaFormat = afIgnored;
  TBitmapHandleType FHandleType = bmDIB;
  TColor FTransparentColor = clDefault;
  BITMAPINFOHEADER FInfoHeader;
  mutable TOwned<TCanvas> FCanvas;
};

// ---------------------------------------------------------------------------------------------
// An icon over one GDI icon handle, which it owns. Icons are always transparent; their size is
// the icon's own. Icon files are read (Vcl.Graphics.Icon.cpp), not written.
class TIcon : public TGraphic {
  OXC_CLASS(TIcon, TGraphic)
 public:
  TIcon() = default;
  TIcon(const TIcon&) = delete;
  TIcon& operator=(const TIcon&) = delete;
  ~TIcon() override;

  // A copy of another icon; nil makes the icon empty.
  void Assign(TPersistent* Source) override;

  Integer Width() const override { return FWidth; }
  Integer Height() const override { return FHeight; }
  // Only the icon's own size: any other raises EInvalidGraphicOperation.
  void SetSize(Integer AWidth, Integer AHeight) override;
  Boolean Empty() const override { return FHandle == nullptr; }
  Boolean Transparent() const override { return true; }

  HICON Handle() const noexcept { return FHandle; }
  Boolean HandleAllocated() const noexcept { return FHandle != nullptr; }
  // Takes the icon over (the former one is destroyed); EInvalidGraphic for a handle that is
  // not a live icon, which then stays the caller's.
  void SetHandle(HICON Value);
  // Hands the icon over to the caller; the icon becomes empty.
  HICON ReleaseHandle();

  // Reads an icon file from the stream's position: its directory, then the entry nearest 32 x 32
  // (the least |width - 32| + |height - 32|, then the greater bit depth, then the earlier entry),
  // a DIB of 1, 4, 8, 24 or 32 bits with its AND mask, or a PNG. A 32-bit entry with alpha, or a
  // PNG, gives an icon of premultiplied alpha; the others draw through their mask. Offsets count
  // from the starting position, and the stream is left after the last entry. A damaged,
  // truncated or over-large file raises EInvalidGraphic and leaves the icon as it was.
  void LoadFromStream(TStream* Stream) override;
  // EInvalidGraphicOperation: icons are not written.
  void SaveToStream(TStream* Stream) override;

 protected:
  // DrawIconEx DI_NORMAL into the rectangle.
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;

 private:
  HICON FHandle = nullptr;
  Integer FWidth = 0;
  Integer FHeight = 0;
};

// ---------------------------------------------------------------------------------------------
// A holder of one graphic of any registered class, with the process-wide registry of graphic
// classes by file extension. The registry starts with TBitmap for "bmp" and TIcon for "ico";
// the PNG, GIF and JPEG graphics (Vcl.Imaging.*) are registered by the graphics library's
// start-up, once GDI+ runs. A later registration of an extension is found before an earlier one.
class TPicture : public TPersistent {
  OXC_CLASS(TPicture, TPersistent)
 public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;
  ~TPicture() override;

  // A picture's graphic or a graphic is copied; nil clears.
  void Assign(TPersistent* Source) override;

  // The graphic (nil when there is none), still the picture's.
  TGraphic* Graphic() const noexcept { return FGraphic.get(); }
  // A copy of Value of the same class; nil clears.
  void SetGraphic(TGraphic* Value);
  // The graphic as a bitmap or icon; any other graphic is first replaced by an empty one.
  TBitmap* Bitmap();
  TIcon* Icon();
  Integer Width() const { return FGraphic ? FGraphic->Width() : 0; }
  Integer Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // A new graphic of the class registered for the file's extension, loaded from the file;
  // EInvalidGraphic "Unknown picture file extension (.%s)" without one. A failed load keeps
  // the current graphic.
  void LoadFromFile(const UnicodeString& FileName);
  // A new graphic of the first registered class that reads the stream at its position;
  // EInvalidGraphic "Unknown picture format" when none does.
  void LoadFromStream(TStream* Stream);

  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

  // Extensions are taken without the dot (a leading one is dropped) and ignore ASCII case.
  static void RegisterFileFormat(const UnicodeString& Extension, const UnicodeString& Description,
                                 TGraphicClass GraphicClass);
  // Takes every extension of the class out.
  static void UnregisterGraphicClass(TGraphicClass GraphicClass);
  // The class registered for the extension (with or without its dot); an empty one when none is.
  static TGraphicClass GraphicClassOfExtension(const UnicodeString& Extension);
  // The description registered with the extension; empty when none is.
  static UnicodeString FileFormatDescription(const UnicodeString& Extension);

 private:
  void TakeGraphic(TOwned<TGraphic> Value);
  void Changed(TObject* Sender);

  TOwned<TGraphic> FGraphic;
  TNotifyEvent FOnChange;
};
