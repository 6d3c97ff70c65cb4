// A list view's rows come from view files of their own, which a skin brings from outside. The input
// makes up to four such row views (their texts separated by lines "--") and says how deep the list
// hangs (first byte: that many containers above it, up to beyond the tree's depth limit) and which
// rows are tiles (second byte). Each row is added through AddItem, then once more, then a name of
// the rows' own content is asked for; the list is laid out in a screen and in a huge box, painted
// into a recording render and saved with its rows. Whatever the rows hold, AddItem gives an item or
// raises with the list as it was, every clip is restored, and nothing crashes, hangs or leaks.
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "graphics/RecordingRender.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ListView.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.h"

namespace {

constexpr size_t MaxRows = 4;

std::vector<std::string> SplitRows(const std::string& Text) {
  std::vector<std::string> Rows;
  size_t Start = 0;
  while (Rows.size() < MaxRows) {
    const size_t End = Text.find("\n--\n", Start);
    Rows.push_back(Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
    if (End == std::string::npos) break;
    Start = End + 4;
  }
  return Rows;
}

// AddItem either answers an item of the list or raises and leaves the list's children as they were.
void Add(TEKOSkinnedCustomListView* List, TEKOSkinFiler* Filer, const UnicodeString& Name) {
  const Integer Before = List->ControlCount();
  try {
    TEKOSkinnedListViewItem* Item = List->AddItem(Filer, Name);
    if (!Item || !List->ContainsControl(Item)) std::abort();
    if (Item->ControlCount() == 1 && !Item->Controls(0)->InheritsFrom(TEKOSkinnedContainer::StaticClass()))
      std::abort();
  } catch (const Exception&) {
    if (List->ControlCount() != Before) std::abort();
  }
}

void Paint(TEKOBaseControl* Root) {
  TRecordingRender Render;
  Root->Draw(&Render);
  if (Render.ClipDepth() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OxFuzzStartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  const Integer Depth = Data[0];
  const uint8_t Tiles = Data[1];
  const std::string Text(reinterpret_cast<const char*>(Data + 2), Size - 2);
  const std::vector<std::string> Rows = SplitRows(Text);

  TEKOSkin Skin;
  for (size_t I = 0; I < Rows.size(); ++I) {
    TMemoryStream* Member = Skin.Files()->OpenWrite(u"views\\r" + IntToStr(Integer(I)) + u".xml");
    if (!Rows[I].empty()) Member->WriteBuffer(Rows[I].data(), Int64(Rows[I].size()));
  }
  TEKOSkinFiler Filer(&Skin, TEKOViewTarget::Default());

  TOwned<TEKOBaseControl> Root =
      TEKOBaseControl::CreateOfClass(TEKOSkinnedContainer::StaticClass(), &Skin, nullptr);
  TEKOBaseControl* Parent = Root.get();
  try {
    for (Integer I = 0; I < Depth; ++I)
      Parent = TEKOBaseControl::CreateChild(TEKOSkinnedContainer::StaticClass(), Parent, u"c");
  } catch (const Exception&) {
    // The chain stops at the depth limit; the list hangs at the deepest level that was allowed.
  }
  TEKOSkinnedCustomListView* List = nullptr;
  try {
    List = static_cast<TEKOSkinnedCustomListView*>(
        TEKOBaseControl::CreateChild(TEKOSkinnedListView::StaticClass(), Parent, u"list"));
  } catch (const Exception&) {
    List = static_cast<TEKOSkinnedCustomListView*>(TEKOBaseControl::CreateChild(
        TEKOSkinnedListView::StaticClass(), Parent->Parent() ? Parent->Parent() : Parent, u"list"));
  }

  for (size_t I = 0; I < Rows.size(); ++I) {
    const UnicodeString Name = u"r" + IntToStr(Integer(I));
    Add(List, &Filer, Name);
    Add(List, &Filer, Name);
    if (TEKOBaseControl* Found = List->FindControl(Name))
      if (auto* Item = dynamic_cast<TEKOSkinnedListViewItem*>(Found)) Item->SetThumbnail((Tiles >> I) & 1);
  }
  // A name of the rows' content: an item when a row is named so, else no item to cast to.
  Add(List, &Filer, u"_a");

  for (const TRect& Box : {TRect(0, 0, 480, 800), TRect(-2000000000, -2000000000, 2000000000, 2000000000)}) {
    Root->SetBounds(Box);
    try {
      Root->Realign();
    } catch (const EInvalidCast&) {
      // Only a list holding another control than an item raises here, and AddItem makes none.
      std::abort();
    }
    Paint(Root.get());
  }
  try {
    TEKOBaseControl::SaveView(&Filer, u"saved", List);
  } catch (const Exception&) {
    // A row whose content cannot be written (a name the filer refuses) raises its error.
  }
  return 0;
}
