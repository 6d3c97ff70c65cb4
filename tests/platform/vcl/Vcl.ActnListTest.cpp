/*
 * Tests how actions drive the menu items and controls linked to them, how action lists answer
 * short cuts, and which taker a form picks for a key. Linking copies the action's values to the
 * client, and later changes follow for as long as the client's value still equals the action's;
 * clicks travel the other way, from client to action. Many handlers append to the shared Log(), so
 * one string comparison checks both what ran and in which order. The later tests go through a
 * whole form and the application's idle loop, and scope guards put back what they change on the
 * global Application().
 */
#include "platform/vcl/Vcl.ActnList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "Vcl.ControlsTestSupport.h"
#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.Scope.h"
#include "platform/vcl/Vcl.Forms.h"
#include "platform/vcl/Vcl.ImgList.h"
#include "platform/vcl/Vcl.Menus.h"

namespace {

using namespace ctltest;

// A short cut is a key code with modifier flags or'ed in. A WM_KEYDOWN carries just the 'S', so a
// test that sends one has to press Control separately.
const TShortCut CtrlS = scCtrl | 'S';

// A control that shows more of an action than TControl does, through a link of its own, and
// counts what reaches it.
class TStateControl : public TTestGraphic {
  OXC_CLASS(TStateControl, TTestGraphic)
 public:
  using TTestGraphic::TTestGraphic;
  Boolean Checked = false;
  Integer ImageIndex = -1;
  TShortCut ShortCut = 0;
  // Counts real changes by property name. Reading with operator[] creates a missing entry, so
  // size() tells how many properties were touched only if no other name has been looked up since
  // the last clear.
  std::map<std::string, Integer> Told;
  // The caption is counted here rather than in the link. The comparison has to come before the
  // base call, because afterwards Text() would already equal Value.
  void SetText(const UnicodeString& Value) override {
    if (Value != Text()) ++Told["Caption"];
    TTestGraphic::SetText(Value);
  }

 protected:
  // A property counts as linked while the control's current value equals the action's, so a
  // control that was given another value drops out for that property alone. CustomAction() is
  // tested first because it is dereferenced right after.
  class TLink : public TControlActionLink {
   public:
    explicit TLink(TStateControl* C) : TControlActionLink(C), FOwn(C) {}
    Boolean IsCheckedLinked() const override {
      return CustomAction() && FOwn->Checked == CustomAction()->Checked();
    }
    Boolean IsImageIndexLinked() const override {
      return CustomAction() && FOwn->ImageIndex == CustomAction()->ImageIndex();
    }
    Boolean IsShortCutLinked() const override {
      return CustomAction() && FOwn->ShortCut == CustomAction()->ShortCut();
    }
    void SetChecked(Boolean V) override { Set(FOwn->Checked, V, "Checked"); }
    void SetImageIndex(Integer V) override { Set(FOwn->ImageIndex, V, "ImageIndex"); }
    void SetShortCut(TShortCut V) override { Set(FOwn->ShortCut, V, "ShortCut"); }
    // Enabled, Visible and Hint live in the base control, so the base link does the writing.
    // Counting comes first, while the old value can still be compared.
    void SetEnabled(Boolean V) override {
      if (V != FOwn->Enabled()) ++FOwn->Told["Enabled"];
      TControlActionLink::SetEnabled(V);
    }
    void SetVisible(Boolean V) override {
      if (V != FOwn->Visible()) ++FOwn->Told["Visible"];
      TControlActionLink::SetVisible(V);
    }
    void SetHint(const UnicodeString& V) override {
      if (V != FOwn->Hint()) ++FOwn->Told["Hint"];
      TControlActionLink::SetHint(V);
    }

