/*
 * Implements drawing objects over the Windows GDI: fonts, brushes, canvases, bitmaps, icons, and a
 * picture holding one graphic whose class comes from a registry. Fonts and brushes make GDI
 * handles on demand, and a canvas selects them into its DC when its handle is asked for. A changed
 * tool first notifies its canvas, which deselects the old handle, and then deletes it. Bitmaps
 * created here hold 32-bit pixels whatever their nominal format, and leave their canvas's DC
 * before being selected elsewhere. Change events climb from canvas to bitmap to picture.
 */
#include "platform/vcl/Vcl.Graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/win/BmpCodec.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Gdi.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Resources.h"

namespace {

// A * B / C to the nearest integer, halves away from zero, as the system's MulDiv rounds.
Integer RoundedMulDiv(Integer A, Integer B, Integer C) {
  // Both failures, a zero divisor and a quotient beyond 32 bits, give -1, which a caller cannot
  // tell from a true result of -1.
  if (C == 0) return -1;
  Int64 Product = static_cast<Int64>(A) * B;
  Int64 Divisor = std::llabs(static_cast<Int64>(C));
  // Works on magnitudes and puts the sign back afterwards, so halves move away from zero on both
  // sides: 1 * 1 / 2 gives (1 + 1) / 2 = 1, and -1 * 1 / 2 gives -1. The 64-bit product of two
  // 32-bit values cannot overflow.
  Int64 Quotient = (std::llabs(Product) + Divisor / 2) / Divisor;
  if (Quotient > INT32_MAX) return -1;
  return static_cast<Integer>((Product < 0) != (C < 0) ? -Quotient : Quotient);
}

struct TColorIdent {
  TColor Color;
  const char16_t* Name;
};

// Searched from the top in both directions, so if two names share a value, ColorToIdent answers
// with the one listed earlier.
constexpr TColorIdent ColorIdents[] = {
    {clBlack, u"clBlack"},
    {clMaroon, u"clMaroon"},
    {clGreen, u"clGreen"},
    {clOlive, u"clOlive"},
    {clNavy, u"clNavy"},
    {clPurple, u"clPurple"},
    {clTeal, u"clTeal"},
    {clGray, u"clGray"},
    {clSilver, u"clSilver"},
    {clRed, u"clRed"},
    {clLime, u"clLime"},
    {clYellow, u"clYellow"},
    {clBlue, u"clBlue"},
    {clFuchsia, u"clFuchsia"},
    {clAqua, u"clAqua"},
    {clWhite, u"clWhite"},
    {clMoneyGreen, u"clMoneyGreen"},
    {clSkyBlue, u"clSkyBlue"},
    {clCream, u"clCream"},
    {clMedGray, u"clMedGray"},
    {clActiveBorder, u"clActiveBorder"},
    {clActiveCaption, u"clActiveCaption"},
    {clAppWorkSpace, u"clAppWorkSpace"},
    {clBackground, u"clBackground"},
    {clBtnFace, u"clBtnFace"},
    {clBtnHighlight, u"clBtnHighlight"},
    {clBtnShadow, u"clBtnShadow"},
    {clBtnText, u"clBtnText"},
    {clCaptionText, u"clCaptionText"},
    {clDefault, u"clDefault"},
    {clGradientActiveCaption, u"clGradientActiveCaption"},
    {clGradientInactiveCaption, u"clGradientInactiveCaption"},
    {clGrayText, u"clGrayText"},
    {clHighlight, u"clHighlight"},
    {clHighlightText, u"clHighlightText"},
    {clHotLight, u"clHotLight"},
    {clInactiveBorder, u"clInactiveBorder"},
    {clInactiveCaption, u"clInactiveCaption"},
    {clInactiveCaptionText, u"clInactiveCaptionText"},
    {clInfoBk, u"clInfoBk"},
    {clInfoText, u"clInfoText"},
    {clMenu, u"clMenu"},
    {clMenuBar, u"clMenuBar"},
    {clMenuHighlight, u"clMenuHighlight"},
    {clMenuText, u"clMenuText"},
    {clNone, u"clNone"},
    {clScrollBar, u"clScrollBar"},
    {cl3DDkShadow, u"cl3DDkShadow"},
    {cl3DLight, u"cl3DLight"},
    {clWindow, u"clWindow"},
    {clWindowFrame, u"clWindowFrame"},
    {clWindowText, u"clWindowText"},
};

}  // namespace

void TGraphicsObject::Changed() {
  if (FOnChange) FOnChange(this);
}

TFont::~TFont() {
  FreeHandle();
}

// Copies the look of the other font but not its handle or its pixels per inch; Changed then drops
// this font's handle, so the next Handle call builds one from the new values.
void TFont::Assign(TPersistent* Source) {
  auto* Other = dynamic_cast<TFont*>(Source);
  if (!Other) {
    inherited::Assign(Source);
    return;
  }
  if (Other == this) return;
  FName = Other->FName;
  // Between different resolutions the height goes through whole points, so the printed size is
  // kept, not the pixel count: -14 at 96 per inch is 10.5 points, rounded to 11, and becomes -29
  // at 192 per inch rather than -28.
  FHeight = Other->FPixelsPerInch == FPixelsPerInch ? Other->FHeight
                                                    : -RoundedMulDiv(Other->Size(), FPixelsPerInch, 72);
  FStyle = Other->FStyle;
  FCharset = Other->FCharset;
  FColor = Other->FColor;
  FPitch = Other->FPitch;
  FQuality = Other->FQuality;
  FOrientation = Other->FOrientation;
  Changed();
}

void TFont::SetName(const TFontName& Value) {
  if (Value == FName) return;
  FName = Value;
  Changed();
}

