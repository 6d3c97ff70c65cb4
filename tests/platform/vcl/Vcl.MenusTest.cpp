/*
 * Checks shortcut texts, the menu item tree and popup menus by building small menus in code and
 * comparing what they log. The shortcut tests convert keys to text and back without a menu. The
 * tree tests share a fixture with one main menu. They drive it through shortcut lookup, command
 * dispatch or direct clicks, and the click handlers append to a shared log whose exact text shows
 * both which item ran and in what order. The popup tests replace the showing step with a recording
 * hook, or post commands to the shared popup window and pump the queue.
 */
#include "platform/vcl/Vcl.Menus.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "Vcl.ControlsTestSupport.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/vcl/Vcl.ImgList.h"

namespace {

using namespace ctltest;

// An item with a name and a click that logs it.
TMenuItem* Item(TMenuItem* Parent, const char16_t* Caption, TShortCut Key = 0) {
  // The new item gets the parent's owner, not the parent, as its owner. Under a menu's root that
  // is the menu, so items at every depth count as the menu's components.
  auto* I = CreateObject<TMenuItem>(Parent->Owner());
  I->SetCaption(Caption);
  I->SetShortCut(Key);
  // The caption is read when the click happens, so a later rename shows in the log.
  I->SetOnClick([I](TObject*) { Log() += StringToUTF8(I->Caption()) + ":Click "; });
  // Added last, so a menu that is already listening reports one change for the new child and none
  // for its caption or key.
  Parent->Add(I);
  return I;
}

const TShortCut CtrlS = scCtrl | 'S';

// ---------------------------------------------------------------------------------------------
TEST(MenusShortCutTest, TextsAreEnglishAndReadBack) {
  // Each row is checked in both directions. The text puts Shift before Ctrl before Alt, whatever
  // order the flags are combined in: VK_F1 + 10 with both flags gives "Shift+Ctrl+F11".
  const struct {
    TShortCut Key;
    const char16_t* Text;
  } Cases[] = {
      {scCtrl | scShift | (VK_F1 + 10), u"Shift+Ctrl+F11"},
      {scAlt | VK_RETURN, u"Alt+Enter"},
      {scShift | VK_DELETE, u"Shift+Delete"},  // the extended key, not the keypad's "Num Del"
      {scCtrl | 'A', u"Ctrl+A"},
      {VK_F1 + 4, u"F5"},
      {scCtrl | VK_ADD, u"Ctrl+Num +"},  // a name that ends in "+"
      {scAlt | scCtrl | scShift | VK_LEFT, u"Shift+Ctrl+Alt+Left"},
      {scCtrl | VK_OEM_PLUS, u"Ctrl+="},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUTF8(C.Text));
    EXPECT_EQ(ShortCutToText(C.Key), C.Text);
    EXPECT_EQ(TextToShortCut(C.Text), C.Key);
  }
}

TEST(MenusShortCutTest, UnknownTextsAnswerZeroAndNamelessKeysAnEmptyText) {
  // A text must be modifiers followed by exactly one known key, so "A+Ctrl" and "Ctrl+A+B" both
  // fail. "Ctrl++" fails too, because the plus keys are written "Num +" and "=".
  for (const char16_t* Text : {u"", u"Ctrl+", u"Ctrl+Nothing", u"Hyper+A", u"A+Ctrl", u"Ctrl+A+B", u"Ctrl++"})
    EXPECT_EQ(TextToShortCut(Text), 0) << StringToUTF8(Text);
  EXPECT_EQ(TextToShortCut(u"ctrl+SHIFT+a"), scShift | scCtrl | 'A') << "modifiers in any order and case";
  // No key at all, a modifier alone, F14 (VK_F1 + 13) and 0xFF have no name to show. The whole
  // text is then empty, without a dangling "Ctrl+".
  for (TShortCut Key : {TShortCut(0), TShortCut(scCtrl), TShortCut(scCtrl | (VK_F1 + 13)), TShortCut(0xFF)})
    EXPECT_EQ(ShortCutToText(Key), u"") << Key;
  Word K = 0;
  Boolean Shift = false, Ctrl = false, Alt = false;
  ShortCutToKey(ShortCut('Q', true, false, true), K, Shift, Ctrl, Alt);
  EXPECT_EQ(K, 'Q');
  EXPECT_TRUE(Shift && Alt && !Ctrl);
  EXPECT_EQ(ShortCut(0x100, true, true, true), 0) << "a key outside a byte";
}

