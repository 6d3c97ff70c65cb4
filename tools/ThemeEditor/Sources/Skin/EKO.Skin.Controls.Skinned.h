// The two direct bases of most skinned controls and the plain containers built on them. A
// TEKOSkinnedControl shows one of its per-state drawables, chosen by a state index, and takes
// clicks in the interactive preview; a TEKOSkinnedSimpleControl paints one background drawable.
// The containers are simple controls: the plain one places its children by their own placement,
// the float one starts anchored left, top and right, and the paginated one shows one page (a
// container child) at a time over a background that slides with the page.
#pragma once

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "graphics/OXC.Graphics.Render.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.Types.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Drawables.h"

// How the player animates a change of state.
enum class TEKOAnimation : Byte { None, Fading, Ripple };
OXC_ENUM_TYPE(TEKOAnimation, None, Fading, Ripple)

// A control that reacts to the mouse in the interactive preview. The design desktop passes the
// press point relative to the control's top-left corner.
class IEKOMouseAction : public virtual IInterface {
  OXC_INTERFACE("{8E3B5D17-2A64-4C9F-B1D0-6F47A2C9E385}")
 public:
  virtual void MouseDown(Integer X, Integer Y) = 0;
  virtual void MouseUp() = 0;

 protected:
  ~IEKOMouseAction() = default;
};

// ---------------------------------------------------------------------------------------------
// A control with one drawable per state; the state index picks the one shown.
class TEKOSkinnedControl : public TEKOBaseControl, public IEKOMouseAction {
  OXC_PUBLISHED_CLASS(TEKOSkinnedControl, TEKOBaseControl)
 public:
  TEKOSkinnedControl();
  ~TEKOSkinnedControl() override;

  // The list is made here, when the skin is known.
  void AfterConstruction() override;

  // The state's drawable into the bounds; nothing for a state without one.
  void DrawContent(TOXC2DRender* Render) override;
  // After the inherited attributes: "animation" (else "allow_animation") and the skins.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // The own virtual operations in their order.
  // The state whose drawable is shown.
  virtual Integer GetStateIndex() const;
  // The highest state that has something to show.
  virtual Integer GetMaxStateIndex() const;
  // Nothing here.
  void MouseDown(Integer X, Integer Y) override;
  // OnClick hears of the control, when it is set.
  void MouseUp() override;

  // Published.
  TEKOAnimation Animation() const noexcept { return FAnimation; }
  // A value outside the enumeration (an ordinal written through the type record) is ignored.
  void SetAnimation(TEKOAnimation Value);
  // Assigning copies Value's drawables (clones) into the owned list.
  TEKODrawableList* Skins() const noexcept { return FSkins; }
  void SetSkins(TEKODrawableList* Value);
  // Published, not stored. Below -1 counts as -1 (no state shown); a new value reaches the
  // interact hook and is reported as a property change.
  Integer StateIndex() const noexcept { return FStateIndex; }
  void SetStateIndex(Integer Value);

  // Set by the preview binding for clickable binders.
  const TNotifyEvent& OnClick() const noexcept { return FOnClick; }
  void SetOnClick(TNotifyEvent Value) { FOnClick = std::move(Value); }

 private:
  TEKOAnimation FAnimation = TEKOAnimation::Fading;
  TEKODrawableList* FSkins = nullptr;  // owned
  Integer FStateIndex = 0;
  TNotifyEvent FOnClick;
};

// ---------------------------------------------------------------------------------------------
// A control with one background drawable.
class TEKOSkinnedSimpleControl : public TEKOBaseControl {
  OXC_PUBLISHED_CLASS(TEKOSkinnedSimpleControl, TEKOBaseControl)
 public:
  ~TEKOSkinnedSimpleControl() override;

