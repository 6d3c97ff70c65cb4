// The player's progress bar, sliders (volume, seek) and the seek bar drawn as a waveform. Their
// previews show one fixed state: the progress at half, the thumb in the middle, and a waveform of
// 64 random heights drawn when the control is made and kept for its life.
//
// The waveform's bars go into one render path, kept for the content rectangle, the part of the
// control that its ancestors leave visible and the render it was built by, and dropped by every
// change report other than a property report. Only the bars that meet that visible part are
// built, so that a control as wide as a view file may say costs what its visible part costs.
#pragma once

#include <array>
#include <functional>

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"

// ---------------------------------------------------------------------------------------------
// A progress bar: the background, then half of the progress drawable, seen through a clip.
class TEKOSkinnedProgress : public TEKOSkinnedSimpleControl {
  OXC_PUBLISHED_CLASS(TEKOSkinnedProgress, TEKOSkinnedSimpleControl)
 public:
  ~TEKOSkinnedProgress() override;

  // The background; then, with a progress drawable, that drawable into the whole bounds through a
  // clip of the bottom half (Vertical) or the left half.
  void DrawContent(TOXC2DRender* Render) override;
  // After the simple control's attributes: "skin_progress" / "progress_color" (graphic
  // resources), "vertical" (other; written always).
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // Published. The drawable handed over is taken over; every call reports a placement change.
  TEKODrawable* SkinProgress() const noexcept { return FSkinProgress; }
  void SetSkinProgress(TEKODrawable* Value) { SetOwnedDrawable(FSkinProgress, Value); }
  // A different value is reported as a placement change.
  Boolean Vertical() const noexcept { return FVertical; }
  void SetVertical(Boolean Value);

 private:
  TEKODrawable* FSkinProgress = nullptr;  // owned
  Boolean FVertical = false;
};

// ---------------------------------------------------------------------------------------------
// The base of the sliders: a background and a progress drawable. Both start as empty textures;
// an element that names neither leaves them empty (none at all).
class TEKOSkinnedBaseSlider : public TEKOBaseControl {
  OXC_PUBLISHED_CLASS(TEKOSkinnedBaseSlider, TEKOBaseControl)
 public:
  ~TEKOSkinnedBaseSlider() override;

  // The two empty textures are made here, when the skin is known.
  void AfterConstruction() override;
  // After the inherited attributes: "skin" / "background_color", then "skin_progress" /
  // "progress_color" (graphic resources), each written only when not empty.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // Published; as the progress bar's drawable.
  TEKODrawable* SkinBackground() const noexcept { return FSkinBackground; }
  void SetSkinBackground(TEKODrawable* Value) { SetOwnedDrawable(FSkinBackground, Value); }
  TEKODrawable* SkinProgress() const noexcept { return FSkinProgress; }
  void SetSkinProgress(TEKODrawable* Value) { SetOwnedDrawable(FSkinProgress, Value); }

 protected:
  // The handler of an owned part (a drawable, a rectangle) whose changes are reported as
  // placement changes.
  TNotifyEvent PartChangedEvent() { return TNotifyEvent(this, &TEKOSkinnedBaseSlider::PartChanged); }

 private:
  void PartChanged(TObject* Sender);

  TEKODrawable* FSkinBackground = nullptr;  // owned
  TEKODrawable* FSkinProgress = nullptr;    // owned
};

// ---------------------------------------------------------------------------------------------
// A slider: the track shrunk by half the thumb at both ends of its axis, the progress over the
// track's first half, the thumb in the middle.
class TEKOSkinnedSlider : public TEKOSkinnedBaseSlider {
  OXC_PUBLISHED_CLASS(TEKOSkinnedSlider, TEKOSkinnedBaseSlider)
 public:
  ~TEKOSkinnedSlider() override;

  // The thumb texture is made here, when the skin is known.
  void AfterConstruction() override;
  // 1. R: the bounds shrunk at both ends of the axis by half the thumb's atlas region (its size
  //    before scaling); 2. the background into R; 3. the progress into R through a clip of R's
  //    left half (bottom half for Vertical); 4. the thumb at its region's size centred in the
  //    bounds.
  void DrawContent(TOXC2DRender* Render) override;
  // "vertical" (other) before the inherited attributes, "skin_thumb" (graphic resources) after
  // them. Written: the inherited ones, "vertical" always, "skin_thumb" when not empty.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // Published, always present: none hands over a new empty texture instead. Otherwise as the
  // other drawables.
  TEKOTexture* SkinThumb() const noexcept { return static_cast<TEKOTexture*>(FSkinThumb); }
  void SetSkinThumb(TEKOTexture* Value);
  Boolean Vertical() const noexcept { return FVertical; }
  void SetVertical(Boolean Value);

