// Menus as data: menu items in a tree, the menus that hold a tree (the main menu of a form, popup
// menus), short-cuts and their English texts, and the popup list that turns WM_COMMAND into an
// item's click. No menu window is made here: the program draws its menus itself and reads these.
//
// An item's Items are its children; an item has at most one parent, and a tree never holds an
// item twice, so every walk of it ends. Freeing an item frees its children. Every change of an
// item reaches the menu at the root of its tree through OnChange, with Rebuild set when the tree
// or what a menu window shows of it changed.
//
// Each item has a Command number unique in the process while it lives: what a menu window posts
// to the popup list's window in WM_COMMAND once the user chose the item.
#pragma once

#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Types.h"
#include "platform/vcl/Vcl.ActnList.h"
#include "platform/vcl/Vcl.Graphics.h"
#include "platform/win/Windows.h"

class TMenu;
class TMenuItem;
class TPopupMenu;

OXC_EXCEPTION(EMenuError, Exception)

// ---------------------------------------------------------------------------------------------
// Short-cuts

// The short-cut of a key with the modifiers of Shift (ssShift, ssCtrl, ssAlt); 0 for a key
// outside a byte.
TShortCut ShortCut(Word Key, Boolean Shift, Boolean Ctrl, Boolean Alt);
// The key and the modifiers of a short-cut.
void ShortCutToKey(TShortCut ShortCut, Word& Key, Boolean& Shift, Boolean& Ctrl, Boolean& Alt);
// "Shift+", "Ctrl+" and "Alt+" in that order, then the key's English name as the keyboard names
// it ("Enter", "Delete", "F11", "A"); an empty text for a key without a name and for 0.
UnicodeString ShortCutToText(TShortCut ShortCut);
// The reverse, the modifiers in any order and case; 0 for a text it cannot read.
TShortCut TextToShortCut(const UnicodeString& Text);

// The "&" of captions: "&&" is a plain ampersand, "&" before a character makes it the hot key.
inline constexpr char16_t cHotkeyPrefix = u'&';
// The caption without its hot-key marks ("&&" becomes "&").
UnicodeString StripHotkey(const UnicodeString& Text);
// The hot key of the caption, as written; empty without one.
UnicodeString GetHotkey(const UnicodeString& Text);
// IsAccel (the hot-key test) lives with the control tree.
// The short-cut of a key message (the key in WParam, the key data in LParam, the modifiers from
// the key state); 0 for a key outside a byte.
TShortCut ShortCutFromMessage(const TWMKey& Message);

// ---------------------------------------------------------------------------------------------
class TMenuActionLink;

enum class TMenuBreak : uint8_t { mbNone, mbBreak, mbBarBreak };
using enum TMenuBreak;
OXC_ENUM_TYPE(TMenuBreak, mbNone, mbBreak, mbBarBreak)

using TMenuChangeEvent = TEvent<void(TObject* Sender, TMenuItem* Source, Boolean Rebuild)>;
OXC_EVENT_TYPE(TMenuChangeEvent)

// A menu item; the caption "-" makes it a separator line.
class TMenuItem : public TComponent {
  OXC_PUBLISHED_CLASS(TMenuItem, TComponent)
 public:
  explicit TMenuItem(TComponent* AOwner = nullptr);
  ~TMenuItem() override;
  // Leaves the parent and frees the children.
  void BeforeDestruction() override;

  // ---- The tree
  Integer Count() const noexcept { return Integer(FItems.size()); }
  // Raises EMenuError "Menu index out of bounds" outside 0 .. Count - 1.
  TMenuItem* Items(Integer Index) const;
  TMenuItem* operator[](Integer Index) const { return Items(Index); }
  // Adding or inserting the item itself, one of its ancestors (a cycle) or an item that already
  // has a parent raises EMenuError "A menu item cannot be added to itself, its descendants or a
  // second parent". Insert takes 0 .. Count.
  void Add(TMenuItem* Item);
  void Add(const std::vector<TMenuItem*>& AItems);
  void Insert(Integer Index, TMenuItem* Item);
  // Frees child Index.
  void Delete(Integer Index);
  // Takes the child out without freeing it; an item that is no child is ignored.
  void Remove(TMenuItem* Item);
  // Frees every child.
  void Clear();
  Integer IndexOf(const TMenuItem* Item) const;
  // The first child whose caption without hot-key marks equals ACaption, ignoring case.
  TMenuItem* Find(const UnicodeString& ACaption) const;
  TMenuItem* Parent() const noexcept { return FParent; }
  // The position among the parent's children (-1 without one); setting it moves the item.
  Integer MenuIndex() const;
  void SetMenuIndex(Integer Value);
  // The menu whose tree holds the item; nil for a tree of no menu.
  TMenu* GetParentMenu() const;
  // Whether the item has children.
  Boolean HasSubItems() const noexcept { return !FItems.empty(); }

