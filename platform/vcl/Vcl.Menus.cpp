/*
 * Keeps menus as trees of items and turns a chosen command or a pressed short-cut into a click on
 * an item. An item takes a command number from a shared pool when it is made and returns it when
 * destroyed; WM_COMMAND at the popup list's window brings that number to DispatchCommand of the
 * popup menu that holds it. Short-cuts go through IsShortCut, which searches the tree, updates the
 * actions on the path found and then clicks. Changes travel the other way, from an item's setter
 * up the parents to the root's menu and its OnChange. Handlers may free what called them, so
 * Click, IsShortCut and Popup hold a TFreeWatch across them.
 */
#include "platform/vcl/Vcl.Menus.h"

#include <array>
#include <functional>

#include "platform/rtl/System.TypInfo.Register.h"
#include "platform/vcl/Vcl.Controls.h"
#include "platform/vcl/Vcl.ImgList.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"

// The values given to Default equal the initial values of the fields in the class (Enabled and
// Visible true, ImageIndex -1); change the two together.
OXC_PUBLISHED(TMenuItem, OXC_PROPERTY(Action, &TMenuItem::Action, &TMenuItem::SetAction),
              OXC_PROPERTY(AutoCheck, &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck),
              OXC_PROPERTY(Bitmap, &TMenuItem::Bitmap, &TMenuItem::SetBitmap),
              OXC_PROPERTY(Break, &TMenuItem::Break, &TMenuItem::SetBreak),
              OXC_PROPERTY(Caption, &TMenuItem::Caption, &TMenuItem::SetCaption),
              OXC_PROPERTY(Checked, &TMenuItem::Checked, &TMenuItem::SetChecked),
              OXC_PROPERTY(Default, &TMenuItem::Default, &TMenuItem::SetDefault),
              OXC_PROPERTY(Enabled, &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(1),
              OXC_PROPERTY(GroupIndex, &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex),
              OXC_PROPERTY(Hint, &TMenuItem::Hint, &TMenuItem::SetHint),
              OXC_PROPERTY(ImageIndex, &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(-1),
              OXC_PROPERTY(RadioItem, &TMenuItem::RadioItem, &TMenuItem::SetRadioItem),
              OXC_PROPERTY(ShortCut, &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Type(TShortCutTypeInfo()),
              OXC_PROPERTY(Visible, &TMenuItem::Visible, &TMenuItem::SetVisible).Default(1),
              OXC_PROPERTY(OnClick, &TMenuItem::OnClick, &TMenuItem::SetOnClick))
OXC_PUBLISHED(TMenu, OXC_PROPERTY(Images, &TMenu::Images, &TMenu::SetImages),
              OXC_PROPERTY(OnChange, &TMenu::OnChange, &TMenu::SetOnChange))
OXC_PUBLISHED(TMainMenu)
OXC_PUBLISHED(TPopupMenu, OXC_PROPERTY(Alignment, &TPopupMenu::Alignment, &TPopupMenu::SetAlignment),
              OXC_PROPERTY(AutoPopup, &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup).Default(1),
              OXC_PROPERTY(OnClose, &TPopupMenu::OnClose, &TPopupMenu::SetOnClose),
              OXC_PROPERTY(OnPopup, &TPopupMenu::OnPopup, &TPopupMenu::SetOnPopup))

namespace {

const char16_t* const SMenuIndexError = u"Menu index out of bounds";
const char16_t* const SMenuReinserted =
    u"A menu item cannot be added to itself, its descendants or a second parent";
const char16_t* const SOutOfCommands = u"Out of menu commands";

// ---------------------------------------------------------------------------------------------
// Command numbers: 1 .. 0xFFFF, the next free one after the last handed out, so that a number
// freed a moment ago is not reused at once.
class TCommandPool {
 public:
  // The first call gives 1, and after 0xFFFF the search goes on at 1, so 0 is never handed out.
  Word Allocate() {
    // 0xFFFF tries visit each number once, so a full pool ends in the exception and not in an
    // endless loop.
    for (Integer Tries = 0; Tries < 0xFFFF; ++Tries) {
      FNext = FNext >= 0xFFFF ? 1 : FNext + 1;
      if (!FUsed[FNext]) {
        FUsed[FNext] = true;
        return Word(FNext);
      }
    }
    throw EMenuError(SOutOfCommands);
  }
  // FNext stays where it is: the freed number comes up again only when the search has gone round
  // to it.
  void Release(Word Command) { FUsed[Command] = false; }

 private:
  // One flag for each value of a Word, so a command number needs no range test as an index; flag 0
  // stays unused.
  std::vector<bool> FUsed = std::vector<bool>(0x10000, false);
  Integer FNext = 0;
};

// A function-local static is built at the first call, so an item made during static initialization
// already finds the pool.
TCommandPool& Commands() {
  static TCommandPool Pool;
  return Pool;
}

// ---------------------------------------------------------------------------------------------
// The English key names of our keyboard, one per virtual key (empty: none).
UnicodeString NameOfKey(UINT Vk) {
  const UINT Scan = MapVirtualKeyW(Vk, MAPVK_VK_TO_VSC);
  // MapVirtualKeyW gives 0 for a virtual key without a scan code; such a key has no name.
  if (Scan == 0) return {};
  // A key that shares its scan code with a keypad key is the extended one (Delete, the arrows).
  const Boolean Extended = MapVirtualKeyW(Scan, MAPVK_VSC_TO_VK) != Vk;
  char16_t Buffer[64];
  // GetKeyNameTextW reads the scan code from bit 16 up and the extended flag in bit 24: scan code
  // 0x53 as an extended key gives 0x1530000.
  const Integer N = GetKeyNameTextW(LONG((Scan << 16) | (Extended ? 1u << 24 : 0u)), Buffer, 64);
  // A failed call returns 0 characters and so yields an empty name.
  return UnicodeString(Buffer, size_t(N));
}

// The names are read once, at the first use, and a keyboard layout chosen later does not change
// them. Entry 0 stays empty, so a short-cut without a key has no text.
const std::array<UnicodeString, 256>& KeyNames() {
  static const std::array<UnicodeString, 256> Names = [] {
    std::array<UnicodeString, 256> R;
    for (UINT Vk = 1; Vk < 256; ++Vk)
      R[Vk] = NameOfKey(Vk);
    return R;
  }();
  return Names;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Short-cuts

TShortCut ShortCut(Word Key, Boolean Shift, Boolean Ctrl, Boolean Alt) {
  // The key has to fit the low byte, because ShortCutToKey and ShortCutToText take it back out
  // with the mask 0xFF.
  if (Key > 0xFF) return 0;
  return TShortCut(Key | (Shift ? scShift : 0) | (Ctrl ? scCtrl : 0) | (Alt ? scAlt : 0));
}

void ShortCutToKey(TShortCut ShortCut, Word& Key, Boolean& Shift, Boolean& Ctrl, Boolean& Alt) {
  Key = ShortCut & 0xFF;
  Shift = (ShortCut & scShift) != 0;
  Ctrl = (ShortCut & scCtrl) != 0;
  Alt = (ShortCut & scAlt) != 0;
}

UnicodeString ShortCutToText(TShortCut ShortCut) {
  const UnicodeString& Name = KeyNames()[ShortCut & 0xFF];
  // A key without a name gives no text at all, even when modifiers are set, rather than a bare
  // "Ctrl+".
  if (Name.empty()) return {};
  UnicodeString Text;
  if (ShortCut & scShift) Text += u"Shift+";
  if (ShortCut & scCtrl) Text += u"Ctrl+";
  if (ShortCut & scAlt) Text += u"Alt+";
  return Text + Name;
}

TShortCut TextToShortCut(const UnicodeString& Text) {
  static const struct {
    const char16_t* Prefix;
    TShortCut Bit;
  } Modifiers[] = {{u"Shift+", scShift}, {u"Ctrl+", scCtrl}, {u"Alt+", scAlt}};
  TShortCut Bits = 0;
  UnicodeString Rest = Text;
  // Passes repeat until one strips nothing, which is what allows any order. For "ctrl+shift+a" the
  // first pass takes "ctrl+", the second "shift+", and the third finds nothing and leaves "a".
  for (Boolean Found = true; Found;) {
    Found = false;
    for (const auto& M : Modifiers) {
      const size_t N = std::char_traits<char16_t>::length(M.Prefix);
      // The prefix alone is a key name ("Num +" ends in one), so only a prefix with more behind it.
      if (Rest.size() > N && SameText(Rest.substr(0, N), M.Prefix)) {
        Bits |= M.Bit;
        Rest.erase(0, N);
        Found = true;
      }
    }
  }
  if (Rest.empty()) return 0;
  const auto& Names = KeyNames();
  // Where several keys bear the same name the lowest virtual key wins, so a short-cut turned into
  // text and back may come out with another key.
  for (UINT Vk = 1; Vk < 256; ++Vk)
    if (!Names[Vk].empty() && SameText(Names[Vk], Rest)) return TShortCut(Vk | Bits);
  return 0;
}

// A doubled mark gives one "&" and the second is skipped; a single mark is dropped, also at the
// very end. "Save && E&xit" becomes "Save & Exit".
UnicodeString StripHotkey(const UnicodeString& Text) {
  UnicodeString Result;
  Result.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != cHotkeyPrefix) {
      Result += Text[I];
    } else if (I + 1 < Text.size() && Text[I + 1] == cHotkeyPrefix) {
      Result += cHotkeyPrefix;
      ++I;
    }
  }
  return Result;
}

UnicodeString GetHotkey(const UnicodeString& Text) {
  // Testing I + 1 rather than size() - 1 keeps an empty text from wrapping around, and a mark at
  // the very end is no hot key.
  for (size_t I = 0; I + 1 < Text.size(); ++I) {
    if (Text[I] != cHotkeyPrefix) continue;
    // Both characters of a pair are passed over, or the second would count as a mark: "A&&B&C"
    // gives "C", not "&".
    if (Text[I + 1] == cHotkeyPrefix) {
      ++I;
      continue;
    }
    return UnicodeString(1, Text[I + 1]);
  }
  return {};
}

TShortCut ShortCutFromMessage(const TWMKey& Message) {
  const Word Key = Message.CharCode();
  // Without the test for 0, a message with no key but Ctrl held would give a short-cut of
  // modifiers alone, which IsShortCut would not take for "none".
  if (Key == 0 || Key > 0xFF) return 0;
  const TShiftState Shift = KeyDataToShiftState(Message.KeyData());
  return ShortCut(Key, Shift.Contains(ssShift), Shift.Contains(ssCtrl), Shift.Contains(ssAlt));
}

// ---------------------------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FCommand(Commands().Allocate()) {}

// The link points back at this item, so it goes first, while the item's other fields still exist.
// The number is released last, as it must stay unique while the item lives.
TMenuItem::~TMenuItem() {
  FActionLink.reset();
  Commands().Release(FCommand);
}

void TMenuItem::BeforeDestruction() {
  // Leaving the parent comes before Destroying, so the parent's menu still hears that its tree
  // changed.
  if (FParent) FParent->Remove(this);
  Destroying();
  while (!FItems.empty()) {
    TMenuItem* Child = FItems.back();
    // The child is taken out and loses its parent before Free; otherwise its own BeforeDestruction
    // would call Remove on this item in the middle of the loop.
    FItems.pop_back();
    Child->FParent = nullptr;
    Child->Free();
  }
  TComponent::BeforeDestruction();
}

TMenuItem* TMenuItem::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EMenuError(SMenuIndexError);
  return FItems[size_t(Index)];
}

// An item with FMenu set is the root of a menu and may not go under another item. The walk up from
// this item finds Item if it is this item or one of its ancestors. Item must not be null.
void TMenuItem::CheckInsert(TMenuItem* Item) const {
  Boolean Bad = Item->FParent != nullptr || Item->FMenu != nullptr;
  for (const TMenuItem* P = this; P && !Bad; P = P->FParent)
    Bad = P == Item;
  if (Bad) throw EMenuError(SMenuReinserted);
}

void TMenuItem::Add(TMenuItem* Item) {
  Insert(Count(), Item);
}

void TMenuItem::Add(const std::vector<TMenuItem*>& AItems) {
  // Items are added and reported one at a time; if one is refused, the exception leaves those
  // before it in place.
  for (TMenuItem* Item : AItems)
    Add(Item);
}

void TMenuItem::Insert(Integer Index, TMenuItem* Item) {
  if (!Item) return;
  // Both checks come before the first change, so an exception leaves the tree as it was.
  CheckInsert(Item);
  if (Index < 0 || Index > Count()) throw EMenuError(SMenuIndexError);
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  // Needs FParent, set just above, to reach the siblings. The newcomer wins: the radio items of
  // its group that were checked before are unchecked.
  if (Item->FRadioItem && Item->FChecked) Item->TurnSiblingsOff();
  ItemsChanged();
}

void TMenuItem::Delete(Integer Index) {
  // Items raises the error for a bad index before anything is erased.
  TMenuItem* Item = Items(Index);
  FItems.erase(FItems.begin() + Index);
  // With no parent left, the item's BeforeDestruction skips Remove, and the deletion is reported
  // once, below, when the item is gone.
  Item->FParent = nullptr;
  Item->Free();
  ItemsChanged();
}

void TMenuItem::Remove(TMenuItem* Item) {
  const Integer Index = IndexOf(Item);
  if (Index < 0) return;
  FItems.erase(FItems.begin() + Index);
  Item->FParent = nullptr;
  ItemsChanged();
}

// The menu hears of one change however many children are freed, and of none when there were no
// children.
void TMenuItem::Clear() {
  if (FItems.empty()) return;
  while (!FItems.empty()) {
    TMenuItem* Child = FItems.back();
    FItems.pop_back();
    Child->FParent = nullptr;
    Child->Free();
  }
  ItemsChanged();
}

Integer TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  return It == FItems.end() ? -1 : Integer(It - FItems.begin());
}

// Marks are stripped on both sides, so "&Open" and "Open" find the same item. Only direct children
// are searched.
TMenuItem* TMenuItem::Find(const UnicodeString& ACaption) const {
  const UnicodeString Wanted = StripHotkey(ACaption);
  for (TMenuItem* Item : FItems)
    if (SameText(StripHotkey(Item->FCaption), Wanted)) return Item;
  return nullptr;
}

Integer TMenuItem::MenuIndex() const {
  return FParent ? FParent->IndexOf(this) : -1;
}

void TMenuItem::SetMenuIndex(Integer Value) {
  if (!FParent) return;
  auto& List = FParent->FItems;
  const Integer Old = MenuIndex();
  // The list holds at least this item, so the upper bound is never below 0; a value out of range
  // moves the item to the nearest end.
  Value = std::clamp(Value, 0, Integer(List.size()) - 1);
  if (Value == Old) return;
  List.erase(List.begin() + Old);
  // Value is the final position, counted in the list without the item: moving A to 2 in A B C D
  // leaves B C D and then gives B C A D.
  List.insert(List.begin() + Value, this);
  FParent->ItemsChanged();
}

// FMenu is set on root items only, so the walk must reach the top before it reads it.
TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* Root = this;
  while (Root->FParent)
    Root = Root->FParent;
  return Root->FMenu;
}

