// The object table, the objects' life, the DC state, clipping and the raster routines. Pixels are
// cairo's ARGB32 (B, G, R, A in memory on our little-endian targets); fills write alpha 0 as the
// platform does, copies move all 32 bits.
#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>

#include "platform/rtl/System.Events.h"
#include "platform/win/GdiObjects.h"

namespace gdi_detail {

// The table is made on the first call and never deleted, so it stays usable while static objects
// are being destroyed at exit. The language makes the first call's initialization thread-safe.
TGdiTable& GdiTable() {
  static TGdiTable* Table = new TGdiTable;
  return *Table;
}

}  // namespace gdi_detail

using namespace gdi_detail;

namespace {

// How many NewBitmap calls that pass their size checks are still to fail; zero or less fails none.
std::atomic<Integer> AllocationFailures{0};
// The same count for CreateCompatibleDC.
std::atomic<Integer> DCFailures{0};

// Takes one failure of a test hook's count; true when this call is to fail.
Boolean TakeFailure(std::atomic<Integer>& Failures) {
  Integer Count = Failures.load();
  // A failed exchange reloads Count, so the loop tests the fresh value and the counter cannot go
  // below zero. After a successful exchange Count still holds the old value: with a count of 1 and
  // two threads, one sees 1 and answers true, the other reloads 0 and answers false.
  while (Count > 0 && !Failures.compare_exchange_weak(Count, Count - 1)) {
  }
  return Count > 0;
}

NativeUInt KeyOf(const void* Handle) {
  return reinterpret_cast<NativeUInt>(Handle);
}

}  // namespace