// Follows the GDI's sign convention: a negative height measures the characters, a positive one the
// whole cell with its internal leading.
void TFont::SetHeight(Integer Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

// Points are derived from the height, not stored. A height of -11 at 96 per inch gives 792 / 96 =
// 8.25, so 8. A positive height comes out as a negative size, and SetSize turns that back into a
// positive height.
Integer TFont::Size() const noexcept {
  return -RoundedMulDiv(FHeight, 72, FPixelsPerInch);
}

// 8 points at 96 per inch gives 768 / 72, rounded to 11, stored as -11. Distinct heights can share
// one size, so reading Size and setting it again may move the height by a pixel.
void TFont::SetSize(Integer Value) {
  SetHeight(-RoundedMulDiv(Value, FPixelsPerInch, 72));
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetCharset(TFontCharset Value) {
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}

// Goes through ColorChanged rather than Changed: the colour is no part of a GDI font, so the
// handle can stay while listeners are still told.
void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  ColorChanged();
}

void TFont::SetPitch(TFontPitch Value) {
  if (Value == FPitch) return;
  FPitch = Value;
  Changed();
}

void TFont::SetQuality(TFontQuality Value) {
  if (Value == FQuality) return;
  FQuality = Value;
  Changed();
}

void TFont::SetOrientation(Integer Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  Changed();
}

// The handle is cached until Changed frees it and remains the font's own: callers must not delete
// it, nor keep it past a change. If creation fails, null is returned and the next call tries
// again.
HFONT TFont::Handle() {
  if (FHandle) return FHandle;
  LOGFONTW Font;
  Font.lfHeight = FHeight;
  Font.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  Font.lfItalic = FStyle.Contains(fsItalic) ? 1 : 0;
  Font.lfUnderline = FStyle.Contains(fsUnderline) ? 1 : 0;
  Font.lfStrikeOut = FStyle.Contains(fsStrikeOut) ? 1 : 0;
  Font.lfCharSet = FCharset;
  // The GDI counts both angles in tenths of a degree, so 900 runs the text upwards. In its
  // compatible graphics mode the line and the characters share one angle, hence the same value
  // twice.
  Font.lfEscapement = FOrientation;
  Font.lfOrientation = FOrientation;
  Font.lfPitchAndFamily = FPitch == fpFixed      ? FIXED_PITCH
                          : FPitch == fpVariable ? VARIABLE_PITCH
                                                 : DEFAULT_PITCH;
  // The face name field holds 32 characters; of a longer name the first 31 are taken.
  const size_t Length = std::min<size_t>(FName.size(), LF_FACESIZE - 1);
  std::copy_n(FName.data(), Length, Font.lfFaceName);
  FHandle = CreateFontIndirectW(&Font);
  return FHandle;
}

// The event goes out before the handle is deleted. The canvas answers it by putting the DC's
// former font back, and the GDI does not properly delete a font that is still selected; the
// reverse order would break that.
void TFont::Changed() {
  inherited::Changed();
  FreeHandle();
}

// Calls the inherited Changed directly to skip the freeing of the handle in TFont::Changed. The
// canvas still hears of it and sets the text colour anew at its next Handle call.
void TFont::ColorChanged() {
  inherited::Changed();
}

void TFont::FreeHandle() {
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
}

// A set top bit makes the value negative and marks a system colour, whose index is the low byte:
// 0xFF00000F asks GetSysColor for index 15. Other values pass through unchanged, with any flag
// bits they carry.
TColor ColorToRGB(TColor Color) {
  if (Color < 0) return static_cast<TColor>(GetSysColor(Color & 0xFF));
  return Color;
}

// The case of the letters does not matter. On a miss Color keeps what the caller had in it, so the
// result must be checked first.
Boolean IdentToColor(const UnicodeString& Ident, Integer& Color) {
  for (const TColorIdent& Entry : ColorIdents)
    if (SameText(Ident, Entry.Name)) {
      Color = Entry.Color;
      return true;
    }
  return false;
}

// Matches the exact value, without resolving system colours: a plain RGB equal to the current
// window colour does not yield a system colour's name. Ident is left as it was on a miss.
Boolean ColorToIdent(Integer Color, UnicodeString& Ident) {
  for (const TColorIdent& Entry : ColorIdents)
    if (Entry.Color == Color) {
      Ident = Entry.Name;
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Helpers of the drawing classes

namespace {

// The RGB of a colour for the GDI: system colours resolved, the flag bits of clNone and
// clDefault dropped.
COLORREF ColorRefOf(TColor Color) {
  return COLORREF(ColorToRGB(Color)) & 0xFFFFFF;
}

RECT RectOf(const TRect& R) {
  return {R.Left, R.Top, R.Right, R.Bottom};
}

// A new DIB section of zero pixels, or EOutOfResources.
HBITMAP NewSection(Integer Width, Integer Height, Byte** Bits) {
  // The caller owns the bitmap. The address handed out through Bits points into it and dies with
  // it, so it must not be freed separately or used after DeleteObject.
  BITMAPINFO Info = gdi_detail::TopDownInfo(Width, Height);
  void* Memory = nullptr;
  HBITMAP Bitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Memory, nullptr, 0);
  if (!Bitmap) throw EOutOfResources(VclConst::SOutOfResources);
  *Bits = static_cast<Byte*>(Memory);
  return Bitmap;
}

// The casts come before the multiplication: 30000 x 30000 pixels need 3,600,000,000 bytes, more
// than an Integer holds. Neither dimension may be negative, as the cast would turn it into a huge
// number.
std::size_t ByteCount(Integer Width, Integer Height) {
  return std::size_t(Width) * std::size_t(Height) * 4;
}

// A memory DC with a bitmap of its own selected, for work on pixels beside a drawing.
class TScratchSurface {
 public:
  TScratchSurface(Integer Width, Integer Height) {
    Bitmap = NewSection(Width, Height, &Bits);
    DC = CreateCompatibleDC(nullptr);
    // When a constructor throws, its destructor does not run, so the bitmap already made has to be
    // deleted by hand here.
    if (!DC) {
      DeleteObject(Bitmap);
      throw EOutOfResources(VclConst::SOutOfResources);
    }
    FOld = SelectObject(DC, Bitmap);
  }
  ~TScratchSurface() {
    // The order matters: the first bitmap goes back into the DC so that ours is selected nowhere,
    // and then both can be deleted.
    SelectObject(DC, FOld);
    DeleteDC(DC);
    DeleteObject(Bitmap);
  }
  TScratchSurface(const TScratchSurface&) = delete;
  TScratchSurface& operator=(const TScratchSurface&) = delete;

  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  Byte* Bits = nullptr;

 private:
  HGDIOBJ FOld = nullptr;
};

// A bitmap selected into a memory DC of its own for the scope. The bitmap must be selected
// nowhere else.
class TSelectedBitmap {
 public:
  explicit TSelectedBitmap(HBITMAP Bitmap) {
    DC = CreateCompatibleDC(nullptr);
    if (!DC) throw EOutOfResources(VclConst::SOutOfResources);
    FOld = SelectObject(DC, Bitmap);
  }
  // Releases the DC but not the bitmap, which still belongs to whoever passed it in.
  ~TSelectedBitmap() {
    SelectObject(DC, FOld);
    DeleteDC(DC);
  }
  TSelectedBitmap(const TSelectedBitmap&) = delete;
  TSelectedBitmap& operator=(const TSelectedBitmap&) = delete;

  HDC DC = nullptr;

 private:
  HGDIOBJ FOld = nullptr;
};

// Bits a pixel of what a format means; the device is 32-bit here.
Word BitCountOf(TPixelFormat Format) {
  switch (Format) {
    case pf1bit:
      return 1;
    case pf4bit:
      return 4;
    case pf8bit:
      return 8;
    case pf15bit:
    case pf16bit:
      return 16;
    case pf24bit:
      return 24;
    default:
      return 32;
  }
}

// Divides the three colour bytes by alpha, rounding to nearest: 64 at alpha 128 gives (16320 + 64)
// / 128 = 128. The cap at 255 catches a colour larger than its alpha. At alpha 0 the colour is
// gone and cannot be recovered, so it becomes 0. Alpha itself stays.
void UnpremultiplyPixels(Byte* P, std::size_t Count) {
  for (std::size_t I = 0; I < Count; ++I, P += 4)
    for (int C = 0; C < 3; ++C)
      P[C] = P[3] == 0 ? 0 : Byte(std::min(255, (P[C] * 255 + P[3] / 2) / P[3]));
}

void ClearAlpha(Byte* P, std::size_t Count) {
  for (std::size_t I = 0; I < Count; ++I)
    P[I * 4 + 3] = 0;
}

// Not an exact inverse of BitCountOf: 16 comes back as pf16bit even if the format was pf15bit, and
// an unlisted depth becomes pfCustom.
TPixelFormat FormatOfBitCount(Word BitCount) {
  switch (BitCount) {
    case 1:
      return pf1bit;
    case 4:
      return pf4bit;
    case 8:
      return pf8bit;
    case 16:
      return pf16bit;
    case 24:
      return pf24bit;
    case 32:
      return pf32bit;
    default:
      return pfCustom;
  }
}

// A stream over a block of memory that stays its owner's: the clipboard's packed DIBs are read
// where they lie.
class TBlockStream : public TCustomMemoryStream {
 public:
  TBlockStream(void* Block, Int64 Size) { SetPointer(Block, Size); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TBrush

TBrush::~TBrush() {
  FreeHandle();
}

// Copies colour and style; the handle is not shared, because both brushes delete their own.
void TBrush::Assign(TPersistent* Source) {
  auto* Other = dynamic_cast<TBrush*>(Source);
  if (!Other) {
    inherited::Assign(Source);
    return;
  }
  if (Other == this) return;
  FColor = Other->FColor;
  FStyle = Other->FStyle;
  Changed();
}

void TBrush::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

// Makes a handle for the solid style alone. For other styles the result is null, which
// TCanvas::RequiredState takes as no brush to select.
HBRUSH TBrush::Handle() {
  if (!FHandle && FStyle == bsSolid) FHandle = CreateSolidBrush(ColorRefOf(FColor));
  return FHandle;
}

// Same order as in TFont: listeners first, so that the canvas has deselected the brush by the time
// it is deleted.
void TBrush::Changed() {
  inherited::Changed();
  FreeHandle();
}

void TBrush::FreeHandle() {
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
}

// ---------------------------------------------------------------------------------------------
// TCanvas

TCanvas::TCanvas() : FFont(MakeOwned<TFont>()), FBrush(MakeOwned<TBrush>()) {
  // These two events keep the canvas in step with its tools: a change to either one deselects its
  // handle and marks it for selection at the next Handle call.
  FFont->SetOnChange(TNotifyEvent(this, &TCanvas::FontChanged));
  FBrush->SetOnChange(TNotifyEvent(this, &TCanvas::BrushChanged));
}

// Runs before the font and brush members are destroyed, so their handles are out of the DC when
// they get deleted. The DC itself is not deleted here.
TCanvas::~TCanvas() {
  DeselectHandles();
}

// A canvas without a DC gets its chance in CreateHandle, which a descendant overrides; if there is
// still none, it raises. The pending font and brush are selected on the way, so drawing code
// should ask for the handle after its last change to either tool instead of keeping an older one.
HDC TCanvas::Handle() {
  if (!FHandle) CreateHandle();
  if (!FHandle) throw EInvalidOperation(VclConst::SNoCanvasHandle);
  RequiredState();
  return FHandle;
}

// Gives the old DC its former objects back while it is still known, then takes the new one. The
// old DC is not deleted; that is left to its owner. The new one receives font and brush at the
// next Handle call.
void TCanvas::SetHandle(HDC Value) {
  if (Value == FHandle) return;
  DeselectHandles();
  FHandle = Value;
}

// Does work only for a tool marked invalid, so repeated Handle calls cost little. FHandle must be
// set.
void TCanvas::RequiredState() {
  if (!FBrushValid) {
    if (HBRUSH Brush = FBrush->Handle()) {
      HGDIOBJ Old = SelectObject(FHandle, Brush);
      // Keeps the object the DC came with and not a later one, because that is what must be
      // selected again before our brush is deleted.
      if (!FOldBrush) FOldBrush = Old;
    } else if (FOldBrush) {
      SelectObject(FHandle, FOldBrush);
      FOldBrush = nullptr;
    }
    // Text backgrounds follow the brush: painted in its colour when solid, left out when clear.
    SetBkColor(FHandle, ColorRefOf(FBrush->Color()));
    SetBkMode(FHandle, FBrush->Style() == bsClear ? TRANSPARENT : OPAQUE);
    FBrushValid = true;
  }
  if (!FFontValid) {
    if (HFONT Font = FFont->Handle()) {
      HGDIOBJ Old = SelectObject(FHandle, Font);
      if (!FOldFont) FOldFont = Old;
    }
    // The text colour belongs to the DC, not to the font, so it is set even when no font handle
    // could be made.
    SetTextColor(FHandle, ColorRefOf(FFont->Color()));
    FFontValid = true;
  }
}

// Also clears both valid flags, so whichever DC comes next has font, brush and colours set from
// scratch.
void TCanvas::DeselectHandles() {
  if (FHandle && FOldBrush) SelectObject(FHandle, FOldBrush);
  if (FHandle && FOldFont) SelectObject(FHandle, FOldFont);
  FOldBrush = nullptr;
  FOldFont = nullptr;
  FBrushValid = false;
  FFontValid = false;
}

void TCanvas::BrushChanged(TObject* Sender) {
  (void)Sender;
  // The brush is about to drop its handle, which must not stay selected.
  if (FHandle && FOldBrush) SelectObject(FHandle, FOldBrush);
  FOldBrush = nullptr;
  FBrushValid = false;
}

void TCanvas::FontChanged(TObject* Sender) {
  (void)Sender;
  // The font may be about to drop its handle, which must not stay selected.
  if (FHandle && FOldFont) SelectObject(FHandle, FOldFont);
  FOldFont = nullptr;
  FFontValid = false;
}

// Asking for the handle first brings the DC up to date with the brush. A clear brush paints
// nothing, yet the change event is still raised.
void TCanvas::FillRect(const TRect& Rect) {
  HDC DC = Handle();
  if (FBrush->Style() != bsClear) {
    RECT R = RectOf(Rect);
    ::FillRect(DC, &R, FBrush->Handle());
  }
  Changed();
}

void TCanvas::Draw(Integer X, Integer Y, TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  // Called for its effects: a canvas that cannot get a DC raises here, before the graphic starts
  // to draw, and the tools are selected.
  Handle();
  Graphic->Draw(this, TRect(X, Y, X + Graphic->Width(), Y + Graphic->Height()));
  Changed();
}

// Like Draw, but the graphic is fitted to the whole of Rect instead of taking its own size. A null
// or empty graphic is skipped without a change event.
void TCanvas::StretchDraw(const TRect& Rect, TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  Handle();
  Graphic->Draw(this, Rect);
  Changed();
}

// The box is in the DC's logical coordinates, the same ones drawing calls take, so it can be
// intersected directly with a target rectangle.
TRect TCanvas::ClipRect() {
  RECT R;
  GetClipBox(Handle(), &R);
  return TRect(R.left, R.top, R.right, R.bottom);
}

void TCanvas::Lock() {
  FLock.lock();
  // The count is touched only while the lock is held, here after taking it and in Unlock before
  // giving it up, so calls must come in pairs on one thread.
  ++FLockCount;
}

void TCanvas::Unlock() {
  --FLockCount;
  FLock.unlock();
}

void TCanvas::Changed() {
  if (FOnChange) FOnChange(this);
}

// ---------------------------------------------------------------------------------------------
// TGraphic

void TGraphic::SetTransparent(Boolean Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed(this);
}

void TGraphic::LoadFromFile(const UnicodeString& FileName) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&Stream);
}

void TGraphic::SaveToFile(const UnicodeString& FileName) {
  TFileStream Stream(FileName, fmCreate);
  SaveToStream(&Stream);
}

// Marks the graphic modified before calling the handler, so the handler already sees the new
// state. A null Sender is replaced by the graphic itself.
void TGraphic::Changed(TObject* Sender) {
  FModified = true;
  if (FOnChange) FOnChange(Sender ? Sender : this);
}

// ---------------------------------------------------------------------------------------------
// TBitmap

// The bitmap's own canvas: a memory DC made when first asked for, with the bitmap selected.
class TBitmapCanvas : public TCanvas {
  OXC_CLASS(TBitmapCanvas, TCanvas)
 public:
  explicit TBitmapCanvas(TBitmap* Bitmap) : FBitmap(Bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }

  // Deletes the DC, so that the bitmap is selected nowhere; the next Handle makes a new one.
  void FreeContext() {
    if (!FDC) return;
    // Has to come first: it takes font and brush out of the DC while that DC still exists. The
    // bitmap is swapped out next, and then the DC can go.
    SetHandle(nullptr);
    SelectObject(FDC, FOldBitmap);
    DeleteDC(FDC);
    FDC = nullptr;
    FOldBitmap = nullptr;
  }

 protected:
  void CreateHandle() override {
    // The bitmap first: it may raise, and then no DC is left behind. An empty bitmap has no
    // handle, and the DC keeps its stock bitmap.
    HBITMAP Bitmap = FBitmap->Handle();
    HDC DC = CreateCompatibleDC(nullptr);
    if (!DC) throw EOutOfResources(VclConst::SOutOfResources);
    FOldBitmap = Bitmap ? SelectObject(DC, Bitmap) : nullptr;
    FDC = DC;
    SetHandle(DC);
  }

 private:
  // Not owned. The bitmap owns this canvas and destroys it in its destructor, so the pointer stays
  // valid for the canvas's whole life.
  TBitmap* FBitmap;
  HDC FDC = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
};

TBitmap::TBitmap() {
  DescribeInInfoHeader();
}

TBitmap::~TBitmap() {
  FCanvas.reset();  // its DC first, so that the bitmap is selected nowhere
  if (FHandle) DeleteObject(FHandle);
}

// Const because reading the pixels may need it too. A DC taken from the canvas earlier is dead
// afterwards and must be asked for again; drawing already in the bitmap is kept.
void TBitmap::FreeContext() const {
  if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->FreeContext();
}

// Takes ownership of Value and deletes the former handle once the canvas DC has let go of it. It
// raises no event and leaves the info header alone, so callers follow up with DescribeInInfoHeader
// or a copied header, and then Changed.
void TBitmap::ReplaceHandle(HBITMAP Value, Integer AWidth, Integer AHeight) {
  FreeContext();
  if (FHandle && FHandle != Value) DeleteObject(FHandle);
  FHandle = Value;
  FWidth = AWidth;
  FHeight = AHeight;
}

// Rebuilds the header from size and nominal format. A pf24bit bitmap is described with 24 bits
// although sections made here use 4 bytes a pixel. The colour count returns to 0, so a caller with
// a known one must set it afterwards.
void TBitmap::DescribeInInfoHeader() {
  FInfoHeader = BITMAPINFOHEADER{};
  FInfoHeader.biSize = sizeof(BITMAPINFOHEADER);
  FInfoHeader.biWidth = FWidth;
  FInfoHeader.biHeight = FHeight;
  FInfoHeader.biPlanes = 1;
  FInfoHeader.biBitCount = BitCountOf(FPixelFormat);
  FInfoHeader.biCompression = BI_RGB;
}

// Null means there is no memory to reach directly: either no handle yet, or a device-dependent
// bitmap, for which GetObject reports no bits. The pointer lasts only as long as the handle.
Byte* TBitmap::SectionBits() const {
  if (!FHandle) return nullptr;
  BITMAP Info;
  if (GetObject(FHandle, sizeof Info, &Info) != Integer(sizeof Info)) return nullptr;
  return static_cast<Byte*>(Info.bmBits);
}

// Returns width x height x 4 bytes. A bitmap with a size but no handle gives zeros, matching the
// section that Handle would create. The slower path frees the canvas DC, so a DC of this bitmap
// fetched before the call may be gone after it.
std::vector<Byte> TBitmap::CopyPixels() const {
  std::vector<Byte> Pixels(ByteCount(FWidth, FHeight));
  if (!FHandle || Pixels.empty()) return Pixels;
  if (const Byte* Bits = SectionBits()) {
    std::memcpy(Pixels.data(), Bits, Pixels.size());
    return Pixels;
  }
  // A handle made otherwise (CreateBitmap) has no memory of ours: its pixels come by a copy.
  FreeContext();
  TScratchSurface Copy(FWidth, FHeight);
  {
    TSelectedBitmap Own(FHandle);
    BitBlt(Copy.DC, 0, 0, FWidth, FHeight, Own.DC, 0, 0, SRCCOPY);
  }
  std::memcpy(Pixels.data(), Copy.Bits, Pixels.size());
  return Pixels;
}

// Without a handle there is nothing to change: the pixels to come are all 0.
template <class F>
void TBitmap::EditPixels(F&& Edit) {
  // Edit receives the pixel address and a count of pixels, not bytes. A section is edited in
  // place; other bitmaps go out to a scratch surface and back. No change event is raised here,
  // which leaves that to the setters.
  if (!FHandle || Empty()) return;
  const std::size_t Count = std::size_t(FWidth) * std::size_t(FHeight);
  if (Byte* Bits = SectionBits()) {
    Edit(Bits, Count);
    return;
  }
  FreeContext();
  TScratchSurface Copy(FWidth, FHeight);
  TSelectedBitmap Own(FHandle);
  BitBlt(Copy.DC, 0, 0, FWidth, FHeight, Own.DC, 0, 0, SRCCOPY);
  Edit(Copy.Bits, Count);
  BitBlt(Own.DC, 0, 0, FWidth, FHeight, Copy.DC, 0, 0, SRCCOPY);
}

void TBitmap::Assign(TPersistent* Source) {
  // Assigning null empties the bitmap but keeps pixel format, alpha format and transparent colour.
  if (!Source) {
    ReplaceHandle(nullptr, 0, 0);
    DescribeInInfoHeader();
    Changed(this);
    return;
  }
  auto* Other = dynamic_cast<TBitmap*>(Source);
  if (!Other) {
    inherited::Assign(Source);
    return;
  }
  if (Other == this) return;
  HBITMAP Copy = nullptr;
  if (!Other->Empty()) {
    Byte* Bits = nullptr;
    // The copy is finished before anything of this bitmap is touched, so a failure on the way
    // leaves it as it was. Its own section also means that later drawing on either bitmap does not
    // show in the other.
    Copy = NewSection(Other->FWidth, Other->FHeight, &Bits);
    try {
      std::vector<Byte> Pixels = Other->CopyPixels();
      std::memcpy(Bits, Pixels.data(), Pixels.size());
    } catch (...) {
      DeleteObject(Copy);
      throw;
    }
  }
  ReplaceHandle(Copy, Other->FWidth, Other->FHeight);
  FPixelFormat = Other->FPixelFormat;
  FAlphaFormat = Other->FAlphaFormat;
  FHandleType = Other->FHandleType;
  FTransparentColor = Other->FTransparentColor;
  FInfoHeader = Other->FInfoHeader;
  // Left until the other fields are in place, because it raises a change event of its own when the
  // flag differs; a handler may thus be called twice for one Assign.
  SetTransparent(Other->Transparent());
  Changed(this);
}

// Keeps the overlap at the top left and leaves new area at zero. Negative sizes count as 0. With
// one side 0 there is no handle, but the other side is remembered: 10 x 0 still has width 10.
void TBitmap::SetSize(Integer AWidth, Integer AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == FWidth && AHeight == FHeight) return;
  HBITMAP Resized = nullptr;
  if (AWidth > 0 && AHeight > 0) {
    Byte* Bits = nullptr;
    Resized = NewSection(AWidth, AHeight, &Bits);
    try {
      if (FHandle && !Empty()) {
        std::vector<Byte> Old = CopyPixels();
        // Old and new rows differ in length, so they are copied one by one. Going from 3 x 2 to 2
        // x 4 copies 2 rows of 8 bytes, reading at steps of 12 and writing at steps of 8.
        const Integer Rows = std::min(AHeight, FHeight);
        const std::size_t RowBytes = std::size_t(std::min(AWidth, FWidth)) * 4;
        for (Integer Y = 0; Y < Rows; ++Y)
          std::memcpy(Bits + std::size_t(Y) * AWidth * 4, Old.data() + std::size_t(Y) * FWidth * 4, RowBytes);
      }
    } catch (...) {
      DeleteObject(Resized);
      throw;
    }
  }
  ReplaceHandle(Resized, AWidth, AHeight);
  DescribeInInfoHeader();
  Changed(this);
}

Boolean TBitmap::SupportsPartialTransparency() const {
  return FPixelFormat == pf32bit && FAlphaFormat != afIgnored;
}

// Creates the section when there is a size but no handle, as after ReleaseHandle; its pixels start
// at zero. An empty bitmap gives null. The bitmap keeps ownership.
HBITMAP TBitmap::Handle() {
  if (!FHandle && !Empty()) {
    Byte* Bits = nullptr;
    FHandle = NewSection(FWidth, FHeight, &Bits);
  }
  return FHandle;
}

// Takes ownership of Value. The new handle is examined before the old one is dropped, so an
// unusable one raises and leaves the bitmap unchanged. Null empties the bitmap and keeps its
// handle type.
void TBitmap::SetHandle(HBITMAP Value) {
  if (Value == FHandle) return;
  Integer NewWidth = 0;
  Integer NewHeight = 0;
  TBitmapHandleType NewType = FHandleType;
  if (Value) {
    BITMAP Info;
    if (GetObject(Value, sizeof Info, &Info) != Integer(sizeof Info))
      throw EInvalidGraphic(VclConst::SInvalidBitmap);
    NewWidth = Info.bmWidth;
    NewHeight = Info.bmHeight;
    NewType = Info.bmBits ? bmDIB : bmDDB;
  }
  ReplaceHandle(Value, NewWidth, NewHeight);
  FHandleType = NewType;
  if (Value) FPixelFormat = pf32bit;
  DescribeInInfoHeader();
  Changed(this);
}

HBITMAP TBitmap::ReleaseHandle() {
  // The caller should receive a bitmap that is selected nowhere, so the canvas DC goes first. The
  // size is kept and no event is raised: the next Handle call makes a zeroed bitmap of the same
  // size.
  FreeContext();
  HBITMAP Result = FHandle;
  FHandle = nullptr;
  return Result;
}

// Records the wish and reports the change; the pixels and the handle are not converted.
void TBitmap::SetHandleType(TBitmapHandleType Value) {
  if (Value == FHandleType) return;
  FHandleType = Value;
  Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == FPixelFormat) return;
  // Leaving a 32-bit format wipes the alpha bytes, so going back to pf32bit later finds 0 there
  // and not the former alpha. Colours are not reduced, even for pf1bit: just the nominal format
  // changes.
  if (BitCountOf(Value) < 32 && BitCountOf(FPixelFormat) == 32) EditPixels(ClearAlpha);
  FPixelFormat = Value;
  DescribeInInfoHeader();
  Changed(this);
}

void TBitmap::SetAlphaFormat(TAlphaFormat Value) {
  if (Value == FAlphaFormat) return;
  // Pixels change only when premultiplication starts or ends. Between afIgnored and afDefined the
  // bytes mean the same, so the field alone is set. In other pixel formats there is no alpha to
  // apply.
  if (FPixelFormat == pf32bit) {
    if (Value == afPremultiplied)
      EditPixels(gdi_detail::PremultiplyPixels);
    else if (FAlphaFormat == afPremultiplied)
      EditPixels(UnpremultiplyPixels);
  }
  FAlphaFormat = Value;
  Changed(this);
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    auto Made = MakeOwned<TBitmapCanvas>(this);
    // Drawing on the canvas thereby counts as a change of the bitmap, which marks it modified and
    // calls its own OnChange.
    Made->SetOnChange([this](TObject*) { Changed(this); });
    FCanvas = std::move(Made);
  }
  return FCanvas.get();
}