TEST(MenusShortCutTest, HotkeyMarks) {
  // A doubled ampersand is a literal one and marks no hot key. In "&&Not &this" the first pair is
  // consumed together, so the mark found is the one before "t", returned in the case it was
  // written. A single ampersand at the end marks nothing and is dropped.
  const struct {
    const char16_t* Caption;
    const char16_t* Stripped;
    const char16_t* Hotkey;
  } Cases[] = {
      {u"&File", u"File", u"F"},
      {u"Save &As...", u"Save As...", u"A"},
      {u"Fish && Chips", u"Fish & Chips", u""},
      {u"&&Not &this", u"&Not this", u"t"},
      {u"Trailing&", u"Trailing", u""},
      {u"", u"", u""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUTF8(C.Caption));
    EXPECT_EQ(StripHotkey(C.Caption), C.Stripped);
    EXPECT_EQ(GetHotkey(C.Caption), C.Hotkey);
  }
}

TEST(MenusShortCutTest, TheShortCutHasATypeRecordOfItsOwn) {
  auto Item = MakeOwned<TMenuItem>();
  // The property must carry the shortcut's own type record and not Word's, so that code working
  // from type information can tell a key from a plain number.
  PPropInfo Info = GetPropInfo(Item.get(), u"ShortCut");
  ASSERT_NE(Info, nullptr);
  EXPECT_EQ(Info->PropType(), TShortCutTypeInfo());
  EXPECT_NE(TShortCutTypeInfo(), TypeInfo<Word>());
  EXPECT_EQ(TShortCutTypeInfo()->Name, u"TShortCut");
  SetOrdProp(Item.get(), Info, CtrlS);
  EXPECT_EQ(Item->ShortCut(), CtrlS);
  auto Act = MakeOwned<TAction>();
  EXPECT_EQ(GetPropInfo(Act.get(), u"ShortCut")->PropType(), TShortCutTypeInfo());
}

// ---------------------------------------------------------------------------------------------
class MenuTree : public testing::Test {
 protected:
  void SetUp() override { Log().clear(); }
  // Declared before Menu because Menu's initialiser uses it. It owns the menu, so Menu is a plain
  // pointer that dangles once Owner is reset.
  TOwned<TComponent> Owner = MakeOwned<TComponent>();
  TMainMenu* Menu = CreateObject<TMainMenu>(Owner.get());
};

TEST_F(MenuTree, ItemsAreAddedInsertedMovedAndFound) {
  TMenuItem* Root = Menu->Items();
  TMenuItem* File = Item(Root, u"&File");
  TMenuItem* Edit = Item(Root, u"&Edit");
  auto* Help = CreateObject<TMenuItem>(Owner.get());
  Help->SetCaption(u"Help");
  Root->Insert(1, Help);
  ASSERT_EQ(Root->Count(), 3);
  EXPECT_EQ(Root->Items(1), Help);
  EXPECT_EQ((*Root)[2], Edit);
  EXPECT_EQ(Help->MenuIndex(), 1);
  EXPECT_EQ(Help->Parent(), Root);
  EXPECT_EQ(Root->Find(u"file"), File) << "without the hot key, ignoring case";
  EXPECT_EQ(Root->Find(u"&Edit"), Edit);
  EXPECT_EQ(Root->Find(u"Tools"), nullptr);
  // An index past the end is clamped to the last place, so among three children 99 becomes 2.
  Help->SetMenuIndex(99);
  EXPECT_EQ(Root->IndexOf(Help), 2);
  TMenuItem* Open = Item(File, u"Open");
  EXPECT_EQ(Open->GetParentMenu(), Menu);
  // Remove detaches without freeing: File stays usable, keeps its child Open and is added again
  // below.
  Root->Remove(File);
  EXPECT_EQ(File->Parent(), nullptr);
  EXPECT_EQ(Open->GetParentMenu(), nullptr) << "a tree of no menu";
  Root->Remove(File);  // no child: ignored
  EXPECT_EQ(Root->Count(), 2);
  Root->Add(File);
  EXPECT_EQ(Root->IndexOf(File), 2);
  // With three children, 3 is already past the last index for reading, while the insert is tried
  // one beyond the count. The refused item belongs to the menu, so it is still freed.
  ExpectRaises<EMenuError>([&] { Root->Items(3); }, u"Menu index out of bounds");
  ExpectRaises<EMenuError>([&] { Root->Insert(4, CreateObject<TMenuItem>(Menu)); },
                           u"Menu index out of bounds");
}

