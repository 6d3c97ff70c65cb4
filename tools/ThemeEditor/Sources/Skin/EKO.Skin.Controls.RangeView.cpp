/*
 * Draws a fixed preview of a waveform with a selected range, and reads and writes the five colours
 * it uses. The constructor creates the colours and binds each one to ColorChanged, so editing a
 * colour reports a placement change on the control. The published properties, the XML attributes
 * and the painting all reach the same FColors array by index. DrawContent paints from back to
 * front and takes its geometry from Bounds alone, so no audio data or range is needed.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.RangeView.h"

#include <algorithm>
#include <limits>

#include "OXC/Base/OXC.Geometry.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "platform/vcl/Vcl.Graphics.h"

namespace {

// The attribute of each colour, in the order they are read and written.
struct TColorAttribute {
  const char16_t* Name;
  Integer Index;
};
// The indexes tie each attribute to its slot in FColors, so the order here can differ from the
// order of the published properties.
constexpr TColorAttribute ColorAttributes[] = {
    {u"axis", TEKOSkinnedWaveformRangeView::AxisSeparatorIndex},
    {u"axisLabel", TEKOSkinnedWaveformRangeView::AxisLabelIndex},
    {u"selection", TEKOSkinnedWaveformRangeView::SelectionIndex},
    {u"waveform", TEKOSkinnedWaveformRangeView::WaveformIndex},
    {u"waveformSelection", TEKOSkinnedWaveformRangeView::WaveformSelectionIndex},
};

constexpr Integer AxisHeight = 30;
constexpr Integer AxisFontHeight = 24;

// Saturates instead of wrapping when a 64-bit coordinate goes back into a TRect.
Integer Fit(Int64 Value) {
  return static_cast<Integer>(
      std::clamp<Int64>(Value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

// floor(N / 2), also for negatives.
Int64 FloorHalf(Int64 N) {
  // Plain division truncates towards zero, which would shift centred shapes by a pixel at negative
  // coordinates: -3 gives -2 here, not -1.
  return N >= 0 ? N / 2 : -((-N + 1) / 2);
}

}  // namespace

// The literal indexes select slots in FColors and must agree with the index constants used by the
// attribute table.
OXC_PUBLISHED(TEKOSkinnedWaveformRangeView,
              OXC_INDEXED_PROPERTY(AxisLabel, 0, &TEKOSkinnedWaveformRangeView::GetColor,
                                   &TEKOSkinnedWaveformRangeView::SetColor),
              OXC_INDEXED_PROPERTY(AxisSeparator, 1, &TEKOSkinnedWaveformRangeView::GetColor,
                                   &TEKOSkinnedWaveformRangeView::SetColor),
              OXC_INDEXED_PROPERTY(Selection, 2, &TEKOSkinnedWaveformRangeView::GetColor,
                                   &TEKOSkinnedWaveformRangeView::SetColor),
              OXC_INDEXED_PROPERTY(Waveform, 3, &TEKOSkinnedWaveformRangeView::GetColor,
                                   &TEKOSkinnedWaveformRangeView::SetColor),
              OXC_INDEXED_PROPERTY(WaveformSelection, 4, &TEKOSkinnedWaveformRangeView::GetColor,
                                   &TEKOSkinnedWaveformRangeView::SetColor))

TEKOSkinnedWaveformRangeView::TEKOSkinnedWaveformRangeView() {
  for (TEKOSkinColor*& Color : FColors)
    Color = CreateObject<TEKOSkinColor>(
        TEKOSkinColor::TChangeEvent(this, &TEKOSkinnedWaveformRangeView::ColorChanged));
}

TEKOSkinnedWaveformRangeView::~TEKOSkinnedWaveformRangeView() {
  for (TEKOSkinColor*& Color : FColors)
    FreeAndNil(Color);
}

TEKOSkinColor* TEKOSkinnedWaveformRangeView::GetColor(Integer Index) const {
  // Checked before the array access; SetColor relies on this check too.
  if (Index < 0 || Index >= ColorCount) throw EInvalidArgument(Format(u"Index out of bounds (%d)", {Index}));
  return FColors[static_cast<size_t>(Index)];
}

void TEKOSkinnedWaveformRangeView::SetColor(Integer Index, TEKOSkinColor* Value) {
  // Assigns into the owned colour and keeps the object, so its change handler stays bound.
  GetColor(Index)->Assign(Value);
}

void TEKOSkinnedWaveformRangeView::ColorChanged(TEKOSkinColor*) {
  Changed(ckPlacement);
}

void TEKOSkinnedWaveformRangeView::DrawContent(TOXC2DRender* Render) {
  const TRect& B = Bounds();
  // Widened to 64 bits so that the sums and differences below cannot overflow Integer.
  const Int64 L = B.Left, T = B.Top, R = B.Right, Bottom = B.Bottom;
  const Int64 W = R - L, H = Bottom - T;
  // 1. The axis.
  TFont Font;
  // A negative height sets the character height, without internal leading.
  Font.SetHeight(-AxisFontHeight);
  Render->DrawText(u"0:00", TRect(B.Left, B.Top, B.Right, Fit(T + AxisHeight)), AxisLabel()->Resolve(), &Font,
                   taLeftJustify, taVerticalCenter, false);
  const Single AxisY = static_cast<Single>(T + AxisHeight);
  Render->DrawLine(static_cast<Single>(L), AxisY, static_cast<Single>(R), AxisY, AxisSeparator()->Resolve(),
                   static_cast<Single>(Scale(1)), ssSolid);
  // 2. The waveform band: the selected half, then the next.
  const Int64 BandHeight = H / 5;
  // Centres the band: bounds from 0 to 100 give a height of 20 and a top of 40.
  const Int64 BandTop = FloorHalf(T + Bottom - BandHeight);
  // Both halves get the same width, so an odd width leaves the last column unpainted: 101 gives
  // two halves of 50.
  const Int64 HalfWidth = W / 2;
  Render->FillRectangle(static_cast<Single>(L), static_cast<Single>(BandTop),
                        static_cast<Single>(L + HalfWidth), static_cast<Single>(BandTop + BandHeight),
                        WaveformSelection()->Resolve());
  Render->FillRectangle(static_cast<Single>(L + HalfWidth), static_cast<Single>(BandTop),
                        static_cast<Single>(L + 2 * HalfWidth), static_cast<Single>(BandTop + BandHeight),
                        Waveform()->Resolve());
  // 3. The markers, right of the middle and then left of it.
  const TAlphaColor SelectionColor = Selection()->Resolve();
  const Single LineWidth = static_cast<Single>(Scale(1));
  const Int64 HandleWidth = Scale(40);
  const Int64 HandleHeight = Scale(20);
  // One offset moves a marker both sideways and down, so the right handle sits below the middle
  // and the left one above it. With bounds 200 by 200 and a scale of 1, the lines are at x 139 and
  // 59, and the handles start at (120, 140) and (40, 60).
  for (const Integer D : {40, -40}) {
    const Int64 Shift = Scale(D);
    const Single X = static_cast<Single>(FloorHalf(L + R + 2 * Shift - 1));
    Render->DrawLine(X, static_cast<Single>(T), X, static_cast<Single>(Bottom), SelectionColor, LineWidth,
                     ssSolid);
    const Int64 HandleLeft = FloorHalf(L + R + 2 * Shift - HandleWidth);
    const Int64 HandleTop = T + Shift + H / 2;
    Render->FillRectangle(static_cast<Single>(HandleLeft), static_cast<Single>(HandleTop),
                          static_cast<Single>(HandleLeft + HandleWidth),
                          static_cast<Single>(HandleTop + HandleHeight), SelectionColor);
  }
}

void TEKOSkinnedWaveformRangeView::LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) {
  TEKOBaseControl::LoadProperties(Filer, Node);
  // The base attributes are read even when the filer's parts leave out colours; the colours then
  // keep their current values.
  if (!Filer->Parts().Contains(sfpColors)) return;
  for (const TColorAttribute& A : ColorAttributes)
    FColors[static_cast<size_t>(A.Index)]->LoadFromXML(Node, A.Name);
}

void TEKOSkinnedWaveformRangeView::SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const {
  TEKOBaseControl::SaveProperties(Filer, Node);
  // Mirrors the load: without the colours part, none of the five attributes is written here.
  if (!Filer->Parts().Contains(sfpColors)) return;
  for (const TColorAttribute& A : ColorAttributes)
    FColors[static_cast<size_t>(A.Index)]->SaveToXML(Node, A.Name, true);
}
