// The fixed scene every render back end is timed on: on a 1024 x 768 target, 2,000 filled
// rectangles and ellipses, 2,000 dashed lines, 200 rounded-rectangle paths, 200 texts and 200
// scaled image draws at alpha 128, placed by a fixed pseudo-random sequence. The scene keeps what
// it draws as plain data too, so that a reference side (plain cairo calls) can draw the very same
// figures; its resources (the image and the paths) are made once on the render it is given.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/OXC.Graphics.Render.h"

class TRenderScene {
 public:
  static constexpr Integer Width = 1024;
  static constexpr Integer Height = 768;
  static constexpr Integer ShapeCount = 2000;  // half rectangles, half ellipses
  static constexpr Integer LineCount = 2000;
  static constexpr Integer PathCount = 200;
  static constexpr Integer TextCount = 200;
  static constexpr Integer ImageCount = 200;
  static constexpr Integer ImageSide = 64;
  static constexpr Byte ImageAlpha = 128;
  static constexpr const char16_t* Text = u"Skin editor 1234";
  static constexpr Integer FontHeight = -13;

  struct TShape {
    TRectF Box;
    TAlphaColor Color;
    bool Ellipse;
  };
  struct TLine {
    TPointF From, To;
    TAlphaColor Color;
    Single Width;
  };
  struct TRoundRect {
    TRectF Box;
    Single Radius;
    TAlphaColor Color;
  };
  struct TPlaced {
    TRect Box;
    TAlphaColor Color;
  };

  explicit TRenderScene(TOXC2DRender& Render) {
    uint32_t State = 0x2545F491u;
    auto Next = [&State](uint32_t Range) {
      State = State * 1664525u + 1013904223u;
      return (State >> 8) % Range;
    };
    // Half opaque, half at alpha 128.
    auto Colour = [&Next] { return TAlphaColor((Next(2) ? 0xFF000000u : 0x80000000u) | Next(0x1000000)); };
    for (Integer I = 0; I < ShapeCount; ++I) {
      const Single X = Single(Next(Width - 64)), Y = Single(Next(Height - 64));
      Shapes.push_back({TRectF(X, Y, X + 4 + Next(60), Y + 4 + Next(60)), Colour(), I % 2 == 1});
    }
    for (Integer I = 0; I < LineCount; ++I)
      Lines.push_back({TPointF(Single(Next(Width)), Single(Next(Height))),
                       TPointF(Single(Next(Width)), Single(Next(Height))), Colour(), Single(1 + Next(3))});
    for (Integer I = 0; I < PathCount; ++I) {
      const Single X = Single(Next(Width - 120)), Y = Single(Next(Height - 80));
      RoundRects.push_back(
          {TRectF(X, Y, X + 40 + Next(80), Y + 30 + Next(50)), Single(4 + Next(8)), Colour()});
    }
    for (Integer I = 0; I < TextCount; ++I) {
      const Integer X = Integer(Next(Width - 160)), Y = Integer(Next(Height - 24));
      Texts.push_back({TRect(X, Y, X + 160, Y + 24), 0xFF000000u | Next(0x1000000)});
    }
    for (Integer I = 0; I < ImageCount; ++I) {
      const Integer Side = Integer(32 + Next(96));  // scaled down and up
      const Integer X = Integer(Next(Width - Side)), Y = Integer(Next(Height - Side));
      Images.push_back({TRect(X, Y, X + Side, Y + Side), 0});
    }
    // A premultiplied image of soft diagonal bands.
    Pixels.resize(size_t(ImageSide) * ImageSide);
    for (Integer Y = 0; Y < ImageSide; ++Y)
      for (Integer X = 0; X < ImageSide; ++X) {
        const Byte A = Byte(128 + ((X + Y) * 2) % 128);
        Pixels[size_t(Y) * ImageSide + X] = {Byte(A * X / ImageSide), Byte(A * Y / ImageSide), Byte(A / 2),
                                             A};
      }
    Image = Render.CreateImage(Pixels.data(), ImageSide, ImageSide, afPremultiplied, suReference);
    for (const TRoundRect& R : RoundRects) {
      Paths.push_back(Render.CreatePath());
      Paths.back()->AddRoundRect(R.Box, R.Radius, R.Radius);
    }
    Font.SetName(u"DejaVu Sans");
    Font.SetHeight(FontHeight);
  }

  // The whole scene, inside a paint session of Render.
  void Draw(TOXC2DRender& Render) {
    for (const TShape& S : Shapes)
      if (S.Ellipse)
        Render.FillEllipse(S.Box.Left, S.Box.Top, S.Box.Right, S.Box.Bottom, S.Color);
      else
        Render.FillRectangle(S.Box.Left, S.Box.Top, S.Box.Right, S.Box.Bottom, S.Color);
    for (const TLine& L : Lines)
      Render.DrawLine(L.From.X, L.From.Y, L.To.X, L.To.Y, L.Color, L.Width, ssDash);
    for (size_t I = 0; I < Paths.size(); ++I)
      Render.FillPath(Paths[I].get(), RoundRects[I].Color);
    for (const TPlaced& T : Texts)
      Render.DrawText(Text, T.Box, T.Color, &Font, taLeftJustify, taAlignTop, false);
    const TRect Source(0, 0, ImageSide, ImageSide);
    for (const TPlaced& P : Images)
      Render.DrawImage(Image.get(), P.Box, Source, ImageAlpha);
  }

  std::vector<TShape> Shapes;
  std::vector<TLine> Lines;
  std::vector<TRoundRect> RoundRects;
  std::vector<TPlaced> Texts;
  std::vector<TPlaced> Images;
  std::vector<TOXCPixel32> Pixels;
  TFont Font;

 private:
  TOwned<TOXC2DRenderImage> Image;
  std::vector<TOwned<TOXC2DRenderPath>> Paths;
};