TEST_F(MenuTree, CyclesAndSecondParentsAreRefused) {
  TMenuItem* Root = Menu->Items();
  TMenuItem* A = Item(Root, u"A");
  TMenuItem* B = Item(A, u"B");
  TMenuItem* C = Item(B, u"C");
  auto Other = MakeOwned<TMainMenu>();
  const UnicodeString Text = u"A menu item cannot be added to itself, its descendants or a second parent";
  ExpectRaises<EMenuError>([&] { A->Add(A); }, Text, "itself");
  // The chain is A, B, C, so putting A under C would close a ring.
  ExpectRaises<EMenuError>([&] { C->Insert(0, A); }, Text, "an ancestor: the tree would loop");
  ExpectRaises<EMenuError>([&] { Root->Add(C); }, Text, "a second parent");
  ExpectRaises<EMenuError>([&] { B->Add(Other->Items()); }, Text, "another menu's root");
  EXPECT_EQ(B->Count(), 1);
  EXPECT_EQ(C->Parent(), B);
  // No item here has this key, so the search has to visit the whole tree before it answers. A ring
  // left behind by a refused call would keep it from returning.
  EXPECT_FALSE(Menu->IsShortCut(CtrlS)) << "the walk ends";
}

TEST_F(MenuTree, FreeingAnItemFreesItsChildrenAndLeavesItsParent) {
  TMenuItem* Root = Menu->Items();
  TMenuItem* A = Item(Root, u"A");
  TMenuItem* B = Item(A, u"B");
  Item(B, u"C");
  TMenuItem* D = Item(Root, u"D");
  // B's pointer cannot be used once A is freed, so the watch is set up beforehand to tell that B
  // went with its parent.
  auto WatchB = MakeOwned<TFreeWatch>(B);
  A->Free();
  EXPECT_TRUE(WatchB->Gone());
  ASSERT_EQ(Root->Count(), 1);
  EXPECT_EQ(Root->Items(0), D);
  EXPECT_EQ(Menu->ComponentCount(), 2) << "the root and D";
  // Unlike Remove, Delete also frees the item: the component count falls to the root alone.
  Root->Delete(0);
  EXPECT_EQ(Menu->ComponentCount(), 1);
  Item(Root, u"E");
  Item(Root->Items(0), u"F");
  Root->Clear();
  EXPECT_EQ(Root->Count(), 0);
  EXPECT_EQ(Menu->ComponentCount(), 1);
  // Items the owner frees before or after their parent go once each.
  TMenuItem* G = Item(Root, u"G");
  Item(G, u"H");
  Item(Root, u"I");
  Owner.reset();
}

