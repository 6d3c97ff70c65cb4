// What the text-layout tests share: a text render with fixed advances that needs no font and no
// device, and records what it is asked to draw, so that rows, positions, hit tests and the
// painters' calls can be checked to the pixel.
//
// Every UTF-16 unit is Advance pixels wide, where Advance is the font's |Height| (a font of
// height -10 gives 10 pixels per unit and per space); the line is |Height| + |Height| / 5 high
// with its baseline at |Height| (so a height of 10 gives a line of 12 with baseline 10).
#pragma once

#include <string>
#include <vector>

#include "graphics/OXC.Graphics.Dib.h"
#include "graphics/OXC.Graphics.TextLayout.h"

class TFixedTextRender : public TOXCTextLayoutRender {
  OXC_CLASS(TFixedTextRender, TOXCTextLayoutRender)
 public:
  // One recorded call: the operation's name, the text or colour, and where.
  struct TCall {
    std::string Op;  // "DrawText", "DrawUnderline", "FillBackground", "SetFillColor", "DrawDibBlended"
    UnicodeString Text;
    TRect Rect;
    TColor Color = clNone;      // the fill colour for FillBackground and SetFillColor
    TColor FontColor = clNone;  // the font colour at the call
    TFontStyles Style;
    Integer FontHeight = 0;
  };

  TFixedTextRender() = default;

  static Integer AdvanceOf(Integer FontHeight) { return FontHeight < 0 ? -FontHeight : FontHeight; }

  TOwned<TOXCTextLayoutRender> CreateForDib(TOXCDib*) override {
    auto Render = MakeOwned<TFixedTextRender>();
    Render->ForDib = true;
    return Render;
  }
  void DrawDibBlended(TOXCDib*, const TRect& Rect) override { Record("DrawDibBlended", {}, Rect, clNone); }
  void DrawText(TOXCTextLayoutBlockText* Block, Integer X, Integer Y) override {
    Record("DrawText", Block->ToString(), {X, Y, X + Block->Width, Y + Block->Height}, clNone);
  }
  void DrawUnderline(const TRect& Rect) override { Record("DrawUnderline", {}, Rect, clNone); }
  void FillBackground(const TRect& Rect) override {
    if (FillColor != clNone && FillColor != clDefault) Record("FillBackground", {}, Rect, FillColor);
  }
  Boolean GetClipBox(TRect& Rect) override {
    if (!HasClip) return false;
    Rect = Clip;
    return true;
  }
  void GetMetrics(Integer& Baseline, Integer& LineHeight, Integer& SpaceWidth) override {
    const Integer A = AdvanceOf(FontHeight);
    Baseline = A;
    LineHeight = A + A / 5;
    SpaceWidth = A;
  }
  void Measure(TOXCTextLayoutBlockText* Block) override {
    ++MeasureCount;
    const Integer Count = Block->HasText() ? Block->Length : 0;
    const Integer A = AdvanceOf(FontHeight);
    Block->CharWidths.assign(static_cast<size_t>(Count) + 1, A);
    Block->CharWidths[0] = Count;
    Block->VisibleLength = Count;
    Block->Width = Count * A;
    Block->Height = A + A / 5;
  }
  void TruncateText(TOXCTextLayoutBlockText* Block, Integer MaxWidth) override {
    TOXCTextLayoutCanvasRender::TruncateMeasured(Block, MaxWidth);
  }
  void SetFillColor(TColor Color) override {
    FillColor = Color;
    Record("SetFillColor", {}, {}, Color);
  }
  void SetFont(TFont* Font) override {
    FontHeight = Font->Height();
    FontColor = Font->Color();
    FontStyle = Font->Style();
  }

  std::vector<TCall> Calls;
  Integer FontHeight = -10;
  TColor FontColor = clBlack;
  TFontStyles FontStyle;
  TColor FillColor = clNone;
  Boolean HasClip = false;
  TRect Clip;
  Boolean ForDib = false;
  Integer MeasureCount = 0;

 private:
  void Record(const char* Op, const UnicodeString& Text, const TRect& Rect, TColor Color) {
    Calls.push_back({Op, Text, Rect, Color, FontColor, FontStyle, FontHeight});
  }
};

// A layout over a font of height -10 (10 pixels a unit) at 96 DPI, calculated with a fixed
// render on demand.
struct TFixedLayout {
  TOwned<TFont> Font;
  TOwned<TOXCTextLayout> Layout;
  TOwned<TFixedTextRender> Render;

  explicit TFixedLayout(Integer FontHeight = -10, Boolean OxFont = false) {
    if (OxFont)
      Font = TOXCFont::Create();
    else
      Font = MakeOwned<TFont>();
    Font->SetPixelsPerInch(96);
    Font->SetHeight(FontHeight);
    Font->SetColor(clBlack);
    Layout = TOXCTextLayout::Create(Font.get());
    Render = MakeOwned<TFixedTextRender>();
  }

  // Imports the text, sets bounds and options, and calculates.
  TOXCTextLayout* Calc(const UnicodeString& Text, const TRect& Bounds, TOXCTextLayoutOptions Options,
                       const TOXCTextImportSettings& Settings = TOXCTextImportSettings::WithTags()) {
    Layout->SetText(Text, Settings);
    Layout->SetBounds(Bounds);
    Layout->SetOptions(Options);
    Layout->CalculateCore(Render.get());
    return Layout.get();
  }

  // Row I's blocks with text (words, and the ellipsis) as (text, left) pairs.
  std::vector<std::pair<UnicodeString, Integer>> Words(Integer Row) const {
    std::vector<std::pair<UnicodeString, Integer>> Out;
    TOXCTextLayoutRow* R = Layout->Layout()->GetItem(Row);
    for (Integer I = 0; I < R->Count(); ++I) {
      TOXCTextLayoutBlock* B = R->GetItem(I);
      if (B->Kind() == bkText) Out.emplace_back(B->ToString(), B->Position.X);
    }
    return Out;
  }
};
