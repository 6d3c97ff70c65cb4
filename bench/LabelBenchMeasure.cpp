// The measuring side of LabelBench.cpp: the texts measured one line each on the shared paint
// render over the measuring canvas, in one session, with the font and box a label measures with.
#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/OXC.Graphics.Canvas.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/vcl/Vcl.Graphics.h"

void MeasureOnPaintRender(benchmark::State& State, const std::vector<UnicodeString>& Texts, int TextSize) {
  TFont Font;
  Font.SetHeight(-TextSize);
  const Integer Height = oxFontTextHeight(&Font);
  TOXC2DRender* Canvas = oxPaintRender();
  Canvas->BeginPaintCanvas(oxMeasureCanvas());
  for (auto _ : State)
    for (const UnicodeString& Text : Texts) {
      TRect R(0, 0, 65535, Height);
      Canvas->MeasureText(Text, &Font, R, false);
      benchmark::DoNotOptimize(R);
    }
  Canvas->EndPaint();
}
