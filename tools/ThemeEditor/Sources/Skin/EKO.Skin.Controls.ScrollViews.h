// Scroll views and the pager. A scroll view is a plain container with an accent colour: the
// player scrolls it, the preview shows its content in place. The pager is a paginated container
// whose pages are view files of their own: its element names them ("view0", "view1", ...), each
// page is the root of the view file of that name, and saving writes every page back as its own
// view file.
#pragma once

#include "OXC/Base/OXC.Classes.StringList.h"
#include "OXC/Base/OXC.FileFormats.XML.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"

// A container the player scrolls; the accent colour tints its scroll indicator.
class TEKOSkinnedCustomScrollView : public TEKOSkinnedContainer {
  OXC_PUBLISHED_CLASS(TEKOSkinnedCustomScrollView, TEKOSkinnedContainer)
 public:
  TEKOSkinnedCustomScrollView();
  ~TEKOSkinnedCustomScrollView() override;

  // After the inherited attributes, with the filer's colours: "accent_color" (missing: unset;
  // written when not empty).
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // Published, owned. The setter assigns Value into the owned colour (it stays the caller's);
  // every change of the colour is reported as a placement change.
  TEKOSkinColor* AccentColor() const noexcept { return FAccentColor; }
  void SetAccentColor(TEKOSkinColor* Value);

 private:
  void AccentColorChanged(TEKOSkinColor* Sender);

  TEKOSkinColor* FAccentColor = nullptr;  // owned
};

// Scrolls vertically.
class TEKOSkinnedScrollView : public TEKOSkinnedCustomScrollView {
  OXC_CLASS(TEKOSkinnedScrollView, TEKOSkinnedCustomScrollView)
};

// Scrolls horizontally.
class TEKOSkinnedHorizontalScrollView : public TEKOSkinnedCustomScrollView {
  OXC_CLASS(TEKOSkinnedHorizontalScrollView, TEKOSkinnedCustomScrollView)
};

// ---------------------------------------------------------------------------------------------
// A paginated container whose pages come from other view files, named by the pages' IDs.
class TEKOSkinnedPager : public TEKOSkinnedPaginatedContainer {
  OXC_CLASS(TEKOSkinnedPager, TEKOSkinnedPaginatedContainer)
 public:
  // For N = 0, 1, ... while the element has "view" + N: the view file of that name becomes the
  // next page (LoadView with the pager's controller and the pager as parent). The first missing
  // N ends the list; child elements are not read. A page naming a view being loaded further out,
  // or a chain too deep, raises the view loading's guard error; a missing view the filer's.
  void LoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  // "view" + i := the ID of page i, and the page is saved as the view file of that ID.
  void SaveChildren(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;
  // The non-empty page IDs first, then what the pages themselves link.
  void GetLinkedViews(TOXCStringList* List) override;
  // The paginated container's rule, then EInvalidInsert "Custom containers cannot be placed
  // here." for a page without an ID: it could not be saved as a view file.
  void InsertCheck(TEKOBaseControl* AControl) override;
};
