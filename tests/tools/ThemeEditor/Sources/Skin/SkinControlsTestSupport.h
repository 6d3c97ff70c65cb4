// The event log the control tests write to, and a designer that writes the change reports it hears
// into that log, shared by the tests of the control tree and of the skinned controls: a test points
// GEvents at its own list for its run and clears it when it ends.
#pragma once

#include <string>
#include <vector>

#include "SkinTestSupport.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace skincontrols_test {

inline std::vector<std::string>* GEvents = nullptr;

inline void Note(const std::string& Event) {
  if (GEvents) GEvents->push_back(Event);
}

inline std::string Utf8(const UnicodeString& S) {
  return StringToUTF8(S);
}

class TRecordingDesigner : public IEKODesigner {
 public:
  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  void Changed(TEKOBaseControl* Control, TEKOChangeKind Kind) override {
    Note("changed " + Utf8(Control->ID()) + " " + std::to_string(Kind));
  }
  Boolean IsCurrent(TEKOBaseControl*) override { return false; }
};

// An interaction hook that notes every control it hears.
struct THook : IEKOInteractEvent {
  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  void Interact(TEKOBaseControl* Control) override { Note("interact " + Utf8(Control->ID())); }
};

// A solid colour drawable without a skin.
inline TOwned<TEKOColor> ColorOf(TAlphaColor ARGB) {
  return MakeOwned<TEKOColor>(nullptr, static_cast<Integer>(ARGB));
}

// A control of the class on the skin, under an ID the naming rules would refuse as well.
template <class T>
TOwned<T> MakeControl(TEKOSkin* Skin, const UnicodeString& ID, TEKOActivityController* Controller = nullptr) {
  TOwned<TEKOBaseControl> Control = TEKOBaseControl::CreateOfClass(T::StaticClass(), Skin, Controller);
  IgnoreIDRules = true;
  Control->SetID(ID);
  IgnoreIDRules = false;
  return TOwned<T>(static_cast<T*>(Control.release()));
}

// A view file's element of a control class named by the text after the registry's prefix.
inline std::string Element(const char* Class, const std::string& Attributes, const std::string& Inner = "") {
  const std::string Name = std::string("com.orvo.skinengine.controls.") + Class;
  return "<" + Name + Attributes + (Inner.empty() ? "/>" : ">" + Inner + "</" + Name + ">");
}

// A plain container's element.
inline std::string Container(const std::string& Attributes, const std::string& Inner = "") {
  return Element("SkinnedContainer", Attributes, Inner);
}

// A skin with a filer for the default target, and whole views written into it, loaded from it and
// saved back: the base of the fixtures that read and write view files.
class TViewFiles {
 protected:
  void PutView(const UnicodeString& Name, const std::string& Text) {
    skin_test::Put(*Skin.Files(), TEKOViewTarget::GetFileName(Name, TEKOViewTarget::Default()), Text);
  }
  TOwned<TEKOBaseControl> Load(const UnicodeString& Name, TEKOActivityController* Controller = nullptr) {
    TEKOViewTarget Target = Filer.Target();
    return TOwned<TEKOBaseControl>(TEKOBaseControl::LoadView(&Filer, Name, Controller, nullptr, Target));
  }
  TOwned<TOXCXMLDocument> Document(const UnicodeString& Name) {
    TEKOViewTarget Target = Filer.Target();
    return Filer.Load(Name, Target);
  }
  // The attributes of the saved view's root element, in their order.
  std::vector<std::string> SavedAttributes(const TEKOBaseControl* Root) {
    TEKOBaseControl::SaveView(&Filer, u"saved", Root);
    std::vector<std::string> Lines;
    auto Saved = Document(u"saved");
    for (const TOXCXMLAttribute& A : Saved->GetSubNode(0)->Attributes()->Items())
      Lines.push_back(Utf8(A.Name) + "=" + Utf8(A.Value));
    return Lines;
  }
  // The view put as "x" and loaded, saved as "y"; "y" loaded and saved as "z" is the same document.
  void ExpectSavedAgainAlike(const std::string& View) {
    PutView(u"x", View);
    auto Root = Load(u"x");
    TEKOBaseControl::SaveView(&Filer, u"y", Root.get());
    auto Again = Load(u"y");
    TEKOBaseControl::SaveView(&Filer, u"z", Again.get());
    EXPECT_TRUE(Document(u"y")->Equals(Document(u"z").get()));
  }

  TEKOSkin Skin;
  TEKOSkinFiler Filer{&Skin, TEKOViewTarget::Default()};
};

}  // namespace skincontrols_test
