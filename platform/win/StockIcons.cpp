// The built-in icons: each a few cairo paths on a 32-unit grid, filled with a soft vertical
// gradient, and the table of the shared ones by kind and size.
#include "platform/win/StockIcons.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win/GdiCairo.h"
#include "platform/win/GdiObjects.h"
#include "platform/win/SystemSettings.h"

using namespace gdi_detail;

namespace {

constexpr double Pi = 3.14159265358979323846;

struct TColor {
  double R, G, B;
};

TColor Rgb(unsigned V) {
  return {double((V >> 16) & 0xFF) / 255.0, double((V >> 8) & 0xFF) / 255.0, double(V & 0xFF) / 255.0};
}

void Source(cairo_t* Cr, unsigned V) {
  const TColor C = Rgb(V);
  cairo_set_source_rgb(Cr, C.R, C.G, C.B);
}

// Fills the current path from Top's colour at y = Y0 to Bottom's at y = Y1.
void FillGradient(cairo_t* Cr, unsigned Top, unsigned Bottom, double Y0, double Y1) {
  cairo_pattern_t* P = cairo_pattern_create_linear(0, Y0, 0, Y1);
  const TColor A = Rgb(Top), B = Rgb(Bottom);
  cairo_pattern_add_color_stop_rgb(P, 0, A.R, A.G, A.B);
  cairo_pattern_add_color_stop_rgb(P, 1, B.R, B.G, B.B);
  cairo_set_source(Cr, P);
  cairo_fill(Cr);
  cairo_pattern_destroy(P);
}

// The round badge of the error, question and information icons, with a thin darker rim that
// keeps it apart from a background of its own colour.
void Badge(cairo_t* Cr, unsigned Top, unsigned Bottom, unsigned Rim) {
  cairo_arc(Cr, 16, 16, 15, 0, 2 * Pi);
  FillGradient(Cr, Top, Bottom, 1, 31);
  cairo_arc(Cr, 16, 16, 14.75, 0, 2 * Pi);
  cairo_set_line_width(Cr, 0.5);
  Source(Cr, Rim);
  cairo_stroke(Cr);
}

void Stroke(cairo_t* Cr, unsigned Color, double Width) {
  cairo_set_line_width(Cr, Width);
  cairo_set_line_cap(Cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(Cr, CAIRO_LINE_JOIN_ROUND);
  Source(Cr, Color);
  cairo_stroke(Cr);
}

void Dot(cairo_t* Cr, unsigned Color, double X, double Y, double Radius) {
  cairo_arc(Cr, X, Y, Radius, 0, 2 * Pi);
  Source(Cr, Color);
  cairo_fill(Cr);
}

constexpr unsigned White = 0xFFFFFF;

void DrawError(cairo_t* Cr) {
  Badge(Cr, 0xF1515A, 0xC42B1C, 0xA4262C);
  cairo_move_to(Cr, 11, 11);
  cairo_line_to(Cr, 21, 21);
  cairo_move_to(Cr, 21, 11);
  cairo_line_to(Cr, 11, 21);
  Stroke(Cr, White, 3);
}

void DrawQuestion(cairo_t* Cr) {
  Badge(Cr, 0x3A96DD, 0x0063B1, 0x005A9E);
  // The hook: a half circle over the top, then down into the stem.
  cairo_arc(Cr, 16, 12, 4.5, Pi, 2 * Pi + 0.3 * Pi);
  cairo_curve_to(Cr, 17.2, 16.6, 16, 17, 16, 18.8);
  Stroke(Cr, White, 3);
  Dot(Cr, White, 16, 23.6, 1.9);
}

void DrawInformation(cairo_t* Cr) {
  Badge(Cr, 0x3A96DD, 0x0063B1, 0x005A9E);
  Dot(Cr, White, 16, 9.4, 2);
  cairo_move_to(Cr, 16, 14.5);
  cairo_line_to(Cr, 16, 23);
  Stroke(Cr, White, 3);
}

void DrawWarning(cairo_t* Cr) {
  // A triangle with rounded corners: the path filled and stroked wide with round joins.
  cairo_move_to(Cr, 16, 3.5);
  cairo_line_to(Cr, 29.5, 27.5);
  cairo_line_to(Cr, 2.5, 27.5);
  cairo_close_path(Cr);
  cairo_set_line_width(Cr, 3);
  cairo_set_line_join(Cr, CAIRO_LINE_JOIN_ROUND);
  cairo_pattern_t* P = cairo_pattern_create_linear(0, 2, 0, 29);
  const TColor A = Rgb(0xFFD04A), B = Rgb(0xF7A800);
  cairo_pattern_add_color_stop_rgb(P, 0, A.R, A.G, A.B);
  cairo_pattern_add_color_stop_rgb(P, 1, B.R, B.G, B.B);
  cairo_set_source(Cr, P);
  cairo_fill_preserve(Cr);
  cairo_stroke(Cr);
  cairo_pattern_destroy(P);
  constexpr unsigned Ink = 0x262626;
  cairo_move_to(Cr, 16, 11.5);
  cairo_line_to(Cr, 16, 19.5);
  Stroke(Cr, Ink, 3);
  Dot(Cr, Ink, 16, 23.8, 1.8);
}

// A window: a white page under a blue title band, in a grey frame.
void DrawApplication(cairo_t* Cr) {
  CairoRoundedRect(Cr, 2.5, 4.5, 27, 23, 2);
  Source(Cr, White);
  cairo_fill_preserve(Cr);
  cairo_set_line_width(Cr, 1);
  Source(Cr, 0x767676);
  cairo_stroke(Cr);
  cairo_save(Cr);
  CairoRoundedRect(Cr, 3, 5, 26, 22, 1.5);
  cairo_clip(Cr);
  cairo_rectangle(Cr, 3, 5, 26, 5);
  Source(Cr, 0x0078D4);
  cairo_fill(Cr);
  cairo_restore(Cr);
}

void Draw(cairo_t* Cr, win_detail::TStockIcon Kind) {
  switch (Kind) {
    case win_detail::TStockIcon::Application:
      DrawApplication(Cr);
      break;
    case win_detail::TStockIcon::Error:
      DrawError(Cr);
      break;
    case win_detail::TStockIcon::Question:
      DrawQuestion(Cr);
      break;
    case win_detail::TStockIcon::Warning:
      DrawWarning(Cr);
      break;
    case win_detail::TStockIcon::Information:
      DrawInformation(Cr);
      break;
  }
}

// The icon drawn into a new stock icon object of the table, or nullptr.
HICON MakeIcon(win_detail::TStockIcon Kind, Integer Size) {
  auto Color = NewBitmap(Size, Size);
  auto Mask = NewBitmap(Size, Size);
  if (!Color || !Mask) return nullptr;
  cairo_surface_t* Surface =
      cairo_image_surface_create_for_data(Color->Bits.get(), CAIRO_FORMAT_ARGB32, Size, Size, Color->Stride);
  cairo_t* Cr = cairo_create(Surface);
  const Boolean Drawn = cairo_status(Cr) == CAIRO_STATUS_SUCCESS;
  if (Drawn) {
    cairo_scale(Cr, double(Size) / 32.0, double(Size) / 32.0);
    Draw(Cr, Kind);
  }
  cairo_destroy(Cr);
  cairo_surface_flush(Surface);
  cairo_surface_destroy(Surface);
  if (!Drawn) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The AND mask keeps the screen where the picture is clear, for DI_MASK and monochrome users.
  for (Integer Y = 0; Y < Size; ++Y)
    for (Integer X = 0; X < Size; ++X) {
      const Cardinal M = PixelAt(*Color, X, Y)[3] ? 0u : 0x00FFFFFFu;
      std::memcpy(PixelAt(*Mask, X, Y), &M, 4);
    }
  auto Icon = std::make_shared<TGdiIcon>();
  Icon->Stock = true;
  Icon->Width = Icon->Height = Size;
  Icon->IsIcon = true;
  Icon->HotspotX = Icon->HotspotY = DWORD(Size / 2);
  Icon->HasAlpha = true;
  Icon->Mask = std::move(Mask);
  Icon->Color = std::move(Color);
  AddObject(Icon);
  return HandleOf<HICON>(*Icon);
}

struct TStockIconTable {
  std::mutex Lock;
  std::map<std::pair<Integer, Integer>, HICON> Icons;  // by kind and size
};

TStockIconTable& Table() {
  static TStockIconTable* T = new TStockIconTable;
  return *T;
}

}  // namespace

namespace win_detail {

HICON SharedStockIcon(TStockIcon Kind, Integer Size) {
  Size = std::clamp(Size, MinStockIconSize, MaxStockIconSize);
  TStockIconTable& T = Table();
  // Held while drawing too, so that two threads asking at once get one handle. The GDI's lock
  // is only ever taken inside this one.
  std::lock_guard G(T.Lock);
  HICON& Icon = T.Icons[{Integer(Kind), Size}];
  // The GDI's end forgets every object, stock ones too: such an icon is drawn again.
  if (!Icon || !Find<TGdiIcon>(Icon, TGdiKind::Icon)) Icon = MakeIcon(Kind, Size);
  return Icon;
}

Boolean StockIconOfMessageFlags(UINT Flags, TStockIcon& Kind) {
  switch (Flags & 0xF0u) {
    case MB_ICONHAND:
      Kind = TStockIcon::Error;
      return true;
    case MB_ICONQUESTION:
      Kind = TStockIcon::Question;
      return true;
    case MB_ICONEXCLAMATION:
      Kind = TStockIcon::Warning;
      return true;
    case MB_ICONASTERISK:
      Kind = TStockIcon::Information;
      return true;
    default:
      return false;
  }
}

}  // namespace win_detail