  // ---- What the item shows
  const UnicodeString& Caption() const noexcept { return FCaption; }
  void SetCaption(const UnicodeString& Value);
  const UnicodeString& Hint() const noexcept { return FHint; }
  void SetHint(const UnicodeString& Value);
  TShortCut ShortCut() const noexcept { return FShortCut; }
  void SetShortCut(TShortCut Value);
  // Made on first use; owned by the item.
  TBitmap* Bitmap() const;
  void SetBitmap(TBitmap* Value);
  Boolean HasBitmap() const noexcept { return FBitmap && !FBitmap->Empty(); }
  Integer ImageIndex() const noexcept { return FImageIndex; }
  void SetImageIndex(Integer Value);
  Boolean Default() const noexcept { return FDefault; }
  void SetDefault(Boolean Value);
  Boolean Checked() const noexcept { return FChecked; }
  // Checking a radio item unchecks its siblings of the same GroupIndex.
  void SetChecked(Boolean Value);
  Boolean RadioItem() const noexcept { return FRadioItem; }
  void SetRadioItem(Boolean Value);
  // Click toggles Checked (a radio item is only ever checked by it).
  Boolean AutoCheck() const noexcept { return FAutoCheck; }
  void SetAutoCheck(Boolean Value);
  Byte GroupIndex() const noexcept { return FGroupIndex; }
  void SetGroupIndex(Byte Value);
  Boolean Visible() const noexcept { return FVisible; }
  void SetVisible(Boolean Value);
  Boolean Enabled() const noexcept { return FEnabled; }
  void SetEnabled(Boolean Value);
  TMenuBreak Break() const noexcept { return FBreak; }
  void SetBreak(TMenuBreak Value);
  Boolean IsLine() const { return FCaption == u"-"; }
  // The item's number in WM_COMMAND.
  Word Command() const noexcept { return FCommand; }

  // ---- Actions and clicks
  // The linked action; its state is copied to the item while linked, and Click executes it.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* Value);
  TMenuActionLink* ActionLink() const noexcept { return FActionLink.get(); }
  // AutoCheck's toggle, then the action's Execute, else OnClick. The item may be freed by the
  // handler: nothing of it is touched afterwards.
  virtual void Click();
  // The linked action's Update (the state of an item before its menu shows it).
  virtual void InitiateAction();
  const TNotifyEvent& OnClick() const noexcept { return FOnClick; }
  void SetOnClick(TNotifyEvent Value) { FOnClick = std::move(Value); }

 protected:
  friend class TMenuActionLink;
  friend class TMenu;
  // Tells the root menu; Rebuild when the tree or the item's look changed.
  void MenuChanged(Boolean Rebuild);
  // Copies the action's state (the link calls it when the action is set).
  virtual void ActionChange(TBasicAction* Sender);

 private:
  void CheckInsert(TMenuItem* Item) const;
  void TurnSiblingsOff();
  void ItemsChanged();

  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on a menu's root item
  std::vector<TMenuItem*> FItems;
  UnicodeString FCaption;
  UnicodeString FHint;
  TShortCut FShortCut = 0;
  mutable TOwned<TBitmap> FBitmap;
  Integer FImageIndex = -1;
  Boolean FDefault = false;
  Boolean FChecked = false;
  Boolean FRadioItem = false;
  Boolean FAutoCheck = false;
  Byte FGroupIndex = 0;
  Boolean FVisible = true;
  Boolean FEnabled = true;
  TMenuBreak FBreak = mbNone;
  Word FCommand = 0;
  TOwned<TMenuActionLink> FActionLink;
  TNotifyEvent FOnClick;
};

// The link of a menu item to an action: each property follows the action while the item shows
// the action's value.
class TMenuActionLink : public TActionLink {
  OXC_CLASS(TMenuActionLink, TActionLink)
 public:
  explicit TMenuActionLink(TMenuItem* AClient) : TActionLink(AClient), FClient(AClient) {}

  Boolean IsCaptionLinked() const override;
  Boolean IsHintLinked() const override;
  Boolean IsCheckedLinked() const override;
  Boolean IsEnabledLinked() const override;
  Boolean IsVisibleLinked() const override;
  Boolean IsImageIndexLinked() const override;
  Boolean IsShortCutLinked() const override;
  Boolean IsGroupIndexLinked() const override;
  Boolean IsAutoCheckLinked() const override;
  void SetCaption(const UnicodeString& Value) override;
  void SetHint(const UnicodeString& Value) override;
  void SetChecked(Boolean Value) override;
  void SetEnabled(Boolean Value) override;
  void SetVisible(Boolean Value) override;
  void SetImageIndex(Integer Value) override;
  void SetShortCut(TShortCut Value) override;
  void SetGroupIndex(Integer Value) override;
  void SetAutoCheck(Boolean Value) override;

 private:
  TMenuItem* FClient;
};

