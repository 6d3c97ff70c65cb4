// View files come from outside with every skin. Whatever the text of views\x.xml, loading it ends
// in a whole tree of controls or in an error with no tree and nothing left behind; the tree lays
// itself out inside a screen, paints into a render with every clip restored, and saves a view that
// loads and saves again to an equal document. No input crashes, hangs, leaks or runs the stack
// out, however deep its elements nest.
//
// The view's elements name a box control of this target's own (any prefix before ".FuzzBox"), so
// that every input reaches the tree's code, or one of the control classes the skin model registers
// at start-up (the containers, the edit, the label and the button, the progress bar, the sliders,
// the range view and the image display).
#include <cstdlib>

#include "FuzzSupport.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.TypInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

class TEKOFuzzBox : public TEKOBaseControl {
  OXC_CLASS(TEKOFuzzBox, TEKOBaseControl)
 public:
  void DrawContent(TOXC2DRender* Render) override {
    const TRect& R = Bounds();
    Render->FillRectangle(Single(R.Left), Single(R.Top), Single(R.Right), Single(R.Bottom), 0xFF808080u);
  }
};

namespace {

TOwned<TOXCXMLDocument> Saved(TEKOSkinFiler* Filer, const UnicodeString& Name) {
  TEKOViewTarget Target = Filer->Target();
  return Filer->Load(Name, Target);
}

TOwned<TEKOBaseControl> Load(TEKOSkinFiler* Filer, const UnicodeString& Name) {
  TEKOViewTarget Target = Filer->Target();
  return TOwned<TEKOBaseControl>(TEKOBaseControl::LoadView(Filer, Name, nullptr, nullptr, Target));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  RegisterClass(TEKOFuzzBox::StaticClass());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TEKOSkin Skin;
  TMemoryStream* Member = Skin.Files()->OpenWrite(u"views\\x.xml");
  if (Size > 0) Member->WriteBuffer(Data, Int64(Size));
  TEKOSkinFiler Filer(&Skin, TEKOViewTarget::Default());
  TOwned<TEKOBaseControl> Root;
  try {
    Root = Load(&Filer, u"x");
  } catch (const Exception&) {
    return 0;
  }
  if (Root->Height() > EKOMaxViewDepth) std::abort();
  Root->SetBounds(TRect(0, 0, 480, 800));
  Root->Realign();
  TRecordingRender Render;
  Root->Draw(&Render);
  if (Render.ClipDepth() != 0) std::abort();
  // What was read saves to a view that reads back and saves the same.
  TEKOBaseControl::SaveView(&Filer, u"y", Root.get());
  TOwned<TEKOBaseControl> Again = Load(&Filer, u"y");
  TEKOBaseControl::SaveView(&Filer, u"z", Again.get());
  if (!Saved(&Filer, u"y")->Equals(Saved(&Filer, u"z").get())) std::abort();
  return 0;
}