void TMenuItem::ItemsChanged() {
  MenuChanged(true);
}

void TMenuItem::MenuChanged(Boolean Rebuild) {
  // An item that is being destroyed stays silent, so freeing its children does not call OnChange
  // for a tree that is half gone.
  if (ComponentState().Contains(csDestroying)) return;
  TMenu* Menu = GetParentMenu();
  // A change of the root item is passed on with a null source, since the root stands for the menu
  // itself.
  if (Menu) Menu->MenuChanged(Menu, FMenu ? nullptr : this, Rebuild);
}

void TMenuItem::SetCaption(const UnicodeString& Value) {
  // An equal value ends the call without an event, as in the similar setters below. The new value
  // is stored before the report, so an OnChange handler already reads it.
  if (FCaption == Value) return;
  FCaption = Value;
  MenuChanged(true);
}

void TMenuItem::SetHint(const UnicodeString& Value) {
  if (FHint == Value) return;
  FHint = Value;
  MenuChanged(false);
}

void TMenuItem::SetShortCut(TShortCut Value) {
  if (FShortCut == Value) return;
  FShortCut = Value;
  MenuChanged(true);
}

TBitmap* TMenuItem::Bitmap() const {
  // FBitmap is mutable so that this const getter can create it; HasBitmap asks without creating
  // one.
  if (!FBitmap) FBitmap = MakeOwned<TBitmap>();
  return FBitmap.get();
}

