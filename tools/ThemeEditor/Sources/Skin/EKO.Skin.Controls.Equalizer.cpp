/*
 * Draws a sample equalizer picture for the skin preview and keeps its look in the attributes of a
 * view file. New bounds or a new orientation only set a flag; the next paint then derives the
 * content and inner rectangles, from which the curve and legend layers work out their points,
 * label positions and bars. After that the layers draw in list order, reading colours and line
 * sizes straight from the display. Those therefore show at the next paint, while label size, label
 * spacing and both kinds of offset wait for a layout. Loading passes the numbers through the
 * setters, which force them into range.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Equalizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "OXC/Base/OXC.Utils.Common.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.TextParams.h"

namespace {

// A view file may give any offsets and bounds: sides are worked out in 64 bits and brought back
// within Integer where a rectangle is kept.
Integer Narrow(Int64 Value) {
  return static_cast<Integer>(
      std::clamp<Int64>(Value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

// The float attribute, or Default when it is missing, no number or not finite.
Double FloatOf(const TOXCXMLAttributes* A, const UnicodeString& Name, Double Default) {
  const Integer Index = A->IndexOf(Name);
  if (Index < 0) return Default;
  Extended Value = 0;
  // The invariant settings make a file read the same whatever the user's decimal separator is;
  // FloatText writes with the same ones.
  if (!TryStrToFloat(A->GetItem(Index)->Value, Value, oxInvariantFormatSettings()) || !std::isfinite(Value))
    return Default;
  return static_cast<Double>(Value);
}

UnicodeString FloatText(Double Value) {
  return FloatToStr(Value, oxInvariantFormatSettings());
}

// A float kept where the layers can draw with it: a finite value below 2^30.
Double Finite(Double Value, Double Default) {
  // NaN has to go first: its comparisons are all false, so std::clamp would hand it through
  // unchanged.
  if (!std::isfinite(Value)) return Default;
  return std::clamp(Value, -1073741824.0, 1073741824.0);
}

Integer RoundHalfEven(Double Value) {
  // nearbyint in the default rounding mode sends ties to the even neighbour: 2.5 gives 2 and 3.5
  // gives 4. The clamp to 4e18 keeps the cast within Int64 before Narrow brings the result within
  // Integer.
  return Narrow(static_cast<Int64>(std::nearbyint(std::clamp(Value, -4e18, 4e18))));
}

}  // namespace

UnicodeString EKOEqualizerFrequencyLabel(Integer Band) {
  if (Band < 0 || Band >= EKOEqualizerBandCount) return UnicodeString();
  // The cast drops the fraction, so the first band, 31.5, reads "31". Of the larger ones 2000
  // reads "2 k" and 12500 is shown as 12.5 with the " k" behind it.
  const Integer F = static_cast<Integer>(EKOEqualizerBandFrequencies[static_cast<size_t>(Band)]);
  if (F < 1000) return IntToStr(F);
  if (F % 1000 == 0) return IntToStr(F / 1000) + u" k";
  return FormatFloat(u"0.0 k", F / 1000.0);
}

UnicodeString TEKOSkinnedEqualizerDisplay::TFreqBar::GetText(Integer Index) const {
  return EKOEqualizerFrequencyLabel(Index);
}

UnicodeString TEKOSkinnedEqualizerDisplay::TGainBar::GetText(Integer Index) const {
  // The sign is made a UnicodeString first because + joins text only when one side is a string
  // object; two bare literals cannot be added.
  return UnicodeString(Index % 2 == 0 ? u"+" : u"-") + u"15.0";
}

// ---------------------------------------------------------------------------------------------
// The 0 dB line across the content rectangle.
class TEKOSkinnedEqualizerDisplay::TPreampLayer : public TLayer {
 public:
  using TLayer::TLayer;
  void Draw(TOXC2DRender* Render) override {
    // The line spans the content rectangle, but its place comes from the inner one, the same scale
    // the curve uses. Gain 0 gives the fraction 0.5 in both orientations: an inner top of 32 and
    // bottom of 132 put the line at y = 82.
    const TRect& C = FDisplay->FContentRect;
    const TRect& A = FDisplay->FInnerRect;
    const Single Width = GetRenderScaledValue(Render, static_cast<Single>(FDisplay->FLineThickness));
    const TAlphaColor Color = FDisplay->FPreampColor->Resolve();
    const Single Fraction = FDisplay->GainToFraction(0);
    if (FDisplay->FVertical) {
      // The subtraction runs in 64 bits because sides near opposite ends of Integer would overflow
      // it.
      const Single X = A.Left + static_cast<Single>(Int64(A.Right) - A.Left) * Fraction;
      Render->DrawLine(X, C.Top, X, C.Bottom, Color, Width, ssSolid);
    } else {
      const Single Y = A.Top + static_cast<Single>(Int64(A.Bottom) - A.Top) * Fraction;
      Render->DrawLine(C.Left, Y, C.Right, Y, Color, Width, ssSolid);
    }
  }
};

// The outline around the content rectangle, grown by its own width.
class TEKOSkinnedEqualizerDisplay::TContentFrameLayer : public TLayer {
 public:
  using TLayer::TLayer;
  void Draw(TOXC2DRender* Render) override {
    const TRect& C = FDisplay->FContentRect;
    // The rectangle grows by the plain size on each side; only the line width goes through the
    // render's scaling.
    const Single S = static_cast<Single>(FDisplay->FContentFrameSize);
    Render->DrawRectangle(C.Left - S, C.Top - S, C.Right + S, C.Bottom + S,
                          FDisplay->FContentFrameColor->Resolve(), GetRenderScaledValue(Render, S), ssSolid);
  }
};

// The zigzag through the bands, with a knob on every point.
class TEKOSkinnedEqualizerDisplay::TCurveLayer : public TLayer {
 public:
  using TLayer::TLayer;
  void Calculate() override {
    const TRect& A = FDisplay->FInnerRect;
    // In single precision throughout, as the player computes them.
    const Single Left = static_cast<Single>(A.Left), Top = static_cast<Single>(A.Top);
    const Single Width = static_cast<Single>(Int64(A.Right) - A.Left);
    const Single Height = static_cast<Single>(Int64(A.Bottom) - A.Top);
    // Every gain here is +15 or -15, so the fraction is 1 or 0 and the points alternate between
    // two opposite edges of the inner rectangle.
    for (Integer I = 0; I < EKOEqualizerBandCount; ++I) {
      const Single Gain = I % 2 == 0 ? 15.0f : -15.0f;
      // The 29 bands have 28 intervals between them, and the length is taken one pixel longer than
      // the rectangle. With an inner width of 280, band 14 lies at 14 * 281 / 28 = 140.5 and band
      // 28 at 281, one past the right edge.
      const Single Step = static_cast<Single>(I) * (FDisplay->FVertical ? Height + 1 : Width + 1) / 28;
      Single X, Y;
      if (FDisplay->FVertical) {
        Y = Top + Step;
        X = Left + FDisplay->GainToFraction(Gain) * Width;
      } else {
        X = Left + Step;
        Y = Top + FDisplay->GainToFraction(Gain) * Height;
      }
      Points[static_cast<size_t>(2 * I)] = X;
      Points[static_cast<size_t>(2 * I + 1)] = Y;
    }
  }
  void Draw(TOXC2DRender* Render) override {
    const TAlphaColor Color = FDisplay->FCurveColor->Resolve();
    const Single Width = GetRenderScaledValue(Render, static_cast<Single>(FDisplay->FLineThickness));
    // Starting at the second point, each step joins a point to the one before it, which makes 28
    // segments.
    for (size_t I = 2; I < Points.size(); I += 2)
      Render->DrawLine(Points[I - 2], Points[I - 1], Points[I], Points[I + 1], Color, Width, ssSolid);
    const Single K = static_cast<Single>(FDisplay->FCurveKnobSize);
    // A knob size of 0 leaves the bare curve. The knobs come in a second loop so that they cover
    // the joints of the lines.
    if (K <= 0) return;
    const TAlphaColor Knob = FDisplay->FCurveKnobColor->Resolve();
    for (size_t I = 0; I < Points.size(); I += 2)
      Render->FillEllipse(Points[I] - K, Points[I + 1] - K, Points[I] + K, Points[I + 1] + K, Knob);
  }

  std::array<Single, 2 * EKOEqualizerBandCount> Points{};
};

// The labels: their size measured once per layout, the bands whose labels fit, and a bar of
// frequencies and one of gains on the sides the content offsets leave room on.
class TEKOSkinnedEqualizerDisplay::TLegendLayer : public TLayer {
 public:
  using TLayer::TLayer;
  void Calculate() override {
    TEKOSkinnedEqualizerDisplay* D = FDisplay;
    // Without a text size there is nothing to measure and Size keeps its former value, zero at
    // first.
    if (D->FLegendTextSize > 0) Measure();
    const TRect& C = D->FContentRect;
    const TRect& A = D->FInnerRect;
    const Int64 LW = Size.cx, LH = Size.cy;
    // The spacing adds a share of the label width: at 1.1 a label 40 wide gets 4 more, so the gap
    // along a horizontal display is 44.
    const Int64 Spacing = RoundHalfEven((D->FLegendLineSpacing - 1) * static_cast<Double>(LW));
    const Int64 Gap = (D->FVertical ? LH : LW) + Spacing;
    // Across, a position is the left edge of the label's box, so half the width is taken off to
    // centre it on its band. Up and down, it is the vertical centre and needs no shift.
    const Int64 Start = D->FVertical ? Int64(A.Top) : Int64(A.Left) - LW / 2;
    const Integer Extent = Narrow(D->FVertical ? Int64(A.Bottom) - A.Top : Int64(A.Right) - A.Left);
    // Starting at -1 lets band 0, whose P is 0, always pass the test below, even when the inner
    // rectangle has no size.
    Int64 Last = -1;
    for (Integer I = 0; I < EKOEqualizerBandCount; ++I) {
      const Int64 P = oxMulDiv(I, Extent, 28);
      auto& Entry = Positions[static_cast<size_t>(I)];
      // A label is kept only when it starts beyond the end of the last kept one plus the spacing.
      // With an extent of 280 and a gap of 44, P is 10 * I: band 0 blocks up to 44, band 5 at 50
      // is next and blocks up to 94, and so on to bands 10, 15, 20 and 25. A negative extent
      // leaves band 0 alone.
      if (Last >= P) {
        Entry.reset();
      } else {
        Entry = Narrow(Start + P);
        Last = P + Gap;
      }
    }
    // The bars are made anew by each layout, so pointers handed out by Bars() end here.
    Bars.clear();
    const TRect& Offsets = D->FContentOffsets->Value();
    const Int64 Offset = D->FLegendOffset;
    if (D->FVertical) {
      // A side gets a bar only when its content offset is at least as large as the label. In this
      // orientation the position is the left edge of the boxes, hence the whole label width is
      // taken off on the left side.
      if (Offsets.Left >= LW)
        Bars.push_back(MakeOwned<TFreqBar>(taRightJustify, Narrow(C.Left - Offset - LW)));
      if (Offsets.Right >= LW) Bars.push_back(MakeOwned<TGainBar>(taLeftJustify, Narrow(C.Right + Offset)));
    } else {
      // Here the position is the vertical centre of the boxes. With the content top at 40, a
      // legend offset of 4 and a label height of 14 it is 29, so the box runs from 22 to 36 and
      // ends 4 above the content.
      if (Offsets.Top >= LH) Bars.push_back(MakeOwned<TFreqBar>(taCenter, Narrow(C.Top - Offset - LH / 2)));
      if (Offsets.Bottom >= LH)
        Bars.push_back(MakeOwned<TGainBar>(taCenter, Narrow(C.Bottom + Offset + LH / 2)));
    }
  }
  void Draw(TOXC2DRender* Render) override {
    if (Bars.empty()) return;
    TEKOSkinnedEqualizerDisplay* D = FDisplay;
    TFont Font;
    // A negative Height is the VCL's form for the height of the characters in pixels, without the
    // internal leading.
    Font.SetHeight(-D->FLegendTextSize);
    const TAlphaColor Color = D->FLegendTextColor->Resolve();
    const Double LW = Size.cx, LH = Size.cy;
    for (Integer I = 0; I < EKOEqualizerBandCount; ++I) {
      const auto& Entry = Positions[static_cast<size_t>(I)];
      // Both bars share the positions, so a band left out is missing on both sides.
      if (!Entry) continue;
      for (const TOwned<TBar>& Bar : Bars) {
        // The box's left edge at one position and its vertical centre at the other.
        const Double Left = D->FVertical ? Bar->Position() : *Entry;
        const Double Middle = D->FVertical ? *Entry : Bar->Position();
        // Both edges are rounded on their own, with ties to even: a centre of 29 and a height of
        // 15 give 21.5 and 36.5, which become 22 and 36.
        const TRect Box(RoundHalfEven(Left), RoundHalfEven(Middle - LH / 2), RoundHalfEven(Left + LW),
                        RoundHalfEven(Middle + LH / 2));
        Render->DrawText(Bar->GetText(I), Box, Color, &Font, Bar->Alignment(), taVerticalCenter, false);
      }
    }
  }

  std::vector<TOwned<TBar>> Bars;
  std::array<std::optional<Integer>, EKOEqualizerBandCount> Positions{};
  // One size serves all labels; the spacing, the room test and the boxes are built on it.
  TSize Size{0, 0};

 private:
  // "22.0k", the widest label, in the control's bounds: the text parameters' measuring, which
  // opens the shared GDI+ paint canvas on the shared measuring canvas, without padding.
  void Measure() {
    TEKOTextParams Params;
    Params.SetTextSize(FDisplay->FLegendTextSize);
    Size = Params.MeasureText(u"22.0k", FDisplay->Bounds(), false);
  }
};

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOSkinnedEqualizerDisplay,
              OXC_PROPERTY(ContentFrameColor, &TEKOSkinnedEqualizerDisplay::ContentFrameColor,
                           &TEKOSkinnedEqualizerDisplay::SetContentFrameColor),
              OXC_PROPERTY(ContentFrameSize, &TEKOSkinnedEqualizerDisplay::ContentFrameSize,
                           &TEKOSkinnedEqualizerDisplay::SetContentFrameSize),
              OXC_PROPERTY(ContentOffsets, &TEKOSkinnedEqualizerDisplay::ContentOffsets,
                           &TEKOSkinnedEqualizerDisplay::SetContentOffsets),
              OXC_PROPERTY(CurveColor, &TEKOSkinnedEqualizerDisplay::CurveColor,
                           &TEKOSkinnedEqualizerDisplay::SetCurveColor),
              OXC_PROPERTY(CurveKnobColor, &TEKOSkinnedEqualizerDisplay::CurveKnobColor,
                           &TEKOSkinnedEqualizerDisplay::SetCurveKnobColor),
              OXC_PROPERTY(CurveKnobSize, &TEKOSkinnedEqualizerDisplay::CurveKnobSize,
                           &TEKOSkinnedEqualizerDisplay::SetCurveKnobSize),
              OXC_PROPERTY(LegendLineSpacing, &TEKOSkinnedEqualizerDisplay::LegendLineSpacing,
                           &TEKOSkinnedEqualizerDisplay::SetLegendLineSpacing),
              OXC_PROPERTY(LegendOffset, &TEKOSkinnedEqualizerDisplay::LegendOffset,
                           &TEKOSkinnedEqualizerDisplay::SetLegendOffset),
              OXC_PROPERTY(LegendTextColor, &TEKOSkinnedEqualizerDisplay::LegendTextColor,
                           &TEKOSkinnedEqualizerDisplay::SetLegendTextColor),
              OXC_PROPERTY(LegendTextSize, &TEKOSkinnedEqualizerDisplay::LegendTextSize,
                           &TEKOSkinnedEqualizerDisplay::SetLegendTextSize),
              OXC_PROPERTY(LineThickness, &TEKOSkinnedEqualizerDisplay::LineThickness,
                           &TEKOSkinnedEqualizerDisplay::SetLineThickness),
              OXC_PROPERTY(PreampColor, &TEKOSkinnedEqualizerDisplay::PreampColor,
                           &TEKOSkinnedEqualizerDisplay::SetPreampColor),
              OXC_PROPERTY(Vertical, &TEKOSkinnedEqualizerDisplay::Vertical,
                           &TEKOSkinnedEqualizerDisplay::SetVertical)
                  .Default(false))

TEKOSkinnedEqualizerDisplay::TEKOSkinnedEqualizerDisplay()
    : FContentFrameColor(CreateColor()),
      FContentOffsets(
          CreateObject<TOXCRect>(TNotifyEvent(this, &TEKOSkinnedEqualizerDisplay::OffsetsChanged))),
      FCurveColor(CreateColor()),
      FCurveKnobColor(CreateColor()),
      FLegendTextColor(CreateColor()),
      FPreampColor(CreateObject<TEKOSkinColor>()) {
  // A start value, not an edit: nobody hears of it.
  FPreampColor->SetColor(0xFF808080u);
  FPreampColor->SetOnChange(TEKOSkinColor::TChangeEvent(this, &TEKOSkinnedEqualizerDisplay::ColorChanged));
  // The order in the list is the order of painting: later layers cover earlier ones, with the
  // labels on top.
  FLayers.push_back(MakeOwned<TPreampLayer>(this));
  FLayers.push_back(MakeOwned<TContentFrameLayer>(this));
  auto Curve = MakeOwned<TCurveLayer>(this);
  // The plain pointer is taken before the move, which empties Curve. The layer itself stays where
  // it is, so FCurve holds as long as the list keeps it; the same goes for FLegend.
  FCurve = Curve.get();
  FLayers.push_back(std::move(Curve));
  auto Legend = MakeOwned<TLegendLayer>(this);
  FLegend = Legend.get();
  FLayers.push_back(std::move(Legend));
}

TEKOSkinnedEqualizerDisplay::~TEKOSkinnedEqualizerDisplay() {
  // The layers go first because they point back to the display and read the objects freed below.
  // After this line FCurve and FLegend must not be used.
  FLayers.clear();
  FreeAndNil(FPreampColor);
  FreeAndNil(FLegendTextColor);
  FreeAndNil(FCurveKnobColor);
  FreeAndNil(FCurveColor);
  FreeAndNil(FContentOffsets);
  FreeAndNil(FContentFrameColor);
}

TEKOSkinColor* TEKOSkinnedEqualizerDisplay::CreateColor() {
  // Called while the members are still being initialised, so it may only bind the handler and not
  // read other fields. The destructor frees the result.
  return CreateObject<TEKOSkinColor>(
      TEKOSkinColor::TChangeEvent(this, &TEKOSkinnedEqualizerDisplay::ColorChanged));
}

void TEKOSkinnedEqualizerDisplay::ColorChanged(TEKOSkinColor*) {
  // Shared by all owned colours, so the sender does not matter. No layout is marked because the
  // layers resolve their colours on every paint.
  Changed(ckProperty);
}

void TEKOSkinnedEqualizerDisplay::OffsetsChanged(TObject*) {
  // The layout follows at the next layout of the view, which sets the bounds again.
  Changed(ckPlacement);
}

UnicodeString TEKOSkinnedEqualizerDisplay::GetColorAttributeName() const {
  return u"background_color0";
}

UnicodeString TEKOSkinnedEqualizerDisplay::GetTextureAttributeName() const {
  return u"skin0";
}

Single TEKOSkinnedEqualizerDisplay::GainToFraction(Single Gain) const noexcept {
  // Maps -15 to 0, 0 to 0.5 and +15 to 1; when vertical the two ends change places. A gain outside
  // that range gives a fraction outside 0..1, as nothing is clamped here.
  const Single G = FVertical ? -Gain : Gain;
  return (G + 15.0f) / 30.0f;
}

const std::array<Single, 2 * EKOEqualizerBandCount>& TEKOSkinnedEqualizerDisplay::CurvePoints()
    const noexcept {
  // This refers to the layer's own array: all zeros before the first layout, and overwritten in
  // place by each later one.
  return FCurve->Points;
}

TSize TEKOSkinnedEqualizerDisplay::LabelSize() const noexcept {
  return FLegend->Size;
}

const std::array<std::optional<Integer>, EKOEqualizerBandCount>& TEKOSkinnedEqualizerDisplay::LabelPositions()
    const noexcept {
  return FLegend->Positions;
}

std::vector<const TEKOSkinnedEqualizerDisplay::TBar*> TEKOSkinnedEqualizerDisplay::Bars() const {
  // The pointers are borrowed from the legend layer and last only until the next layout.
  std::vector<const TBar*> Result;
  for (const TOwned<TBar>& Bar : FLegend->Bars)
    Result.push_back(Bar.get());
  return Result;
}

// ---------------------------------------------------------------------------------------------
void TEKOSkinnedEqualizerDisplay::Layout() {
  FNeedsLayout = false;
  const TRect& B = Bounds();
  const TRect& O = FContentOffsets->Value();
  // Bounds of 0, 0, 400, 200 with offsets of 40, 20, 40, 20 give a content rectangle of 40, 20,
  // 360, 180 and below it an inner one of 72, 52, 328, 148.
  FContentRect = TRect(Narrow(Int64(B.Left) + O.Left), Narrow(Int64(B.Top) + O.Top),
                       Narrow(Int64(B.Right) - O.Right), Narrow(Int64(B.Bottom) - O.Bottom));
  // A fixed 32, not scaled; a small content rectangle gives an inner one of negative size.
  FInnerRect = TRect(Narrow(Int64(FContentRect.Left) + 32), Narrow(Int64(FContentRect.Top) + 32),
                     Narrow(Int64(FContentRect.Right) - 32), Narrow(Int64(FContentRect.Bottom) - 32));
  // This has to follow both rectangles, since the layers read them in Calculate.
  for (const TOwned<TLayer>& Layer : FLayers)
    Layer->Calculate();
}

void TEKOSkinnedEqualizerDisplay::DrawContent(TOXC2DRender* Render) {
  TEKOSkinnedSimpleControl::DrawContent(Render);
  // The layout waits for the paint, so several changes of the bounds in between cost only one.
  // Until then the accessors still give the former layout.
  if (FNeedsLayout) Layout();
  for (const TOwned<TLayer>& Layer : FLayers)
    Layer->Draw(Render);
}

void TEKOSkinnedEqualizerDisplay::SetBounds(const TRect& R) {
  TEKOSkinnedSimpleControl::SetBounds(R);
  // The flag is set without comparing, so even the same bounds bring a new layout. That is how
  // changed offsets, label size and label spacing reach the layers.
  FNeedsLayout = true;
  Changed(ckProperty);
}

void TEKOSkinnedEqualizerDisplay::SetContentFrameSize(Double Value) {
  FContentFrameSize = std::max(0.0, Finite(Value, 0));
  Changed(ckProperty);
}

void TEKOSkinnedEqualizerDisplay::SetCurveKnobSize(Double Value) {
  FCurveKnobSize = std::max(0.0, Finite(Value, 0));
  Changed(ckProperty);
}

void TEKOSkinnedEqualizerDisplay::SetLegendLineSpacing(Double Value) {
  // At 1.0 the gap is the label alone; at 2.0 a whole label width is added. A value that is not
  // finite counts as 1.0.
  FLegendLineSpacing = std::clamp(Finite(Value, 1.0), 1.0, 2.0);
  Changed(ckProperty);
}

void TEKOSkinnedEqualizerDisplay::SetLegendOffset(Integer Value) {
  // Any value is taken; a negative one moves the labels toward the content and over it.
  FLegendOffset = Value;
  Changed(ckProperty);
}

void TEKOSkinnedEqualizerDisplay::SetLegendTextSize(Integer Value) {
  // From the first call on the size is at least 1, so each later layout measures the label.
  FLegendTextSize = std::max(1, Value);
  Changed(ckProperty);
}

void TEKOSkinnedEqualizerDisplay::SetLineThickness(Double Value) {
  FLineThickness = std::max(1.0, Finite(Value, 1.0));
  Changed(ckProperty);
}

void TEKOSkinnedEqualizerDisplay::SetVertical(Boolean Value) {
  // Unlike the other setters this one stays silent for an equal value, which spares a needless
  // layout.
  if (Value == FVertical) return;
  FVertical = Value;
  FNeedsLayout = true;
  Changed(ckProperty);
}

// ---------------------------------------------------------------------------------------------
void TEKOSkinnedEqualizerDisplay::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOSkinnedSimpleControl::LoadProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  const TOXCXMLAttributes* A = Node->Attributes();
  // Each group is touched only when the filer asks for it. Within this group a missing attribute
  // puts its default in place of the former value.
  if (Parts.Contains(sfpOther)) {
    SetVertical(A->GetValueAsBoolean(u"vertical", false));
    SetContentFrameSize(FloatOf(A, u"content_frame_size", 0));
    // The order is left, top, right, bottom, the same as SaveProperties writes.
    Integer Sides[4] = {};
    EKOParseIntegers(A->GetValue(u"content_offsets"), Sides);
    FContentOffsets->SetRect(TRect(Sides[0], Sides[1], Sides[2], Sides[3]));
    // The default when loading is 10, whereas a newly built display has knobs of size 0.
    SetCurveKnobSize(FloatOf(A, u"knob_size", 10));
    SetLineThickness(FloatOf(A, u"thickness", 1));
    SetLegendOffset(A->GetValueAsInteger(u"legend_offset", 0));
    // The default of 0 is raised to 1.0 by the setter, so a file without the attribute does not
    // get the 1.1 of a new display.
    SetLegendLineSpacing(FloatOf(A, u"legend_line_spacing", 0));
  }
  if (Parts.Contains(sfpColors)) {
    FContentFrameColor->LoadFromXML(Node, u"content_frame_color");
    FCurveColor->LoadFromXML(Node, u"color_curve");
    FPreampColor->LoadFromXML(Node, u"color_preamp");
    FLegendTextColor->LoadFromXML(Node, u"legend_text_color");
    // Without a colour of their own the knobs take the curve's, so the curve colour has to be
    // loaded before this.
    if (A->Contains(u"knob_color"))
      FCurveKnobColor->LoadFromXML(Node, u"knob_color");
    else
      FCurveKnobColor->Assign(FCurveColor);
  }
  // A missing size is read as 0, which the setter turns into 1.
  if (Parts.Contains(sfpFonts)) SetLegendTextSize(A->GetValueAsInteger(u"legend_text_size", 0));
}

void TEKOSkinnedEqualizerDisplay::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOSkinnedSimpleControl::SaveProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpOther)) {
    const TRect& O = FContentOffsets->Value();
    // Offsets that are all zero are left out, as LoadProperties starts its four sides at zero. The
    // other values of this group are written even when they equal their defaults.
    if (O != TRect(0, 0, 0, 0))
      A->Add(u"content_offsets", Format(u"%d %d %d %d", {O.Left, O.Top, O.Right, O.Bottom}));
    A->SetValueAsBoolean(u"vertical", FVertical);
    A->Add(u"thickness", FloatText(FLineThickness));
    A->Add(u"content_frame_size", FloatText(FContentFrameSize));
    A->Add(u"knob_size", FloatText(FCurveKnobSize));
    A->Add(u"legend_line_spacing", FloatText(FLegendLineSpacing));
    A->Add(u"legend_offset", FLegendOffset);
  }
  if (Parts.Contains(sfpColors)) {
    FContentFrameColor->SaveToXML(Node, u"content_frame_color", true);
    FPreampColor->SaveToXML(Node, u"color_preamp", true);
    FCurveColor->SaveToXML(Node, u"color_curve", true);
    FCurveKnobColor->SaveToXML(Node, u"knob_color", true);
    FLegendTextColor->SaveToXML(Node, u"legend_text_color", true);
  }
  if (Parts.Contains(sfpFonts)) A->Add(u"legend_text_size", FLegendTextSize);
}