// With clDefault the bottom left pixel decides. Rows lie top first, so in a 4 x 3 bitmap it starts
// at byte 2 * 4 * 4 = 32. A bitmap without a handle yet answers black, as its pixels would all be
// 0; an empty one answers clDefault.
TColor TBitmap::TransparentColor() const {
  if (FTransparentColor != clDefault) return ColorToRGB(FTransparentColor);
  if (Empty()) return clDefault;
  if (!FHandle) return clBlack;
  const std::size_t BottomLeft = std::size_t(FHeight - 1) * std::size_t(FWidth) * 4;
  Byte Pixel[4];
  if (const Byte* Bits = SectionBits())
    std::memcpy(Pixel, Bits + BottomLeft, 4);
  else
    std::memcpy(Pixel, CopyPixels().data() + BottomLeft, 4);
  // Pixels lie in memory as blue, green, red, alpha, so the indexes run backwards to form the RGB
  // value.
  return TColor(RGB(Pixel[2], Pixel[1], Pixel[0]));
}

void TBitmap::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  Changed(this);
}

// Picks one of four ways, alpha first: a bitmap with usable alpha is blended even if it is also
// marked transparent. Of the rest, an unscaled opaque bitmap takes the plain copy and other sizes
// are stretched.
void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (Empty()) return;
  HDC Dest = ACanvas->Handle();
  HDC Source = Canvas()->Handle();
  const Integer W = Rect.Width();
  const Integer H = Rect.Height();
  if (SupportsPartialTransparency()) {
    DrawBlended(Dest, Rect, Source);
  } else if (Transparent()) {
    DrawTransparent(Dest, Rect, Source);
  } else if (W == FWidth && H == FHeight) {
    BitBlt(Dest, Rect.Left, Rect.Top, W, H, Source, 0, 0, SRCCOPY);
  } else {
    StretchBlt(Dest, Rect.Left, Rect.Top, W, H, Source, 0, 0, FWidth, FHeight, SRCCOPY);
  }
}