void TMenuItem::SetBitmap(TBitmap* Value) {
  // The item keeps its own bitmap object and assigns Value to it instead of storing the pointer.
  // There is no test for equality, so each call is reported.
  Bitmap()->Assign(Value);
  MenuChanged(true);
}

void TMenuItem::SetImageIndex(Integer Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  MenuChanged(true);
}

void TMenuItem::SetDefault(Boolean Value) {
  if (FDefault == Value) return;
  FDefault = Value;
  MenuChanged(true);
}

void TMenuItem::SetChecked(Boolean Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  // FChecked is already set here, and the siblings report their change before this item does.
  // Unchecking turns nothing else on, so a radio group may be left with no checked item.
  if (Value && FRadioItem) TurnSiblingsOff();
  MenuChanged(true);
}

void TMenuItem::TurnSiblingsOff() {
  if (!FParent) return;
  // A copy, because SetChecked reaches OnChange, and a handler that changes the parent's list
  // would break a loop over the list itself.
  const std::vector<TMenuItem*> Siblings = FParent->FItems;
  for (TMenuItem* S : Siblings)
    if (S != this && S->FRadioItem && S->FGroupIndex == FGroupIndex) S->SetChecked(false);
}

void TMenuItem::SetRadioItem(Boolean Value) {
  if (FRadioItem == Value) return;
  FRadioItem = Value;
  // An item that becomes a radio item while checked takes over its group; SetGroupIndex does the
  // same on entering another group.
  if (FRadioItem && FChecked) TurnSiblingsOff();
  MenuChanged(true);
}