namespace gdi_detail {

// The caller holds T.Lock. Keys go up by 4 and an erased key is not put back into use, so a stale
// handle finds nothing instead of a newer object. Stock must be set before this call, because
// stock objects stay out of the Live count.
void AddLocked(TGdiTable& T, const TGdiRef& Object) {
  T.LastKey += 4;
  Object->Key = T.LastKey;
  T.Objects.emplace(Object->Key, Object);
  if (!Object->Stock) ++T.Live;
}

// The caller holds T.Lock and sets the last error on a miss. The answer is a shared reference, so
// the object outlives the lock even if another thread deletes it.
TGdiRef FindLocked(TGdiTable& T, const void* Handle) {
  auto It = T.Objects.find(KeyOf(Handle));
  return It == T.Objects.end() ? nullptr : It->second;
}

std::shared_ptr<TGdiDC> FindDC(HDC DC) {
  return Find<TGdiDC>(DC, TGdiKind::DC);
}
std::shared_ptr<TGdiRegion> FindRegion(HRGN Rgn) {
  return Find<TGdiRegion>(Rgn, TGdiKind::Region);
}

// A bitmap of zeroed pixels, or nullptr with the last error set. The byte count must fit in 31
// bits, as the platform's own sections do.
std::shared_ptr<TGdiBitmap> NewBitmap(Integer Width, Integer Height) {
  if (Width <= 0 || Height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Both sides are below 2^31, so their product fits in 64 bits.
  Int64 Pixels = Int64(Width) * Height;
  // Dividing the limit keeps the later multiplications by 4 within 31 bits. A square of 23170
  // gives 536848900 pixels and passes; 23171 gives 536895241, over the limit of 536870911, and
  // fails.
  if (Pixels > 0x7FFFFFFF / 4) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Int64 Bytes = Pixels * 4;
  Integer Stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, Width);
  // Rows must be packed with no padding: the byte count above, the block copies and CreateBitmap's
  // single memcpy depend on it. cairo answers -1 for a width it cannot take, which fails here too.
  if (Stride != Width * 4) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto Bitmap = std::make_shared<TGdiBitmap>();
  // The trailing parentheses zero the pixels. A failure asked for by the test hook leaves Bits
  // null, so it takes the same path as a real shortage of memory.
  if (!TakeFailure(AllocationFailures)) Bitmap->Bits.reset(new (std::nothrow) Byte[size_t(Bytes)]());
  if (!Bitmap->Bits) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Bitmap->Width = Width;
  Bitmap->Height = Height;
  Bitmap->Stride = Stride;
  return Bitmap;
}

// Coordinates far beyond any surface are held at the ends of 32 bits rather than wrapping, so
// that a stray origin or size draws nothing instead of somewhere else.
LONG Clamped(Int64 V) {
  return LONG(std::clamp<Int64>(V, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// The device rectangle of a logical one.
RECT ToDevice(const TDcState& S, const RECT& R) {
  // Held in 64 bits so that the subtractions cannot overflow before Clamped narrows them. With the
  // origin at (10, 20), the logical {15, 25, 30, 40} becomes {5, 5, 20, 20}.
  const Int64 X = S.WindowOrg.x, Y = S.WindowOrg.y;
  return {Clamped(R.left - X), Clamped(R.top - Y), Clamped(R.right - X), Clamped(R.bottom - Y)};
}

RECT SurfaceOf(const TDcState& S) {
  return {0, 0, S.Bitmap->Width, S.Bitmap->Height};
}

// What drawing may touch: the surface, within the clip.
TRegion Visible(const TDcState& S) {
  TRegion Surface(SurfaceOf(S));
  if (S.SystemClip) Surface.Combine(Surface, *S.SystemClip, RGN_AND);
  // An unset clip limits nothing, while a clip that is set but empty lets nothing be drawn. Both
  // clips are in surface coordinates, so no origin is applied here.
  if (!S.Clip) return Surface;
  TRegion Result;
  Result.Combine(Surface, *S.Clip, RGN_AND);
  return Result;
}

// The rectangles of a device rectangle that drawing may touch.
std::vector<RECT> DrawRects(const TDcState& S, const RECT& Device) {
  TRegion Target;
  // Visible lies within the surface, so the rectangles answered do too. FillRect and StretchBlt
  // write to them with no bounds check of their own.
  Target.Combine(TRegion(Device), Visible(S), RGN_AND);
  return Target.Rects();
}

// The caller must have bounded X and Y. The factors are widened first, so the offset is not
// computed in 32 bits: with a stride of 40, pixel (3, 2) is at byte 92.
Byte* PixelAt(const TGdiBitmap& B, Integer X, Integer Y) {
  return B.Bits.get() + size_t(Y) * size_t(B.Stride) + size_t(X) * 4;
}

// Used for output points as well as rectangles. It sets the last error itself, so callers just
// return their failure value.
Boolean RectOk(const void* P) {
  if (P) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Finds the part of the destination span [From, To) whose source pixels lie in [0, Limit). First
// and Last both start at From, so a span with no usable source comes back empty.
TSourceRun SourceRun(const TAxis& A, Integer From, Integer To, Integer Limit) {
  TSourceRun Run;
  Run.First = Run.Last = From;
  if (A.SourceSize == A.Size) {
    // Unstretched: one shift, and the run is where the shifted span meets the source.
    Run.Shifted = true;
    Run.Shift = A.SourceStart - A.Start;
    // A destination pixel D reads source D + Shift. With Start 10, SourceStart -3, From 10, To 30
    // and Limit 15, Shift is -13, so First is 13 and Last is 28: those pixels read sources 0 to
    // 14, and 10 to 12 and 28 to 29 are left alone.
    const Int64 First = std::max<Int64>(From, -Run.Shift);
    const Int64 Last = std::min<Int64>(To, Limit - Run.Shift);
    if (First < Last) {
      Run.First = Integer(First);
      Run.Last = Integer(Last);
    }
    return Run;
  }
  for (Integer D = From; D < To; ++D) {
    const Int64 Source = A.SourceOf(D);
    // Stopping here relies on source positions that do not go down as D goes up: once one is past
    // the end, so are the rest.
    if (Source >= Limit) break;
    if (Source < 0) {
      // Pixels before the source's start push the empty run forward. The run therefore begins at
      // the first usable pixel, and Sources[i] belongs to destination pixel First + i.
      Run.First = Run.Last = D + 1;
      continue;
    }
    Run.Sources.push_back(Integer(Source));
    Run.Last = D + 1;
  }
  return Run;
}

}  // namespace gdi_detail

namespace {

// Selects into a DC with the table lock held; answers the previous object of the kind.
HGDIOBJ SelectLocked(TGdiDC& DC, const TGdiRef& Object) {
  TDcState& S = DC.State;
  if (Object->Kind == TGdiKind::Bitmap) {
    auto Bitmap = std::static_pointer_cast<TGdiBitmap>(Object);
    // This must come before the checks below, which would refuse a window's own surface or a
    // bitmap already marked as selected. RestoreDC counts on it when the bitmap has not changed.
    if (Bitmap == S.Bitmap) return HandleOf<HGDIOBJ>(*Bitmap);
    // A window's DC draws on the window's surface and nothing else.
    if (DC.Window) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // A bitmap can be selected in one DC at a time. The stock bitmap is exempt, since every new
    // memory DC starts with it.
    if (!Bitmap->Stock && Bitmap->SelectedIn != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    HGDIOBJ Old = HandleOf<HGDIOBJ>(*S.Bitmap);
    if (!S.Bitmap->Stock) S.Bitmap->SelectedIn = 0;
    // The mark holds the DC's key and makes DeleteObject refuse the bitmap until it is selected
    // out or the DC is removed.
    if (!Bitmap->Stock) Bitmap->SelectedIn = DC.Key;
    S.Bitmap = Bitmap;
    return Old;
  }
  if (Object->Kind == TGdiKind::Brush) {
    auto Brush = std::static_pointer_cast<TGdiBrush>(Object);
    HGDIOBJ Old = HandleOf<HGDIOBJ>(*S.Brush);
    // Brushes and fonts may be in several DCs at once, so they carry a count instead of an owner.
    // Selecting the brush that is already there lowers and raises the same count, leaving it as it
    // was.
    --S.Brush->Selections;
    ++Brush->Selections;
    S.Brush = Brush;
    return Old;
  }
  if (Object->Kind == TGdiKind::Font) {
    auto Font = std::static_pointer_cast<TGdiFont>(Object);
    HGDIOBJ Old = HandleOf<HGDIOBJ>(*S.Font);
    --S.Font->Selections;
    ++Font->Selections;
    S.Font = Font;
    return Old;
  }
  // Palettes, icons and DCs end up here. SelectObject sends regions to SelectClipRgn before they
  // could.
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start and end

void InitializeGdi() {
  // This one pixel is the surface of a new memory DC until another bitmap is selected.
  // InitializeGdi must run before any DC is made, because AddDC dereferences the stock brush and
  // font.
  auto Bitmap = NewBitmap(1, 1);
  auto Brush = std::make_shared<TGdiBrush>();
  // The stock font's face is looked up on its first use, so the start-up asks nothing of
  // fontconfig.
  auto Font = std::make_shared<TGdiFont>();
  Font->Log.lfHeight = -11;
  Font->Log.lfWeight = FW_NORMAL;
  // The flags are set before AddLocked, which would otherwise count these objects as live. They
  // also make DeleteObject refuse them.
  Bitmap->Stock = true;
  Brush->Stock = true;
  Font->Stock = true;
  TGdiTable& T = GdiTable();
  std::lock_guard G(T.Lock);
  AddLocked(T, Bitmap);
  AddLocked(T, Brush);
  AddLocked(T, Font);
  T.StockBitmap = Bitmap;
  T.BlackBrush = Brush;
  T.GuiFont = Font;
}

void FinalizeGdi() {
  std::unordered_map<NativeUInt, TGdiRef> Objects;
  TGdiTable& T = GdiTable();
  {
    std::lock_guard G(T.Lock);
    // Swapping empties the table under the lock, while the objects themselves go when the local
    // map does, after the lock is released. LastKey is kept, so old handles do not match objects
    // made after a later InitializeGdi.
    Objects.swap(T.Objects);
    T.Live = 0;
    T.StockBitmap = nullptr;
    T.BlackBrush = nullptr;
    T.GuiFont = nullptr;
  }
  // Saved DC states hold objects; released here, outside the lock.
  for (auto& [Key, Object] : Objects)
    if (Object->Kind == TGdiKind::DC) static_cast<TGdiDC&>(*Object).Saved.clear();
  ForgetScreenSurface();
}

void SetGdiAllocationFailures(Integer Count) {
  AllocationFailures = Count;
}

void SetGdiDCFailures(Integer Count) {
  DCFailures = Count;
}

// ---------------------------------------------------------------------------------------------
// Objects

HGDIOBJ GetStockObject(Integer Index) {
  TGdiTable& T = GdiTable();
  std::lock_guard G(T.Lock);
  // The pointers are null before InitializeGdi and after FinalizeGdi, and the call then fails as
  // it does for an unknown index.
  if (Index == BLACK_BRUSH && T.BlackBrush) return HandleOf<HGDIOBJ>(*T.BlackBrush);
  if (Index == DEFAULT_GUI_FONT && T.GuiFont) return HandleOf<HGDIOBJ>(*T.GuiFont);
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// Removes the object from the table; its memory goes with the last reference, which a saved DC
// state may still hold. Found is declared outside the locked block so that a final release happens
// after the unlock.
Boolean DeleteObject(HGDIOBJ Object) {
  TGdiTable& T = GdiTable();
  TGdiRef Found;
  {
    std::lock_guard G(T.Lock);
    Found = FindLocked(T, Object);
    // A DC goes through DeleteDC, an icon through DestroyIcon.
    if (!Found || Found->Kind == TGdiKind::DC || Found->Kind == TGdiKind::Icon) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    // The kind is tested first in each line, which makes the cast after it valid. Regions need no
    // test, because a DC keeps its own copy of a clip region.
    Boolean Selected =
        (Found->Kind == TGdiKind::Bitmap && static_cast<TGdiBitmap&>(*Found).SelectedIn != 0) ||
        (Found->Kind == TGdiKind::Brush && static_cast<TGdiBrush&>(*Found).Selections > 0) ||
        (Found->Kind == TGdiKind::Font && static_cast<TGdiFont&>(*Found).Selections > 0);
    if (Found->Stock || Selected) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    T.Objects.erase(Found->Key);
    // RestoreDC reads this flag to replace a deleted object that a saved state still refers to.
    Found->Deleted = true;
    --T.Live;
  }
  return true;
}

// Answers for bitmaps; other kinds give 0. A null Buffer asks for the size needed.
Integer GetObject(HGDIOBJ Object, Integer Size, void* Buffer) {
  auto Bitmap = Find<TGdiBitmap>(Object, TGdiKind::Bitmap);
  if (!Bitmap) return 0;
  if (!Buffer) return sizeof(BITMAP);
  if (Size < Integer(sizeof(BITMAP))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAP B;
  B.bmWidth = Bitmap->Width;
  B.bmHeight = Bitmap->Height;
  B.bmWidthBytes = Bitmap->Stride;
  B.bmPlanes = 1;
  B.bmBitsPixel = 32;
  // The pixel address is given out for bitmaps from CreateDIBSection alone; others report null.
  B.bmBits = Bitmap->Section ? Bitmap->Bits.get() : nullptr;
  std::memcpy(Buffer, &B, sizeof B);
  return sizeof(BITMAP);
}

// The handle is ignored: the count covers the whole table, all kinds together, without the stock
// objects.
DWORD GetGuiResources(HANDLE, DWORD Flags) {
  if (Flags != GR_GDIOBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  TGdiTable& T = GdiTable();
  std::lock_guard G(T.Lock);
  return T.Live;
}

HBRUSH CreateSolidBrush(COLORREF Color) {
  auto Brush = std::make_shared<TGdiBrush>();
  // Drops the top byte, so 0x01FF8040 is kept as 0xFF8040.
  Brush->Color = Color & 0xFFFFFF;
  return HandleOf<HBRUSH>(*AddObject(Brush));
}

HPALETTE CreatePalette(const LOGPALETTE* Palette) {
  if (!Palette || Palette->palNumEntries == 0 || Palette->palNumEntries > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto Made = std::make_shared<TGdiPalette>();
  const PALETTEENTRY* First = Palette->palPalEntry;
  // The entries run on past the one-element array that the platform's struct declares. They are
  // copied, so the caller may free its LOGPALETTE afterwards.
  Made->Entries.assign(First, First + Palette->palNumEntries);
  return HandleOf<HPALETTE>(*AddObject(Made));
}

UINT GetPaletteEntries(HPALETTE Palette, UINT Start, UINT Count, PALETTEENTRY* Entries) {
  auto Found = Find<TGdiPalette>(Palette, TGdiKind::Palette);
  if (!Found) return 0;
  const UINT Size = UINT(Found->Entries.size());
  if (!Entries) return Size;
  // Must come before the subtraction below, which is unsigned and would wrap. With 16 entries, a
  // Start of 10 and a Count of 20, the 6 entries from 10 to 15 are copied.
  if (Start >= Size) return 0;
  const UINT Copied = std::min(Count, Size - Start);
  std::copy_n(Found->Entries.begin() + Start, Copied, Entries);
  return Copied;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* Info, UINT Usage, void** Bits, HANDLE Section, DWORD) {
  // Cleared first, so that every failure below leaves the caller with null.
  if (Bits) *Bits = nullptr;
  // Only the top-down 32-bit layout is made: the callers draw in it directly, row 0 first.
  if (!Info || Info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || Usage != DIB_RGB_COLORS || Section ||
      Info->bmiHeader.biBitCount != 32 || Info->bmiHeader.biPlanes != 1 ||
      Info->bmiHeader.biCompression != BI_RGB || Info->bmiHeader.biHeight >= 0 ||
      Info->bmiHeader.biHeight == std::numeric_limits<LONG>::min()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A negative height means top-down rows, so -480 makes 480 of them. The smallest LONG was
  // refused above because it has no positive counterpart.
  auto Bitmap = NewBitmap(Info->bmiHeader.biWidth, -Info->bmiHeader.biHeight);
  if (!Bitmap) return nullptr;
  Bitmap->Section = true;
  AddObject(Bitmap);
  // This is the bitmap's own storage, not a copy: what the caller writes is what the DCs draw
  // from, and the pointer is good only while the bitmap lives.
  if (Bits) *Bits = Bitmap->Bits.get();
  return HandleOf<HBITMAP>(*Bitmap);
}

HBITMAP CreateCompatibleBitmap(HDC DC, Integer Width, Integer Height) {
  // The DC is checked for existence and not used further; null is accepted, and the bitmap is
  // 32-bit in any case.
  if (DC && !FindDC(DC)) return nullptr;
  auto Bitmap = NewBitmap(Width, Height);
  return Bitmap ? HandleOf<HBITMAP>(*AddObject(Bitmap)) : nullptr;
}

HBITMAP CreateBitmap(Integer Width, Integer Height, UINT Planes, UINT BitCount, const void* Bits) {
  if (Planes != 1 || BitCount != 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto Bitmap = NewBitmap(Width, Height);
  if (!Bitmap) return nullptr;
  // Bits must hold Width * 4 * Height bytes of packed rows, 1024 for a 16 by 16 bitmap. Without
  // Bits the pixels stay zero.
  if (Bits) std::memcpy(Bitmap->Bits.get(), Bits, size_t(Bitmap->Stride) * size_t(Height));
  return HandleOf<HBITMAP>(*AddObject(Bitmap));
}

// ---------------------------------------------------------------------------------------------
// Device contexts

HDC CreateCompatibleDC(HDC DC) {
  // Every DC is compatible with the screen; the screen's own DC may be named, as on the platform.
  if (DC) {
    auto Screen = FindDC(DC);
    if (!Screen) return nullptr;
    if (!Screen->Window) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  // Tested after the argument checks, so a call with a bad handle does not use up one of the
  // requested failures.
  if (TakeFailure(DCFailures)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // No window marks it as a memory DC, which DeleteDC accepts, and no bitmap gives it the stock
  // one.
  return HandleOf<HDC>(*AddDC(nullptr, nullptr));
}

Boolean DeleteDC(HDC DC) {
  // A window's DC goes back through ReleaseDC.
  return RemoveDC(DC, nullptr);
}

HGDIOBJ SelectObject(HDC DC, HGDIOBJ Object) {
  auto Target = FindDC(DC);
  if (!Target) return nullptr;
  TGdiTable& T = GdiTable();
  TGdiRef Found;
  {
    std::lock_guard G(T.Lock);
    Found = FindLocked(T, Object);
    // Regions are left for after the unlock, since SelectClipRgn does its own lookups.
    if (Found && Found->Kind != TGdiKind::Region) return SelectLocked(*Target, Found);
  }
  if (!Found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Integer Result = SelectClipRgn(DC, static_cast<HRGN>(Object));
  // For a region the answer is a complexity code in handle form, not the previous object:
  // SIMPLEREGION comes back as the value 2. It must not be selected back or deleted.
  return Result == ERROR ? nullptr : reinterpret_cast<HGDIOBJ>(NativeUInt(Result));
}

// Pushes a copy of the whole state and answers its level, counted from 1. The copy keeps its
// bitmap, brush and font in memory but does not add to their selection counts, so they can still
// be deleted; RestoreDC deals with that.
Integer SaveDC(HDC DC) {
  auto Object = FindDC(DC);
  if (!Object) return 0;
  Object->Saved.push_back(Object->State);
  return Integer(Object->Saved.size());
}

Boolean RestoreDC(HDC DC, Integer SavedDC) {
  auto Object = FindDC(DC);
  if (!Object) return false;
  Integer Levels = Integer(Object->Saved.size());
  // A negative number counts back from the newest save. With three levels, -1 means level 3 and -3
  // means level 1; a positive 2 restores level 2 and discards 2 and 3, leaving 1.
  Integer Level = SavedDC < 0 ? Levels + 1 + SavedDC : SavedDC;
  if (SavedDC == 0 || Level < 1 || Level > Levels) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Moved out first, because the resize below destroys this level and those above it.
  TDcState Back = std::move(Object->Saved[size_t(Level - 1)]);
  Object->Saved.resize(size_t(Level - 1));
  TGdiTable& T = GdiTable();
  {
    std::lock_guard G(T.Lock);
    // An object deleted since the save, or a bitmap another DC took meanwhile, gives way to the
    // stock object of its kind.
    std::shared_ptr<TGdiBitmap> Bitmap = Back.Bitmap;
    // SelectedIn is also set when the bitmap is in this very DC, hence the comparison with the
    // current one before it counts as taken.
    if (Bitmap->Deleted || (Bitmap != Object->State.Bitmap && Bitmap->SelectedIn != 0))
      Bitmap = T.StockBitmap;
    std::shared_ptr<TGdiBrush> Brush = Back.Brush->Deleted ? T.BlackBrush : Back.Brush;
    std::shared_ptr<TGdiFont> Font = Back.Font->Deleted ? T.GuiFont : Back.Font;
    // The objects go through SelectLocked instead of being assigned, so that the marks and counts
    // of the outgoing and incoming objects stay right. State must therefore still hold the
    // outgoing ones here.
    SelectLocked(*Object, Bitmap);
    SelectLocked(*Object, Brush);
    SelectLocked(*Object, Font);
  }
  // The remaining fields own no table objects and are copied directly. DeviceOrigin and SystemClip
  // are not taken from the saved state.
  Object->State.WindowOrg = Back.WindowOrg;
  Object->State.BrushOrg = Back.BrushOrg;
  Object->State.Clip = std::move(Back.Clip);
  Object->State.Text = Back.Text;
  return true;
}

Boolean SetWindowOrgEx(HDC DC, Integer X, Integer Y, POINT* Old) {
  auto Object = FindDC(DC);
  if (!Object) return false;
  // Kept as the offset from logical to surface coordinates: a window DC's origin on its
  // surface is folded in.
  const POINT D = Object->State.DeviceOrigin;
  if (Old)
    *Old = {Clamped(Int64(Object->State.WindowOrg.x) + D.x), Clamped(Int64(Object->State.WindowOrg.y) + D.y)};
  // With DeviceOrigin.x at 100 and X at 10, WindowOrg.x becomes -90, and ToDevice then sends
  // logical 10 to 10 + 90 = 100, the window's left edge on the surface. Old, above, undoes this by
  // adding DeviceOrigin back.
  Object->State.WindowOrg = {Clamped(Int64(X) - D.x), Clamped(Int64(Y) - D.y)};
  return true;
}

Boolean GetWindowOrgEx(HDC DC, POINT* Origin) {
  auto Object = FindDC(DC);
  if (!Object || !RectOk(Origin)) return false;
  const POINT D = Object->State.DeviceOrigin;
  *Origin = {Clamped(Int64(Object->State.WindowOrg.x) + D.x),
             Clamped(Int64(Object->State.WindowOrg.y) + D.y)};
  return true;
}

Boolean SetBrushOrgEx(HDC DC, Integer X, Integer Y, POINT* Old) {
  auto Object = FindDC(DC);
  if (!Object) return false;
  const POINT D = Object->State.DeviceOrigin;
  if (Old)
    *Old = {Clamped(Int64(Object->State.BrushOrg.x) - D.x), Clamped(Int64(Object->State.BrushOrg.y) - D.y)};
  // The opposite sign to the window origin: this is a position on the surface, not an offset to
  // subtract. With DeviceOrigin at (100, 50), a brush origin of (3, 4) is kept as (103, 54).
  Object->State.BrushOrg = {Clamped(Int64(X) + D.x), Clamped(Int64(Y) + D.y)};
  return true;
}

// ---------------------------------------------------------------------------------------------
// Regions

HRGN CreateRectRgn(Integer Left, Integer Top, Integer Right, Integer Bottom) {
  auto Rgn = std::make_shared<TGdiRegion>();
  Rgn->Region.SetRect({Left, Top, Right, Bottom});
  return HandleOf<HRGN>(*AddObject(Rgn));
}

// Replaces the whole shape under the same handle. DCs that already took the region as their clip
// keep their copies.
Boolean SetRectRgn(HRGN Rgn, Integer Left, Integer Top, Integer Right, Integer Bottom) {
  auto Object = FindRegion(Rgn);
  if (!Object) return false;
  Object->Region.SetRect({Left, Top, Right, Bottom});
  return true;
}

Integer OffsetRgn(HRGN Rgn, Integer DX, Integer DY) {
  auto Object = FindRegion(Rgn);
  if (!Object) return ERROR;
  Object->Region.Offset(DX, DY);
  return Object->Region.Complexity();
}

Integer GetRgnBox(HRGN Rgn, RECT* Box) {
  auto Object = FindRegion(Rgn);
  if (!Object || !RectOk(Box)) return ERROR;
  *Box = Object->Region.Box();
  return Object->Region.Complexity();
}

Integer CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, Integer Mode) {
  // One range test is enough because the modes are consecutive numbers from RGN_AND to RGN_COPY.
  if (Mode < RGN_AND || Mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  auto D = FindRegion(Dest);
  auto A = FindRegion(Src1);
  // A copy ignores Src2, which may then be null; A stands in so that the test below passes.
  auto B = Mode == RGN_COPY ? A : FindRegion(Src2);
  if (!D || !A || !B) return ERROR;
  if (Mode == RGN_COPY) {
    D->Region = A->Region;
  } else {
    // Into a fresh value, since Dest may be one of the sources.
    TRegion Result;
    if (!Result.Combine(A->Region, B->Region, Mode)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return ERROR;
    }
    // Assigned only after the combination succeeded, so a failure leaves Dest as it was.
    D->Region = Result;
  }
  return D->Region.Complexity();
}

// A null Data asks for the size: two rectangles need 32 + 2 * 16 = 64 bytes. On success the answer
// is the Count passed in, even when that is more than needed.
DWORD GetRegionData(HRGN Rgn, DWORD Count, RGNDATA* Data) {
  auto Object = FindRegion(Rgn);
  if (!Object) return 0;
  std::vector<RECT> Rects = Object->Region.Rects();
  DWORD Needed = DWORD(sizeof(RGNDATAHEADER) + Rects.size() * sizeof(RECT));
  if (!Data) return Needed;
  if (Count < Needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  RGNDATAHEADER H;
  H.dwSize = sizeof(RGNDATAHEADER);
  H.iType = RDH_RECTANGLES;
  H.nCount = DWORD(Rects.size());
  H.nRgnSize = DWORD(Rects.size() * sizeof(RECT));
  H.rcBound = Object->Region.Box();
  auto* Bytes = reinterpret_cast<Byte*>(Data);
  std::memcpy(Bytes, &H, sizeof H);
  // An empty region writes the header alone; its vector's data pointer may be null, which memcpy
  // does not accept even for zero bytes.
  if (!Rects.empty()) std::memcpy(Bytes + sizeof H, Rects.data(), Rects.size() * sizeof(RECT));
  return Count;
}

HRGN ExtCreateRegion(const XFORM* Transform, DWORD Count, const RGNDATA* Data) {
  if (Transform || !Data || Count < sizeof(RGNDATAHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RGNDATAHEADER H;
  std::memcpy(&H, static_cast<const void*>(Data), sizeof H);
  // Takes the layout that GetRegionData writes. Dividing the space left avoids a product that
  // could overflow: a Count of 64 allows (64 - 32) / 16 = 2 rectangles. Count was checked against
  // the header size above, so the subtraction cannot wrap.
  if (H.dwSize != sizeof(RGNDATAHEADER) || H.iType != RDH_RECTANGLES ||
      H.nCount > (Count - sizeof(RGNDATAHEADER)) / sizeof(RECT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto Rgn = std::make_shared<TGdiRegion>();
  // The rectangles follow the header, at a RECT's alignment in every RGNDATA.
  const auto* Rects = reinterpret_cast<const RECT*>(reinterpret_cast<const Byte*>(Data) + sizeof H);
  if (!Rgn->Region.SetRects(Rects, H.nCount)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return HandleOf<HRGN>(*AddObject(Rgn));
}

// ---------------------------------------------------------------------------------------------
// Clipping

Integer SelectClipRgn(HDC DC, HRGN Rgn) {
  auto Object = FindDC(DC);
  if (!Object) return ERROR;
  if (!Rgn) {
    Object->State.Clip.reset();
    return SIMPLEREGION;
  }
  auto Region = FindRegion(Rgn);
  if (!Region) return ERROR;
  // The clip is a copy, so the caller may change or delete its region afterwards. The shift turns
  // window coordinates into surface ones; the window origin plays no part, unlike in
  // IntersectClipRect.
  Object->State.Clip = Region->Region;
  Object->State.Clip->Offset(Object->State.DeviceOrigin.x, Object->State.DeviceOrigin.y);
  return Visible(Object->State).Complexity();
}

// Answers -1 for a bad handle, 0 without a clip, leaving Rgn as it was, and 1 when Rgn received
// the clip. SystemClip is not reported.
Integer GetClipRgn(HDC DC, HRGN Rgn) {
  auto Object = FindDC(DC);
  auto Region = Object ? FindRegion(Rgn) : nullptr;
  if (!Region) return -1;
  if (!Object->State.Clip) return 0;
  Region->Region = *Object->State.Clip;
  Region->Region.Offset(-Object->State.DeviceOrigin.x, -Object->State.DeviceOrigin.y);
  return 1;
}

namespace {

// Combines the clip (the whole surface without one) with a logical rectangle.
Integer ClipWithRect(HDC DC, Integer Left, Integer Top, Integer Right, Integer Bottom, Integer Mode) {
  auto Object = FindDC(DC);
  if (!Object) return ERROR;
  TDcState& S = Object->State;
  TRegion Rect(ToDevice(S, {Left, Top, Right, Bottom}));
  // Starting from the surface gives an exclusion something to cut from: on a 100 by 100 surface
  // with no clip, excluding {0, 0, 100, 40} leaves {0, 40, 100, 100}.
  TRegion Start = S.Clip ? *S.Clip : TRegion(SurfaceOf(S));
  TRegion Result;
  if (!Result.Combine(Start, Rect, Mode)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return ERROR;
  }
  // Stored after the combination succeeded, so the old clip survives a failure. The clip is kept
  // in surface coordinates, and a later change of the window origin does not move it.
  S.Clip = std::move(Result);
  return Visible(S).Complexity();
}

}  // namespace

Integer IntersectClipRect(HDC DC, Integer Left, Integer Top, Integer Right, Integer Bottom) {
  return ClipWithRect(DC, Left, Top, Right, Bottom, RGN_AND);
}

Integer ExcludeClipRect(HDC DC, Integer Left, Integer Top, Integer Right, Integer Bottom) {
  return ClipWithRect(DC, Left, Top, Right, Bottom, RGN_DIFF);
}

Integer GetClipBox(HDC DC, RECT* Box) {
  auto Object = FindDC(DC);
  if (!Object || !RectOk(Box)) return ERROR;
  const TDcState& S = Object->State;
  TRegion V = Visible(S);
  RECT B = V.Box();
  // The box goes back to logical coordinates: with an origin of (10, 0), a visible span of 0 to
  // 100 is reported as 10 to 110. The box of an empty region is not moved.
  if (V.Complexity() != NULLREGION)
    B = {Clamped(Int64(B.left) + S.WindowOrg.x), Clamped(Int64(B.top) + S.WindowOrg.y),
         Clamped(Int64(B.right) + S.WindowOrg.x), Clamped(Int64(B.bottom) + S.WindowOrg.y)};
  *Box = B;
  return V.Complexity();
}

Boolean RectVisible(HDC DC, const RECT* Rect) {
  auto Object = FindDC(DC);
  if (!Object || !RectOk(Rect)) return false;
  return Visible(Object->State).Intersects(ToDevice(Object->State, *Rect));
}

// ---------------------------------------------------------------------------------------------
// Drawing

Integer FillRect(HDC DC, const RECT* Rect, HBRUSH Brush) {
  auto Object = FindDC(DC);
  auto Fill = Object ? Find<TGdiBrush>(Brush, TGdiKind::Brush) : nullptr;
  if (!Fill || !RectOk(Rect)) return 0;
  const TDcState& S = Object->State;
  // B, G, R and alpha 0: the platform's fills never write alpha.
  const Byte Pixel[4] = {GetBValue(Fill->Color), GetGValue(Fill->Color), GetRValue(Fill->Color), 0};
  uint32_t Word;
  // Copying bytes fixes the order in memory. RGB(0x11, 0x22, 0x33) is stored as 33 22 11 00, which
  // is the word 0x00112233 on a little-endian target.
  std::memcpy(&Word, Pixel, 4);
  RECT R = ToDevice(S, *Rect);
  // An empty or inverted rectangle draws nothing and counts as success.
  if (R.left >= R.right || R.top >= R.bottom) return 1;
  for (const RECT& Part : DrawRects(S, R)) {
    if (Fill->Pattern) {
      FillWithPattern(*S.Bitmap, Part, *Fill->Pattern, S.BrushOrg);
      continue;
    }
    // pixman stores the word as it stands, with its wide stores, on every one of its paths.
    TGdiBitmap& B = *S.Bitmap;
    // pixman takes the stride in 32-bit words, hence the division by 4.
    pixman_fill(reinterpret_cast<uint32_t*>(B.Bits.get()), B.Stride / 4, 32, Part.left, Part.top,
                Part.right - Part.left, Part.bottom - Part.top, Word);
  }
  return 1;
}

// Clips the destination, maps each remaining part back to source rows and columns through
// SourceRun, and copies those. Destination pixels whose source falls outside the source bitmap are
// left unchanged, and the source DC's clip is not consulted.
Boolean StretchBlt(HDC Dest, Integer X, Integer Y, Integer Width, Integer Height, HDC Src, Integer XSrc,
                   Integer YSrc, Integer WidthSrc, Integer HeightSrc, DWORD Rop) {
  auto D = FindDC(Dest);
  auto S = D ? FindDC(Src) : nullptr;
  if (!S) return false;
  if (Rop != SRCCOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Zero and negative sizes succeed without drawing; nothing is mirrored.
  if (Width <= 0 || Height <= 0 || WidthSrc <= 0 || HeightSrc <= 0) return true;
  const TDcState& DS = D->State;
  const TDcState& SS = S->State;
  const TGdiBitmap& From = *SS.Bitmap;
  TGdiBitmap& To = *DS.Bitmap;
  // The first destination pixel in 64 bits for the sampling; the clamped rectangle for the
  // drawing, which the surface bounds anyway.
  const Int64 Left = Int64(X) - DS.WindowOrg.x, Top = Int64(Y) - DS.WindowOrg.y;
  const TAxis XAxis{Left, Width, Int64(XSrc) - SS.WindowOrg.x, WidthSrc};
  const TAxis YAxis{Top, Height, Int64(YSrc) - SS.WindowOrg.y, HeightSrc};
  const RECT R{Clamped(Left), Clamped(Top), Clamped(Left + Width), Clamped(Top + Height)};
  // A copy within one bitmap reads from a snapshot, so overlapping parts read the old pixels.
  std::unique_ptr<Byte[]> Copy;
  const Byte* Bits = From.Bits.get();
  // The bitmaps are compared, not the DCs, because two DCs can share one, as memory DCs do with
  // the stock bitmap.
  if (&From == &To) {
    size_t Bytes = size_t(From.Stride) * size_t(From.Height);
    Copy.reset(new (std::nothrow) Byte[Bytes]);
    if (!Copy) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    std::memcpy(Copy.get(), Bits, Bytes);
    Bits = Copy.get();
  }
  for (const RECT& Part : DrawRects(DS, R)) {
    const TSourceRun Rows = SourceRun(YAxis, Part.top, Part.bottom, From.Height);
    const TSourceRun Columns = SourceRun(XAxis, Part.left, Part.right, From.Width);
    if (Rows.Empty() || Columns.Empty()) continue;
    // Whole rows of both bitmaps, unstretched: one block.
    if (Rows.Shifted && Columns.Shifted && Columns.First == 0 && Columns.Last == To.Width &&
        To.Width == From.Width && Columns.Shift == 0) {
      // Equal widths mean equal strides, since NewBitmap packs its rows, so consecutive rows form
      // one run of bytes in both bitmaps.
      std::memcpy(PixelAt(To, 0, Rows.First), Bits + size_t(Rows.SourceOf(Rows.First)) * size_t(From.Stride),
                  size_t(Rows.Last - Rows.First) * size_t(To.Stride));
      continue;
    }
    for (Integer DY = Rows.First; DY < Rows.Last; ++DY) {
      // Addressed from Bits, not through PixelAt, because Bits may be the snapshot.
      const Byte* Row = Bits + size_t(Rows.SourceOf(DY)) * size_t(From.Stride);
      Byte* Target = PixelAt(To, Columns.First, DY);
      if (Columns.Shifted) {
        std::memcpy(Target, Row + size_t(Columns.SourceOf(Columns.First)) * 4,
                    size_t(Columns.Last - Columns.First) * 4);
        continue;
      }
      // Sources has one entry for each destination pixel from Columns.First on, so Target advances
      // in step with it. The list is worked out once per part and serves all of its rows.
      for (Integer SX : Columns.Sources) {
        std::memcpy(Target, Row + size_t(SX) * 4, 4);
        Target += 4;
      }
    }
  }
  return true;
}

// Equal sizes make both axes unstretched, so SourceRun takes its shift path and rows are copied
// whole.
Boolean BitBlt(HDC Dest, Integer X, Integer Y, Integer Width, Integer Height, HDC Src, Integer XSrc,
               Integer YSrc, DWORD Rop) {
  return StretchBlt(Dest, X, Y, Width, Height, Src, XSrc, YSrc, Width, Height, Rop);
}

COLORREF GetPixel(HDC DC, Integer X, Integer Y) {
  auto Object = FindDC(DC);
  if (!Object) return CLR_INVALID;
  const TDcState& S = Object->State;
  const Int64 DX = Int64(X) - S.WindowOrg.x, DY = Int64(Y) - S.WindowOrg.y;
  // Compared in 64 bits before narrowing, so a far coordinate cannot wrap onto the surface.
  if (DX < 0 || DY < 0 || DX >= S.Bitmap->Width || DY >= S.Bitmap->Height) return CLR_INVALID;
  // A pixel hidden by the clip answers CLR_INVALID, just like one off the surface.
  if (!Visible(S).Contains(Integer(DX), Integer(DY))) return CLR_INVALID;
  const Byte* P = PixelAt(*S.Bitmap, Integer(DX), Integer(DY));
  // Memory holds B, G, R while RGB takes red first; alpha is dropped.
  return RGB(P[2], P[1], P[0]);
}

// =============================================================================================
// Shared with the routines of the other files (GdiObjects.h)

namespace gdi_detail {

std::shared_ptr<TGdiDC> AddDC(const std::shared_ptr<TGdiBitmap>& Bitmap, HWND Window) {
  auto Object = std::make_shared<TGdiDC>();
  Object->Window = Window;
  TGdiTable& T = GdiTable();
  std::lock_guard G(T.Lock);
  Object->State.Bitmap = Bitmap ? Bitmap : T.StockBitmap;
  Object->State.Brush = T.BlackBrush;
  // Counted like any selection, so that the decrement in SelectLocked or RemoveDC balances it.
  ++T.BlackBrush->Selections;
  // A new DC draws text in the stock font.
  Object->State.Font = T.GuiFont;
  ++T.GuiFont->Selections;
  AddLocked(T, Object);
  return Object;
}

Boolean RemoveDC(HDC DC, HWND Window) {
  TGdiTable& T = GdiTable();
  // Declared outside the locked block so that the DC and its saved states, if this is the last
  // reference, are destroyed after the unlock.
  std::shared_ptr<TGdiDC> Object;
  {
    std::lock_guard G(T.Lock);
    TGdiRef Found = FindLocked(T, DC);
    if (!Found || Found->Kind != TGdiKind::DC) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    Object = std::static_pointer_cast<TGdiDC>(Found);
    // The caller must name the window the DC was made for. DeleteDC passes null, which matches
    // memory DCs and is refused for a window's.
    if (Object->Window != Window) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    TDcState& S = Object->State;
    // Gives back what the DC held: the bitmap may now be selected elsewhere or deleted, and the
    // brush and font lose one selection each.
    if (!S.Bitmap->Stock) S.Bitmap->SelectedIn = 0;
    --S.Brush->Selections;
    --S.Font->Selections;
    T.Objects.erase(Object->Key);
    Object->Deleted = true;
    --T.Live;
  }
  return true;
}

// Does the work of ToDevice for edges already in 64 bits, so a caller can pass a left edge plus a
// width without overflowing first.
RECT DeviceRect(const TDcState& S, Int64 Left, Int64 Top, Int64 Right, Int64 Bottom) {
  const Int64 X = S.WindowOrg.x, Y = S.WindowOrg.y;
  return {Clamped(Left - X), Clamped(Top - Y), Clamped(Right - X), Clamped(Bottom - Y)};
}

}  // namespace gdi_detail