// Source-over with the pixels' own alpha. The blend reads premultiplied pixels, so a bitmap of
// straight alpha is drawn from a premultiplied copy and stays as it is.
void TBitmap::DrawBlended(HDC Dest, const TRect& Rect, HDC Source) {
  BLENDFUNCTION Blend;
  Blend.BlendOp = AC_SRC_OVER;
  Blend.SourceConstantAlpha = 255;
  Blend.AlphaFormat = AC_SRC_ALPHA;
  if (FAlphaFormat == afPremultiplied) {
    AlphaBlend(Dest, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), Source, 0, 0, FWidth, FHeight, Blend);
    return;
  }
  TScratchSurface Premultiplied(FWidth, FHeight);
  // CopyPixels may free the canvas DC that Source names, so from here on the scratch surface's DC
  // is used as the source instead.
  const std::vector<Byte> Pixels = CopyPixels();
  std::memcpy(Premultiplied.Bits, Pixels.data(), Pixels.size());
  gdi_detail::PremultiplyPixels(Premultiplied.Bits, Pixels.size() / 4);
  AlphaBlend(Dest, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), Premultiplied.DC, 0, 0, FWidth, FHeight,
             Blend);
}

// The target's pixels under the visible part are read into one scratch surface, the bitmap is
// stretched into another exactly as StretchBlt samples it, every pixel but those of the
// transparent colour is taken over, and the result is copied back through the target's clip.
// Only the visible part is worked on, so a large stretch costs no more than what shows.
void TBitmap::DrawTransparent(HDC Dest, const TRect& Rect, HDC Source) {
  const Integer W = Rect.Width();
  const Integer H = Rect.Height();
  if (W <= 0 || H <= 0) return;
  RECT Box;
  // GetClipBox gives 0 on failure and 1, NULLREGION, for an empty clip; neither leaves anything to
  // draw.
  if (GetClipBox(Dest, &Box) <= NULLREGION) return;
  const TRect Visible = TRect::Intersect(Rect, TRect(Box.left, Box.top, Box.right, Box.bottom));
  if (Visible.IsEmpty()) return;
  const Integer VW = Visible.Width();
  const Integer VH = Visible.Height();
  TScratchSurface Under(VW, VH);
  TScratchSurface Over(VW, VH);
  // Both scratch surfaces sit at the visible part's logical position.
  SetWindowOrgEx(Under.DC, Visible.Left, Visible.Top, nullptr);
  SetWindowOrgEx(Over.DC, Visible.Left, Visible.Top, nullptr);
  BitBlt(Under.DC, Visible.Left, Visible.Top, VW, VH, Dest, Visible.Left, Visible.Top, SRCCOPY);
  // Stretches to the full Rect, not just the visible part, and lets the small surface clip it.
  // Scaling the part alone would pick other source pixels. This must also stay ahead of
  // TransparentColor below, which may free the DC behind Source.
  StretchBlt(Over.DC, Rect.Left, Rect.Top, W, H, Source, 0, 0, FWidth, FHeight, SRCCOPY);
  const COLORREF Key = ColorRefOf(TransparentColor());
  // In the byte order of the pixels. Three bytes are compared, so alpha plays no part in deciding
  // what is transparent.
  const Byte KeyPixel[3] = {GetBValue(Key), GetGValue(Key), GetRValue(Key)};
  const std::size_t Count = std::size_t(VW) * std::size_t(VH);
  for (std::size_t I = 0; I < Count; ++I) {
    const Byte* P = Over.Bits + I * 4;
    if (std::memcmp(P, KeyPixel, 3) != 0) std::memcpy(Under.Bits + I * 4, P, 4);
  }
  BitBlt(Dest, Visible.Left, Visible.Top, VW, VH, Under.DC, Visible.Left, Visible.Top, SRCCOPY);
}

