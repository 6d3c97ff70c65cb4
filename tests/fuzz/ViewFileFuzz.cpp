// View files come from outside with every skin. Whatever the text of views\x.xml, loading it ends
// in a whole tree of controls or in an error with no tree and nothing left behind; the tree lays
// itself out inside a screen, paints into a render with every clip restored, and saves a view that
// loads and saves again to an equal document. No input crashes, hangs, leaks or runs the stack
// out, however deep its elements nest.
//
// The view's elements name a box control of this target's own (any prefix before ".FuzzBox"), so
// that every input reaches the tree's code, or one of the control classes the skin model registers
// at start-up (the containers, the edit, the label and the button, the progress bar, the sliders,
// the range view, the image display, the scroll views and the pager).
//
// One input holds several view files: the text up to the first line "#view NAME" is views\x.xml,
// and each such line starts the view NAME (its letters, digits and "_", "-", "." only), so that a
// pager's pages name views of the same input: other views, x itself, or a ring of them. When x
// starts with the line "#main", the rest of it is the element of a main view, whose pages are
// views of the input named by its child elements.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "graphics/RecordingRender.h"
#include "platform/rtl/System.TypInfo.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ScrollViews.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Views.h"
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

// The main view has no element name of its own: it is made, then reads the view's element.
TOwned<TEKOBaseControl> LoadMain(TEKOSkinFiler* Filer, const UnicodeString& Name) {
  TOwned<TOXCXMLDocument> Document = Saved(Filer, Name);
  const TOXCXMLNode* Element = Document->GetSubNode(0);
  if (!Element) throw EInvalidArgument(u"empty");
  TOwned<TEKOBaseControl> Main =
      TEKOBaseControl::CreateOfClass(TEKOMainView::StaticClass(), Filer->Skin(), nullptr);
  Main->Load(Filer, Element);
  return Main;
}

void SaveMain(TEKOSkinFiler* Filer, const UnicodeString& Name, const TEKOBaseControl* Main) {
  TOXCXMLDocument Document;
  Main->Save(Filer, Document.Add(u"main"));
  Filer->Save(Name, &Document, Filer->Target());
}

void PutView(TEKOSkin& Skin, const std::string& Name, std::string_view Text) {
  TMemoryStream* Member = Skin.Files()->OpenWrite(u"views\\" + UTF8ToString(Name) + u".xml");
  if (!Text.empty()) Member->WriteBuffer(Text.data(), Int64(Text.size()));
}

// The views of one input; a few are enough to make chains and rings.
constexpr std::string_view MainMarker = "#main\n";

void PutViews(TEKOSkin& Skin, std::string_view Input) {
  constexpr std::string_view Marker = "\n#view ";
  constexpr int MaxViews = 8;
  size_t At = Input.find(Marker);
  std::string_view First = Input.substr(0, At);
  if (First.starts_with(MainMarker)) First.remove_prefix(MainMarker.size());
  PutView(Skin, "x", First);
  for (int Count = 1; At != std::string_view::npos && Count < MaxViews; ++Count) {
    const size_t NameStart = At + Marker.size();
    const size_t LineEnd = Input.find('\n', NameStart);
    const std::string_view Line = Input.substr(
        NameStart, LineEnd == std::string_view::npos ? std::string_view::npos : LineEnd - NameStart);
    std::string Name;
    for (const char C : Line)
      if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' ||
          C == '-' || C == '.')
        Name += C;
    At = LineEnd == std::string_view::npos ? std::string_view::npos : Input.find(Marker, LineEnd);
    if (Name.empty() || LineEnd == std::string_view::npos) continue;
    const size_t End = At == std::string_view::npos ? Input.size() : At;
    PutView(Skin, Name, Input.substr(LineEnd + 1, End - LineEnd - 1));
  }
}

// The IDs of every pager's pages in the tree.
void CollectPages(const TEKOBaseControl* Control, std::vector<UnicodeString>& Pages) {
  const Boolean IsPager = Control->InheritsFrom(TEKOSkinnedPager::StaticClass());
  for (Integer I = 0; I < Control->ControlCount(); ++I) {
    // The main view's empty pages and its content host are written into its own element.
    const TEKOBaseControl* Page = Control->Controls(I);
    if (IsPager && !Page->ID().empty() && !Page->InheritsFrom(TEKOContentHostView::StaticClass()))
      Pages.push_back(Page->ID());
    CollectPages(Control->Controls(I), Pages);
  }
}

// Pages are saved as the views their IDs name, and a page's ID is the name in its own view, not
// always the name it was loaded by: two pages of one ID write one view, and what reads back is
// another tree. Such trees, and pages named like the views saved below, make no round trip.
Boolean PagesSaveApart(const TEKOBaseControl* Root) {
  std::vector<UnicodeString> Pages;
  CollectPages(Root, Pages);
  for (size_t I = 0; I < Pages.size(); ++I) {
    if (SameText(Pages[I], u"~y") || SameText(Pages[I], u"~z")) return false;
    for (size_t J = 0; J < I; ++J)
      if (SameText(Pages[I], Pages[J])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Labels and tabs measure text: the tests' own fonts, not whatever this machine has, so that a
  // random typeface name finds the same few faces everywhere.
  setenv("FONTCONFIG_FILE", OX_FIXTURES_DIR "/fonts/fonts.conf", 1);
  OxFuzzStartUp();
  RegisterClass(TEKOFuzzBox::StaticClass());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TEKOSkin Skin;
  const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  const Boolean Main = Input.starts_with(MainMarker);
  PutViews(Skin, Input);
  TEKOSkinFiler Filer(&Skin, TEKOViewTarget::Default());
  auto LoadRoot = [&](const UnicodeString& Name) {
    return Main ? LoadMain(&Filer, Name) : Load(&Filer, Name);
  };
  auto SaveRoot = [&](const UnicodeString& Name, const TEKOBaseControl* Root) {
    if (Main)
      SaveMain(&Filer, Name, Root);
    else
      TEKOBaseControl::SaveView(&Filer, Name, Root);
  };
  TOwned<TEKOBaseControl> Root;
  try {
    Root = LoadRoot(u"x");
  } catch (const Exception&) {
    return 0;
  }
  if (Root->Height() > EKOMaxViewDepth) std::abort();
  Root->SetBounds(TRect(0, 0, 480, 800));
  Root->Realign();
  TRecordingRender Render;
  Root->Draw(&Render);
  if (Render.ClipDepth() != 0) std::abort();
  // What was read saves to a view that reads back and saves the same. The names hold a "~" that no
  // view of the input can have, so that no page is written over by the saved view; a pager writes
  // its pages back as their own views on the way.
  if (!PagesSaveApart(Root.get())) return 0;
  SaveRoot(u"~y", Root.get());
  TOwned<TEKOBaseControl> Again = LoadRoot(u"~y");
  SaveRoot(u"~z", Again.get());
  if (!Saved(&Filer, u"~y")->Equals(Saved(&Filer, u"~z").get())) std::abort();
  return 0;
}