   private:
    // Stores the value in any case but counts only a difference. T is deduced from both arguments,
    // so the field and the value must have exactly the same type.
    template <class T>
    void Set(T& Field, T V, const char* Name) {
      if (Field != V) ++FOwn->Told[Name];
      Field = V;
    }
    // Typed pointer back to the control that created the link, so its own fields can be reached
    // without a cast. The link does not own it.
    TStateControl* FOwn;
  };
  // Supplies the derived link when the control is given an action; ownership passes to the caller.
  // Without this override Checked, ImageIndex and ShortCut would not follow the action.
  TOwned<TControlActionLink> CreateActionLink() override { return MakeOwned<TLink>(this); }
};

// The form as the integrator wires it: CM_UPDATEACTIONS runs the form's idle update.

class Actions : public Controls {
 protected:
  // Owner decides the action's lifetime and List merely its membership, so the two may be
  // different objects. The handler keeps the Name pointer, not a copy, so pass a string that
  // outlives the action, such as a literal. A Key of 0 means no short cut.
  TAction* MakeAction(TComponent* Owner, TCustomActionList* List, const char* Name, TShortCut Key = 0) {
    auto* A = CreateObject<TAction>(Owner);
    A->SetActionList(List);
    A->SetShortCut(Key);
    A->SetOnExecute([Name](TObject*) { Log() += std::string(Name) + ":Execute "; });
    return A;
  }
};

// ---------------------------------------------------------------------------------------------
TEST_F(Actions, EachPropertyReachesALinkedMenuItemAndControlOnce) {
  auto* Act = CreateObject<TAction>(Form.get());
  // An action without a handler disables itself when it is updated. The empty handler rules that
  // out, so Enabled changes only through the table's own row.
  Act->SetOnExecute([](TObject*) {});
  auto* Menu = CreateObject<TPopupMenu>(Form.get());
  auto* Item = CreateObject<TMenuItem>(Menu);
  Menu->Items()->Add(Item);
  auto* Control = Make<TStateControl>(Form.get(), u"C", {0, 0, 10, 10});
  Item->SetAction(Act);
  Control->SetAction(Act);
  EXPECT_EQ(Item->Action(), Act);
  EXPECT_EQ(Control->Action(), Act);
  EXPECT_EQ(Act->ClientCount(), 2);
  std::map<std::string, Integer> ItemChanges;
  // Installed after the item was added and linked, so the changes made by that setup are not
  // counted.
  Menu->SetOnChange([&](TObject*, TMenuItem*, Boolean) { ++ItemChanges["any"]; });
  // The rows run in order on the same three objects and their effects add up: from the Hint row
  // on, the action is already disabled and hidden, and its later changes must still reach both
  // clients.
  const struct {
    const char* Name;
    std::function<void()> Change;
    std::function<bool()> ItemShows;
    std::function<bool()> ControlShows;
  } Cases[] = {
      {"Caption", [&] { Act->SetCaption(u"&Save"); }, [&] { return Item->Caption() == u"&Save"; },
       [&] { return Control->Caption() == u"&Save"; }},
      {"Checked", [&] { Act->SetChecked(true); }, [&] { return Item->Checked(); },
       [&] { return Control->Checked; }},
      {"Enabled", [&] { Act->SetEnabled(false); }, [&] { return !Item->Enabled(); },
       [&] { return !Control->Enabled(); }},
      {"Visible", [&] { Act->SetVisible(false); }, [&] { return !Item->Visible(); },
       [&] { return !Control->Visible(); }},
      {"Hint", [&] { Act->SetHint(u"Saves"); }, [&] { return Item->Hint() == u"Saves"; },
       [&] { return Control->Hint() == u"Saves"; }},
      {"ImageIndex", [&] { Act->SetImageIndex(4); }, [&] { return Item->ImageIndex() == 4; },
       [&] { return Control->ImageIndex == 4; }},
      {"ShortCut", [&] { Act->SetShortCut(CtrlS); }, [&] { return Item->ShortCut() == CtrlS; },
       [&] { return Control->ShortCut == CtrlS; }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ItemChanges.clear();
    // Linking has already copied values into the control and may have counted some. Starting empty
    // lets the size check below prove that a change of one property touches no other.
    Control->Told.clear();
    C.Change();
    C.Change();  // the same value again reaches nobody
    EXPECT_TRUE(C.ItemShows());
    EXPECT_TRUE(C.ControlShows());
    EXPECT_EQ(ItemChanges["any"], 1);
    EXPECT_EQ(Control->Told[C.Name], 1);
    EXPECT_EQ(Control->Told.size(), 1u);
  }
  // The Hint row assigned u"Saves" twice. The second assignment reached no client but still raised
  // the counter, hence 2.
  EXPECT_EQ(Act->HintAssignments(), 2) << "the counter sees every assignment";
}

TEST_F(Actions, AClientWithAValueOfItsOwnKeepsIt) {
  auto* Act = CreateObject<TAction>(Form.get());
  Act->SetCaption(u"Open");
  auto* Item = CreateObject<TMenuItem>(Form.get());
  auto* Control = Make<TTestGraphic>(Form.get(), u"C", {0, 0, 10, 10});
  Item->SetAction(Act);
  Control->SetAction(Act);
  EXPECT_EQ(Item->Caption(), u"Open") << "copied when linked";
  // From here the item's caption differs from the action's "Open", so the link treats it as the
  // item's own. The control still shows "Open" and therefore takes "Open..." next.
  Item->SetCaption(u"Mine");
  Act->SetCaption(u"Open...");
  Act->SetEnabled(false);
  EXPECT_EQ(Item->Caption(), u"Mine");
  EXPECT_EQ(Control->Caption(), u"Open...");
  EXPECT_FALSE(Item->Enabled()) << "the other properties still follow";
  // Unlinking leaves the values last copied in place. The item stays disabled although the action
  // is enabled again afterwards, and the client count drops from 2 to 1.
  Item->SetAction(nullptr);
  EXPECT_EQ(Act->ClientCount(), 1);
  Act->SetEnabled(true);
  EXPECT_FALSE(Item->Enabled());
}

TEST_F(Actions, AFreedActionLeavesItsClientsAsTheyWere) {
  auto* Act = CreateObject<TAction>(Form.get());
  Act->SetCaption(u"Cut");
  Act->SetEnabled(false);
  auto* Item = CreateObject<TMenuItem>(Form.get());
  auto* Control = Make<TTestGraphic>(Form.get(), u"C", {0, 0, 10, 10});
  Item->SetAction(Act);
  Control->SetAction(Act);
  Integer Clicks = 0;
  Control->SetOnClick([&](TObject*) { ++Clicks; });
  // Freeing the action must clear the pointer in both clients, or they would keep a dangling one.
  // The values they copied, the caption and the disabled state, remain.
  Act->Free();
  EXPECT_EQ(Item->Action(), nullptr);
  EXPECT_EQ(Control->Action(), nullptr);
  EXPECT_EQ(Item->Caption(), u"Cut");
  EXPECT_FALSE(Control->Enabled());
  // Click is called directly rather than through mouse input, so the handler runs even though the
  // control is still disabled.
  Control->Click();
  EXPECT_EQ(Clicks, 1) << "the control's own OnClick again";
}

TEST_F(Actions, AClientsClickExecutesTheActionAndAHandlerMayFreeIt) {
  auto* List = CreateObject<TActionList>(Form.get());
  TAction* Act = MakeAction(Form.get(), List, "Act");
  auto* Item = CreateObject<TMenuItem>(Form.get());
  auto* Control = Make<TTestGraphic>(Form.get(), u"C", {0, 0, 10, 10});
  Item->SetAction(Act);
  Control->SetAction(Act);
  Item->SetOnClick([](TObject*) { Log() += "Item:OnClick "; });
  // Replaces the handler set by MakeAction. ActionComponent() names the client whose click started
  // the action, which is why the item gets a name before it is clicked.
  Act->SetOnExecute(
      [Act](TObject*) { Log() += "Act:Execute(" + StringToUTF8(Act->ActionComponent()->Name()) + ") "; });
  Item->SetName(u"Item");
  Item->Click();
  Control->Click();
  EXPECT_EQ(Log(), "Act:Execute(Item) Act:Execute(C) ") << "the action rather than OnClick";
  EXPECT_EQ(Act->ActionComponent(), nullptr) << "only while it runs";
  // Frees the action from inside its own handler. The code that called the handler must not touch
  // the action afterwards, and both the item's link and the list's entry have to be gone.
  Act->SetOnExecute([Act](TObject*) { Act->Free(); });
  Item->Click();
  EXPECT_EQ(Item->Action(), nullptr);
  EXPECT_EQ(List->ActionCount(), 0);
  TAction* Other = MakeAction(Form.get(), List, "Other");
  Control->SetAction(Other);
  // Here the clicked control dies during its own click. The Control pointer is dangling from then
  // on, so the check asks the action instead.
  Other->SetOnExecute([Control](TObject*) { Control->Free(); });
  Control->Click();
  EXPECT_EQ(Other->ClientCount(), 0) << "the freed control's link left";
  auto* Self = CreateObject<TMenuItem>(Form.get());
  // The same for an item without an action, where the click goes straight to its own OnClick.
  Self->SetOnClick([Self](TObject*) { Self->Free(); });
  Self->Click();
}

// ---------------------------------------------------------------------------------------------
TEST_F(Actions, GroupedActionsKeepOneCheckedAndAutoCheckToggles) {
  auto* List = CreateObject<TActionList>(Form.get());
  auto* Elsewhere = CreateObject<TActionList>(Form.get());
  struct {
    const char* Name;
    Integer Group;
    // A to C share a group within one list. D differs by group and E by list, so neither may be
    // affected by the others.
    TCustomActionList* In;
  } Rows[] = {{"A", 3, List}, {"B", 3, List}, {"C", 3, List}, {"D", 4, List}, {"E", 3, Elsewhere}};
  std::vector<TAction*> All;
  for (const auto& R : Rows) {
    TAction* A = MakeAction(Form.get(), R.In, R.Name);
    A->SetGroupIndex(R.Group);
    All.push_back(A);
  }
  // One character for each action in the order of the rows, so "..xxx" means that C, D and E are
  // checked.
  auto Checked = [&] {
    std::string S;
    for (TAction* A : All)
      S += A->Checked() ? "x" : ".";
    return S;
  };
  // Checking B unchecks A, and checking C unchecks B. D and E have no partner in the same group
  // and list, so they stay checked.
  for (TAction* A : All)
    A->SetChecked(true);
  EXPECT_EQ(Checked(), "..xxx") << "the last of group 3 in the list; other groups and lists keep theirs";
  All[0]->Execute();
  EXPECT_EQ(Checked(), "..xxx") << "no AutoCheck";
  All[0]->SetAutoCheck(true);
  // The first run checks A and unchecks C. The second would uncheck A if it toggled, but in a
  // group it leaves A checked.
  All[0]->Execute();
  All[0]->Execute();
  EXPECT_EQ(Checked(), "x..xx") << "a grouped action is only ever checked";
  TAction* Plain = MakeAction(Form.get(), List, "Plain");
  Plain->SetAutoCheck(true);
  auto* Item = CreateObject<TMenuItem>(Form.get());
  Item->SetAction(Plain);
  EXPECT_TRUE(Item->AutoCheck());
  // The item and the action both have AutoCheck set. If each of them toggled, one click would
  // cancel itself out and the item would end unchecked.
  Item->Click();
  EXPECT_TRUE(Plain->Checked());
  EXPECT_TRUE(Item->Checked()) << "toggled once, by the action";
  Item->Click();
  EXPECT_FALSE(Item->Checked());
}

// ---------------------------------------------------------------------------------------------
TEST_F(Actions, ListsAnswerShortCutsOfEnabledVisibleActions) {
  auto* List = CreateObject<TActionList>(Form.get());
  TAction* Save = MakeAction(Form.get(), List, "Save", CtrlS);
  Save->SetSecondaryShortCuts({VK_F1 + 1});
  TAction* Hidden = MakeAction(Form.get(), List, "Hidden", scCtrl | 'H');
  Hidden->SetVisible(false);
  // IsShortCut is more than a query: it executes the action it finds. The primary and the
  // secondary key each run Save once, which gives the two entries in the log.
  EXPECT_TRUE(List->IsShortCut(CtrlS));
  EXPECT_TRUE(List->IsShortCut(VK_F1 + 1));
  EXPECT_FALSE(List->IsShortCut(scCtrl | 'H'));
  // 0 stands for no short cut and must not match anything.
  EXPECT_FALSE(List->IsShortCut(0));
  EXPECT_EQ(Log(), "Save:Execute Save:Execute ");
  Log().clear();
  // A suspended list neither takes the key nor runs the action. The log compared further down
  // holds no entry from this call.
  List->SetState(asSuspended);
  EXPECT_FALSE(List->IsShortCut(CtrlS));
  List->SetState(asNormal);
  Boolean Take = true;
  // The list's handler is asked before the action's own. With Take true the key ends there; with
  // Take false the action runs as well, and the key counts as taken either way.
  List->SetOnExecute([&](TBasicAction* A, Boolean& Handled) {
    Log() += "List(" + StringToUTF8(A->ClassName()) + ") ";
    Handled = Take;
  });
  EXPECT_TRUE(List->IsShortCut(CtrlS));
  Take = false;
  EXPECT_TRUE(List->IsShortCut(CtrlS));
  EXPECT_EQ(Log(), "List(TAction) List(TAction) Save:Execute ");
  // With no handler anywhere an action disables itself on its update.
  auto* Idle = CreateObject<TAction>(Form.get());
  Idle->SetActionList(CreateObject<TActionList>(Form.get()));
  Idle->SetShortCut(scAlt | 'I');
  // The action is updated before it would run. That update disables it, so the key is not taken.
  EXPECT_FALSE(Idle->ActionList()->IsShortCut(scAlt | 'I'));
  EXPECT_FALSE(Idle->Enabled());
  EXPECT_EQ(Save->Index(), 0);
  // The index is clamped to the last place: the list holds Save and Hidden, so 5 becomes 1.
  Save->SetIndex(5);
  EXPECT_EQ(Save->Index(), 1);
}

TEST_F(Actions, TheListsImagesAreFollowedThroughAChangeLink) {
  auto* List = CreateObject<TActionList>(Form.get());
  Integer Changes = 0;
  List->SetOnChange([&](TObject*) { ++Changes; });
  auto Images = MakeOwned<TImageList>();
  List->SetImages(Images.get());
  Images->SetSize(8, 8);
  // One change for assigning the image list and one for resizing it.
  EXPECT_EQ(Changes, 2);
  // Destroying the images must reset the list's pointer, and that is reported as a third change.
  Images.reset();
  EXPECT_EQ(List->Images(), nullptr);
  EXPECT_EQ(Changes, 3);
  auto Owned = MakeOwned<TActionList>();
  auto* Mine = CreateObject<TAction>(Owned.get());
  Mine->SetActionList(Owned.get());
  auto* Foreign = CreateObject<TAction>(Form.get());
  Foreign->SetActionList(Owned.get());
  // Destroys the list together with Mine, which it owns, so Mine must not be used after this.
  // Foreign belongs to the form and survives with its list pointer cleared.
  Owned.reset();
  EXPECT_EQ(Foreign->ActionList(), nullptr) << "an action owned elsewhere only leaves";
}

// ---------------------------------------------------------------------------------------------
// Ctrl+S through the form's short-cut test: where the item or action lies decides.
TEST_F(Actions, TheFormsShortCutTestOrder) {
  // An empty Expected also means that the key must not be taken. The last row puts the same short
  // cut in the menu and in a list, and the menu's item wins.
  const struct {
    const char* Row;
    bool InMenu, ItemEnabled, ItemVisible, InSubmenu, InList;
    const char* Expected;
  } Cases[] = {
      {"visible and enabled", true, true, true, false, false, "Item:Click "},
      {"disabled", true, false, true, false, false, ""},
      {"hidden", true, true, false, false, false, ""},
      {"in a submenu", true, true, true, true, false, "Item:Click "},
      {"only in an action list", false, true, true, false, true, "Act:Execute "},
      {"in both", true, true, true, false, true, "Item:Click "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Row);
    Log().clear();
    // A fresh form for each row, so no menu or list of an earlier row can answer the key.
    auto F = MakeOwned<TForm>();
    auto* Menu = CreateObject<TMainMenu>(F.get());
    TMenuItem* Parent = Menu->Items();
    if (C.InSubmenu) {
      Parent = CreateObject<TMenuItem>(Menu);
      Menu->Items()->Add(Parent);
    }
    if (C.InMenu) {
      auto* Item = CreateObject<TMenuItem>(Menu);
      Item->SetShortCut(CtrlS);
      Item->SetEnabled(C.ItemEnabled);
      Item->SetVisible(C.ItemVisible);
      Item->SetOnClick([](TObject*) { Log() += "Item:Click "; });
      Parent->Add(Item);
    }
    if (C.InList) MakeAction(F.get(), CreateObject<TActionList>(F.get()), "Act", CtrlS);
    // The message holds only the letter, so the modifier has to come from the keyboard state.
    // Control is released again before the checks, or it would still be down in the next row.
    Headless::Key(VK_CONTROL, true);
    Pump();
    TMessage M{WM_KEYDOWN, 'S', 0, 0};
    TWMKey Key(M);
    const Boolean Taken = IsFormShortCut(F.get(), Key);
    Headless::Key(VK_CONTROL, false);
    Pump();
    EXPECT_EQ(Log(), C.Expected);
    EXPECT_EQ(Taken, *C.Expected != 0);
  }
}

TEST_F(Actions, OnShortCutThenTheMenuThenPopupsThenListsThenTheMainForms) {
  auto* Menu = CreateObject<TMainMenu>(Form.get());
  auto* Panel = Make<TTestWindowed>(Form.get(), u"Panel", {0, 0, 100, 50});
  auto* Edit = Make<TTestWindowed>(Panel, u"Edit", {0, 0, 50, 20});
  auto* PanelMenu = CreateObject<TPopupMenu>(Form.get());
  // The popup menu hangs on the panel while the active control is the edit inside it, so the
  // search has to climb from the active control through its parents.
  Panel->SetPopupMenu(PanelMenu);
  auto Main = MakeOwned<TForm>();
  Application()->SetMainForm(Main.get());
  // Declared after Main and therefore run before Main is destroyed, so the application never holds
  // a pointer to a dead main form.
  TScopeExit Restore([] { Application()->SetMainForm(nullptr); });
  auto AddItem = [](TMenu* M, const char* Name, TShortCut Key) {
    auto* I = CreateObject<TMenuItem>(M);
    I->SetShortCut(Key);
    I->SetOnClick([Name](TObject*) { Log() += std::string(Name) + ":Click "; });
    M->Items()->Add(I);
  };
  const TShortCut F[] = {VK_F1, VK_F1 + 1, VK_F1 + 2, VK_F1 + 3, VK_F1 + 4};
  // Two keys are given twice to prove the order: F[1] is in the main menu and in the popup, F[3]
  // in this form's list and in the main form's. The earlier taker must win both times.
  AddItem(Menu, "Menu", F[1]);
  AddItem(PanelMenu, "Popup", F[2]);
  AddItem(PanelMenu, "Popup", F[1]);
  MakeAction(Form.get(), CreateObject<TActionList>(Form.get()), "List", F[3]);
  MakeAction(Main.get(), CreateObject<TActionList>(Main.get()), "MainList", F[4]);
  MakeAction(Main.get(), CreateObject<TActionList>(Main.get()), "MainList", F[3]);
  Form->SetOnShortCut([](TMessage& M, Boolean& Handled) {
    Handled = M.WParam == VK_F1;
    if (Handled) Log() += "OnShortCut ";
  });
  Form->SetActiveControl(Edit);
  for (TShortCut Key : F) {
    TMessage M{WM_KEYDOWN, Key, 0, 0};
    TWMKey K(M);
    EXPECT_TRUE(IsFormShortCut(Form.get(), K)) << Key;
  }
  // A key nobody claims passes through all the stages, is reported as not taken and adds nothing
  // to the log.
  TMessage M{WM_KEYDOWN, VK_F1 + 8, 0, 0};
  TWMKey K(M);
  EXPECT_FALSE(IsFormShortCut(Form.get(), K));
  EXPECT_EQ(Log(), "OnShortCut Menu:Click Popup:Click List:Execute MainList:Execute ");
}

// ---------------------------------------------------------------------------------------------
TEST_F(Actions, TheIdleUpdateReachesEachActionOnceAPassOnVisibleFormsOnly) {
  auto Shown = MakeOwned<TForm>();
  auto Hidden = MakeOwned<TForm>();
  Shown->SetBounds(0, 0, 100, 100);
  std::map<std::string, Integer> Updates;
  // The empty OnExecute keeps the action enabled when it is updated. Name is kept as a pointer,
  // and Updates is shared by reference among all the handlers.
  auto Counted = [&](TForm* Owner, const char* Name) {
    auto* A = CreateObject<TAction>(Owner);
    A->SetOnExecute([](TObject*) {});
    A->SetOnUpdate([&Updates, Name](TObject*) { ++Updates[Name]; });
    return A;
  };
  auto* List = CreateObject<TActionList>(Shown.get());
  Counted(Shown.get(), "Listed")->SetActionList(List);
  TAction* Linked = Counted(Shown.get(), "Linked");
  Linked->SetActionList(List);
  auto* Control = Make<TTestGraphic>(Shown.get(), u"C", {0, 0, 10, 10});
  Control->SetAction(Linked);  // in the list and on a control and an item: still once a pass
  auto* Menu = CreateObject<TMainMenu>(Shown.get());
  auto* Item = CreateObject<TMenuItem>(Menu);
  Menu->Items()->Add(Item);
  Item->SetAction(Linked);
  auto* Sub = CreateObject<TMenuItem>(Menu);
  Item->Add(Sub);
  Sub->SetAction(Counted(Shown.get(), "OnItem"));
  Make<TTestGraphic>(Shown.get(), u"D", {0, 0, 10, 10})->SetAction(Counted(Shown.get(), "OnControl"));
  auto* HiddenList = CreateObject<TActionList>(Hidden.get());
  Counted(Hidden.get(), "Hidden")->SetActionList(HiddenList);
  Shown->Show();
  Pump();

  // Each idle pass of the application asks every visible form (ActionUpdateDelay 0: every pass;
  // the delay itself is the application's). A done pass that posts a message does not wait.
  const Integer DelayBefore = Application()->ActionUpdateDelay();
  TScopeExit Restore([DelayBefore] {
    Application()->SetActionUpdateDelay(DelayBefore);
    Application()->SetOnIdle(nullptr);
  });
  Application()->SetActionUpdateDelay(0);
  Application()->SetOnIdle([](TObject*, Boolean& Done) {
    Done = true;
    PostMessageW(nullptr, WM_USER + 50, 0, 0);
  });
  // The first call finds no message and runs the idle work, whose handler posts one. The second
  // call takes that message, so the next pass starts with an empty queue again.
  auto IdlePass = [] {
    Application()->HandleMessage();
    Application()->HandleMessage();
  };
  for (Integer Pass = 0; Pass < 3; ++Pass)
    IdlePass();
  // Three passes give exactly 3 for Linked too, although it can be reached through the list, the
  // control and the item.
  EXPECT_EQ(Updates["Listed"], 3);
  EXPECT_EQ(Updates["Linked"], 3);
  EXPECT_EQ(Updates["OnItem"], 3);
  EXPECT_EQ(Updates["OnControl"], 3);
  EXPECT_EQ(Updates["Hidden"], 0);
  Shown->Hide();
  Pump();
  IdlePass();
  EXPECT_EQ(Updates["Listed"], 3) << "a hidden form is not asked";
}

}  // namespace
