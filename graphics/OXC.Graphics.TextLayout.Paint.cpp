#include "graphics/OXC.Graphics.TextLayout.h"

#include "graphics/OXC.Graphics.Dib.h"

// Painting of the rows and the 32-bit render; these bodies hold the place of the painters.

void TOXCTextLayout::DrawCore(TOXCTextLayoutRender* Render) {
  CalculateCore(Render);
}

void TOXCTextLayout::Draw(TCanvas* Canvas) {
  auto Render = GetRenderClass().Create(Canvas);
  DrawCore(Render.get());
}

void TOXCTextLayout::DrawClipped(TCanvas* Canvas, const TRect&) {
  Draw(Canvas);
}

TOXCTextLayoutCanvasRender32::TOXCTextLayoutCanvasRender32(TCanvas* ACanvas)
    : TOXCTextLayoutCanvasRender(ACanvas) {}

TOXCTextLayoutCanvasRender32::~TOXCTextLayoutCanvasRender32() = default;

TOwned<TOXCTextLayoutRender> TOXCTextLayoutCanvasRender32::Create(TCanvas* Canvas) {
  return MakeOwned<TOXCTextLayoutCanvasRender32>(Canvas);
}

const TOXCTextLayoutRenderClass& TOXCTextLayoutCanvasRender32::RenderClass() {
  static const TOXCTextLayoutRenderClass Class{StaticClass(), &TOXCTextLayoutCanvasRender32::Create,
                                               &TOXCTextLayoutCanvasRender::GetCharAtOffset,
                                               &TOXCTextLayoutCanvasRender::GetCharBounds};
  return Class;
}

TOwned<TOXCTextLayoutRender> TOXCTextLayoutCanvasRender32::CreateForDib(TOXCDib* Dib) {
  return Create(Dib->Canvas());
}

void TOXCTextLayoutCanvasRender32::DrawText(TOXCTextLayoutBlockText* Block, Integer X, Integer Y) {
  TOXCTextLayoutCanvasRender::DrawText(Block, X, Y);
}

void TOXCTextLayoutCanvasRender32::DrawUnderline(const TRect& Rect) {
  TOXCTextLayoutCanvasRender::DrawUnderline(Rect);
}

void TOXCTextLayoutCanvasRender32::FillBackground(const TRect& Rect) {
  TOXCTextLayoutCanvasRender::FillBackground(Rect);
}

void TOXCTextLayoutCanvasRender32::SetFont(TFont* Font) {
  TOXCTextLayoutCanvasRender::SetFont(Font);
}
