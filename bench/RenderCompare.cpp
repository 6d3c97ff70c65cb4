// The back ends side by side, for the eye: the same scenes drawn through each render into DIBs of
// one size (1024 x 768), written left to right, in the order printed, as one PNG file per scene
// into the folder given (the current folder by default). The scenes are the timed scene of
// RenderScene.h, the conformance scenes in a grid of cells, text in several faces and
// alignments, and images with tints. Nothing is compared byte for byte: the back ends may differ
// where their contract lets them (the GDI+ pull-in of outlines, splines on GDI+ alone, the
// checkerboard's anchor and opacity, the text engines).
//
// GDI+ and cairo paint a DIB's DC; the Direct2D render paints a window of its own, whose front
// image is read back after each frame. Where Direct2D cannot be used its panel is left out.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Geometry.h"
#include "OXC/Base/OXC.Startup.h"
#include "RenderScene.h"
#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "graphics/OXC.Graphics.Render.Direct2D.h"
#include "graphics/OXC.Graphics.Render.Gdiplus.h"
#include "graphics/OXC.Graphics.Startup.h"
#include "platform/backend/headless/Headless.h"
#include "platform/win/Messages.h"
#include "platform/win/Startup.h"

namespace {

constexpr Integer Width = TRenderScene::Width;
constexpr Integer Height = TRenderScene::Height;
constexpr Integer Gap = 8;

constexpr TAlphaColor Red = 0xFFE02020;
constexpr TAlphaColor Green = 0xFF20B040;
constexpr TAlphaColor Blue = 0xFF2040E0;
constexpr TAlphaColor Black = 0xFF000000;
constexpr TAlphaColor White = 0xFFFFFFFF;
constexpr TAlphaColor Grey = 0xFF808080;

// A scene draws into a session of the render that is open over the whole target; resources are
// made on that render inside the scene.
using TSceneDraw = std::function<void(TOXC2DRender&)>;

// A back end draws a scene into a new panel of Width x Height pixels that starts opaque white,
// so that what every back end leaves transparent shows the same.
struct TBackEnd {
  const char* Name;
  std::function<TOwned<TOXCDib>(const TSceneDraw&)> DrawPanel;
};

TOwned<TOXCDib> WhitePanel() {
  TOwned<TOXCDib> Target = TOXCDib::Create(Width, Height);
  std::fill(Target->Colors(), Target->Colors() + Target->ColorCount(), TOXCPixel32{255, 255, 255, 255});
  return Target;
}

// A render that paints the panel's DC.
template <class TRender>
TOwned<TOXCDib> DrawOnDC(const TSceneDraw& Draw) {
  TOwned<TOXCDib> Target = WhitePanel();
  TRender Render;
  Render.BeginPaintDC(Target->Handle(), Target->ClientRect());
  Draw(Render);
  Render.EndPaint();
  return Target;
}

// A shown window of the panel's size; without a frame its surface is its client area.
HWND MakeWindow() {
  static const char16_t* const ClassName = u"OXCRenderCompare";
  WNDCLASSW C;
  if (!GetClassInfoW(HInstance, ClassName, &C)) {
    C = WNDCLASSW{};
    C.lpfnWndProc = DefWindowProcW;
    C.hInstance = HInstance;
    C.lpszClassName = ClassName;
    RegisterClassW(&C);
  }
  return CreateWindowExW(0, ClassName, nullptr, WS_VISIBLE, 0, 0, Width, Height, nullptr, nullptr, HInstance,
                         nullptr);
}

// The Direct2D window render over a window of its own: the frame is cleared white, drawn,
// presented, and the window's surface (the headless screen's copy) becomes the panel. Nil when Direct2D
// cannot be used.
TOwned<TOXCDib> DrawOnWindow(const TSceneDraw& Draw) {
  HWND Wnd = MakeWindow();
  TOwned<TOXC2DRender> Render;
  if (!Wnd || !TOXCDirect2D::TryCreateHwndRender(Wnd, Render, nullptr)) {
    if (Wnd) DestroyWindow(Wnd);
    return nullptr;
  }
  auto& Window = static_cast<TOXCDirect2DHwndBasedRender&>(*Render);
  const TRect Client(0, 0, Width, Height);
  Render->BeginPaintRect(nullptr, Client, Client);
  const D2D1_COLOR_F White{1, 1, 1, 1};
  Window.DeviceContext()->Clear(&White);
  Draw(*Render);
  Render->EndPaint();
  Headless::TImage Shown;
  TOwned<TOXCDib> Target;
  if (Headless::WindowSurface(Wnd, Shown) && Shown.Width == Width && Shown.Height == Height) {
    Target = TOXCDib::Create(Width, Height);
    for (std::size_t I = 0; I < Shown.Pixels.size(); ++I) {
      const Cardinal P = Shown.Pixels[I];
      Target->Colors()[I] = {Byte(P & 0xFF), Byte((P >> 8) & 0xFF), Byte((P >> 16) & 0xFF), Byte(P >> 24)};
    }
  }
  Render.reset();
  DestroyWindow(Wnd);
  return Target;
}

// Straight colours as premultiplied pixels.
std::vector<TOXCPixel32> PixelsOf(const std::vector<TAlphaColor>& Colors) {
  std::vector<TOXCPixel32> Pixels;
  for (TAlphaColor C : Colors)
    Pixels.push_back(oxAlphaColorToPixel(C));
  TOXCColors::Premultiply(Pixels.data(), Integer(Pixels.size()));
  return Pixels;
}

// A soft disc over a diagonal ramp, with transparent corners: a shape to tint.
std::vector<TAlphaColor> Badge(Integer Side) {
  std::vector<TAlphaColor> Colors(size_t(Side) * Side);
  const double C = (Side - 1) / 2.0;
  for (Integer Y = 0; Y < Side; ++Y)
    for (Integer X = 0; X < Side; ++X) {
      const double D = std::hypot(X - C, Y - C) / C;
      const Byte A = D >= 1 ? 0 : D > 0.8 ? Byte(255 * (1 - D) / 0.2) : 255;
      const Byte R = Byte(255 * X / Side), G = Byte(255 * Y / Side), B = Byte(255 - 255 * X / Side);
      Colors[size_t(Y) * Side + X] =
          (TAlphaColor(A) << 24) | (TAlphaColor(R) << 16) | (TAlphaColor(G) << 8) | B;
    }
  return Colors;
}

// ---------------------------------------------------------------------------------------------
// The conformance scenes, each in a cell of 256 x 256 at a third of the grid's width, drawn at
// three times the suite's sizes so that the eye can follow them.

void ConformanceCell(TOXC2DRender& R, Integer Index) {
  TFont Font;
  Font.SetName(u"DejaVu Sans");
  Font.SetHeight(-20);
  switch (Index) {
    case 0: {  // the origin moves shapes, clips and point lists
      const TPoint Saved = R.ModifyOrigin(60, 60);
      const TPoint Square[] = {{0, 0}, {96, 0}, {96, 96}, {0, 96}};
      R.FillPolygon(Square, Blue);
      Pointer Clip = nullptr;
      if (R.IntersectClipRect(TRect(0, 0, 48, 48), Clip)) {
        R.FillRectangle(-150, -150, 300, 300, Red);
        R.RestoreClipRegion(Clip);
      }
      R.RestoreOrigin(Saved);
      R.FillRectangle(10, 10, 40, 40, Green);
      break;
    }
    case 1: {  // clips narrow, nest and come back
      Pointer Outer = nullptr, Inner = nullptr;
      R.IntersectClipRect(TRect(30, 30, 150, 150), Outer);
      R.FillRectangle(0, 0, 256, 256, Red);
      R.IntersectClipRect(TRect(90, 90, 210, 210), Inner);
      R.FillRectangle(0, 0, 256, 256, Blue);
      R.RestoreClipRegion(Inner);
      R.FillRectangle(0, 0, 60, 60, Green);
      R.RestoreClipRegion(Outer);
      R.FillRectangle(200, 200, 240, 240, Black);
      break;
    }
    case 2: {  // transforms scale, translate and turn
      Pointer Saved = nullptr;
      R.SaveWorldTransform(Saved);
      R.TranslateWorldTransform(60, 30);
      R.ScaleWorldTransformUniform(3);
      R.FillRectangle(1, 1, 21, 21, Red);
      R.ModifyWorldTransform(oxXForm(0.7071f, 0.7071f, -0.7071f, 0.7071f, 40, 10));
      R.FillRectangle(0, 0, 20, 10, Blue);
      R.RestoreWorldTransform(Saved);
      break;
    }
    case 3: {  // alpha formats and a constant alpha
      TOXCPixel32 Straight[] = {{0, 0, 255, 128}};
      TOXCPixel32 Premultiplied[] = {{0, 0, 128, 128}};
      TOXCPixel32 Ignored[] = {{0, 0, 255, 0}};
      TOXCPixel32 Opaque[] = {{255, 0, 0, 255}};
      TOwned<TOXC2DRenderImage> Images[] = {R.CreateImage(Straight, 1, 1, afDefined, suCopy),
                                            R.CreateImage(Premultiplied, 1, 1, afPremultiplied, suCopy),
                                            R.CreateImage(Ignored, 1, 1, afIgnored, suCopy),
                                            R.CreateImage(Opaque, 1, 1, afPremultiplied, suCopy)};
      for (Integer I = 0; I < 4; ++I)
        R.DrawImage(Images[I].get(), TRect(10 + I * 60, 20, 60 + I * 60, 120), TRect(0, 0, 1, 1), 255);
      R.DrawImage(Images[3].get(), TRect(10, 140, 240, 240), TRect(0, 0, 1, 1), 128);
      break;
    }
    case 4: {  // tints and faded draws
      const std::vector<TOXCPixel32> Square = PixelsOf(std::vector<TAlphaColor>(16, Red));
      TOwned<TOXC2DRenderImage> Image =
          R.CreateImage(const_cast<TOXCPixel32*>(Square.data()), 4, 4, afPremultiplied, suCopy);
      TOwned<TOXC2DRenderImageAttributes> Tint = R.CreateImageAttributes();
      Tint->SetTintColor(Blue);
      TOwned<TOXC2DRenderImageAttributes> Faded = R.CreateImageAttributes();
      Faded->SetAlpha(96);
      R.DrawImageAttributes(Image.get(), TRect(10, 10, 120, 120), TRect(0, 0, 4, 4), Tint.get());
      R.DrawImageAttributes(Image.get(), TRect(136, 10, 246, 120), TRect(0, 0, 4, 4), Faded.get());
      R.DrawImageAttributes(Image.get(), TRect(10, 136, 120, 246), TRect(0, 0, 4, 4), nullptr);
      break;
    }
    case 5: {  // tiles cut at the target, and a DIB drawn whole
      std::vector<TAlphaColor> Quadrants(16);
      for (Integer Y = 0; Y < 4; ++Y)
        for (Integer X = 0; X < 4; ++X)
          Quadrants[size_t(Y * 4 + X)] = Y < 2 ? (X < 2 ? Red : Green) : (X < 2 ? Blue : White);
      std::vector<TOXCPixel32> Pixels = PixelsOf(Quadrants);
      TOwned<TOXC2DRenderImage> Tile = R.CreateImage(Pixels.data(), 4, 4, afPremultiplied, suCopy);
      R.TileImage(Tile.get(), TRect(6, 6, 136, 90), TRect(0, 0, 4, 4), nullptr);
      TOwned<TOXCDib> Dib = TOXCDib::Create(4, 4);
      std::copy(Pixels.begin(), Pixels.end(), Dib->Colors());
      R.DrawDib(Dib.get(), TRect(20, 120, 120, 220));
      break;
    }
    case 6: {  // fills and strokes of polygons, curves and an ellipse
      const TPoint Square[] = {{12, 12}, {60, 12}, {60, 60}, {12, 60}};
      const TPoint Triangle[] = {{90, 12}, {150, 12}, {120, 60}};
      const TPoint Line[] = {{6, 90}, {90, 90}, {120, 140}, {200, 100}};
      R.Polygon(Square, Blue, Red, 6, ssSolid);
      R.FillCurve(Green, Triangle, 0.5f);
      R.DrawCurve(Red, Line, 0.5f, 6);
      R.FillEllipse(120, 150, 240, 240, Blue);
      break;
    }
    case 7: {  // outlines on their box, in every stroke style
      R.DrawRectangle(6, 6, 66, 66, Red, 6, ssSolid);
      R.DrawEllipseI(TRect(90, 0, 150, 60), Blue, 6);
      const TOXC2DRenderStrokeStyle Styles[] = {ssSolid, ssDash, ssDot, ssDashDot, ssDashDotDot};
      for (Integer I = 0; I < 5; ++I)
        R.DrawLine(10, Single(100 + I * 30), 246, Single(100 + I * 30), Black, 4, Styles[I]);
      break;
    }
    case 8: {  // checkerboards, opaque and half transparent
      R.FillHatchRectangle(TRect(12, 0, 240, 120), Red, Blue, 12);
      R.FillHatchRectangle(TRect(12, 130, 240, 250), 0x80FF0000, 0x800000FF, 12);
      break;
    }
    case 9: {  // gradients both ways
      R.FillRectangleByGradient(TRect(0, 0, 256, 100), Black, White, false);
      R.FillRectangleByGradient(TRect(0, 110, 120, 256), Red, Blue, true);
      R.FillRectangleByGradient(TRect(130, 110, 256, 256), 0x00FFFFFF, Green, true);
      break;
    }
    case 10: {  // paths: a rounded and a plain rectangle, an arc stroked
      TOwned<TOXC2DRenderPath> Round = R.CreatePath();
      Round->AddRoundRect(TRectF(0, 0, 120, 120), 30, 30);
      TOwned<TOXC2DRenderPath> Plain = R.CreatePath();
      Plain->AddRect(TRectF(136, 0, 256, 120));
      TOwned<TOXC2DRenderPath> Arc = R.CreatePath();
      Arc->AddArc(128, 190, 100, 50, 180, 270);
      R.FillPath(Round.get(), Red);
      R.FillPath(Plain.get(), Blue);
      R.DrawPath(Arc.get(), Black, 5, ssSolid);
      break;
    }
    case 11: {  // text inside its rectangle
      R.DrawRectangleI(TRect(12, 12, 244, 244), Grey, 1);
      R.DrawText(u"Hg", TRect(12, 12, 244, 244), Black, &Font, taCenter, taVerticalCenter, false);
      break;
    }
    default:
      break;
  }
}

void ConformanceScene(TOXC2DRender& R) {
  for (Integer Index = 0; Index < 12; ++Index) {
    const Integer X = (Index % 4) * 256, Y = (Index / 4) * 256;
    // Each cell under a translation of its own: an origin would be scaled by the cells' own
    // transforms, as every back end applies the transform to coordinates taken minus the origin.
    Pointer Saved = nullptr;
    R.SaveWorldTransform(Saved);
    R.TranslateWorldTransform(Single(X), Single(Y));
    Pointer Clip = nullptr;
    if (R.IntersectClipRect(TRect(0, 0, 256, 256), Clip)) {
      ConformanceCell(R, Index);
      R.RestoreClipRegion(Clip);
    }
    R.RestoreWorldTransform(Saved);
    R.DrawRectangleI(TRect(X, Y, X + 256, Y + 256), Grey, 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Text: faces and styles in rows, the nine alignments in a grid, and a wrapped paragraph.

void TextScene(TOXC2DRender& R) {
  const struct {
    const char16_t* Name;
    TFontStyles Style;
  } Faces[] = {
      {u"DejaVu Sans", {}},       {u"DejaVu Serif", {}},         {u"DejaVu Sans Mono", {}},
      {u"DejaVu Sans", {fsBold}}, {u"DejaVu Serif", {fsItalic}}, {u"DejaVu Sans", {fsUnderline, fsStrikeOut}},
      {u"default", {}},
  };
  Integer Top = 8;
  for (const auto& F : Faces) {
    TFont Font;
    Font.SetName(F.Name);
    Font.SetHeight(-18);
    Font.SetStyle(F.Style);
    R.DrawText(UnicodeString(F.Name) + u": Skin editor 0123 \u00e9\u00df\u20ac", TRect(8, Top, 600, Top + 30),
               Black, &Font, taLeftJustify, taAlignTop, false);
    Top += 34;
  }
  TFont Font;
  Font.SetName(u"DejaVu Sans");
  Font.SetHeight(-14);
  const TAlignment Horizontal[] = {taLeftJustify, taCenter, taRightJustify};
  const TVerticalAlignment Vertical[] = {taAlignTop, taVerticalCenter, taAlignBottom};
  for (Integer Row = 0; Row < 3; ++Row)
    for (Integer Column = 0; Column < 3; ++Column) {
      const TRect Box(620 + Column * 132, 8 + Row * 80, 620 + Column * 132 + 124, 8 + Row * 80 + 72);
      R.DrawRectangleI(Box, Grey, 1);
      R.DrawText(u"Aligned", Box, Blue, &Font, Horizontal[Column], Vertical[Row], false);
    }
  const UnicodeString Paragraph =
      u"A skin holds its views, themes and images; the editor lays each view out as the player "
      u"would, wraps its labels at spaces and breaks them at line ends.\r\nA second line.";
  for (Integer Column = 0; Column < 3; ++Column) {
    const TRect Box(8 + Column * 340, 300, 8 + Column * 340 + 320, 500);
    R.DrawRectangleI(Box, Grey, 1);
    R.DrawText(Paragraph, Box, Black, &Font, Horizontal[Column], taAlignTop, true);
    TRect Measured(Box.Left, 520, Box.Right, 760);
    R.MeasureText(Paragraph, &Font, Measured, true);
    R.FillRectangleI(Measured, 0x300000FF);
    R.DrawText(Paragraph, Measured, Black, &Font, Horizontal[Column], taAlignTop, true);
  }
}

// ---------------------------------------------------------------------------------------------
// Images with tints: the badge as it is, tinted in several colours and alphas, scaled, and tiled
// with attributes.

void ImagesScene(TOXC2DRender& R) {
  constexpr Integer Side = 64;
  std::vector<TOXCPixel32> Pixels = PixelsOf(Badge(Side));
  TOwned<TOXC2DRenderImage> Image = R.CreateImage(Pixels.data(), Side, Side, afPremultiplied, suReference);
  const TAlphaColor Tints[] = {oxAlphaColorNone, 0xFFFF0000, 0xFF00A000, 0xFF0000FF,
                               0x80FF0000,       0x8000A000, 0x800000FF, 0xFF000000};
  const Byte Alphas[] = {255, 160, 64};
  TOwned<TOXC2DRenderImageAttributes> Attributes = R.CreateImageAttributes();
  for (Integer Row = 0; Row < 3; ++Row)
    for (Integer Column = 0; Column < 8; ++Column) {
      Attributes->SetTintColor(Tints[Column]);
      Attributes->SetAlpha(Alphas[Row]);
      const Integer X = 8 + Column * 126, Y = 8 + Row * 90;
      R.DrawImageAttributes(Image.get(), TRect(X, Y, X + Side, Y + Side), TRect(0, 0, Side, Side),
                            Attributes.get());
      // The same scaled up and from a part of the source, through the mask of the target's size.
      R.DrawImageAttributes(Image.get(), TRect(X + 66, Y, X + 66 + 56, Y + 84), TRect(16, 0, 48, Side),
                            Attributes.get());
    }
  Attributes->SetTintColor(0xC0FF8000);
  Attributes->SetAlpha(255);
  R.TileImage(Image.get(), TRect(8, 290, 1016, 480), TRect(0, 0, Side, Side), Attributes.get());
  R.SetImageSmoothing(TOXCBoolean::True);
  R.DrawImage(Image.get(), TRect(8, 490, 264, 760), TRect(0, 0, Side, Side), 255);
  R.SetImageSmoothing(TOXCBoolean::False);
  R.DrawImage(Image.get(), TRect(280, 490, 536, 760), TRect(0, 0, Side, Side), 255);
  R.DrawImage(Image.get(), TRect(552, 490, 808, 760), TRect(0, 0, Side, Side), 128);
}

// ---------------------------------------------------------------------------------------------

bool WriteSideBySide(const std::vector<TOwned<TOXCDib>>& Panels, const std::string& File) {
  const Integer Count = Integer(Panels.size());
  const Integer Total = Count * Width + (Count - 1) * Gap;
  cairo_surface_t* Sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Total, Height);
  cairo_t* C = cairo_create(Sheet);
  cairo_set_source_rgb(C, 0.3, 0.3, 0.3);
  cairo_paint(C);
  for (Integer I = 0; I < Count; ++I) {
    cairo_surface_t* Panel =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Panels[size_t(I)]->Colors()),
                                            CAIRO_FORMAT_ARGB32, Width, Height, Width * 4);
    cairo_set_source_surface(C, Panel, I * (Width + Gap), 0);
    cairo_paint(C);
    cairo_surface_destroy(Panel);
  }
  cairo_destroy(C);
  const bool Written = cairo_surface_write_to_png(Sheet, File.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(Sheet);
  return Written;
}

}  // namespace

int main(int argc, char** argv) {
  // The tests' font configuration, so that every back end draws the same DejaVu faces.
  setenv("FONTCONFIG_FILE", OX_FIXTURES_DIR "/fonts/fonts.conf", 1);
  // The Direct2D panel is read off the in-memory screen's window surfaces.
  setenv("OXC_BACKEND", "headless", 1);
  const std::string Folder = argc > 1 ? std::string(argv[1]) + "/" : std::string();
  InitializePlatform();
  InitializeFoundation();
  InitializeGraphics();
  std::vector<TBackEnd> BackEnds = {{"GDI+", DrawOnDC<TOXCGdiplusRender>}};
  if (TOXCDirect2D::TryInitialize())
    BackEnds.push_back({"Direct2D", DrawOnWindow});
  else
    std::printf("Direct2D cannot be used here: its panel is left out\n");
  BackEnds.push_back({"cairo", DrawOnDC<TOXCCairoRender>});
  const struct {
    const char* Name;
    TSceneDraw Draw;
  } Scenes[] = {
      {"scene",
       [](TOXC2DRender& R) {
         TRenderScene Scene(R);
         Scene.Draw(R);
       }},
      {"conformance", ConformanceScene},
      {"text", TextScene},
      {"images", ImagesScene},
  };
  std::printf("left to right:");
  for (const TBackEnd& B : BackEnds)
    std::printf(" %s", B.Name);
  std::printf("\n");
  int Result = 0;
  for (const auto& S : Scenes) {
    std::vector<TOwned<TOXCDib>> Panels;
    for (const TBackEnd& B : BackEnds) {
      TOwned<TOXCDib> Panel = B.DrawPanel(S.Draw);
      if (!Panel) {
        std::fprintf(stderr, "%s drew no frame of %s\n", B.Name, S.Name);
        Panel = WhitePanel();
        Result = 1;
      }
      Panels.push_back(std::move(Panel));
    }
    const std::string File = Folder + "render-" + S.Name + ".png";
    if (WriteSideBySide(Panels, File)) {
      std::printf("%s\n", File.c_str());
    } else {
      std::fprintf(stderr, "cannot write %s\n", File.c_str());
      Result = 1;
    }
  }
  FinalizeGraphics();
  FinalizeFoundation();
  FinalizePlatform();
  return Result;
}
