/*
 * Implements the progress bar and the sliders of a skin, which the preview shows at a fixed
 * half-way position: the background part is drawn, and the progress part is drawn at full size but
 * clipped to one half. The drawables are owned, and edits inside them come back as placement
 * changes. The waveform slider adds bars of random height, collected in one render path that is
 * kept between paints and built anew when the geometry or the visible area changes. Coordinates
 * are worked out in 64 bits and clamped to Integer at the end, since a view file may hold extreme
 * values.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Sliders.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"

namespace {

// A coordinate worked out in 64 bits from bounds and offsets a view file may give, kept within
// Integer.
Integer Fit(Int64 Value) {
  return static_cast<Integer>(
      std::clamp<Int64>(Value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

// Widened before the subtraction, because the distance between two Integer edges can exceed
// Integer.
Int64 WidthOf(const TRect& R) {
  return static_cast<Int64>(R.Right) - R.Left;
}

Int64 HeightOf(const TRect& R) {
  return static_cast<Int64>(R.Bottom) - R.Top;
}

// The left half (width div 2) or, for a vertical control, the bottom half (height div 2).
TRect FirstHalf(const TRect& R, Boolean Vertical) {
  // For an odd size the half is rounded down: a height of 5 gives the lowest 2 rows, and a width
  // of 5 the leftmost 2 columns.
  if (Vertical) return TRect(R.Left, Fit(R.Bottom - HeightOf(R) / 2), R.Right, R.Bottom);
  return TRect(R.Left, R.Top, Fit(R.Left + WidthOf(R) / 2), R.Bottom);
}

TEKOWaveformRandomSource& RandomSource() {
  // A local static is made on first use, so the source is ready even when it is asked for during
  // the start-up of another unit.
  static TEKOWaveformRandomSource Source;
  return Source;
}

// Gives 0 to Range - 1, both included; Range must be at least 1, or the distribution has no valid
// interval. The engine is seeded once and then shared by all calls.
Integer DefaultRandom(Integer Range) {
  static std::mt19937 Engine{std::random_device{}()};
  return std::uniform_int_distribution<Integer>(0, Range - 1)(Engine);
}

// A multiply-divide of non-negative N by Numerator over a positive Denominator, halves away from
// zero, in 64 bits: the bar index of a waveform however wide it is.
Int64 MulDivRound(Int64 N, Int64 Numerator, Int64 Denominator) {
  // Doubling both sides lets the half be added in whole numbers: 5 * 3 / 10 is 1.5, worked out as
  // (30 + 10) / 20 = 2.
  return (2 * N * Numerator + Denominator) / (2 * Denominator);
}

}  // namespace

// Hands back the previous source so that the caller can restore it. Only sliders created
// afterwards are affected, since each draws its heights once in its constructor; an empty source
// brings DefaultRandom back.
TEKOWaveformRandomSource SetEKOWaveformRandomSource(TEKOWaveformRandomSource Value) {
  TEKOWaveformRandomSource Previous = std::move(RandomSource());
  RandomSource() = std::move(Value);
  return Previous;
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(
    TEKOSkinnedProgress,
    OXC_PROPERTY(SkinProgress, &TEKOSkinnedProgress::SkinProgress, &TEKOSkinnedProgress::SetSkinProgress),
    OXC_PROPERTY(Vertical, &TEKOSkinnedProgress::Vertical, &TEKOSkinnedProgress::SetVertical).Default(false))

TEKOSkinnedProgress::~TEKOSkinnedProgress() {
  FreeAndNil(FSkinProgress);
}

void TEKOSkinnedProgress::DrawContent(TOXC2DRender* Render) {
  TEKOSkinnedSimpleControl::DrawContent(Render);
  if (!FSkinProgress) return;
  TEKOClipGuard Clip(Render, FirstHalf(Bounds(), FVertical));
  // Drawn into the whole bounds and cut by the clip, so the progress image is not squeezed into
  // the half and lines up with the background under it.
  if (Clip.Active()) FSkinProgress->Draw(Render, Bounds());
}

void TEKOSkinnedProgress::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOSkinnedSimpleControl::LoadProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  if (Parts.Contains(sfpGraphics))
    SetSkinProgress(LoadDrawable(Node, u"skin_progress", u"progress_color").release());
  if (Parts.Contains(sfpOther)) SetVertical(Node->Attributes()->GetValueAsBoolean(u"vertical", false));
}

void TEKOSkinnedProgress::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOSkinnedSimpleControl::SaveProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  if (Parts.Contains(sfpGraphics))
    SaveDrawable(Node, u"skin_progress", true, FSkinProgress, u"progress_color");
  if (Parts.Contains(sfpOther)) Node->Attributes()->SetValueAsBoolean(u"vertical", FVertical);
}

void TEKOSkinnedProgress::SetVertical(Boolean Value) {
  // Setting the same orientation again, as a repeated load does, reports nothing.
  if (Value == FVertical) return;
  FVertical = Value;
  Changed(ckPlacement);
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(TEKOSkinnedBaseSlider,
              OXC_PROPERTY(SkinBackground, &TEKOSkinnedBaseSlider::SkinBackground,
                           &TEKOSkinnedBaseSlider::SetSkinBackground),
              OXC_PROPERTY(SkinProgress, &TEKOSkinnedBaseSlider::SkinProgress,
                           &TEKOSkinnedBaseSlider::SetSkinProgress))

TEKOSkinnedBaseSlider::~TEKOSkinnedBaseSlider() {
  FreeAndNil(FSkinProgress);
  FreeAndNil(FSkinBackground);
}

// Both parts start as empty textures, so a slider made in the editor has something to edit; the
// handler is attached after the field is filled.
void TEKOSkinnedBaseSlider::AfterConstruction() {
  TEKOBaseControl::AfterConstruction();
  // Start values, not edits: nobody hears of them.
  for (TEKODrawable** Field : {&FSkinBackground, &FSkinProgress}) {
    *Field = CreateObject<TEKOTexture>(TEKOBaseControl::Skin());
    (*Field)->SetOnChange(PartChangedEvent());
  }
}

void TEKOSkinnedBaseSlider::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOBaseControl::LoadProperties(Filer, Node);
  // Without the graphics part the current drawables have to stay, as the calls below would replace
  // them.
  if (!Filer->Parts().Contains(sfpGraphics)) return;
  // A missing attribute leaves none, not the empty texture of the start.
  SetSkinBackground(LoadDrawable(Node, u"skin", u"background_color").release());
  SetSkinProgress(LoadDrawable(Node, u"skin_progress", u"progress_color").release());
}

void TEKOSkinnedBaseSlider::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOBaseControl::SaveProperties(Filer, Node);
  if (!Filer->Parts().Contains(sfpGraphics)) return;
  SaveDrawable(Node, u"skin", true, FSkinBackground, u"background_color");
  SaveDrawable(Node, u"skin_progress", true, FSkinProgress, u"progress_color");
}

// The shared handler of the owned parts: a change within any of them means that the slider has to
// be shown anew.
void TEKOSkinnedBaseSlider::PartChanged(TObject*) {
  Changed(ckPlacement);
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(
    TEKOSkinnedSlider,
    OXC_PROPERTY(SkinThumb, &TEKOSkinnedSlider::SkinThumb, &TEKOSkinnedSlider::SetSkinThumb),
    OXC_PROPERTY(Vertical, &TEKOSkinnedSlider::Vertical, &TEKOSkinnedSlider::SetVertical).Default(false))

TEKOSkinnedSlider::~TEKOSkinnedSlider() {
  FreeAndNil(FSkinThumb);
}

void TEKOSkinnedSlider::AfterConstruction() {
  TEKOSkinnedBaseSlider::AfterConstruction();
  FSkinThumb = CreateObject<TEKOTexture>(TEKOBaseControl::Skin());
  FSkinThumb->SetOnChange(PartChangedEvent());
}

// Shortens the track by half a thumb at each end, so that the thumb's centre runs from one end of
// the track to the other. With bounds from 0 to 200 and a thumb 30 wide, the track runs from 15 to
// 185, the progress is clipped to 15..100, and the centred thumb has its middle at 100 as well.
void TEKOSkinnedSlider::DrawContent(TOXC2DRender* Render) {
  const TRect& B = Bounds();
  // The region's own size: a thumb drawn at another scaling still takes the track's ends.
  const TRect& Place = SkinThumb()->Place()->Value();
  const Int64 ThumbW = WidthOf(Place);
  const Int64 ThumbH = HeightOf(Place);
  TRect R = B;
  if (FVertical) {
    R.Top = Fit(B.Top + ThumbH / 2);
    R.Bottom = Fit(B.Bottom - ThumbH / 2);
  } else {
    R.Left = Fit(B.Left + ThumbW / 2);
    R.Right = Fit(B.Right - ThumbW / 2);
  }
  // The background and the progress may be missing after a load and are tested; the thumb is used
  // untested, because SetSkinThumb replaces null with an empty texture.
  if (TEKODrawable* Background = SkinBackground()) Background->Draw(Render, R);
  if (TEKODrawable* Progress = SkinProgress()) {
    // The half is taken of the shortened track, not of the bounds, and the clip ends with this
    // block, so the thumb below is drawn whole.
    TEKOClipGuard Clip(Render, FirstHalf(R, FVertical));
    if (Clip.Active()) Progress->Draw(Render, R);
  }
  TRect Thumb = B;
  oxRectCenter(Thumb, TSize(Fit(ThumbW), Fit(ThumbH)));
  SkinThumb()->Draw(Render, Thumb);
}

void TEKOSkinnedSlider::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  const TEKOSkinFilerParts Parts = Filer->Parts();
  if (Parts.Contains(sfpOther)) SetVertical(Node->Attributes()->GetValueAsBoolean(u"vertical", false));
  TEKOSkinnedBaseSlider::LoadProperties(Filer, Node);
  // The existing thumb reads the attribute itself instead of being replaced, so the field does not
  // become null here.
  if (Parts.Contains(sfpGraphics)) SkinThumb()->LoadFromXML(Node, u"skin_thumb");
}

void TEKOSkinnedSlider::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOSkinnedBaseSlider::SaveProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  if (Parts.Contains(sfpOther)) Node->Attributes()->SetValueAsBoolean(u"vertical", FVertical);
  if (Parts.Contains(sfpGraphics)) SkinThumb()->SaveToXML(Node, u"skin_thumb", true);
}

void TEKOSkinnedSlider::SetSkinThumb(TEKOTexture* Value) {
  // Painting and saving rely on a thumb being there.
  SetOwnedDrawable(FSkinThumb, Value ? Value : CreateObject<TEKOTexture>(TEKOBaseControl::Skin()));
}

void TEKOSkinnedSlider::SetVertical(Boolean Value) {
  if (Value == FVertical) return;
  FVertical = Value;
  Changed(ckPlacement);
}

// ---------------------------------------------------------------------------------------------
OXC_PUBLISHED(
    TEKOSkinnedWaveformSlider,
    OXC_PROPERTY(Gap, &TEKOSkinnedWaveformSlider::Gap, &TEKOSkinnedWaveformSlider::SetGap).Default(1),
    OXC_PROPERTY(Radius, &TEKOSkinnedWaveformSlider::Radius, &TEKOSkinnedWaveformSlider::SetRadius)
        .Default(0),
    OXC_PROPERTY(Thickness, &TEKOSkinnedWaveformSlider::Thickness, &TEKOSkinnedWaveformSlider::SetThickness)
        .Default(1),
    OXC_PROPERTY(WaveformColor, &TEKOSkinnedWaveformSlider::WaveformColor,
                 &TEKOSkinnedWaveformSlider::SetWaveformColor),
    OXC_PROPERTY(WaveformColorProgress, &TEKOSkinnedWaveformSlider::WaveformColorProgress,
                 &TEKOSkinnedWaveformSlider::SetWaveformColorProgress),
    OXC_PROPERTY(WaveformContentOffsets, &TEKOSkinnedWaveformSlider::WaveformContentOffsets,
                 &TEKOSkinnedWaveformSlider::SetWaveformContentOffsets))

TEKOSkinnedWaveformSlider::TEKOSkinnedWaveformSlider()
    : FWaveformContentOffsets(CreateObject<TOXCRect>(PartChangedEvent())) {
  // The heights are drawn once per slider and kept, so the waveform does not flicker from one
  // paint to the next.
  const TEKOWaveformRandomSource& Source = RandomSource();
  for (Single& Sample : FSamples) {
    // A replaced source may answer anything: the heights stay whole percents below 100.
    const Integer Value = std::clamp(Source ? Source(100) : DefaultRandom(100), 0, 99);
    // A value of 37 becomes 0.37, the share of half the content height that a bar reaches up and
    // down from the middle.
    Sample = static_cast<Single>(Value / 100.0);
  }
}

TEKOSkinnedWaveformSlider::~TEKOSkinnedWaveformSlider() {
  FPath.reset();
  FreeAndNil(FWaveformContentOffsets);
  FreeAndNil(FWaveformColorProgress);
  FreeAndNil(FWaveformColor);
}

// The two colours are made here because they need the skin; DrawContent fills the bars of the
// right half with the first and those of the left half with the second.
void TEKOSkinnedWaveformSlider::AfterConstruction() {
  TEKOSkinnedBaseSlider::AfterConstruction();
  for (TEKODrawable** Field : {&FWaveformColor, &FWaveformColorProgress}) {
    *Field = CreateObject<TEKOColor>(TEKOBaseControl::Skin(), static_cast<Integer>(0xFF000000u));
    (*Field)->SetOnChange(PartChangedEvent());
  }
}

void TEKOSkinnedWaveformSlider::Changed(TEKOChangeKind Kind) {
  // Thickness, gap, radius and offsets are built into the path but not compared in DrawContent, so
  // dropping it here is what makes a change of them visible. A ckProperty change leaves the path
  // in place.
  if (Kind != ckProperty) FPath.reset();
  TEKOSkinnedBaseSlider::Changed(Kind);
}

// Each offset moves its side inwards: bounds from 0 to 200 with a left offset of 10 and a right
// one of 20 give 10..180. A negative offset moves the side outwards.
TRect TEKOSkinnedWaveformSlider::ContentRect() const {
  const TRect& B = Bounds();
  const TRect& O = FWaveformContentOffsets->Value();
  return TRect(Fit(static_cast<Int64>(B.Left) + O.Left), Fit(static_cast<Int64>(B.Top) + O.Top),
               Fit(static_cast<Int64>(B.Right) - O.Right), Fit(static_cast<Int64>(B.Bottom) - O.Bottom));
}

TRect TEKOSkinnedWaveformSlider::VisibleRect() const {
  // Draw clips to the control's bounds and to every ancestor's: nothing outside them shows.
  TRect V = Bounds();
  for (const TEKOBaseControl* P = Parent(); P; P = P->Parent()) {
    const TRect& PB = P->Bounds();
    V = TRect(std::max(V.Left, PB.Left), std::max(V.Top, PB.Top), std::min(V.Right, PB.Right),
              std::min(V.Bottom, PB.Bottom));
  }
  // May come out inverted when the control lies outside an ancestor; BuildPath tests for an empty
  // rectangle before it uses the edges.
  return V;
}

// Collects the visible bars in one path and remembers the two rectangles it was made for. Leaving
// out the hidden bars keeps the path small even when a view file gives an enormous width.
void TEKOSkinnedWaveformSlider::BuildPath(TOXC2DRender* Render, const TRect& A, const TRect& Visible) {
  FPath.reset();
  TOwned<TOXC2DRenderPath> Path = Render->CreatePath();
  const Int64 W = WidthOf(A);
  // At least 1, as the setters keep the thickness at 1 or more and the gap at 0 or more; with a
  // step of 0 the division below would fail and the loop would not end.
  const Int64 Step = static_cast<Int64>(FThickness) + FGap;
  const Int64 Half = HeightOf(A) / 2;
  const Int64 CenterY = A.Top + Half;
  // Bars lie at A.left + k * Step. A bar k meets the visible part when its right edge passes the
  // visible left (A.left + k * Step + Thickness > Visible.left) and its left edge lies before
  // the visible right; the bars before and after it are never seen, and left out.
  const Int64 End = std::min<Int64>(A.Right, Visible.Right);
  const Int64 Skip = static_cast<Int64>(Visible.Left) - A.Left - FThickness;
  // With the content at 0, a thickness of 2, a gap of 1 and the visible part starting at 10, Skip
  // is 8 and First is 8 / 3 + 1 = 3. Bar 3 covers 9 to 11 and shows, while bar 2 ends at 8. A
  // negative Skip means that bar 0 already reaches the visible part.
  const Int64 First = !Visible.IsEmpty() && Skip >= 0 ? Skip / Step + 1 : 0;
  const Single RadiusValue = static_cast<Single>(FRadius);
  if (!Visible.IsEmpty() && W > 0)
    for (Int64 X = A.Left + First * Step; X < End; X += Step) {
      // The sample depends on the position within the whole content, not on the count of visible
      // bars, so a bar keeps its height when another part of the slider comes into view. The limit
      // keeps the index inside FSamples.
      const Int64 Index =
          std::min<Int64>(MulDivRound(X - A.Left, EKOWaveformSampleCount - 1, W), EKOWaveformSampleCount - 1);
      // Halves to even, as the default rounding mode does.
      const Double Height = std::nearbyint(static_cast<Double>(Half) * FSamples[static_cast<size_t>(Index)]);
      // For a content height of 81, Half is 40; a sample of 0.37 gives 14.8, rounded to 15, so the
      // bar reaches 15 above and 15 below the middle.
      const Double Top = static_cast<Double>(CenterY) - Height;
      const Double Bottom = static_cast<Double>(CenterY) + Height;
      Path->AddRoundRect(TRectF(static_cast<Single>(X), static_cast<Single>(Top),
                                static_cast<Single>(X + FThickness), static_cast<Single>(Bottom)),
                         RadiusValue, RadiusValue);
    }
  // Stored together, and also when no bar was added, so that DrawContent can tell whether the path
  // still fits.
  FPath = std::move(Path);
  FPathContent = A;
  FPathVisible = Visible;
}

// Paints the two halves one after the other, each with its own drawable and bar colour under its
// own clip. Both fill the same path, so a bar that crosses the middle changes colour there without
// a break.
void TEKOSkinnedWaveformSlider::DrawContent(TOXC2DRender* Render) {
  const TRect& B = Bounds();
  const TRect A = ContentRect();
  const TRect Visible = VisibleRect();
  // The rectangles are compared besides the resource check because the visible part also depends
  // on the bounds of the ancestors, which can change without a change of this control.
  if (!Render->IsValidResource(FPath.get()) || A != FPathContent || Visible != FPathVisible)
    BuildPath(Render, A, Visible);
  // C++ division truncates toward zero, as the middle is defined.
  const Integer Middle = Fit((static_cast<Int64>(B.Left) + B.Right) / 2);
  auto Part = [&](const TRect& Clip, TEKODrawable* Drawable, TEKODrawable* Color) {
    TEKOClipGuard Guard(Render, Clip);
    if (!Guard.Active()) return;
    // Always the full bounds: the clip alone picks the half, so both drawables keep their scale.
    if (Drawable) Drawable->Draw(Render, B);
    if (Color) Render->FillPath(FPath.get(), static_cast<TEKOColor*>(Color)->Value()->Resolve());
  };
  Part(TRect(Middle, B.Top, B.Right, B.Bottom), SkinBackground(), FWaveformColor);
  Part(TRect(B.Left, B.Top, Middle, B.Bottom), SkinProgress(), FWaveformColorProgress);
}

void TEKOSkinnedWaveformSlider::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOSkinnedBaseSlider::LoadProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  const TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpColors)) {
    if (FWaveformColor) FWaveformColor->LoadFromXML(Node, u"wave_background_color");
    if (FWaveformColorProgress) FWaveformColorProgress->LoadFromXML(Node, u"wave_progress_color");
  }
  if (Parts.Contains(sfpOther)) {
    // Starts at zero, so a side that the parser does not fill in means no offset.
    Integer Sides[4] = {};
    EKOParseIntegers(A->GetValue(u"wave_content_offsets"), Sides);
    FWaveformContentOffsets->SetRect(TRect(Sides[0], Sides[1], Sides[2], Sides[3]));
    // Missing attributes go through the setters with the published defaults, so loading also
    // resets values set earlier, and values out of range are raised to the lower limit.
    SetThickness(A->GetValueAsInteger(u"wave_thickness", 1));
    SetRadius(A->GetValueAsInteger(u"wave_radius", 0));
    SetGap(A->GetValueAsInteger(u"wave_gap", 1));
  }
}

void TEKOSkinnedWaveformSlider::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOSkinnedBaseSlider::SaveProperties(Filer, Node);
  const TEKOSkinFilerParts Parts = Filer->Parts();
  TOXCXMLAttributes* A = Node->Attributes();
  if (Parts.Contains(sfpColors)) {
    if (FWaveformColor) FWaveformColor->SaveToXML(Node, u"wave_background_color", true);
    if (FWaveformColorProgress) FWaveformColorProgress->SaveToXML(Node, u"wave_progress_color", true);
  }
  if (Parts.Contains(sfpOther)) {
    const TRect& O = FWaveformContentOffsets->Value();
    // Zero offsets are what loading starts from and are left out; the order left, top, right,
    // bottom has to match the order in which loading fills the rectangle.
    if (O != TRect(0, 0, 0, 0))
      A->Add(u"wave_content_offsets", Format(u"%d %d %d %d", {O.Left, O.Top, O.Right, O.Bottom}));
    A->Add(u"wave_radius", FRadius);
    A->Add(u"wave_thickness", FThickness);
    A->Add(u"wave_gap", FGap);
  }
}

void TEKOSkinnedWaveformSlider::SetGap(Integer Value) {
  // 0 is allowed and makes the bars touch; below that a bar would start before the previous one
  // ends.
  Value = std::max(Value, 0);
  if (Value == FGap) return;
  FGap = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedWaveformSlider::SetRadius(Integer Value) {
  // A negative radius counts as 0, which gives bars with square corners.
  Value = std::max(Value, 0);
  if (Value == FRadius) return;
  FRadius = Value;
  Changed(ckPlacement);
}

void TEKOSkinnedWaveformSlider::SetThickness(Integer Value) {
  // Limited to 1, not 0: a bar needs some width to be seen, and with a gap of 0 the thickness
  // alone moves the loop in BuildPath forward.
  Value = std::max(Value, 1);
  if (Value == FThickness) return;
  FThickness = Value;
  Changed(ckPlacement);
}
