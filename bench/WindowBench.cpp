// The window core against cairo and pixman doing the drawing and the region arithmetic alone:
// a full repaint of a 1920 x 1080 window with 50 children (invalidate, the look's WM_PAINT for
// each, BeginPaint, FillRect, EndPaint, the present) against the same 51 rectangles filled
// straight into a cairo image surface; and 1,000 small rectangles invalidated and the paint
// region taken (GetUpdateRgn) against pixman_region32_union of the same rectangles.
// Report the ratio of each Window_ case to its Cairo_ or Pixman_ case.
#include "BenchMain.h"

#include <cairo.h>
#include <pixman.h>

#include <vector>

#include "platform/win/Messages.h"
#include "platform/win/Painting.h"
#include "platform/win/WindowClient.h"
#include "platform/win/WindowGeometry.h"

namespace {

// A sixth row of children would start at Y = 5 * 210 + 5 = 1055 and run past the bottom edge, so
// 50 is the most this grid holds.
constexpr Integer Width = 1920, Height = 1080, Children = 50, Small = 1000;

// Ten columns with 10 pixels between neighbours, so no two children overlap. Child 49 gives column
// 9, row 4: (1715, 845, 1895, 1045).
RECT ChildRect(Integer I) {
  const Integer X = (I % 10) * 190 + 5, Y = (I / 10) * 210 + 5;
  return {X, Y, X + 180, Y + 200};
}

// The modulo wraps each coordinate early enough that the 12-pixel square stays inside the window.
// For I = 60, X = 2220 % 1904 = 316 and Y = 3180 % 1064 = 1052.
RECT SmallRect(Integer I) {
  const Integer X = (I * 37) % (Width - 16), Y = (I * 53) % (Height - 16);
  return {X, Y, X + 12, Y + 12};
}

// Serves the top window and its children alike. BeginPaint validates the update region; without it
// WM_PAINT would keep coming and Pump would not return. The brush is made on the first paint and
// kept for later ones.
LRESULT FillProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg != WM_PAINT) return DefWindowProcW(Wnd, Msg, wParam, lParam);
  PAINTSTRUCT P;
  HDC DC = BeginPaint(Wnd, &P);
  static HBRUSH Brush = CreateSolidBrush(RGB(40, 120, 200));
  RECT R;
  GetClientRect(Wnd, &R);
  FillRect(DC, &R, Brush);
  EndPaint(Wnd, &P);
  return 0;
}

HWND Top = nullptr;

void Pump() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&M);
}

void BM_Window_FullRepaint(benchmark::State& State) {
  for (auto _ : State) {
    // Only marks the windows as needing paint; the drawing happens as Pump dispatches the
    // messages.
    RedrawWindow(Top, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    Pump();
  }
}

void BM_Cairo_FullRepaint(benchmark::State& State) {
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
  cairo_t* Cr = cairo_create(Surface);
  // SOURCE replaces the pixels instead of blending with the previous frame.
  cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
  for (auto _ : State) {
    cairo_set_source_rgb(Cr, 0.5, 0.5, 0.5);
    cairo_rectangle(Cr, 0, 0, Width, Height);
    cairo_fill(Cr);
    cairo_set_source_rgb(Cr, 40 / 255.0, 120 / 255.0, 200 / 255.0);
    for (Integer I = 0; I < Children; ++I) {
      const RECT R = ChildRect(I);
      cairo_rectangle(Cr, R.left, R.top, R.right - R.left, R.bottom - R.top);
      cairo_fill(Cr);
    }
    cairo_surface_flush(Surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(Surface));
  }
  cairo_destroy(Cr);
  cairo_surface_destroy(Surface);
}

void BM_Window_InvalidateSmallRects(benchmark::State& State) {
  HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
  for (auto _ : State) {
    for (Integer I = 0; I < Small; ++I) {
      const RECT R = SmallRect(I);
      // No messages are pumped in this loop, so the rectangles gather in Top's update region
      // unpainted.
      InvalidateRect(Top, &R, false);
    }
    benchmark::DoNotOptimize(GetUpdateRgn(Top, Rgn, false));
    // Empties the update region, so that each iteration builds it from nothing, as the pixman side
    // does with a new Region.
    ValidateRect(Top, nullptr);
  }
  DeleteObject(Rgn);
}

void BM_Pixman_UnionSmallRects(benchmark::State& State) {
  for (auto _ : State) {
    pixman_region32_t Region, Rect;
    pixman_region32_init(&Region);
    for (Integer I = 0; I < Small; ++I) {
      const RECT R = SmallRect(I);
      // pixman takes a width and height here, not the right and bottom edges.
      pixman_region32_init_rect(&Rect, R.left, R.top, unsigned(R.right - R.left), unsigned(R.bottom - R.top));
      pixman_region32_union(&Region, &Region, &Rect);
      pixman_region32_fini(&Rect);
    }
    benchmark::DoNotOptimize(pixman_region32_n_rects(&Region));
    pixman_region32_fini(&Region);
  }
}

}  // namespace

BENCHMARK(BM_Window_FullRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cairo_FullRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Window_InvalidateSmallRects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_UnionSmallRects)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  setenv("OXC_BACKEND", "headless", 1);
  auto Prepare = [] {
    SetScreenSurface(Width, Height, 96);
    WNDCLASSW C{};
    C.lpfnWndProc = FillProc;
    C.hInstance = HInstance;
    // A system colour used as a class brush is passed as its index plus one, which keeps index 0
    // distinct from a null brush.
    C.hbrBackground = reinterpret_cast<HBRUSH>(NativeUInt(COLOR_BTNFACE + 1));
    C.lpszClassName = u"WindowBench";
    if (!RegisterClassW(&C)) return 1;
    // A popup without border or caption has a client area of the full Width x Height, matching the
    // cairo surface.
    Top = CreateWindowExW(0, u"WindowBench", u"", WS_POPUP | WS_VISIBLE, 0, 0, Width, Height, nullptr,
                          nullptr, HInstance, nullptr);
    if (!Top) return 1;
    for (Integer I = 0; I < Children; ++I) {
      const RECT R = ChildRect(I);
      if (!CreateWindowExW(0, u"WindowBench", u"", WS_CHILD | WS_VISIBLE, R.left, R.top, R.right - R.left,
                           R.bottom - R.top, Top, nullptr, HInstance, nullptr))
        return 1;
    }
    // Handles the first paints here, outside the timed loops.
    Pump();
    return 0;
  };
  auto Finish = [] {
    // Destroying Top destroys its children too; it is null if Prepare failed before creating it.
    if (Top) DestroyWindow(Top);
  };
  return oxBenchMain(argc, argv, "cairo and pixman", Prepare, Finish);
}
