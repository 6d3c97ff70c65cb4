// The player's lists: list views whose rows are not part of the view file. Each row template is a
// view file of its own, loaded by AddItem into a TEKOSkinnedListViewItem child of the list and
// stacked from the list's top in the preview. The list carries the colours and drawables the
// player uses for floating, pressed and selected rows; TEKOSkinnedListView also paints a preview
// of its fast-scroll bar and its pull-to-refresh indicator over the rows. TEKOSkinnedPlaylistItem
// mirrors one playlist row and paints sample texts in its four text areas.
//
// The rows are written back into their own view files, never into the list's element, so a list
// view reads no children from its file: its only children are the items AddItem makes.
#pragma once

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "OXC/Base/OXC.Geometry.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Colors.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Filer.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.TextParams.h"

// A control that stands for a view loaded from a file of its own: the design surface shows it
// and its single content as one node and never moves a control into or out of it.
class IEKOGhostContainer : public virtual IInterface {
  OXC_INTERFACE("{3F6A1C9E-7B25-4D80-A4E3-9C51D27B08F6}")

 protected:
  ~IEKOGhostContainer() = default;
};

// ---------------------------------------------------------------------------------------------
// One row template of a list view. Its ID names the view file it was loaded from; its only child
// is that view's root, a container.
class TEKOSkinnedListViewItem : public TEKOSkinnedContainer, public IEKOGhostContainer {
  OXC_CLASS(TEKOSkinnedListViewItem, TEKOSkinnedContainer)
 public:
  // Reports as every control does, then has the parent list view lay its rows out again, so that
  // a row that changes (shown, hidden, resized) moves the rows below it.
  void Changed(TEKOChangeKind Kind) override;
  // Always: an item is shown only where a list view places it.
  Boolean IsAutoHidden() const override;
  // Its own ID, the view it was loaded from, before those its content refers to.
  void GetLinkedViews(TOXCStringList* List) override;

  // Set by the screen catalogue for rows shown as tiles.
  Boolean Thumbnail() const noexcept { return FThumbnail; }
  void SetThumbnail(Boolean Value) noexcept { FThumbnail = Value; }

 private:
  Boolean FThumbnail = false;
};

// ---------------------------------------------------------------------------------------------
class TEKOSkinnedCustomListView : public TEKOSkinnedSimpleControl {
  OXC_PUBLISHED_CLASS(TEKOSkinnedCustomListView, TEKOSkinnedSimpleControl)
 public:
  TEKOSkinnedCustomListView();
  ~TEKOSkinnedCustomListView() override;

  // The item for the view: an existing descendant with that ID (EInvalidCast when it is no item),
  // else a new last child with the view loaded into it. A view the filer cannot find raises the
  // filer's EEKONotFoundException, an empty one EEKONotFoundException "%s is empty"; a root that is
  // no container is wrapped in one named after the view, anchored left, top and right, with the
  // root's placement height as written. After any error the new item is gone again.
  TEKOSkinnedListViewItem* AddItem(TEKOSkinFiler* Filer, const UnicodeString& ViewName);

  // The visible items stacked from the top of the bounds less ContentOffset, each as high as its
  // content's placement height and as wide as that area (a Thumbnail item keeps a width of its
  // own, or takes half). A child that is no item raises EInvalidCast.
  void AlignChildren() override;
  // The defaults of the row drawables and colours the file did not name; they are written back.
  void BeforeLoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  // Nothing: the rows come from their own files.
  void LoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  // After the simple control's attributes: the offsets, the colours, then the drawables.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  // Each item's content into the view file the item's ID names.
  void SaveChildren(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // Published. The colours and the offsets take the value handed in (it stays the caller's); the
  // drawables are taken over. Every change is reported as a placement change.
  TEKOSkinColor* AccentColor() const noexcept { return FAccentColor; }
  void SetAccentColor(TEKOSkinColor* Value) { FAccentColor->Assign(Value); }
  TOXCRect* ContentOffset() const noexcept { return FContentOffset; }
  void SetContentOffset(TOXCRect* Value) { FContentOffset->Assign(Value); }
  TEKODrawable* ItemFloatBackground() const noexcept { return FItemFloatBackground; }
  void SetItemFloatBackground(TEKODrawable* Value) { SetOwnedDrawable(FItemFloatBackground, Value); }
  TEKODrawable* ItemPressedBackground() const noexcept { return FItemPressedBackground; }
  void SetItemPressedBackground(TEKODrawable* Value) { SetOwnedDrawable(FItemPressedBackground, Value); }
  // Published by the two list views below.
  TEKODrawable* ItemSelectedBackground() const noexcept { return FItemSelectedBackground; }
  void SetItemSelectedBackground(TEKODrawable* Value) { SetOwnedDrawable(FItemSelectedBackground, Value); }
  TEKOSkinColor* ItemSelectedTextColor() const noexcept { return FItemSelectedTextColor; }
  void SetItemSelectedTextColor(TEKOSkinColor* Value) { FItemSelectedTextColor->Assign(Value); }
  TEKOSkinColor* ItemSelectedTintForControls() const noexcept { return FItemSelectedTintForControls; }
  void SetItemSelectedTintForControls(TEKOSkinColor* Value) { FItemSelectedTintForControls->Assign(Value); }

 protected:
  // A new owned colour whose changes are reported as placement changes.
  TEKOSkinColor* CreateColor();

 private:
  void ColorChanged(TEKOSkinColor* Sender);
  void OffsetChanged(TObject* Sender);

  TEKOSkinColor* FAccentColor;                      // owned
  TOXCRect* FContentOffset;                         // owned
  TEKODrawable* FItemFloatBackground = nullptr;     // owned
  TEKODrawable* FItemPressedBackground = nullptr;   // owned
  TEKODrawable* FItemSelectedBackground = nullptr;  // owned
  TEKOSkinColor* FItemSelectedTextColor;            // owned
  TEKOSkinColor* FItemSelectedTintForControls;      // owned
};

// The navigator's list.
class TEKOSkinnedNavigatorListView : public TEKOSkinnedCustomListView {
  OXC_PUBLISHED_CLASS(TEKOSkinnedNavigatorListView, TEKOSkinnedCustomListView)
};

// A list of the player's screens, with a fast-scroll bar and a pull-to-refresh indicator.
class TEKOSkinnedListView : public TEKOSkinnedCustomListView {
  OXC_PUBLISHED_CLASS(TEKOSkinnedListView, TEKOSkinnedCustomListView)
 public:
  TEKOSkinnedListView();
  ~TEKOSkinnedListView() override;

