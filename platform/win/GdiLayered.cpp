// Layered windows, window regions and redraws: stopgaps that check their arguments as the
// platform does and record what they were given on the window object, where the window core
// takes them over. The window region is owned by the record, so it is deleted whichever way the
// window goes (DestroyWindow, the end of its thread, the module's end).
#include <cstring>
#include <utility>

#include "platform/win/GdiObjects.h"
#include "platform/win/WindowGeometry.h"
#include "platform/win/WindowObjects.h"

using namespace gdi_detail;
using namespace win_detail;

namespace {

Boolean Fail(Cardinal Error) {
  SetLastError(Error);
  return false;
}

// Deletes a region the window owned without disturbing the last error of whatever call let the
// window go; at the module's end the object table may be gone already, and then so is the region.
void DeleteOwnedRegion(HRGN Rgn) {
  if (!Rgn) return;
  const Cardinal Error = GetLastError();
  DeleteObject(Rgn);
  SetLastError(Error);
}

}  // namespace

namespace win_detail {

// Fields guarded by the window table lock.
struct TGdiWindowRecord {
  TGdiWindowRecord() = default;
  TGdiWindowRecord(const TGdiWindowRecord&) = delete;
  TGdiWindowRecord& operator=(const TGdiWindowRecord&) = delete;
  ~TGdiWindowRecord() { DeleteOwnedRegion(Region); }

  TLayeredWindowRecord Layered;
  HRGN Region = nullptr;
  Integer Redraws = 0;
  UINT RedrawFlags = 0;
};

}  // namespace win_detail

namespace {

// Runs Step on the window's record (made on first use) with the window table lock held; false
// with ERROR_INVALID_WINDOW_HANDLE when there is no such window, else what Step answers.
template <class F>
Boolean ChangeRecord(HWND Wnd, F&& Step) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  if (!W->GdiRecord) W->GdiRecord = std::make_shared<TGdiWindowRecord>();
  return Step(*W->GdiRecord);
}

// What Read answers of the window's record, or Default without one.
template <class T, class F>
T ReadRecord(HWND Wnd, T Default, F&& Read) {
  TWindowSystem& S = Tables();
  std::lock_guard G(S.Lock);
  TWindowRef W = FindWindowLocked(S, Wnd);
  if (!W || !W->GdiRecord) return Default;
  return Read(*W->GdiRecord);
}

// Copies Size pixels at SrcPos of a DC's bitmap; false with the last error set when the
// rectangle leaves the bitmap.
Boolean CopySource(HDC Src, const POINT& SrcPos, const SIZE& Size, TBytes& Bits) {
  auto Source = FindDC(Src);
  if (!Source) return false;
  const TDcState& S = Source->State;
  const TGdiBitmap& From = *S.Bitmap;
  const Int64 X = Int64(SrcPos.x) - S.WindowOrg.x, Y = Int64(SrcPos.y) - S.WindowOrg.y;
  if (Size.cx <= 0 || Size.cy <= 0 || X < 0 || Y < 0 || X + Size.cx > From.Width || Y + Size.cy > From.Height)
    return Fail(ERROR_INVALID_PARAMETER);
  const size_t Row = size_t(Size.cx) * 4;
  Bits.resize(Row * size_t(Size.cy));
  for (Integer I = 0; I < Size.cy; ++I)
    std::memcpy(Bits.data() + Row * size_t(I), PixelAt(From, Integer(X), Integer(Y) + I), Row);
  return true;
}

}  // namespace