// Shared end of the loading paths. The old bitmap is replaced only once the new section is filled,
// so a pixel buffer of the wrong length raises and leaves the old image. An image without area
// gives a bitmap without a handle.
void TBitmap::LoadImage(const TBmpImage& Image) {
  HBITMAP Loaded = nullptr;
  if (Image.Width > 0 && Image.Height > 0) {
    Byte* Bits = nullptr;
    Loaded = NewSection(Image.Width, Image.Height, &Bits);
    const std::size_t Bytes = ByteCount(Image.Width, Image.Height);
    if (Image.Pixels.size() != Bytes) {
      DeleteObject(Loaded);
      throw EInvalidGraphic(VclConst::SInvalidBitmap);
    }
    std::memcpy(Bits, Image.Pixels.data(), Bytes);
  }
  ReplaceHandle(Loaded, Image.Width, Image.Height);
  FPixelFormat = FormatOfBitCount(Image.BitCount);
  DescribeInInfoHeader();
  // Set after DescribeInInfoHeader, which clears the whole header.
  FInfoHeader.biClrUsed = Image.ColorsUsed;
  Changed(this);
}

// The codec's own error type is turned into EInvalidGraphic, so callers need not know the codec. A
// failed read happens before LoadImage and leaves the current image alone.
void TBitmap::LoadFromStream(TStream* Stream) {
  TBmpImage Image;
  try {
    Image = ReadBmp(*Stream);
  } catch (const EBmpError& E) {
    throw EInvalidGraphic(E.Message());
  }
  LoadImage(Image);
}