  // A missing pressed background is this list's own palette colour first.
  void BeforeLoadChildren(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  // The items, then the fast-scroll bar at the right edge and the refresh indicator in the middle.
  void DrawChildren(TOXC2DRender* Render) override;
  // After the custom list view's attributes: the four colours, when not empty.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // Published; assigned into the owned colours, reported as placement changes.
  TEKOSkinColor* FastScrollThumbColor() const noexcept { return FFastScrollThumbColor; }
  void SetFastScrollThumbColor(TEKOSkinColor* Value) { FFastScrollThumbColor->Assign(Value); }
  TEKOSkinColor* FastScrollTrackColor() const noexcept { return FFastScrollTrackColor; }
  void SetFastScrollTrackColor(TEKOSkinColor* Value) { FFastScrollTrackColor->Assign(Value); }
  TEKOSkinColor* RefreshViewBackgroundColor() const noexcept { return FRefreshViewBackgroundColor; }
  void SetRefreshViewBackgroundColor(TEKOSkinColor* Value) { FRefreshViewBackgroundColor->Assign(Value); }
  TEKOSkinColor* RefreshViewForegroundColor() const noexcept { return FRefreshViewForegroundColor; }
  void SetRefreshViewForegroundColor(TEKOSkinColor* Value) { FRefreshViewForegroundColor->Assign(Value); }

 private:
  void DrawFastScroll(TOXC2DRender* Render);
  void DrawRefreshIndicator(TOXC2DRender* Render);

  TEKOSkinColor* FFastScrollThumbColor;        // owned
  TEKOSkinColor* FFastScrollTrackColor;        // owned
  TEKOSkinColor* FRefreshViewBackgroundColor;  // owned
  TEKOSkinColor* FRefreshViewForegroundColor;  // owned
};

// ---------------------------------------------------------------------------------------------
// One playlist row: sample texts in four text areas, each with its own colour, pixel size and
// typeface. The time and queue areas are strips of fixed width at the right; the title lines
// share the rest.
class TEKOSkinnedPlaylistItem : public TEKOBaseControl {
  OXC_PUBLISHED_CLASS(TEKOSkinnedPlaylistItem, TEKOBaseControl)
 public:
  // The text areas, the index of the indexed properties.
  static constexpr Integer Line1 = 0;
  static constexpr Integer Line2 = 1;
  static constexpr Integer Time = 2;
  static constexpr Integer Queue = 3;
  static constexpr Integer AreaCount = 4;

  // Every text area starts at the size an element without one reads.
  TEKOSkinnedPlaylistItem();
  ~TEKOSkinnedPlaylistItem() override;

  // The time and queue texts right-aligned in their strips of the middle band, then one title
  // line centred there, or two in the upper and lower halves when line 2 has a size; a text only
  // when its area's size is at least 1.
  void DrawContent(TOXC2DRender* Render) override;
  // After the base's attributes: the colours (filer part colours), the sizes and typefaces
  // (fonts and text), the two area widths (other). Bad texts read as the defaults; a missing size
  // is a fixed EKODefaultEditTextSize pixels on every machine.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  // The colours when not empty; the sizes, typefaces and area widths always.
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // Published. The widths, sizes and typefaces report a placement change when they differ; the
  // colours take the value handed in (it stays the caller's) and report their own changes so. An
  // index outside the areas raises EArgumentOutOfRangeException.
  Integer QueueAreaSize() const noexcept { return FQueueAreaSize; }
  void SetQueueAreaSize(Integer Value);
  TEKOSkinColor* TextColor(Integer Index) const;
  void SetTextColor(Integer Index, TEKOSkinColor* Value);
  Integer TextSize(Integer Index) const;
  void SetTextSize(Integer Index, Integer Value);
  TEKOFontStyles Typeface(Integer Index) const;
  void SetTypeface(Integer Index, TEKOFontStyles Value);
  Integer TimeAreaSize() const noexcept { return FTimeAreaSize; }
  void SetTimeAreaSize(Integer Value);

  // The font the texts are drawn with, set to each area's size and typeface in turn.
  TFont* Font() const noexcept { return FFont.get(); }

 private:
  struct TTextArea {
    TEKOSkinColor* Color = nullptr;  // owned
    Integer Size = 0;
    TEKOFontStyles Typeface;
  };

  void ColorChanged(TEKOSkinColor* Sender);
  TTextArea& Area(Integer Index);
  const TTextArea& Area(Integer Index) const;
  void DrawArea(TOXC2DRender* Render, Integer Index, const UnicodeString& Text, const TRect& R,
                TAlignment Alignment);

  Integer FQueueAreaSize = 0;
  TOwned<TFont> FFont;
  TTextArea FAreas[AreaCount];
  Integer FTimeAreaSize = 0;
};