  // Skin, when set, into the bounds.
  void DrawContent(TOXC2DRender* Render) override;
  // After the inherited attributes, Skin under the two names below; written only when not empty.
  void LoadProperties(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  void SaveProperties(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;

  // The own virtual operations in their order: the attribute names of Skin.
  virtual UnicodeString GetColorAttributeName() const;
  virtual UnicodeString GetTextureAttributeName() const;

  // Published, owned. This hides the base's Skin(), the skin model the control belongs to:
  // reach that one as TEKOBaseControl::Skin(). The drawable handed to SetSkin is taken over, and
  // every call reports a placement change, so that an edit inside the drawable shows too.
  TEKODrawable* Skin() const noexcept { return FSkin; }
  void SetSkin(TEKODrawable* Value) { SetOwnedDrawable(FSkin, Value); }

 private:
  TEKODrawable* FSkin = nullptr;  // owned
};

// ---------------------------------------------------------------------------------------------
// A plain container: its children are placed by their own placement.
class TEKOSkinnedContainer : public TEKOSkinnedSimpleControl {
  OXC_CLASS(TEKOSkinnedContainer, TEKOSkinnedSimpleControl)
};

// A container that starts anchored to the left, top and right.
class TEKOSkinnedFloatContainer : public TEKOSkinnedContainer {
  OXC_CLASS(TEKOSkinnedFloatContainer, TEKOSkinnedContainer)
 public:
  TEKOSkinnedFloatContainer();
};

// ---------------------------------------------------------------------------------------------
// Pages (each a TEKOSkinnedContainer) shown one at a time; they fill the container, and only the
// active one is laid out over, drawn and hit. The pages form RowCount rows; the background is
// scaled to cover a little more than the container per further column and row and slides so that
// the first page shows its start and the last page its end.
class TEKOSkinnedPaginatedContainer : public TEKOSkinnedContainer {
  OXC_PUBLISHED_CLASS(TEKOSkinnedPaginatedContainer, TEKOSkinnedContainer)
 public:
  // Every page gets the container's own bounds; a page's placement is not used.
  void AlignChildren() override;
  // The moving background.
  void DrawContent(TOXC2DRender* Render) override;
  // Only the active page.
  void DrawChildren(TOXC2DRender* Render) override;
  // The active page's answer; none without an active page. So HitTest answers none outside the
  // bounds and, inside, the active page's answer or else the container.
  TEKOBaseControl* ControlAtPos(const TPoint& P) override;
  // After the inherited work, whatever the filer's parts: "row_count", then
  // "default_page_index"; then the registration as a pager with the controller.
  void Load(TEKOSkinFiler* Filer, const TOXCXMLNode* Node) override;
  void Save(TEKOSkinFiler* Filer, TOXCXMLNode* Node) const override;
  // EInvalidInsert "Only TEKOSkinnedContainer can be placed here" for any other class.
  void InsertCheck(TEKOBaseControl* AControl) override;
  // The page index and the row count are set again to fit the new page count.
  void ChildrenChanged() override;

  Integer PageCount() const noexcept { return ControlCount(); }
  // The page at ActivePageIndex, nullptr when the index is outside the pages.
  TEKOSkinnedContainer* ActivePage() const;
  // The number of columns the pages form: the page count div RowCount, at least 1.
  Integer ColumnCount() const noexcept;

  // Published, not stored: clamped to the pages (-1 without any); a new value reaches the
  // interact hook and is reported as a state change.
  Integer ActivePageIndex() const noexcept { return FActivePageIndex; }
  void SetActivePageIndex(Integer Value);
  // Published: clamped the same way; a new value becomes the active page too.
  Integer DefaultPageIndex() const noexcept { return FDefaultPageIndex; }
  void SetDefaultPageIndex(Integer Value);
  // Published: at most the page count, at least 1; no report.
  Integer RowCount() const noexcept { return FRowCount; }
  void SetRowCount(Integer Value);

 private:
  Integer ClampPage(Integer Value) const noexcept;

  Integer FActivePageIndex = -1;
  Integer FDefaultPageIndex = 0;
  Integer FRowCount = 1;
};