void TMenuItem::SetAutoCheck(Boolean Value) {
  if (FAutoCheck == Value) return;
  FAutoCheck = Value;
  MenuChanged(false);
}

void TMenuItem::SetGroupIndex(Byte Value) {
  if (FGroupIndex == Value) return;
  FGroupIndex = Value;
  if (FRadioItem && FChecked) TurnSiblingsOff();
  MenuChanged(false);
}

void TMenuItem::SetVisible(Boolean Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  MenuChanged(true);
}

void TMenuItem::SetEnabled(Boolean Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  MenuChanged(true);
}

void TMenuItem::SetBreak(TMenuBreak Value) {
  if (FBreak == Value) return;
  FBreak = Value;
  MenuChanged(true);
}

TBasicAction* TMenuItem::Action() const {
  return FActionLink ? FActionLink->Action() : nullptr;
}

void TMenuItem::SetAction(TBasicAction* Value) {
  if (!Value) {
    // Only the link goes: the item keeps the caption, state and short-cut last copied from the
    // action.
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink = MakeOwned<TMenuActionLink>(this);
  FActionLink->SetAction(Value);
  // Copying comes after the link has its action and makes the values equal, which is what the
  // link's tests take as linked.
  ActionChange(Value);
}

void TMenuItem::ActionChange(TBasicAction* Sender) {
  SetCaption(Sender->Caption());
  SetHint(Sender->Hint());
  // A basic action supplies only caption and hint; the other properties are copied from a custom
  // action alone.
  if (auto* A = dynamic_cast<TCustomAction*>(Sender)) {
    SetAutoCheck(A->AutoCheck());
    SetChecked(A->Checked());
    SetEnabled(A->Enabled());
    SetVisible(A->Visible());
    SetImageIndex(A->ImageIndex());
    SetShortCut(A->ShortCut());
    SetGroupIndex(Byte(A->GroupIndex()));
  }
}

void TMenuItem::Click() {
  TFreeWatch Watch(this);
  // A linked action that checks itself checks the item through the link; only one may toggle.
  if (FAutoCheck && !(FActionLink && FActionLink->Action() && FActionLink->IsAutoCheckLinked())) {
    // A radio item is set and never toggled, so a second click leaves it checked.
    SetChecked(FRadioItem ? true : !FChecked);
    // SetChecked reaches OnChange, whose handler may have freed the item.
    if (Watch.Gone()) return;
  }
  if (FActionLink && FActionLink->Action()) {
    FActionLink->Execute(this);
  } else if (FOnClick) {
    // The handler runs from a copy, since it may free the item and FOnClick with it. An item with
    // a linked action does not get here: its OnClick is left to the action's link.
    const TNotifyEvent Handler = FOnClick;
    Handler(this);
  }
}

void TMenuItem::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

// ---------------------------------------------------------------------------------------------
// TMenuActionLink

Boolean TMenuActionLink::IsCaptionLinked() const {
  // Equality is the whole test and no flag is kept: giving the item another caption unlinks it,
  // and giving it the action's caption links it again.
  return Action() && FClient->Caption() == Action()->Caption();
}
Boolean TMenuActionLink::IsHintLinked() const {
  return Action() && FClient->Hint() == Action()->Hint();
}
Boolean TMenuActionLink::IsCheckedLinked() const {
  // From here on the properties need a custom action, the same split as in ActionChange.
  return CustomAction() && FClient->Checked() == CustomAction()->Checked();
}
Boolean TMenuActionLink::IsEnabledLinked() const {
  return CustomAction() && FClient->Enabled() == CustomAction()->Enabled();
}
Boolean TMenuActionLink::IsVisibleLinked() const {
  return CustomAction() && FClient->Visible() == CustomAction()->Visible();
}
Boolean TMenuActionLink::IsImageIndexLinked() const {
  return CustomAction() && FClient->ImageIndex() == CustomAction()->ImageIndex();
}
Boolean TMenuActionLink::IsShortCutLinked() const {
  return CustomAction() && FClient->ShortCut() == CustomAction()->ShortCut();
}
Boolean TMenuActionLink::IsGroupIndexLinked() const {
  return CustomAction() && FClient->GroupIndex() == CustomAction()->GroupIndex();
}
Boolean TMenuActionLink::IsAutoCheckLinked() const {
  // Click asks this too, to decide whether the item toggles itself or leaves that to the action.
  return CustomAction() && FClient->AutoCheck() == CustomAction()->AutoCheck();
}
void TMenuActionLink::SetCaption(const UnicodeString& Value) {
  // Goes through the item's public setter, as the others here do, so a change from the action gets
  // the same equality test and report as a direct one.
  FClient->SetCaption(Value);
}
void TMenuActionLink::SetHint(const UnicodeString& Value) {
  FClient->SetHint(Value);
}
void TMenuActionLink::SetChecked(Boolean Value) {
  FClient->SetChecked(Value);
}
void TMenuActionLink::SetEnabled(Boolean Value) {
  FClient->SetEnabled(Value);
}
void TMenuActionLink::SetVisible(Boolean Value) {
  FClient->SetVisible(Value);
}
void TMenuActionLink::SetImageIndex(Integer Value) {
  FClient->SetImageIndex(Value);
}
void TMenuActionLink::SetShortCut(TShortCut Value) {
  FClient->SetShortCut(Value);
}
void TMenuActionLink::SetGroupIndex(Integer Value) {
  FClient->SetGroupIndex(Byte(Value));
}
void TMenuActionLink::SetAutoCheck(Boolean Value) {
  FClient->SetAutoCheck(Value);
}

// ---------------------------------------------------------------------------------------------
// TMenu

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
  FItems = CreateObject<TMenuItem>(this);
  // Marks the item as a root: GetParentMenu ends here, and CheckInsert refuses to put it under
  // another item.
  FItems->FMenu = this;
  FImageChangeLink = MakeOwned<TChangeLink>();
  FImageChangeLink->SetOnChange(TNotifyEvent(this, &TMenu::ImageListChange));
}

