// Painting a calculated text layout: the painter walks the rows with the text and background
// colours of nested switches and draws each visible word and underlined space through the layout's
// text render; a font with a visible shadow adds a pass that paints every word in white into an
// off-screen DIB at the shadow's offsets, blurs it, colours it and blends it under the text.
// Plain GDI text leaves the alpha channel empty, so the 32-bit render draws each word through one
// shared DIB that turns white-on-black coverage into colour with alpha. oxDrawRichText puts the
// whole engine behind a DrawText-style call for menu captions and other single strings.
//
// Painters live for one pass. The shared text DIB belongs to the UI thread and lives from its
// first use to the module's end.
#pragma once

#include <functional>

#include "graphics/OXC.Graphics.TextLayout.h"

class TOXCDib;

// ---------------------------------------------------------------------------------------------
// The painter. DrawBackground applies background colours, DrawContent draws text and underlines;
// a pass with both is the whole picture. Made through MakeOwned: the clip box, the first text
// colour and the cleared fill colour are set after construction, where overrides take part.
class TOXCTextLayoutPainter : public TOXCTextLayoutVisualExporter {
  OXC_CLASS(TOXCTextLayoutPainter, TOXCTextLayoutVisualExporter)
 public:
  TOXCTextLayoutPainter(TOXCTextLayout* AOwner, Boolean ADrawContent, Boolean ADrawBackground,
                        TOXCTextLayoutRender* ARender);
  static TOwned<TOXCTextLayoutPainter> CreateEx(TOXCTextLayout* AOwner, Boolean ADrawContent,
                                                Boolean ADrawBackground, TOXCTextLayoutRender* ARender) {
    return MakeOwned<TOXCTextLayoutPainter>(AOwner, ADrawContent, ADrawBackground, ARender);
  }
  static TOwned<TOXCTextLayoutPainter> Create(TOXCTextLayout* AOwner, TOXCTextLayoutRender* ARender) {
    return CreateEx(AOwner, true, true, ARender);
  }
  void AfterConstruction() override;

  // The top of the colour stack, or the default text colour, becomes the font's colour.
  virtual void UpdateTextColor();

  Boolean OnFillColor(TOXCTextLayoutBlockFillColor* Block) override;
  Boolean OnFontColor(TOXCTextLayoutBlockFontColor* Block) override;
  // An underline switch that also pushes the hyperlink colour.
  Boolean OnHyperlink(TOXCTextLayoutBlockHyperlink* Block) override;
  Boolean OnSpace(TOXCTextLayoutBlockSpace* Block) override;
  // Answers whether the word lies above the clip box's bottom: the walk ends at the first one below.
  Boolean OnText(TOXCTextLayoutBlockText* Block) override;

  const TRect& ClipBox() const noexcept { return FClipBox; }
  TColor DefaultTextColor() const noexcept { return FDefaultTextColor; }
  Boolean DrawBackground() const noexcept { return FDrawBackground; }
  Boolean DrawContent() const noexcept { return FDrawContent; }
  Boolean HasFillColor() const noexcept { return FHasFillColor; }
  TOXCTextLayoutValueStack<TColor>* FillColorStack() const noexcept { return FFillColorStack.get(); }
  TOXCTextLayoutValueStack<TColor>* FontColorStack() const noexcept { return FFontColorStack.get(); }

 protected:
  TRect FClipBox;
  TColor FDefaultTextColor = clDefault;
  Boolean FDrawBackground = true;
  Boolean FDrawContent = true;
  Boolean FHasFillColor = false;
  TOwned<TOXCTextLayoutValueStack<TColor>> FFillColorStack;
  TOwned<TOXCTextLayoutValueStack<TColor>> FFontColorStack;
};

// What makes the painters of a layout's passes: CreateEx of the painter class a layout paints
// with. A layout class with a painter of its own hands its factory to oxTextLayoutPaint from its
// DrawCore.
using TOXCTextLayoutPainterFactory = TOwned<TOXCTextLayoutPainter> (*)(TOXCTextLayout* Owner,
                                                                       Boolean DrawContent,
                                                                       Boolean DrawBackground,
                                                                       TOXCTextLayoutRender* Render);

// The painting passes over the calculated rows: with a TOXCFont whose shadow is visible,
// backgrounds, then the shadow, then text and underlines; otherwise one painter with both.
void oxTextLayoutPaint(TOXCTextLayout* Layout, TOXCTextLayoutRender* Render,
                       TOXCTextLayoutPainterFactory Factory = &TOXCTextLayoutPainter::CreateEx);