TEST_F(MenuTree, CommandsAreUniqueAndDispatchToTheirItem) {
  TMenuItem* Root = Menu->Items();
  TMenuItem* A = Item(Root, u"A", CtrlS);
  TMenuItem* B = Item(A, u"B", scAlt | 'B');
  EXPECT_NE(A->Command(), B->Command());
  EXPECT_NE(A->Command(), 0);
  EXPECT_EQ(Menu->FindItem(B->Command(), TMenu::TFindItemKind::fkCommand), B);
  EXPECT_EQ(Menu->FindItem(scAlt | 'B', TMenu::TFindItemKind::fkShortCut), B);
  // Zero means "no shortcut", so searching for it must not match an item that has none.
  EXPECT_EQ(Menu->FindItem(0, TMenu::TFindItemKind::fkShortCut), nullptr);
  EXPECT_TRUE(Menu->DispatchCommand(B->Command()));
  EXPECT_EQ(Log(), "B:Click ");
  // The number is copied first because B is gone when it is dispatched again.
  const Word Gone = B->Command();
  B->Free();
  EXPECT_FALSE(Menu->DispatchCommand(Gone));
  auto* C = Item(Root, u"C");
  EXPECT_NE(C->Command(), Gone) << "a freed number is not reused at once";
}

TEST_F(MenuTree, ChangesReachOnChangeWithTheRebuildFlag) {
  TMenuItem* A = Item(Menu->Items(), u"A");
  std::string Seen;
  Menu->SetOnChange([&Seen](TObject* Sender, TMenuItem* Source, Boolean Rebuild) {
    Seen += (Source ? StringToUTF8(Source->Caption()) : std::string("nil")) + (Rebuild ? "+ " : "- ");
    (void)Sender;
  });
  A->SetCaption(u"B");
  A->SetCaption(u"B");  // unchanged: nothing
  A->SetHint(u"tip");
  A->SetEnabled(false);
  TMenuItem* C = Item(A, u"C");
  C->SetVisible(false);
  A->Delete(0);
  // In order: caption, hint, enabled, child added, child hidden, child deleted. The hint alone
  // needs no rebuild. Adding or deleting a child is reported with the parent as source, while
  // hiding it names the child itself.
  EXPECT_EQ(Seen, "B+ B- B+ B+ C+ B+ ");
  Seen.clear();
  auto Images = MakeOwned<TImageList>();
  Menu->SetImages(Images.get());
  Images->SetSize(8, 8);
  Images.reset();
  EXPECT_EQ(Menu->Images(), nullptr) << "a freed list is forgotten";
  // The source is nil because an image list concerns the menu as a whole and not one item.
  EXPECT_EQ(Seen, "nil+ nil+ nil+ ") << "set, changed, freed";
}

// ---------------------------------------------------------------------------------------------
TEST_F(MenuTree, ShortCutsFindTheFirstVisibleEnabledItemDepthFirst) {
  TMenuItem* Root = Menu->Items();
  TMenuItem* File = Item(Root, u"File");
  TMenuItem* Hidden = Item(File, u"Hidden", CtrlS);
  Hidden->SetVisible(false);
  TMenuItem* Sub = Item(File, u"Sub");
  TMenuItem* Deep = Item(Sub, u"Deep", CtrlS);
  TMenuItem* Later = Item(Root, u"Later", CtrlS);
  EXPECT_TRUE(Menu->IsShortCut(CtrlS));
  EXPECT_EQ(Log(), "Deep:Click ") << "depth first, past the hidden one";
  Log().clear();
  Sub->SetEnabled(false);
  EXPECT_TRUE(Menu->IsShortCut(CtrlS));
  EXPECT_EQ(Log(), "Later:Click ") << "a disabled submenu is not searched";
  Log().clear();
  Later->SetEnabled(false);
  // Deep is enabled itself, yet must stay out of reach because its parent Sub is still disabled.
  Deep->SetEnabled(true);
  EXPECT_FALSE(Menu->IsShortCut(CtrlS));
  EXPECT_FALSE(Menu->IsShortCut(0));
  EXPECT_EQ(Log(), "");
}