TMenu::~TMenu() = default;

void TMenu::SetImages(TCustomImageList* Value) {
  if (ReplaceWatchedImages(this, FImageChangeLink.get(), FImages, Value)) ImageListChange(Value);
}

void TMenu::ImageListChange(TObject*) {
  // The images concern the whole menu, hence no source item, and a rebuild because items draw from
  // them.
  MenuChanged(this, nullptr, true);
}

void TMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) {
    // Cleared before the report, so an OnChange handler does not meet the list that is going away.
    FImages = nullptr;
    ImageListChange(nullptr);
  }
}

void TMenu::MenuChanged(TObject* Sender, TMenuItem* Source, Boolean Rebuild) {
  // Keeps OnChange quiet while the menu goes down together with its items.
  if (ComponentState().Contains(csDestroying)) return;
  if (FOnChange) FOnChange(Sender, Source, Rebuild);
}

namespace {

// The chain from the root's child down to the first visible, enabled item with the short-cut,
// depth first; empty when there is none.
Boolean FindShortCut(TMenuItem* Parent, TShortCut ShortCut, std::vector<TMenuItem*>& Path) {
  for (Integer I = 0, N = Parent->Count(); I < N; ++I) {
    TMenuItem* Item = (*Parent)[I];
    // Skips the whole submenu too: an item under a hidden or disabled parent cannot be reached by
    // its short-cut.
    if (!Item->Visible() || !Item->Enabled()) continue;
    // Pushed before the test, so that a match is the last entry: for Open in the File menu the
    // path is File, Open. A branch without a match is popped again.
    Path.push_back(Item);
    if (Item->ShortCut() == ShortCut) return true;
    if (Item->HasSubItems() && FindShortCut(Item, ShortCut, Path)) return true;
    Path.pop_back();
  }
  return false;
}

// Tests an item before its children, down the whole tree, hidden and disabled items included;
// Parent itself is not tested.
TMenuItem* FindItemIn(TMenuItem* Parent, const std::function<bool(TMenuItem*)>& Match) {
  for (Integer I = 0; I < Parent->Count(); ++I) {
    TMenuItem* Item = Parent->Items(I);
    if (Match(Item)) return Item;
    if (TMenuItem* Found = FindItemIn(Item, Match)) return Found;
  }
  return nullptr;
}

}  // namespace

