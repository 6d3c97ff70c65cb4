// A screen of a skin shown the way the design desktop shows it, without a window: an activity
// controller, a view filer for the device's target, the screen's descriptor found by its view
// name and its CreateView, the root given the device's screen in content units and laid out,
// then painted into a DIB through a render scaled by one half. Saving back does what the desktop
// does: the descriptor's SaveView through a filer, only when the hash of the view's saved form
// (the view written into an empty scratch skin, that skin's GetHash) changed since the load.
//
// Our two fixed devices: a phone of 1080 x 1920 in portrait, a tablet of 2560 x 1600 in
// landscape.
#pragma once

#include <string>
#include <vector>

#include "TestSupport.h"
#include "graphics/OXC.Graphics.Render.Cairo.h"
#include "graphics/OXC.Graphics.Render.h"
#include "support/GoldenImage.h"
#include "support/GoldenPaint.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Sliders.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.WindowInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace mainroad_test {

struct TDevice {
  std::string Name;  // "phone", "tablet": the goldens' mark
  TEKOViewTarget Target;
  Integer Width, Height;  // the screen in content units
};

inline const std::vector<TDevice>& Devices() {
  static const std::vector<TDevice> List = {{"phone", TEKOViewTarget::Create(1, 1), 1080, 1920},
                                            {"tablet", TEKOViewTarget::Create(2, 2), 2560, 1600}};
  return List;
}

// The render's scale of a paint: the DIB is half the screen a side.
inline constexpr Single PaintScale = 0.5f;

// The view names of the registered screens, in registration order.
inline std::vector<UnicodeString> ScreenNames() {
  std::vector<UnicodeString> Names;
  for (Integer I = 0; I < TEKOWindowInfoRepository::Count(); ++I)
    Names.push_back(TEKOWindowInfoRepository::Items(I)->GetFileName());
  return Names;
}

// The hash of Root's saved form for Target: Info's SaveView through a plain filer into a new,
// empty skin, and that skin's hash.
inline UnicodeString SavedFormHash(TEKOWindowInfoClass Info, const TEKOBaseControl* Root,
                                   TEKOViewTarget Target) {
  TEKOSkin Scratch;
  TEKOSkinFiler Filer(&Scratch, Target);
  Info->SaveView(&Filer, Root);
  return Scratch.GetHash();
}

// The waveform sliders' demo heights, random in the editor, drawn from a fixed sequence while it
// lives, so that a screen paints the same every time it is made.
class TWaveformSeedScope {
 public:
  TWaveformSeedScope()
      : FPrevious(SetEKOWaveformRandomSource([State = uint32_t(12345)](Integer Range) mutable {
          State = State * 1103515245u + 12345u;
          return Integer((State >> 16) % uint32_t(Range));
        })) {}
  ~TWaveformSeedScope() { SetEKOWaveformRandomSource(std::move(FPrevious)); }
  TWaveformSeedScope(const TWaveformSeedScope&) = delete;
  TWaveformSeedScope& operator=(const TWaveformSeedScope&) = delete;

 private:
  TEKOWaveformRandomSource FPrevious;
};

class TScreen {
 public:
  // The screen ViewName of Skin for Device; a view name no descriptor has leaves it without a
  // view, as the desktop does. What the filer or the descriptor raises goes to the caller.
  TScreen(TEKOSkin* ASkin, const UnicodeString& ViewName, const TDevice& ADevice,
          Integer Mode = EKOPreviewModeDefault)
      : FSkin(ASkin), FDevice(ADevice) {
    if (!TEKOWindowInfoRepository::Find(ViewName, FInfo)) return;
    TEKOSkinFiler Filer(FSkin, FDevice.Target);
    FLoaded = FDevice.Target;
    FRoot = FInfo->CreateView(&Filer, &FController, FLoaded);
    FSavedHash = SavedFormHash(FInfo, FRoot.get(), FDevice.Target);
    if (Mode != EKOPreviewModeDefault) FInfo->AfterLoad(FRoot.get(), Mode);
    LayOut();
  }
  TScreen(const TScreen&) = delete;
  TScreen& operator=(const TScreen&) = delete;

  // The root takes the device's screen, then the tree is laid out (again, after a change of the
  // preview's links or values).
  void LayOut() {
    if (!FRoot) return;
    FRoot->SetBounds(TRect(0, 0, FDevice.Width, FDevice.Height));
    FRoot->Realign();
  }

  Integer PaintWidth() const { return Integer(Single(FDevice.Width) * PaintScale); }
  Integer PaintHeight() const { return Integer(Single(FDevice.Height) * PaintScale); }
  golden::TGoldenScene Scene() const {
    return [this](TOXC2DRender* Render) {
      Render->ScaleWorldTransformUniform(PaintScale);
      FRoot->Draw(Render);
    };
  }
  // The screen painted through Render (the cairo back end by default).
  golden::TGoldenImage Paint(TOXC2DRender& Render) const {
    return golden::PaintScene(Render, PaintWidth(), PaintHeight(), Scene());
  }
  golden::TGoldenImage Paint() const {
    TOXCCairoRender Render;
    return Paint(Render);
  }
  // The paint against the goldens of both back ends (GoldenPaint.h).
  testing::AssertionResult MatchesGoldens(const std::string& Name) const {
    return golden::PaintMatchesGoldens(Name, PaintWidth(), PaintHeight(), Scene());
  }

  // The desktop's save: when the saved form's hash differs from the one of the load (or of the
  // last save), Info's SaveView through a filer of the skin for the device's target. True when it
  // wrote.
  bool SaveBack() {
    if (!FRoot) return false;
    const UnicodeString Hash = SavedFormHash(FInfo, FRoot.get(), FDevice.Target);
    if (Hash == FSavedHash) return false;
    FSavedHash = Hash;
    TEKOSkinFiler Filer(FSkin, FDevice.Target);
    FInfo->SaveView(&Filer, FRoot.get());
    return true;
  }

  bool HasView() const { return bool(FRoot); }
  TEKOBaseControl* Root() const { return FRoot.get(); }
  TEKOWindowInfoClass Info() const { return FInfo; }
  TEKOActivityController* Controller() { return &FController; }
  TEKOViewTarget Loaded() const { return FLoaded; }
  const UnicodeString& SavedHash() const { return FSavedHash; }

 private:
  TEKOSkin* FSkin;  // borrowed
  TDevice FDevice;
  TWaveformSeedScope FSeed;
  TEKOWindowInfoClass FInfo = nullptr;
  // The root goes before the controller, whose binders its controls are bound to.
  TEKOActivityController FController;
  TOwned<TEKOBaseControl> FRoot;
  TEKOViewTarget FLoaded;
  UnicodeString FSavedHash;
};

}  // namespace mainroad_test