// ---------------------------------------------------------------------------------------------
// The shadow pass: every word in white into a DIB over the rows' bounds grown by the shadow's
// margins (cut to the target's clip box), at the direction's offsets. Freeing it blurs the DIB,
// colours it and blends it onto the target, so the pass must end before the text pass starts.
class TOXCTextLayoutShadowPainter : public TOXCTextLayoutVisualExporter {
  OXC_CLASS(TOXCTextLayoutShadowPainter, TOXCTextLayoutVisualExporter)
 public:
  // The layout's font must be a TOXCFont.
  TOXCTextLayoutShadowPainter(TOXCTextLayout* AOwner, TOXCTextLayoutRender* ATargetRender);
  ~TOXCTextLayoutShadowPainter() override;
  static TOwned<TOXCTextLayoutShadowPainter> Create(TOXCTextLayout* AOwner,
                                                    TOXCTextLayoutRender* ATargetRender) {
    return MakeOwned<TOXCTextLayoutShadowPainter>(AOwner, ATargetRender);
  }
  void AfterConstruction() override;
  // Blurs, colours and blends the DIB onto the target.
  void BeforeDestruction() override;

  // The link's underline is a style like any other; its colour is of no matter in white.
  Boolean OnHyperlink(TOXCTextLayoutBlockHyperlink* Block) override;
  Boolean OnText(TOXCTextLayoutBlockText* Block) override;

  TOXCDib* Dib() const noexcept { return FDib.get(); }
  const TPoint& Origin() const noexcept { return FOrigin; }

 private:
  TOwned<TOXCDib> FDib;
  TOwned<TOXCTextLayoutRender> FDibRender;
  TPoint FOrigin;
  TOXCFontShadow* FShadow = nullptr;
  TPoint FStep;
  Boolean FAllAround = false;
  Integer FSize = 1;
  TOXCTextLayoutRender* FTargetRender = nullptr;
};

// ---------------------------------------------------------------------------------------------
// 32-bit text

// White-on-black text pixels become the colour (straight B, G, R with its alpha) premultiplied by
// the coverage: black pixels become 0, and the others take a coverage from their gamma-darkened
// brightness. The weighted sum is divided by 65,408, its largest value, so that full coverage
// gives the colour's own alpha: opaque text stays opaque.
void oxColorizeTextMask(TOXCBaseDib* Dib, TOXCPixel32 Color);

// Draws Length characters of Text with the font's colour and ColorAlpha into the shared text DIB
// of Width x Height, at Origin in it, and hands the DIB to Proc. Nothing for a side below 1, and
// Proc is not called when the alpha is 0.
void oxDrawTextAlpha(const Char* Text, Integer Length, Integer Width, Integer Height, TOXCFont* Font,
                     const TPoint& Origin, const std::function<void(TOXCDib*)>& Proc);
// Frees the shared text DIB; the module's end runs it. A later use makes it again.
void oxFreeSharedTextDib() noexcept;

// ---------------------------------------------------------------------------------------------
// Rich text behind DrawText flags

enum class TOXCRichTextOption : uint8_t {
  rtoLayered,  // bit 0: through TOXCTextLayout32, for surfaces with alpha
  rtoMarkup    // bit 1: the text's bracket tags are read
};
using enum TOXCRichTextOption;
using TOXCRichTextOptions = TSet<TOXCRichTextOption, 1>;

// Turns the first "&" accelerator mark into underline tags and switches markup on; "&&" is one
// ampersand, later single marks and a final one vanish, and with HidePrefix every single mark
// vanishes without an underline. A text without "&" is left alone.
void oxTextAccelToTags(UnicodeString& Text, TOXCRichTextOptions& Options, Boolean HidePrefix);

// Text laid out in Rect with the canvas's font by DT_ flags (alignments, DT_WORDBREAK,
// DT_SINGLELINE, DT_END_ELLIPSIS, DT_EDITCONTROL, DT_NOCLIP, DT_NOPREFIX, DT_HIDEPREFIX); others
// have no effect. With DT_CALCRECT nothing is drawn and Rect gets the text's size, its top-left
// kept. The canvas's font is as it was afterwards.
void oxDrawRichText(TCanvas* Canvas, const UnicodeString& Text, TRect& Rect, Cardinal Flags,
                    TOXCRichTextOptions Options = {});