Boolean TMenu::IsShortCut(TShortCut ShortCut) {
  // 0 is the value of items without a short-cut, so a search for it would click the first of
  // those.
  if (ShortCut == 0) return false;
  std::vector<TMenuItem*> Path;
  if (!FindShortCut(FItems, ShortCut, Path)) return false;
  TMenuItem* Item = Path.back();
  TFreeWatch MenuWatch(this);
  TFreeWatch ItemWatch(Item);
  // The parents' actions first, the top first: their state may hide or disable what is below.
  for (TMenuItem* P : Path) {
    P->InitiateAction();
    // An update may free the menu or the item; True tells the caller that the key was used.
    if (MenuWatch.Gone() || ItemWatch.Gone()) return true;
  }
  // Tested again because the updates may have changed the item since the search. The search is not
  // resumed for another item with the same short-cut.
  if (!Item->Enabled() || !Item->Visible()) return false;
  Item->Click();
  return true;
}

Boolean TMenu::IsShortCut(TWMKey& Message) {
  return IsShortCut(ShortCutFromMessage(Message));
}

TMenuItem* TMenu::FindItem(Integer Value, TFindItemKind Kind) const {
  if (Kind == TFindItemKind::fkCommand)
    return FindItemIn(FItems, [Value](TMenuItem* I) { return I->Command() == Value; });
  // Only short-cuts need this test, since the pool never hands out command 0.
  if (Value == 0) return nullptr;
  return FindItemIn(FItems, [Value](TMenuItem* I) { return I->ShortCut() == Value; });
}

