// The player's view for choosing a range of a track on its waveform (an A-B range). A skin sets
// only its five colours; the preview draws one fixed picture: a time axis labelled "0:00", the
// waveform as a band whose left half is selected, and the two selection markers with their
// handles.
#pragma once

#include <array>

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"

class TEKOSkinnedWaveformRangeView : public TEKOBaseControl {
  OXC_PUBLISHED_CLASS(TEKOSkinnedWaveformRangeView, TEKOBaseControl)
 public:
  // The indices of the colours.
  static constexpr Integer AxisLabelIndex = 0;
  static constexpr Integer AxisSeparatorIndex = 1;
  static constexpr Integer SelectionIndex = 2;
  static constexpr Integer WaveformIndex = 3;
  static constexpr Integer WaveformSelectionIndex = 4;
  static constexpr Integer ColorCount = 5;

  TEKOSkinnedWaveformRangeView();
  ~TEKOSkinnedWaveformRangeView() override;

  // No background: 1. "0:00" in AxisLabel, left and centred vertically in the strip 30 high at
  // the top, and the separator under it in AxisSeparator, S(1) wide; 2. two bands H div 5 high
  // centred vertically, WaveformSelection in the left half and Waveform in the next; 3. for
  // d = 40, then -40, the marker in Selection: the line at the middle of the bounds moved right
  // by S(d), and a handle S(40) x S(20) centred on it, its top at T + S(d) + H div 2.
  void DrawContent(TOXC2DRender* Render) override;
  // After the inherited attributes, only with the filer's colours: "axis", "axisLabel",
  // "selection", "waveform", "waveformSelection", in this order. Missing: unset; written when
  // not empty.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // Published as the indexed properties AxisLabel (0), AxisSeparator (1), Selection (2),
  // Waveform (3) and WaveformSelection (4). The setter assigns Value into the owned colour (it
  // stays the caller's); every change of a colour is reported as a placement change. An index
  // outside 0..4 raises EInvalidArgument "Index out of bounds (%d)".
  TEKOSkinColor* GetColor(Integer Index) const;
  void SetColor(Integer Index, TEKOSkinColor* Value);

  TEKOSkinColor* AxisLabel() const { return GetColor(AxisLabelIndex); }
  TEKOSkinColor* AxisSeparator() const { return GetColor(AxisSeparatorIndex); }
  TEKOSkinColor* Selection() const { return GetColor(SelectionIndex); }
  TEKOSkinColor* Waveform() const { return GetColor(WaveformIndex); }
  TEKOSkinColor* WaveformSelection() const { return GetColor(WaveformSelectionIndex); }

 private:
  void ColorChanged(TEKOSkinColor* Sender);

  std::array<TEKOSkinColor*, ColorCount> FColors{};  // owned
};
