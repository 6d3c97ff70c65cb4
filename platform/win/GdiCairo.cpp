// The cairo surface of a DC. The surface takes a reference on the bitmap through its user data,
// dropped when cairo destroys the surface, so the pixels outlive a DeleteObject of the bitmap.
#include "platform/win/GdiCairo.h"

#include <memory>
#include <new>

#include "platform/rtl/System.Events.h"
#include "platform/win/GdiObjects.h"

using namespace gdi_detail;

namespace {

const cairo_user_data_key_t BitmapKey{};

void ReleaseBitmap(void* Data) {
  delete static_cast<std::shared_ptr<TGdiBitmap>*>(Data);
}

// The surface over a DC's bitmap, or nullptr with the last error set.
cairo_surface_t* SurfaceOver(const std::shared_ptr<TGdiBitmap>& Bitmap) {
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(
      Bitmap->Bits.get(), CAIRO_FORMAT_ARGB32, Bitmap->Width, Bitmap->Height, Bitmap->Stride);
  auto* Hold = new (std::nothrow) std::shared_ptr<TGdiBitmap>(Bitmap);
  if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS || !Hold ||
      cairo_surface_set_user_data(Surface, &BitmapKey, Hold, ReleaseBitmap) != CAIRO_STATUS_SUCCESS) {
    delete Hold;
    cairo_surface_destroy(Surface);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return Surface;
}

}  // namespace

cairo_surface_t* CreateCairoSurfaceForDC(HDC DC) {
  auto Object = FindDC(DC);
  return Object ? SurfaceOver(Object->State.Bitmap) : nullptr;
}

cairo_t* CreateCairoForDC(HDC DC) {
  auto Object = FindDC(DC);
  if (!Object) return nullptr;
  const TDcState& S = Object->State;
  cairo_surface_t* Surface = SurfaceOver(S.Bitmap);
  if (!Surface) return nullptr;
  cairo_t* Context = cairo_create(Surface);
  cairo_surface_destroy(Surface);  // the context holds it now
  if (cairo_status(Context) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(Context);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The clip in device coordinates, before the translation; an empty clip path clips everything.
  if (S.Clip || S.SystemClip) {
    for (const RECT& R : Visible(S).Rects())
      cairo_rectangle(Context, R.left, R.top, R.right - R.left, R.bottom - R.top);
    cairo_clip(Context);
  }
  cairo_translate(Context, -double(S.WindowOrg.x), -double(S.WindowOrg.y));
  return Context;
}

void CairoRoundedRect(cairo_t* Cr, double X, double Y, double W, double H, double R) {
  constexpr double Pi = 3.14159265358979323846;
  cairo_new_sub_path(Cr);
  cairo_arc(Cr, X + W - R, Y + R, R, -Pi / 2, 0);
  cairo_arc(Cr, X + W - R, Y + H - R, R, 0, Pi / 2);
  cairo_arc(Cr, X + R, Y + H - R, R, Pi / 2, Pi);
  cairo_arc(Cr, X + R, Y + R, R, Pi, 3 * Pi / 2);
  cairo_close_path(Cr);
}