 private:
  TEKODrawable* FSkinThumb = nullptr;  // owned, always a TEKOTexture
  Boolean FVertical = false;
};

// ---------------------------------------------------------------------------------------------
// Where a waveform slider draws its samples: an integer 0..Range - 1 for each. Tests put their
// own source in for a while and restore the previous one; none stands for the default, a
// generator seeded once from the system's entropy.
using TEKOWaveformRandomSource = std::function<Integer(Integer Range)>;
// Answers the source that was set before.
TEKOWaveformRandomSource SetEKOWaveformRandomSource(TEKOWaveformRandomSource Value);

inline constexpr Integer EKOWaveformSampleCount = 64;

// The seek bar as a waveform: a bar per Thickness + Gap pixels of the content rectangle, each as
// high as its sample says, the right half over the background in WaveformColor, the left half
// over the progress in WaveformColorProgress.
class TEKOSkinnedWaveformSlider : public TEKOSkinnedBaseSlider {
  OXC_PUBLISHED_CLASS(TEKOSkinnedWaveformSlider, TEKOSkinnedBaseSlider)
 public:
  // The samples are drawn here, once for the control's life.
  TEKOSkinnedWaveformSlider();
  ~TEKOSkinnedWaveformSlider() override;

  // The two colours (opaque black) are made here, when the skin is known.
  void AfterConstruction() override;
  // Every report but a property report (kind 0) drops the path.
  void Changed(TEKOChangeKind Kind) override;
  // The path for the content rectangle (the bounds without WaveformContentOffsets), built again
  // only for another rectangle, another visible part or another render; then, with m the middle
  // of the bounds, the right part through a clip from m: the background into the whole bounds
  // and the path in WaveformColor; the left part up to m: the progress and the path in
  // WaveformColorProgress.
  void DrawContent(TOXC2DRender* Render) override;
  // After the inherited attributes: the two colours (colours), "wave_content_offsets",
  // "wave_thickness", "wave_radius", "wave_gap" (other). Written: the colours when not empty,
  // the offsets when not all 0, then "wave_radius", "wave_thickness", "wave_gap" always.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // The sample heights, each a whole percent as a fraction 0..0.99.
  const std::array<Single, EKOWaveformSampleCount>& Samples() const noexcept { return FSamples; }
  // The path last built, none before the first paint and after a report that drops it.
  TOXC2DRenderPath* Path() const noexcept { return FPath.get(); }

  // Published. Gap and Radius: negatives become 0; Thickness: below 1 becomes 1. A different
  // value is reported as a placement change.
  Integer Gap() const noexcept { return FGap; }
  void SetGap(Integer Value);
  Integer Radius() const noexcept { return FRadius; }
  void SetRadius(Integer Value);
  Integer Thickness() const noexcept { return FThickness; }
  void SetThickness(Integer Value);
  // Published; as the other drawables (taken over, every call reported as a placement change).
  TEKOColor* WaveformColor() const noexcept { return static_cast<TEKOColor*>(FWaveformColor); }
  void SetWaveformColor(TEKOColor* Value) { SetOwnedDrawable(FWaveformColor, Value); }
  TEKOColor* WaveformColorProgress() const noexcept {
    return static_cast<TEKOColor*>(FWaveformColorProgress);
  }
  void SetWaveformColorProgress(TEKOColor* Value) { SetOwnedDrawable(FWaveformColorProgress, Value); }
  // Published: the value handed in is copied; a change is reported as a placement change.
  TOXCRect* WaveformContentOffsets() const noexcept { return FWaveformContentOffsets; }
  void SetWaveformContentOffsets(TOXCRect* Value) { FWaveformContentOffsets->Assign(Value); }

 private:
  // The content rectangle and the part of the bounds inside every ancestor's bounds.
  TRect ContentRect() const;
  TRect VisibleRect() const;
  void BuildPath(TOXC2DRender* Render, const TRect& A, const TRect& Visible);

  Integer FGap = 0;
  Integer FRadius = 0;
  Integer FThickness = 1;
  std::array<Single, EKOWaveformSampleCount> FSamples{};
  TEKODrawable* FWaveformColor = nullptr;          // owned, always a TEKOColor or none
  TEKODrawable* FWaveformColorProgress = nullptr;  // owned, always a TEKOColor or none
  TOXCRect* FWaveformContentOffsets;               // owned
  // The path and what it was built for.
  TOwned<TOXC2DRenderPath> FPath;
  TRect FPathContent;
  TRect FPathVisible;
};