TEST_F(MenuTree, ParentsInitiateTheirActionsBeforeTheItemClicks) {
  auto* List = CreateObject<TActionList>(Owner.get());
  auto Act = [&](const char* Name) {
    auto* A = CreateObject<TAction>(Owner.get());
    A->SetActionList(List);
    A->SetOnUpdate([Name](TObject*) { Log() += std::string(Name) + ":Update "; });
    A->SetOnExecute([Name](TObject*) { Log() += std::string(Name) + ":Execute "; });
    return A;
  };
  TMenuItem* File = Item(Menu->Items(), u"File");
  File->SetAction(Act("File"));
  TMenuItem* Save = Item(File, u"Save");
  TAction* SaveAction = Act("Save");
  // Save was created without a key, so the lookup below can find it only through the shortcut it
  // takes from its action.
  SaveAction->SetShortCut(CtrlS);
  Save->SetAction(SaveAction);
  EXPECT_TRUE(Menu->IsShortCut(CtrlS));
  EXPECT_EQ(Log(), "File:Update Save:Update Save:Update Save:Execute ")
      << "the parents top first, the item, then the action's own update before it executes";
  Log().clear();
  // The key still matches when the search starts, as Save is enabled then. The update disables it
  // on the way, so the enabled state has to count after the updates have run.
  SaveAction->SetOnUpdate([SaveAction](TObject*) { SaveAction->SetEnabled(false); });
  EXPECT_FALSE(Menu->IsShortCut(CtrlS)) << "its update disabled it";
  EXPECT_FALSE(Save->Enabled());
}

TEST_F(MenuTree, AnItemOrMenuFreedByItsOwnClickIsLeftAlone) {
  TMenuItem* A = Item(Menu->Items(), u"A", CtrlS);
  A->SetAutoCheck(true);
  // The handler frees the item whose click is still running, so the click must not touch the item
  // after the handler returns.
  A->SetOnClick([A](TObject*) { A->Free(); });
  EXPECT_TRUE(Menu->IsShortCut(CtrlS));
  EXPECT_EQ(Menu->Items()->Count(), 0);
  TMenuItem* B = Item(Menu->Items(), u"B", CtrlS);
  B->SetOnClick([this](TObject*) { Menu->Free(); });
  // Set before the key is sent, since Menu dangles afterwards. IsShortCut must still return true
  // although its own object was freed during the call.
  auto Watch = MakeOwned<TFreeWatch>(Menu);
  EXPECT_TRUE(Menu->IsShortCut(CtrlS));
  EXPECT_TRUE(Watch->Gone());
}

// ---------------------------------------------------------------------------------------------
TEST_F(MenuTree, RadioItemsKeepOneCheckedPerGroupAndAutoCheckToggles) {
  TMenuItem* Root = Menu->Items();
  struct {
    const char16_t* Caption;
    Byte Group;
  } Rows[] = {{u"A1", 1}, {u"B1", 1}, {u"A2", 2}, {u"B2", 2}};
  std::vector<TMenuItem*> Radio;
  for (const auto& R : Rows) {
    TMenuItem* I = Item(Root, R.Caption);
    I->SetRadioItem(true);
    I->SetGroupIndex(R.Group);
    Radio.push_back(I);
  }
  // One character per radio item in the order A1, B1, A2, B2, with "x" for checked.
  auto Checked = [&] {
    std::string S;
    for (TMenuItem* I : Radio)
      S += I->Checked() ? "x" : ".";
    return S;
  };
  Radio[0]->SetChecked(true);
  Radio[2]->SetChecked(true);
  EXPECT_EQ(Checked(), "x.x.");
  Radio[1]->SetChecked(true);
  EXPECT_EQ(Checked(), ".xx.") << "only its own group";
  Radio[3]->Click();
  EXPECT_EQ(Checked(), ".xx.") << "no AutoCheck: a click leaves it";
  Radio[3]->SetAutoCheck(true);
  // The first click checks B2 and so clears A2; the second finds B2 checked and leaves it so,
  // where a plain item would toggle off.
  Radio[3]->Click();
  Radio[3]->Click();
  EXPECT_EQ(Checked(), ".x.x") << "a radio item is only ever checked by its click";
  TMenuItem* Plain = Item(Root, u"Plain");
  Plain->Click();
  EXPECT_FALSE(Plain->Checked());
  Plain->SetAutoCheck(true);
  Plain->Click();
  EXPECT_TRUE(Plain->Checked());
  Plain->Click();
  EXPECT_FALSE(Plain->Checked());
  EXPECT_EQ(Checked(), ".x.x");
  // A1 leaves group 1 for group 3, so checking it no longer clears B1.
  Radio[0]->SetGroupIndex(3);
  Radio[0]->SetChecked(true);
  EXPECT_EQ(Checked(), "xx.x") << "a new group of its own";
}