Boolean UpdateLayeredWindow(HWND Wnd, HDC Dst, const POINT* Pos, const SIZE* Size, HDC Src,
                            const POINT* SrcPos, COLORREF, const BLENDFUNCTION* Blend, DWORD Flags) {
  if (!IsWindow(Wnd)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // The platform asks the window's own style, as set by its creator or by SetWindowLongPtrW.
  if ((DWORD(GetWindowLongPtrW(Wnd, GWL_EXSTYLE)) & WS_EX_LAYERED) == 0) return Fail(ERROR_INVALID_PARAMETER);
  constexpr DWORD Opaque = 4;  // ULW_OPAQUE
  if ((Flags != ULW_ALPHA && Flags != Opaque) || (Flags == ULW_ALPHA && !Blend) ||
      (Blend && (Blend->BlendOp != AC_SRC_OVER || Blend->BlendFlags != 0 ||
                 (Blend->AlphaFormat & ~AC_SRC_ALPHA) != 0)))
    return Fail(ERROR_INVALID_PARAMETER);
  const BLENDFUNCTION Used = Blend ? *Blend : BLENDFUNCTION{AC_SRC_OVER, 0, 255, 0};
  if (Dst && !Find<TGdiDC>(Dst, TGdiKind::DC)) return false;
  TBytes Bits;  // the old bits leave with it, after the lock
  if (Src) {
    if (!Size || !SrcPos) return Fail(ERROR_INVALID_PARAMETER);
    if (!CopySource(Src, *SrcPos, *Size, Bits)) return false;
  }
  if (!ChangeRecord(Wnd, [&](TGdiWindowRecord& R) {
        TLayeredWindowRecord& L = R.Layered;
        // Without a source the picture stays, and so must its size.
        if (!Src && Size && !(*Size == L.Size)) return Fail(ERROR_INVALID_PARAMETER);
        if (Pos) L.Position = *Pos;
        if (Src) {
          L.Size = *Size;
          L.Bits.swap(Bits);
          if (Flags == Opaque)
            for (size_t I = 3; I < L.Bits.size(); I += 4)
              L.Bits[I] = 255;
        }
        L.Blend = Used;
        ++L.Updates;
        return true;
      }))
    return false;
  // The window takes the place and size of its picture.
  const TLayeredWindowRecord L = LayeredWindowOf(Wnd);
  if (Pos || Src) {
    RECT Now;
    GetWindowRect(Wnd, &Now);
    const POINT At = Pos ? *Pos : POINT{Now.left, Now.top};
    const SIZE Sz = Src ? L.Size : SIZE{Now.right - Now.left, Now.bottom - Now.top};
    SetWindowPos(Wnd, nullptr, At.x, At.y, Sz.cx, Sz.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  SyncPeers();
  return true;
}

Integer SetWindowRgn(HWND Wnd, HRGN Rgn, Boolean Redraw) {
  if (Rgn && !Find<TGdiRegion>(Rgn, TGdiKind::Region)) return 0;
  HRGN Old = nullptr;
  if (!ChangeRecord(Wnd, [&](TGdiWindowRecord& R) {
        Old = std::exchange(R.Region, Rgn);
        return true;
      }))
    return 0;
  if (Old != Rgn) DeleteOwnedRegion(Old);
  SyncPeers();
  if (Redraw) {
    // What the old region hid and what the new one hides are drawn again, in the window and in
    // what lies under it.
    HWND Parent = GetAncestor(Wnd, GA_PARENT);
    RECT R;
    GetWindowRect(Wnd, &R);
    if (Parent && Parent != GetDesktopWindow()) {
      MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT*>(&R), 2);
      RedrawWindowCore(Parent, &R, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    RedrawWindowCore(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  return 1;
}

Boolean RedrawWindow(HWND Wnd, const RECT* Update, HRGN UpdateRgn, UINT Flags) {
  if (!ChangeRecord(Wnd, [Flags](TGdiWindowRecord& R) {
        ++R.Redraws;
        R.RedrawFlags = Flags;
        return true;
      }))
    return false;
  return RedrawWindowCore(Wnd, Update, UpdateRgn, Flags);
}

namespace win_detail {

std::optional<TRegion> WindowShapeLocked(const TWindowObject& W) {
  if (!W.GdiRecord || !W.GdiRecord->Region) return std::nullopt;
  auto R = FindRegion(W.GdiRecord->Region);
  if (!R) return std::nullopt;
  return R->Region;
}

const TLayeredWindowRecord* LayeredBitsLocked(const TWindowObject& W) {
  if (!W.GdiRecord || W.GdiRecord->Layered.Bits.empty() || !(W.ExStyle & WS_EX_LAYERED)) return nullptr;
  return &W.GdiRecord->Layered;
}

}  // namespace win_detail

TLayeredWindowRecord LayeredWindowOf(HWND Wnd) {
  return ReadRecord(Wnd, TLayeredWindowRecord{}, [](const TGdiWindowRecord& R) { return R.Layered; });
}

HRGN WindowRegionOf(HWND Wnd) {
  return ReadRecord(Wnd, HRGN(nullptr), [](const TGdiWindowRecord& R) { return R.Region; });
}

Integer RedrawCountOf(HWND Wnd) {
  return ReadRecord(Wnd, Integer(0), [](const TGdiWindowRecord& R) { return R.Redraws; });
}

UINT RedrawFlagsOf(HWND Wnd) {
  return ReadRecord(Wnd, UINT(0), [](const TGdiWindowRecord& R) { return R.RedrawFlags; });
}
