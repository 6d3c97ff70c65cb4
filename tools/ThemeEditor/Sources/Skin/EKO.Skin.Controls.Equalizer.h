// The equalizer display: the player's graphic equalizer view. A frame goes around the content
// area (the bounds without the content offsets), a preamp (0 dB) line crosses it, a curve with
// knobs runs through the 29 bands, and frequency and gain labels stand on the sides. The preview
// shows a fixed zigzag curve alternating between +15 dB and -15 dB.
//
// The display is drawn by four layers in order (preamp, content frame, curve, legend). Their
// layout (the curve's points, the labels' positions and size, the label bars) is worked out only
// when the bounds or the orientation changed, not on every paint: the label size is measured on
// the shared measuring canvas then, so a later change of the text size alone shows only after the
// next change of the bounds.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"

inline constexpr Integer EKOEqualizerBandCount = 29;
// The one-third-octave series from 31.5 Hz to 20 kHz, one per band.
inline constexpr std::array<Double, EKOEqualizerBandCount> EKOEqualizerBandFrequencies = {
    31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,  315,   400,   500,   630,  800,
    1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

// The label of a band's frequency: below 1000 the frequency truncated to an integer; a multiple
// of 1000 as "N k"; any other as kilohertz with one decimal and " k", through the run-time's
// FormatFloat with the user's format settings (their decimal separator). An index outside the
// bands gives the empty text.
UnicodeString EKOEqualizerFrequencyLabel(Integer Band);

class TEKOSkinnedEqualizerDisplay : public TEKOSkinnedSimpleControl {
  OXC_PUBLISHED_CLASS(TEKOSkinnedEqualizerDisplay, TEKOSkinnedSimpleControl)
 public:
  // A part of the picture, laid out by Calculate when the display needs a layout and drawn by
  // Draw on every paint.
  class TLayer : public TObject {
   public:
    explicit TLayer(TEKOSkinnedEqualizerDisplay* ADisplay) : FDisplay(ADisplay) {}
    // Nothing here.
    virtual void Calculate() {}
    virtual void Draw(TOXC2DRender* Render) = 0;

   protected:
    TEKOSkinnedEqualizerDisplay* FDisplay;  // borrowed: the display owns the layer
  };

  // A row or column of labels beside the content area: where it stands (a y for the labels
  // across, an x for the labels up and down) and how its texts align in their boxes.
  class TBar : public TObject {
   public:
    TBar(TAlignment AAlignment, Integer APosition) : FAlignment(AAlignment), FPosition(APosition) {}
    virtual UnicodeString GetText(Integer Index) const = 0;
    TAlignment Alignment() const noexcept { return FAlignment; }
    Integer Position() const noexcept { return FPosition; }

   private:
    TAlignment FAlignment;
    Integer FPosition;
  };
  // The band frequencies.
  class TFreqBar : public TBar {
   public:
    using TBar::TBar;
    UnicodeString GetText(Integer Index) const override;
  };
  // "+15.0" for an even index, "-15.0" for an odd one: the zigzag's gains.
  class TGainBar : public TBar {
   public:
    using TBar::TBar;
    UnicodeString GetText(Integer Index) const override;
  };

  TEKOSkinnedEqualizerDisplay();
  ~TEKOSkinnedEqualizerDisplay() override;

  // The background; the layout when one is needed; then every layer in order.
  void DrawContent(TOXC2DRender* Render) override;
  // Marks the layers for a new layout and reports a property change.
  void SetBounds(const TRect& R) override;
  // After the simple control's attributes: the plain ones (other), the colours (colours) and the
  // label size (fonts and text). Floats are read and written with the invariant format settings;
  // a float that is no number reads as its default.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;
  UnicodeString GetColorAttributeName() const override;
  UnicodeString GetTextureAttributeName() const override;

  // (gain + 15) / 30 in single precision, the gain negated when Vertical: where a gain lies
  // across the inner rectangle.
  Single GainToFraction(Single Gain) const noexcept;

  // What the last layout made, for tests: the bounds without the content offsets and that shrunk
  // by 32 on every side, the curve's points (x, y), the label size and the labels' positions
  // (none for a band whose label is left out), and the bars.
  TRect ContentRect() const noexcept { return FContentRect; }
  TRect InnerRect() const noexcept { return FInnerRect; }
  const std::array<Single, 2 * EKOEqualizerBandCount>& CurvePoints() const noexcept;
  TSize LabelSize() const noexcept;
  const std::array<std::optional<Integer>, EKOEqualizerBandCount>& LabelPositions() const noexcept;
  std::vector<const TBar*> Bars() const;
  Boolean NeedsLayout() const noexcept { return FNeedsLayout; }

  // Published. Every setter but Vertical's stores and reports a property change, even when the
  // value is the same; Vertical reports only a change, and marks the layers for a new layout.
  // The owned colours take the values handed in; their changes are reported as property changes.
  TEKOSkinColor* ContentFrameColor() const noexcept { return FContentFrameColor; }
  void SetContentFrameColor(TEKOSkinColor* Value) { FContentFrameColor->Assign(Value); }
  // Never negative.
  Double ContentFrameSize() const noexcept { return FContentFrameSize; }
  void SetContentFrameSize(Double Value);
  // The owned rectangle takes the value handed in; a change is reported as a placement change.
  TOXCRect* ContentOffsets() const noexcept { return FContentOffsets; }
  void SetContentOffsets(TOXCRect* Value) { FContentOffsets->Assign(Value); }
  TEKOSkinColor* CurveColor() const noexcept { return FCurveColor; }
  void SetCurveColor(TEKOSkinColor* Value) { FCurveColor->Assign(Value); }
  TEKOSkinColor* CurveKnobColor() const noexcept { return FCurveKnobColor; }
  void SetCurveKnobColor(TEKOSkinColor* Value) { FCurveKnobColor->Assign(Value); }
  // Never negative; the knobs' radius, not scaled by the render.
  Double CurveKnobSize() const noexcept { return FCurveKnobSize; }
  void SetCurveKnobSize(Double Value);
  // Kept within 1.0..2.0: the labels' gap grows by (spacing - 1) times the label width.
  Double LegendLineSpacing() const noexcept { return FLegendLineSpacing; }
  void SetLegendLineSpacing(Double Value);
  Integer LegendOffset() const noexcept { return FLegendOffset; }
  void SetLegendOffset(Integer Value);
  TEKOSkinColor* LegendTextColor() const noexcept { return FLegendTextColor; }
  void SetLegendTextColor(TEKOSkinColor* Value) { FLegendTextColor->Assign(Value); }
  // At least 1 when set (0 after construction).
  Integer LegendTextSize() const noexcept { return FLegendTextSize; }
  void SetLegendTextSize(Integer Value);
  // At least 1.0.
  Double LineThickness() const noexcept { return FLineThickness; }
  void SetLineThickness(Double Value);
  TEKOSkinColor* PreampColor() const noexcept { return FPreampColor; }
  void SetPreampColor(TEKOSkinColor* Value) { FPreampColor->Assign(Value); }
  Boolean Vertical() const noexcept { return FVertical; }
  void SetVertical(Boolean Value);

 private:
  class TPreampLayer;
  class TContentFrameLayer;
  class TCurveLayer;
  class TLegendLayer;

  TEKOSkinColor* CreateColor();
  void ColorChanged(TEKOSkinColor* Sender);
  void OffsetsChanged(TObject* Sender);
  void Layout();

  TEKOSkinColor* FContentFrameColor;  // owned
  Double FContentFrameSize = 0;
  TOXCRect* FContentOffsets;       // owned
  TEKOSkinColor* FCurveColor;      // owned
  TEKOSkinColor* FCurveKnobColor;  // owned
  Double FCurveKnobSize = 0;
  std::vector<TOwned<TLayer>> FLayers;  // preamp, content frame, curve, legend
  Double FLegendLineSpacing = 1.1;
  Integer FLegendOffset = 0;
  TEKOSkinColor* FLegendTextColor;  // owned
  Integer FLegendTextSize = 0;
  Double FLineThickness = 1.0;
  TEKOSkinColor* FPreampColor;  // owned
  Boolean FVertical = false;
  Boolean FNeedsLayout = true;
  TRect FContentRect;
  TRect FInnerRect;
  TCurveLayer* FCurve = nullptr;    // borrowed from FLayers
  TLegendLayer* FLegend = nullptr;  // borrowed from FLayers
};