// Writes 32 bits a pixel for pf32bit and 24 for everything else, so a pf8bit bitmap comes back
// from its file as pf24bit.
void TBitmap::SaveToStream(TStream* Stream) {
  const std::vector<Byte> Pixels = CopyPixels();
  // An empty bitmap has no pixels to point at; the codec reads none.
  const Byte None = 0;
  try {
    WriteBmp(*Stream, FWidth, FHeight, Pixels.empty() ? &None : Pixels.data(),
             FPixelFormat == pf32bit ? 32 : 24);
  } catch (const EBmpError& E) {
    throw EInvalidGraphicOperation(E.Message());
  }
}

Boolean TBitmap::CanLoadFromStream(TStream* Stream) {
  const Int64 Start = Stream->Position();
  char Signature[2] = {};
  const Int64 Read = Stream->Read(Signature, 2);
  // Puts the position back, so the next candidate class, or the loader itself, reads from the same
  // place. Fewer than two bytes means no match.
  Stream->SetPosition(Start);
  return Read == 2 && Signature[0] == 'B' && Signature[1] == 'M';
}

void TBitmap::LoadFromResourceName(HINSTANCE Instance, const UnicodeString& ResName) {
  // A bitmap resource is a packed DIB without the file header that ReadBmp looks for, so it goes
  // through LoadFromDib.
  TResourceStream Dib(Instance, ResName, RT_BITMAP);
  LoadFromDib(Dib);
}

void TBitmap::LoadFromResourceID(HINSTANCE Instance, Integer ResID) {
  TResourceStream Dib(Instance, ResID, RT_BITMAP);
  LoadFromDib(Dib);
}

void TBitmap::LoadFromDib(TStream& Dib) {
  TBmpImage Image;
  try {
    Image = ReadDib(Dib);
  } catch (const EBmpError& E) {
    throw EInvalidGraphic(E.Message());
  }
  LoadImage(Image);
}