Boolean TMenu::DispatchCommand(Word ACommand) {
  TMenuItem* Item = FindItem(ACommand, TFindItemKind::fkCommand);
  if (!Item) return false;
  Item->Click();
  // Nothing of the menu is read after the click, which may have freed it.
  return true;
}

// ---------------------------------------------------------------------------------------------
// TPopupMenu

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {
  PopupList()->Add(this);
}

TPopupMenu::~TPopupMenu() {
  // WndProc calls only menus it still finds in the list, so leaving it here keeps commands from
  // reaching a destroyed menu.
  PopupList()->Remove(this);
}

void TPopupMenu::Popup(Integer X, Integer Y) {
  // Stored first, so an OnPopup handler can already read PopupPoint.
  FPopupPoint = TPoint(X, Y);
  TFreeWatch Watch(this);
  DoPopup(this);
  if (Watch.Gone()) return;
  // An override returns once its window is gone, and so OnClose follows it; with the empty base,
  // OnPopup and OnClose come one right after the other.
  ShowPopup(X, Y);
  if (Watch.Gone()) return;
  DoClose();
}

// The handlers run from copies: either may free the menu.
void TPopupMenu::DoPopup(TObject* Sender) {
  if (!FOnPopup) return;
  const TNotifyEvent Handler = FOnPopup;
  Handler(Sender);
}

