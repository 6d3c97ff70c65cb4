// The GDI+ back end against plain cairo calls on the same pixels:
// - Scene_: the fixed scene of RenderScene.h on a 1024 x 768 DIB, one paint session per run,
//   against the same figures drawn by cairo on an image surface over a DIB of the same size
//   (goal: the render at most 1.5 times cairo);
// - SmallFills_: 10,000 fills of 8 x 8 pixels at alpha 128, each in a session of its own on the
//   shared-style paint canvas, as the GDI layer's alpha routines paint, against 10,000 cairo fills
//   in one context (goal: at most 3 times).
// Shapes are drawn without anti-aliasing on both sides, as the render's default smoothing draws.
// Report the ratio of each Gdiplus_ median to its Cairo_ median.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "RenderScene.h"
#include "graphics/OXC.Graphics.Cairo.Fonts.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "graphics/OXC.Graphics.Render.Direct2D.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "platform/win/Messages.h"

namespace {

constexpr Integer FillCount = 10000;
constexpr Integer FillSide = 8;

void SetSource(cairo_t* C, TAlphaColor Color) {
  cairo_set_source_rgba(C, ((Color >> 16) & 0xFF) / 255.0, ((Color >> 8) & 0xFF) / 255.0,
                        (Color & 0xFF) / 255.0, (Color >> 24) / 255.0);
}

// How a plain cairo peer draws the scene. Each back end is set against the very calls it makes,
// so each peer names its own choices; everything else the two draw alike.
struct TPlainCairoCalls {
  // For the shapes, lines and rounded rectangles; the text keeps cairo's default.
  cairo_antialias_t Antialias;
  // A dash's length in line widths; the gap is one width.
  double DashLength;
  // Added to both ends of a line, to put it on the pixels' centres.
  double LineOffset;
  // The rounded rectangles' paths made once and appended in every run, as GDI+ keeps a path;
  // else made again in every run.
  bool PathsMadeOnce;
  // Each text clipped to its box.
  bool ClipTexts;
  cairo_filter_t ImageFilter;
};

// The GDI+ back end's peer: shapes without anti-aliasing, as the render's default smoothing.
constexpr TPlainCairoCalls GdiplusPeer{CAIRO_ANTIALIAS_NONE, 3.0, 0.5, true, true, CAIRO_FILTER_BILINEAR};
// The cairo render's peer: the default antialiasing, dashes of (4w, w), images by the nearest
// pixel.
constexpr TPlainCairoCalls CairoRenderPeer{CAIRO_ANTIALIAS_DEFAULT, 4.0, 0.0, false, false,
                                           CAIRO_FILTER_NEAREST};

// The scene in plain cairo calls on an image surface over the target's pixels, with the scene's
// image as a surface over its pixels; a context for every run, as a session makes one.
class TPlainCairoScene {
 public:
  TPlainCairoScene(TRenderScene& Scene, TOXCDib& Target, const TPlainCairoCalls& Calls)
      : FScene(Scene), FCalls(Calls) {
    FSurface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Target.Colors()),
                                                   CAIRO_FORMAT_ARGB32, Target.Width(), Target.Height(),
                                                   Target.Width() * 4);
    FImage = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Scene.Pixels.data()),
                                                 CAIRO_FORMAT_ARGB32, TRenderScene::ImageSide,
                                                 TRenderScene::ImageSide, TRenderScene::ImageSide * 4);
    if (!FCalls.PathsMadeOnce) return;
    cairo_t* C = cairo_create(FSurface);
    for (const TRenderScene::TRoundRect& R : Scene.RoundRects) {
      RoundRect(C, R);
      FPaths.push_back(cairo_copy_path(C));
    }
    cairo_destroy(C);
  }
  ~TPlainCairoScene() {
    for (cairo_path_t* P : FPaths)
      cairo_path_destroy(P);
    cairo_surface_destroy(FImage);
    cairo_surface_destroy(FSurface);
  }
  TPlainCairoScene(const TPlainCairoScene&) = delete;
  TPlainCairoScene& operator=(const TPlainCairoScene&) = delete;

  void Draw() {
    cairo_t* C = cairo_create(FSurface);
    cairo_rectangle(C, 0, 0, TRenderScene::Width, TRenderScene::Height);
    cairo_clip(C);
    cairo_set_antialias(C, FCalls.Antialias);
    for (const TRenderScene::TShape& S : FScene.Shapes) {
      SetSource(C, S.Color);
      const double W = S.Box.Width(), H = S.Box.Height();
      if (S.Ellipse) {
        cairo_save(C);
        cairo_translate(C, S.Box.Left + W / 2, S.Box.Top + H / 2);
        cairo_scale(C, W / 2, H / 2);
        cairo_move_to(C, 1, 0);
        cairo_arc(C, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(C);
      } else {
        cairo_rectangle(C, S.Box.Left, S.Box.Top, W, H);
      }
      cairo_fill(C);
    }
    for (const TRenderScene::TLine& L : FScene.Lines) {
      SetSource(C, L.Color);
      const double Dashes[] = {FCalls.DashLength * L.Width, 1.0 * L.Width};
      cairo_set_dash(C, Dashes, 2, 0);
      cairo_set_line_width(C, L.Width);
      cairo_move_to(C, L.From.X + FCalls.LineOffset, L.From.Y + FCalls.LineOffset);
      cairo_line_to(C, L.To.X + FCalls.LineOffset, L.To.Y + FCalls.LineOffset);
      cairo_stroke(C);
    }
    cairo_set_dash(C, nullptr, 0, 0);
    for (size_t I = 0; I < FScene.RoundRects.size(); ++I) {
      SetSource(C, FScene.RoundRects[I].Color);
      if (FCalls.PathsMadeOnce) {
        cairo_new_path(C);
        cairo_append_path(C, FPaths[I]);
      } else {
        RoundRect(C, FScene.RoundRects[I]);
      }
      cairo_set_fill_rule(C, CAIRO_FILL_RULE_WINDING);
      cairo_fill(C);
    }
    cairo_set_antialias(C, CAIRO_ANTIALIAS_DEFAULT);
    cairo_select_font_face(C, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(C, -TRenderScene::FontHeight);
    for (const TRenderScene::TPlaced& T : FScene.Texts) {
      SetSource(C, T.Color);
      if (FCalls.ClipTexts) {
        cairo_save(C);
        cairo_rectangle(C, T.Box.Left, T.Box.Top, T.Box.Width(), T.Box.Height());
        cairo_clip(C);
      }
      cairo_move_to(C, T.Box.Left, T.Box.Top + 12);
      cairo_show_text(C, "Skin editor 1234");
      if (FCalls.ClipTexts) cairo_restore(C);
    }
    for (const TRenderScene::TPlaced& P : FScene.Images) {
      cairo_set_source_surface(C, FImage, 0, 0);
      cairo_matrix_t M;
      cairo_matrix_init_translate(&M, 0, 0);
      cairo_matrix_scale(&M, double(TRenderScene::ImageSide) / P.Box.Width(),
                         double(TRenderScene::ImageSide) / P.Box.Height());
      cairo_matrix_translate(&M, -P.Box.Left, -P.Box.Top);
      cairo_pattern_set_matrix(cairo_get_source(C), &M);
      cairo_pattern_set_filter(cairo_get_source(C), FCalls.ImageFilter);
      cairo_rectangle(C, P.Box.Left, P.Box.Top, P.Box.Width(), P.Box.Height());
      cairo_save(C);
      cairo_clip(C);
      cairo_paint_with_alpha(C, TRenderScene::ImageAlpha / 255.0);
      cairo_restore(C);
    }
    cairo_destroy(C);
    cairo_surface_flush(FSurface);
  }

 private:
  // A rounded rectangle as the cairo render replays it: its lines, and its corners as the unit
  // circle scaled, the radius at most a third of either side.
  static void RoundRect(cairo_t* C, const TRenderScene::TRoundRect& R) {
    const double L = R.Box.Left, T = R.Box.Top, Rt = R.Box.Right, B = R.Box.Bottom;
    const double Rad = std::min<double>({R.Radius, R.Box.Width() / 3, R.Box.Height() / 3});
    cairo_new_path(C);
    cairo_move_to(C, L + Rad, T);
    cairo_line_to(C, Rt - Rad, T);
    Arc(C, Rt - Rad, T + Rad, Rad, 1.5 * M_PI, 2 * M_PI);
    cairo_line_to(C, Rt, B - Rad);
    Arc(C, Rt - Rad, B - Rad, Rad, 0, 0.5 * M_PI);
    cairo_line_to(C, L + Rad, B);
    Arc(C, L + Rad, B - Rad, Rad, 0.5 * M_PI, M_PI);
    cairo_line_to(C, L, T + Rad);
    Arc(C, L + Rad, T + Rad, Rad, M_PI, 1.5 * M_PI);
  }
  static void Arc(cairo_t* C, double CX, double CY, double Radius, double From, double To) {
    cairo_save(C);
    cairo_translate(C, CX, CY);
    cairo_scale(C, Radius, Radius);
    cairo_arc(C, 0, 0, 1, From, To);
    cairo_restore(C);
  }

  TRenderScene& FScene;
  const TPlainCairoCalls FCalls;
  cairo_surface_t* FSurface = nullptr;
  cairo_surface_t* FImage = nullptr;
  std::vector<cairo_path_t*> FPaths;
};

void Gdiplus_Scene(benchmark::State& State) {
  TOwned<TOXCDib> Target = TOXCDib::Create(TRenderScene::Width, TRenderScene::Height);
  TOXCGdiplusRender Render;
  TRenderScene Scene(Render);
  for (auto _ : State) {
    Render.BeginPaint(Target->Handle());
    Scene.Draw(Render);
    Render.EndPaint();
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
}
BENCHMARK(Gdiplus_Scene)->Unit(benchmark::kMillisecond);

void Cairo_Scene(benchmark::State& State) {
  TOwned<TOXCDib> Target = TOXCDib::Create(TRenderScene::Width, TRenderScene::Height);
  TOXCGdiplusRender Render;  // only for the scene's resources, which cairo does not use
  TRenderScene Scene(Render);
  TPlainCairoScene Cairo(Scene, *Target, GdiplusPeer);
  for (auto _ : State) {
    Cairo.Draw();
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
}
BENCHMARK(Cairo_Scene)->Unit(benchmark::kMillisecond);

void Gdiplus_SmallFills(benchmark::State& State) {
  TOwned<TOXCDib> Target = TOXCDib::Create(TRenderScene::Width, TRenderScene::Height);
  TOXCGdiplusPaintCanvas Canvas;
  for (auto _ : State) {
    for (Integer I = 0; I < FillCount; ++I) {
      const Single X = Single((I * 37) % (TRenderScene::Width - FillSide));
      const Single Y = Single((I * 53) % (TRenderScene::Height - FillSide));
      Canvas.BeginPaint(Target->Handle());
      Canvas.FillRectangle(X, Y, X + FillSide, Y + FillSide, 0x80FF4000);
      Canvas.EndPaint();
    }
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
}
BENCHMARK(Gdiplus_SmallFills)->Unit(benchmark::kMillisecond);

void Cairo_SmallFills(benchmark::State& State) {
  TOwned<TOXCDib> Target = TOXCDib::Create(TRenderScene::Width, TRenderScene::Height);
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(Target->Colors()), CAIRO_FORMAT_ARGB32, Target->Width(),
      Target->Height(), Target->Width() * 4);
  for (auto _ : State) {
    cairo_t* C = cairo_create(Surface);
    cairo_set_antialias(C, CAIRO_ANTIALIAS_NONE);
    SetSource(C, 0x80FF4000);
    for (Integer I = 0; I < FillCount; ++I) {
      cairo_rectangle(C, (I * 37) % (TRenderScene::Width - FillSide),
                      (I * 53) % (TRenderScene::Height - FillSide), FillSide, FillSide);
      cairo_fill(C);
    }
    cairo_destroy(C);
    cairo_surface_flush(Surface);
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
  cairo_surface_destroy(Surface);
}
BENCHMARK(Cairo_SmallFills)->Unit(benchmark::kMillisecond);

// =============================================================================================
// The cairo render against the same scene in plain cairo calls (goal: the render at most 1.2
// times the plain calls, a thin layer). Both sides draw the very calls the render makes: the
// default antialiasing, dashes of (4w, w), ellipses as a scaled unit circle, the rounded
// rectangles as their lines and arcs, images through a pattern matrix by the nearest pixel under
// a clip, and the text in DejaVu Sans of 13 pixels. Report the ratio of CairoRender_Scene to
// CairoPlain_Scene.

void CairoRender_Scene(benchmark::State& State) {
  TOwned<TOXCDib> Target = TOXCDib::Create(TRenderScene::Width, TRenderScene::Height);
  TOXCCairoRender Render;
  TRenderScene Scene(Render);
  for (auto _ : State) {
    Render.BeginPaintDC(Target->Handle(), Target->ClientRect());
    Scene.Draw(Render);
    Render.EndPaint();
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
}
BENCHMARK(CairoRender_Scene)->Unit(benchmark::kMillisecond);

void CairoPlain_Scene(benchmark::State& State) {
  TOwned<TOXCDib> Target = TOXCDib::Create(TRenderScene::Width, TRenderScene::Height);
  TOXCCairoRender Render;  // only for the scene's resources, which the plain side does not use
  TRenderScene Scene(Render);
  TPlainCairoScene Plain(Scene, *Target, CairoRenderPeer);
  for (auto _ : State) {
    Plain.Draw();
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
}
BENCHMARK(CairoPlain_Scene)->Unit(benchmark::kMillisecond);
// ============================================================================ end of the cairo render

// ---------------------------------------------------------------------------------------------
// Cairo text: MeasureText and DrawText of 10,000 texts through the cairo back end's text module
// (CairoMeasureText, CairoDrawText: the font selected through the face cache, the UTF-16 text
// converted, mapped to glyphs and laid out, each time) against cairo_text_extents and
// cairo_show_text of the same texts, already in UTF-8, on the same face and size selected once
// (goal: at most 1.3 times). One context over a DIB of the scene's size on both sides. Report the
// ratio of CairoFonts_Text's median to CairoPlain_Text's.

constexpr Integer TextCount = 10000;

// The texts of a list of songs: short, each different, spaces between words.
std::vector<UnicodeString> BenchTexts() {
  std::vector<UnicodeString> Texts;
  for (Integer I = 0; I < TextCount; ++I)
    Texts.push_back(u"Track " + IntToStr(I) + u" - Skin editor " + IntToStr(I * 7919 % 1000));
  return Texts;
}

TPoint TextPlace(Integer I) {
  return TPoint((I * 37) % (TRenderScene::Width - 200), (I * 53) % (TRenderScene::Height - 20));
}

void CairoFonts_Text(benchmark::State& State) {
  TOwned<TOXCDib> Target = TOXCDib::Create(TRenderScene::Width, TRenderScene::Height);
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(Target->Colors()), CAIRO_FORMAT_ARGB32, Target->Width(),
      Target->Height(), Target->Width() * 4);
  cairo_t* C = cairo_create(Surface);
  const std::vector<UnicodeString> Texts = BenchTexts();
  TFont Font;
  Font.SetName(u"DejaVu Sans");
  Font.SetHeight(TRenderScene::FontHeight);
  for (auto _ : State) {
    for (Integer I = 0; I < TextCount; ++I) {
      const TPoint P = TextPlace(I);
      TRect R(P.X, P.Y, P.X, P.Y);
      CairoMeasureText(C, Texts[size_t(I)], &Font, R, false);
      CairoDrawText(C, TPoint(0, 0), Texts[size_t(I)], R, 0xFF203040, &Font, taLeftJustify, taAlignTop,
                    false);
    }
    cairo_surface_flush(Surface);
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
  cairo_destroy(C);
  cairo_surface_destroy(Surface);
}
BENCHMARK(CairoFonts_Text)->Unit(benchmark::kMillisecond);

void CairoPlain_Text(benchmark::State& State) {
  TOwned<TOXCDib> Target = TOXCDib::Create(TRenderScene::Width, TRenderScene::Height);
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(Target->Colors()), CAIRO_FORMAT_ARGB32, Target->Width(),
      Target->Height(), Target->Width() * 4);
  cairo_t* C = cairo_create(Surface);
  std::vector<std::string> Texts;
  for (const UnicodeString& Text : BenchTexts())
    Texts.push_back(StringToUTF8(Text));
  cairo_select_font_face(C, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(C, -TRenderScene::FontHeight);
  SetSource(C, 0xFF203040);
  cairo_font_extents_t Font;
  cairo_font_extents(C, &Font);
  for (auto _ : State) {
    for (Integer I = 0; I < TextCount; ++I) {
      const TPoint P = TextPlace(I);
      cairo_text_extents_t Extents;
      cairo_text_extents(C, Texts[size_t(I)].c_str(), &Extents);
      benchmark::DoNotOptimize(Extents.x_advance);
      cairo_move_to(C, P.X, P.Y + Font.ascent);
      cairo_show_text(C, Texts[size_t(I)].c_str());
    }
    cairo_surface_flush(Surface);
    benchmark::DoNotOptimize(Target->Colors()[0]);
  }
  cairo_destroy(C);
  cairo_surface_destroy(Surface);
}
BENCHMARK(CairoPlain_Text)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// The Direct2D window render (begin)
// - Direct2D_Scene: the scene of RenderScene.h through the window render on a 1024 x 768 window,
//   one whole frame per run (drawn, presented into the window's front image), against
//   Cairo_Scene above (goal: at most 1.5 times);
// - Direct2D_DirtyFrame: the same scene in a frame whose update rectangle is 100 x 100, against
//   Direct2D_Scene (goal: at most 0.1 times, since only that rectangle is drawn and presented).

// A window render on a new shown window of the scene's size, its first (resizing) frame already
// made. Shown, so that every present copies its frame onto the window's surface, as on screen.
TOwned<TOXC2DRender> MakeWindowRender() {
  static const char16_t* const ClassName = u"OXCDirect2DRenderBench";
  WNDCLASSW C;
  if (!GetClassInfoW(HInstance, ClassName, &C)) {
    C = WNDCLASSW{};
    C.lpfnWndProc = DefWindowProcW;
    C.hInstance = HInstance;
    C.lpszClassName = ClassName;
    RegisterClassW(&C);
  }
  HWND Wnd = CreateWindowExW(0, ClassName, nullptr, WS_VISIBLE, 0, 0, TRenderScene::Width,
                             TRenderScene::Height, nullptr, nullptr, HInstance, nullptr);
  TOwned<TOXC2DRender> Render;
  if (!TOXCDirect2D::TryCreateHwndRender(Wnd, Render, nullptr)) return nullptr;
  const TRect Client(0, 0, TRenderScene::Width, TRenderScene::Height);
  Render->BeginPaintRect(nullptr, Client, Client);
  Render->EndPaint();
  return Render;
}

void Direct2DFrames(benchmark::State& State, const TRect& Update) {
  TOwned<TOXC2DRender> Render = MakeWindowRender();
  if (!Render) return State.SkipWithError("no Direct2D window render");
  TRenderScene Scene(*Render);
  const TRect Client(0, 0, TRenderScene::Width, TRenderScene::Height);
  for (auto _ : State) {
    Render->BeginPaintRect(nullptr, Client, Update);
    Scene.Draw(*Render);
    Render->EndPaint();
  }
}

void Direct2D_Scene(benchmark::State& State) {
  Direct2DFrames(State, TRect(0, 0, TRenderScene::Width, TRenderScene::Height));
}
BENCHMARK(Direct2D_Scene)->Unit(benchmark::kMillisecond);

void Direct2D_DirtyFrame(benchmark::State& State) {
  Direct2DFrames(State, TRect(400, 300, 500, 400));
}
BENCHMARK(Direct2D_DirtyFrame)->Unit(benchmark::kMillisecond);

// The Direct2D window render (end)
// ---------------------------------------------------------------------------------------------

}  // namespace

int main(int argc, char** argv) {
  // The tests' font configuration: both sides draw DejaVu Sans.
  setenv("FONTCONFIG_FILE", OX_FIXTURES_DIR "/fonts/fonts.conf", 1);
  // The Direct2D windows live on the in-memory screen, never on a display.
  setenv("OXC_BACKEND", "headless", 1);
  const std::string Peer = std::string("cairo ") + cairo_version_string();
  return oxBenchMain(
      argc, argv, Peer.c_str(),
      [] {
        InitializeGraphics();
        return 0;
      },
      [] { FinalizeGraphics(); });
}