void TBitmap::LoadFromClipboardFormat(Cardinal Format, HANDLE Data, HPALETTE APalette) {
  (void)APalette;  // the pixels are full colour: a palette adds nothing to them
  if (Format != CF_BITMAP && Format != CF_DIB) throw EInvalidGraphic(VclConst::SUnknownClipboardFormat);
  TBmpImage Image;
  if (Format == CF_BITMAP) {
    // The handle stays the clipboard's: its pixels are copied out.
    BITMAP Info;
    if (!Data || GetObject(Data, sizeof Info, &Info) != Integer(sizeof Info))
      throw EInvalidGraphic(VclConst::SInvalidBitmap);
    Image.Width = Info.bmWidth;
    Image.Height = Info.bmHeight;
    Image.BitCount = 32;
    Image.Pixels.resize(ByteCount(Info.bmWidth, Info.bmHeight));
    BITMAPINFO Header = gdi_detail::TopDownInfo(Info.bmWidth, Info.bmHeight);
    HDC DC = CreateCompatibleDC(nullptr);
    if (!DC) throw EOutOfResources(VclConst::SOutOfResources);
    // Asks for the rows in our own 32-bit layout, whatever the depth of the clipboard's bitmap. A
    // count below the full height means that not all rows arrived, and the load is refused.
    const Integer Rows = GetDIBits(DC, static_cast<HBITMAP>(Data), 0, UINT(Info.bmHeight),
                                   Image.Pixels.data(), &Header, DIB_RGB_COLORS);
    DeleteDC(DC);
    if (Rows != Info.bmHeight) throw EInvalidGraphic(VclConst::SInvalidBitmap);
    LoadImage(Image);
    return;
  }
  void* Block = Data ? GlobalLock(Data) : nullptr;
  if (!Block) throw EInvalidGraphic(VclConst::SInvalidBitmap);
  {
    // Releases the block when the scope ends, also when ReadDib throws. Image holds its own pixels
    // by then, so LoadImage can run after the unlock.
    TScopeExit Unlock([Data] { GlobalUnlock(Data); });
    TBlockStream Dib(Block, Int64(GlobalSize(Data)));
    try {
      Image = ReadDib(Dib);
    } catch (const EBmpError& E) {
      throw EInvalidGraphic(E.Message());
    }
  }
  LoadImage(Image);
}

void TBitmap::SaveToClipboardFormat(Cardinal& Format, HANDLE& Data, HPALETTE& APalette) {
  if (Empty()) throw EInvalidGraphic(VclConst::SInvalidBitmap);
  const std::vector<Byte> Pixels = CopyPixels();
  // A separate bitmap is handed over, because the clipboard becomes the owner of what it receives;
  // this object keeps its own handle.
  HBITMAP Copy = CreateBitmap(FWidth, FHeight, 1, 32, Pixels.data());
  if (!Copy) throw EOutOfResources(VclConst::SOutOfResources);
  Format = CF_BITMAP;
  Data = Copy;
  APalette = Palette();
}

// ---------------------------------------------------------------------------------------------
// TIcon

TIcon::~TIcon() {
  if (FHandle) DestroyIcon(FHandle);
}

void TIcon::Assign(TPersistent* Source) {
  if (!Source) {
    SetHandle(nullptr);
    return;
  }
  auto* Other = dynamic_cast<TIcon*>(Source);
  if (!Other) {
    inherited::Assign(Source);
    return;
  }
  if (Other == this) return;
  HICON Copy = nullptr;
  if (Other->FHandle) {
    // Zero width and height, with no flag for default sizes, ask CopyImage for a copy in the
    // original size. Both icons then destroy their own handle.
    Copy = static_cast<HICON>(CopyImage(Other->FHandle, IMAGE_ICON, 0, 0, 0));
    if (!Copy) throw EOutOfResources(VclConst::SOutOfResources);
  }
  SetHandle(Copy);
}

// An icon's size comes from its handle, so setting the present size passes and any other raises.
void TIcon::SetSize(Integer AWidth, Integer AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return;
  throw EInvalidGraphicOperation(VclConst::SChangeIconSize);
}

// Takes ownership of Value and destroys the former icon. The size is read first, so a handle that
// GetIconInfo refuses raises before anything has changed.
void TIcon::SetHandle(HICON Value) {
  if (Value == FHandle) return;
  Integer NewWidth = 0;
  Integer NewHeight = 0;
  if (Value) {
    ICONINFO Info;
    if (!GetIconInfo(Value, &Info)) throw EInvalidGraphic(VclConst::SInvalidIcon);
    // A monochrome icon has no colour bitmap: its mask holds the AND and XOR halves.
    BITMAP Sized{};
    GetObject(Info.hbmColor ? Info.hbmColor : Info.hbmMask, sizeof Sized, &Sized);
    NewWidth = Sized.bmWidth;
    // The two halves are stacked, so a 32 x 64 mask stands for an icon 32 high.
    NewHeight = Info.hbmColor ? Sized.bmHeight : Sized.bmHeight / 2;
    // GetIconInfo creates these bitmaps for the caller; without the deletions, two GDI objects
    // would leak with every colour icon set.
    DeleteObject(Info.hbmMask);
    if (Info.hbmColor) DeleteObject(Info.hbmColor);
  }
  if (FHandle) DestroyIcon(FHandle);
  FHandle = Value;
  FWidth = NewWidth;
  FHeight = NewHeight;
  Changed(this);
}

// The caller now has to destroy the icon. Unlike TBitmap::ReleaseHandle this also resets the size,
// as no new icon can be made from a size. No event is raised.
HICON TIcon::ReleaseHandle() {
  HICON Result = FHandle;
  FHandle = nullptr;
  FWidth = 0;
  FHeight = 0;
  return Result;
}

void TIcon::SaveToStream(TStream* Stream) {
  (void)Stream;
  throw EInvalidGraphicOperation(VclConst::SIconStreams);
}

void TIcon::Draw(TCanvas* ACanvas, const TRect& Rect) {
  // DrawIconEx reads a size of 0 as the icon's own; an empty rectangle draws nothing.
  if (!FHandle || Rect.Width() <= 0 || Rect.Height() <= 0) return;
  DrawIconEx(ACanvas->Handle(), Rect.Left, Rect.Top, FHandle, Rect.Width(), Rect.Height(), 0, nullptr,
             DI_NORMAL);
}

// ---------------------------------------------------------------------------------------------
// TPicture and the registry of graphic classes