void TPopupMenu::DoClose() {
  if (!FOnClose) return;
  const TNotifyEvent Handler = FOnClose;
  Handler(this);
}

void TPopupMenu::ShowPopup(Integer, Integer) {}

void TPopupMenu::SetPopupComponent(TComponent* Value) {
  if (FPopupComponent == Value) return;
  // The old component's notification is withdrawn before the new one is asked for, so Notification
  // hears of the current component and can clear the pointer when it is freed.
  if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
  FPopupComponent = Value;
  if (Value) Value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TMenu::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupComponent) FPopupComponent = nullptr;
}

// ---------------------------------------------------------------------------------------------
// TPopupList

TPopupList* PopupList() {
  static TPopupList Instance;
  return &Instance;
}

void TPopupList::Add(TPopupMenu* Menu) {
  // A menu is kept once, so adding it again changes nothing.
  if (std::find(FMenus.begin(), FMenus.end(), Menu) == FMenus.end()) FMenus.push_back(Menu);
}

void TPopupList::Remove(TPopupMenu* Menu) {
  std::erase(FMenus, Menu);
}

HWND TPopupList::Window() {
  // IsWindow catches a handle whose window was destroyed elsewhere; a new window is then made
  // below.
  if (FWindow && IsWindow(FWindow)) return FWindow;
  static const char16_t* const ClassName = u"TPUtilWindow";
  WNDCLASSW Class;
  if (!GetClassInfoW(nullptr, ClassName, &Class)) {
    // Zeroes the structure, so only the two fields that matter have to be set.
    Class = WNDCLASSW();
    Class.lpfnWndProc = &TPopupList::WndProc;
    Class.lpszClassName = ClassName;
    RegisterClassW(&Class);
  }
  // A child of HWND_MESSAGE is a message-only window, never shown and left out of broadcasts. It
  // belongs to the calling thread, which has to run a message loop for posted commands to arrive.
  // After a failure FWindow is null and the next call tries again.
  FWindow = CreateWindowExW(0, ClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  return FWindow;
}

LRESULT TPopupList::WndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg != WM_COMMAND) return DefWindowProcW(Wnd, Msg, wParam, lParam);
  // The first menu that knows the command clicks its item; a menu freed meanwhile is skipped.
  TPopupList* List = PopupList();
  // The click may create or free popup menus, so the loop runs over a copy. Each menu is looked up
  // in the live list before it is touched, and the order of the two tests matters.
  const std::vector<TPopupMenu*> Menus = List->FMenus;
  for (TPopupMenu* M : Menus)
    if (std::find(List->FMenus.begin(), List->FMenus.end(), M) != List->FMenus.end() &&
        M->DispatchCommand(LOWORD(wParam)))
      break;
  // WM_COMMAND counts as handled even when no menu knows the number.
  return 0;
}