// ---------------------------------------------------------------------------------------------
// A menu: the root item of a tree, with the images its items take their ImageIndex from.
class TMenu : public TComponent {
  OXC_PUBLISHED_CLASS(TMenu, TComponent)
 public:
  explicit TMenu(TComponent* AOwner = nullptr);
  ~TMenu() override;

  // The root item; its children are the menu's top-level items.
  TMenuItem* Items() const noexcept { return FItems; }
  // Told through a change link, forgotten when freed; OnChange follows each change of the list.
  TCustomImageList* Images() const noexcept { return FImages; }
  void SetImages(TCustomImageList* Value);

  // The first visible and enabled item with the short-cut, searched depth first through the
  // visible and enabled submenus, clicked after the InitiateAction of its parents and of itself.
  // True when one was found (also when its click freed the menu).
  Boolean IsShortCut(TShortCut ShortCut);
  // Also in the CN_KEYDOWN shape: the key in WParam, the key data in LParam, the modifiers from
  // the key state.
  Boolean IsShortCut(TWMKey& Message);
  enum class TFindItemKind : uint8_t { fkCommand, fkShortCut };
  // The item with the command number or the short-cut anywhere in the tree; nil when none.
  TMenuItem* FindItem(Integer Value, TFindItemKind Kind) const;
  // Clicks the item of the command; False when no item has it.
  Boolean DispatchCommand(Word ACommand);

  // Told after a change of an item (Source; nil for the menu itself), Rebuild as above.
  const TMenuChangeEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TMenuChangeEvent Value) { FOnChange = std::move(Value); }

 protected:
  friend class TMenuItem;
  virtual void MenuChanged(TObject* Sender, TMenuItem* Source, Boolean Rebuild);
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void ImageListChange(TObject* Sender);
  TMenuItem* FItems;  // owned as a component
  TCustomImageList* FImages = nullptr;
  TOwned<TChangeLink> FImageChangeLink;
  TMenuChangeEvent FOnChange;
};

// The menu of a form's bar; its form owns it and the program draws the bar.
class TMainMenu : public TMenu {
  OXC_PUBLISHED_CLASS(TMainMenu, TMenu)
 public:
  using TMenu::TMenu;
};

enum class TPopupAlignment : uint8_t { paLeft, paRight, paCenter };
using enum TPopupAlignment;
OXC_ENUM_TYPE(TPopupAlignment, paLeft, paRight, paCenter)

// A popup menu: shown at a screen point for the control it belongs to. Popup records where,
// tells OnPopup and calls ShowPopup, the hook of the menus that show a window (the base shows
// nothing); OnClose follows when the window is gone. Every popup menu is in the popup list.
class TPopupMenu : public TMenu {
  OXC_PUBLISHED_CLASS(TPopupMenu, TMenu)
 public:
  explicit TPopupMenu(TComponent* AOwner = nullptr);
  ~TPopupMenu() override;

  virtual void Popup(Integer X, Integer Y);
  TPoint PopupPoint() const noexcept { return FPopupPoint; }
  // The control the menu was shown for; forgotten when freed.
  TComponent* PopupComponent() const noexcept { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value);
  TPopupAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TPopupAlignment Value) { FAlignment = Value; }
  // Whether the control's context-menu request shows the menu.
  Boolean AutoPopup() const noexcept { return FAutoPopup; }
  void SetAutoPopup(Boolean Value) { FAutoPopup = Value; }
  const TNotifyEvent& OnPopup() const noexcept { return FOnPopup; }
  void SetOnPopup(TNotifyEvent Value) { FOnPopup = std::move(Value); }
  const TNotifyEvent& OnClose() const noexcept { return FOnClose; }
  void SetOnClose(TNotifyEvent Value) { FOnClose = std::move(Value); }

 protected:
  // Fires OnPopup: the last chance to set the items up before they show.
  virtual void DoPopup(TObject* Sender);
  // Fires OnClose.
  virtual void DoClose();
  // Shows the menu's window at the popup point and returns when it is gone; the base has none.
  virtual void ShowPopup(Integer X, Integer Y);
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TPoint FPopupPoint;
  TComponent* FPopupComponent = nullptr;
  TPopupAlignment FAlignment = paLeft;
  Boolean FAutoPopup = true;
  TNotifyEvent FOnPopup;
  TNotifyEvent FOnClose;
};

// The process-wide list of popup menus with its hidden window: a WM_COMMAND posted there clicks
// the item of that command in whichever popup menu holds it.
class TPopupList {
 public:
  Integer Count() const noexcept { return Integer(FMenus.size()); }
  TPopupMenu* Menus(Integer Index) const { return FMenus.at(size_t(Index)); }
  void Add(TPopupMenu* Menu);
  void Remove(TPopupMenu* Menu);
  // The window, made on first use (and again when someone destroyed it).
  HWND Window();

 private:
  static LRESULT WndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
  std::vector<TPopupMenu*> FMenus;
  HWND FWindow = nullptr;
};

TPopupList* PopupList();