namespace {

struct TFileFormat {
  UnicodeString Extension;  // lower case, without the dot
  UnicodeString Description;
  TGraphicClass GraphicClass;
};

// Items is read and changed under Lock. One extension may appear several times; the entry nearest
// the front wins.
struct TFileFormats {
  std::mutex Lock;
  std::vector<TFileFormat> Items;  // the latest registration first
};

// Made on first use with the control library's own classes; never destroyed, like the other
// process-wide tables, so that late users at exit still find it.
TFileFormats& FileFormats() {
  // Initialisation of a local static runs once even if several threads arrive together, so the
  // table needs no lock while it is being made.
  static TFileFormats* Formats = [] {
    auto* Made = new TFileFormats;
    Made->Items.push_back({u"ico", VclConst::SVIcons, GraphicClassOf<TIcon>()});
    Made->Items.push_back({u"bmp", VclConst::SVBitmaps, GraphicClassOf<TBitmap>()});
    return Made;
  }();
  return *Formats;
}

// Lets callers write ".BMP", "BMP" or "bmp" for the same entry. One leading dot is removed, no
// more.
UnicodeString NormalExtension(const UnicodeString& Extension) {
  return LowerCase(!Extension.empty() && Extension[0] == u'.' ? Extension.substr(1) : Extension);
}

// The text after the last dot of the file name's last part; empty without one.
UnicodeString ExtensionOf(const UnicodeString& FileName) {
  // Searching for dots and separators together keeps a dot in a folder name from counting: "a.b/c"
  // stops at the slash and gives nothing, while "x.tar.gz" gives "gz".
  const std::size_t Dot = FileName.find_last_of(u"./\\");
  if (Dot == UnicodeString::npos || FileName[Dot] != u'.') return {};
  return FileName.substr(Dot + 1);
}

// The caller must hold the lock and finish with the result before releasing it: the pointer leads
// into the vector, which a registration may move.
const TFileFormat* FindLocked(const TFileFormats& Formats, const UnicodeString& Extension) {
  const UnicodeString Wanted = NormalExtension(Extension);
  for (const TFileFormat& Entry : Formats.Items)
    if (Entry.Extension == Wanted) return &Entry;
  return nullptr;
}

}  // namespace

void TPicture::RegisterFileFormat(const UnicodeString& Extension, const UnicodeString& Description,
                                  TGraphicClass GraphicClass) {
  TFileFormats& Formats = FileFormats();
  std::lock_guard Guard(Formats.Lock);
  // Inserted at the front, so a later registration overrides an earlier one for the same
  // extension, the built-in ones included. The older entry stays and takes effect again if the
  // newer class is unregistered.
  Formats.Items.insert(Formats.Items.begin(), {NormalExtension(Extension), Description, GraphicClass});
}

// Removes all entries of the class, whatever their extension. Pictures already holding such a
// graphic are not affected.
void TPicture::UnregisterGraphicClass(TGraphicClass GraphicClass) {
  TFileFormats& Formats = FileFormats();
  std::lock_guard Guard(Formats.Lock);
  std::erase_if(Formats.Items, [&](const TFileFormat& F) { return F.GraphicClass == GraphicClass; });
}

TGraphicClass TPicture::GraphicClassOfExtension(const UnicodeString& Extension) {
  TFileFormats& Formats = FileFormats();
  std::lock_guard Guard(Formats.Lock);
  const TFileFormat* Format = FindLocked(Formats, Extension);
  return Format ? Format->GraphicClass : TGraphicClass{};
}

UnicodeString TPicture::FileFormatDescription(const UnicodeString& Extension) {
  TFileFormats& Formats = FileFormats();
  std::lock_guard Guard(Formats.Lock);
  const TFileFormat* Format = FindLocked(Formats, Extension);
  return Format ? Format->Description : UnicodeString();
}

TPicture::~TPicture() = default;

// Accepts another picture or a bare graphic, and copies in both cases. Null, or a picture without
// a graphic, empties this one.
void TPicture::Assign(TPersistent* Source) {
  if (!Source) {
    SetGraphic(nullptr);
  } else if (auto* Other = dynamic_cast<TPicture*>(Source)) {
    if (Other != this) SetGraphic(Other->Graphic());
  } else if (auto* Graphic = dynamic_cast<TGraphic*>(Source)) {
    SetGraphic(Graphic);
  } else {
    inherited::Assign(Source);
  }
}

void TPicture::SetGraphic(TGraphic* Value) {
  // Setting the graphic already held does nothing. Setting null on an empty picture goes on and
  // still raises the change event.
  if (Value == FGraphic.get() && Value) return;
  TOwned<TGraphic> Copy;
  if (Value) {
    // Creates an object of the value's run-time class and assigns to it, so the picture owns a
    // copy and the caller keeps the original. It is complete before the present graphic is given
    // up.
    Copy.reset(dynamic_cast<TGraphic*>(CreateObjectOfClass(Value->ClassType())));
    if (!Copy) throw EInvalidGraphicOperation(Format(u"Cannot create a %s", {Value->ClassName()}));
    Copy->Assign(Value);
  }
  TakeGraphic(std::move(Copy));
}

// Not a mere getter: if the picture holds another kind of graphic, or none, that is replaced by an
// empty bitmap and a change is reported. Asking for Bitmap on a picture with an icon therefore
// discards the icon.
TBitmap* TPicture::Bitmap() {
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) TakeGraphic(MakeOwned<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

// Works like Bitmap, with the roles reversed: a bitmap held at the time is discarded for an empty
// icon.
TIcon* TPicture::Icon() {
  if (!dynamic_cast<TIcon*>(FGraphic.get())) TakeGraphic(MakeOwned<TIcon>());
  return static_cast<TIcon*>(FGraphic.get());
}

// The extension alone chooses the class; the contents are not probed. Loading goes into a new
// object, so a file that fails to load leaves the present graphic in place.
void TPicture::LoadFromFile(const UnicodeString& FileName) {
  const UnicodeString Extension = ExtensionOf(FileName);
  TGraphicClass GraphicClass = GraphicClassOfExtension(Extension);
  if (!GraphicClass) throw EInvalidGraphic(Format(VclConst::SUnknownExtension, {Extension}));
  TOwned<TGraphic> Loaded = GraphicClass.Create();
  Loaded->LoadFromFile(FileName);
  TakeGraphic(std::move(Loaded));
}

void TPicture::LoadFromStream(TStream* Stream) {
  // The checks read the stream, so they run outside the registry's lock.
  std::vector<TGraphicClass> Classes;
  {
    TFileFormats& Formats = FileFormats();
    std::lock_guard Guard(Formats.Lock);
    for (const TFileFormat& Entry : Formats.Items)
      Classes.push_back(Entry.GraphicClass);
  }
  TGraphicClass Found;
  // Asks the classes in registry order, newest first, and takes the first that recognises the
  // data. Classes without a check are passed over. A check must restore the stream position, as
  // TBitmap's does, or the next check and the load start in the wrong place.
  for (const TGraphicClass& Class : Classes)
    if (Class.CanLoadFromStream && Class.CanLoadFromStream(Stream)) {
      Found = Class;
      break;
    }
  if (!Found) throw EInvalidGraphic(VclConst::SUnknownPictureFormat);
  TOwned<TGraphic> Loaded = Found.Create();
  Loaded->LoadFromStream(Stream);
  TakeGraphic(std::move(Loaded));
}

// The one place where FGraphic is replaced. The old graphic is destroyed, so pointers got earlier
// from Bitmap or Icon become invalid. The event is hooked up after loading or copying, so those
// steps stay silent and a single change is reported at the end.
void TPicture::TakeGraphic(TOwned<TGraphic> Value) {
  FGraphic = std::move(Value);
  if (FGraphic) FGraphic->SetOnChange(TNotifyEvent(this, &TPicture::Changed));
  Changed(this);
}

// Reached both from the held graphic's event and from TakeGraphic. Listeners get the picture as
// sender in either case, not the graphic that changed.
void TPicture::Changed(TObject* Sender) {
  (void)Sender;
  if (FOnChange) FOnChange(this);
}