// ---------------------------------------------------------------------------------------------
TEST(MenusPopupTest, PopupRecordsTellsAndShowsThroughItsHook) {
  class TShownMenu : public TPopupMenu {
   public:
    using TPopupMenu::TPopupMenu;
    // Must be set before Popup, because the hook writes through it unconditionally.
    std::string* Seen = nullptr;

   protected:
    void ShowPopup(Integer X, Integer Y) override {
      *Seen += "Show(" + std::to_string(X) + "," + std::to_string(Y) + ") ";
    }
  };
  std::string Seen;
  auto Menu = MakeOwned<TShownMenu>();
  Menu->Seen = &Seen;
  // Reading PopupPoint inside the handler shows that the point is stored before OnPopup is called,
  // early enough for a handler to use it.
  Menu->SetOnPopup([&](TObject*) {
    Seen +=
        "Popup(" + std::to_string(Menu->PopupPoint().X) + "," + std::to_string(Menu->PopupPoint().Y) + ") ";
  });
  Menu->SetOnClose([&](TObject*) { Seen += "Close "; });
  auto Control = MakeOwned<TComponent>();
  Menu->SetPopupComponent(Control.get());
  Menu->Popup(30, 40);
  EXPECT_EQ(Seen, "Popup(30,40) Show(30,40) Close ");
  Control.reset();
  EXPECT_EQ(Menu->PopupComponent(), nullptr);
  EXPECT_TRUE(Menu->AutoPopup());
  auto Plain = MakeOwned<TPopupMenu>();
  // The handler frees the menu while the owning pointer still holds it, so that pointer is
  // released afterwards to avoid a second free.
  Plain->SetOnPopup([&](TObject*) { Plain->Free(); });
  Plain->Popup(1, 1);  // freed by OnPopup: nothing after it
  (void)Plain.release();
}

TEST(MenusPopupTest, APostedCommandClicksItsItemOnce) {
  Log().clear();
  auto Menu = MakeOwned<TPopupMenu>();
  auto Other = MakeOwned<TPopupMenu>();
  TMenuItem* A = Item(Menu->Items(), u"A");
  TMenuItem* B = Item(Other->Items(), u"B");
  // The list is shared by the popup menus of the process, so the test relies on a minimum and a
  // difference, not on an exact count.
  const Integer Before = PopupList()->Count();
  EXPECT_GE(Before, 2);
  const HWND Wnd = PopupList()->Window();
  ASSERT_TRUE(IsWindow(Wnd));
  EXPECT_EQ(PopupList()->Window(), Wnd);
  // Posted messages wait until Pump. One window serves both menus, so the number alone must lead
  // to B and not to an item of the other menu.
  PostMessageW(Wnd, WM_COMMAND, B->Command(), 0);
  PostMessageW(Wnd, WM_COMMAND, 0xFFFF, 0);  // nobody's
  Pump();
  EXPECT_EQ(Log(), "B:Click ");
  Log().clear();
  PostMessageW(Wnd, WM_COMMAND, A->Command(), 0);
  // Freed while A's command is still queued: losing one menu must not disturb the window or the
  // commands of the others.
  Other.reset();
  EXPECT_EQ(PopupList()->Count(), Before - 1);
  Pump();
  EXPECT_EQ(Log(), "A:Click ");
  DestroyWindow(Wnd);
  EXPECT_TRUE(IsWindow(PopupList()->Window())) << "made again";
}

}  // namespace
