/*
 * Gives commands one shared state and handler, and carries them to the menu items and controls
 * linked to them. A setter for a linked property asks each registered link whether its client
 * follows, pushes the new value through it, then stores the value and reports the change. Requests
 * to run or update travel the other way, from link to action, where the list's event comes before
 * the action's own. Key messages and idle updates enter through the two functions at the end,
 * which search a form's components. Handlers may free their sender, so execute and update events
 * are copied before the call, and a TFreeWatch tells a caller whether the object survived.
 */
#include "platform/vcl/Vcl.ActnList.h"

#include <unordered_set>

#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.TypInfo.Register.h"
#include "platform/vcl/Vcl.Controls.h"
#include "platform/vcl/Vcl.Forms.h"
#include "platform/vcl/Vcl.ImgList.h"
#include "platform/vcl/Vcl.Menus.h"
#include "platform/vcl/Vcl.Screen.h"

PTypeInfo TShortCutTypeInfo() {
  // Built once on the first call, so every caller gets the same address and the record can serve
  // as the identity of the type.
  static const TTypeInfo Info = [] {
    TTypeInfo I;
    I.Kind = tkInteger;
    I.Name = u"TShortCut";
    // Unsigned matters because scAlt is the top bit: Alt+F4 is 0x8000 + 0x73 = 0x8073, or 32883,
    // which a signed 16-bit value would show as negative.
    I.Data.OrdType = otUWord;
    I.Data.MinValue = 0;
    I.Data.MaxValue = 0xFFFF;
    return I;
  }();
  return &Info;
}

// TCustomAction and TCustomActionList publish nothing themselves; TAction and TActionList publish
// the properties their custom bases implement. The Default values for Enabled, Visible and
// ImageIndex repeat the initial values of the fields in the header, so change both together.
OXC_PUBLISHED(TBasicAction, OXC_PROPERTY(Caption, &TBasicAction::Caption, &TBasicAction::SetCaption),
              OXC_PROPERTY(Hint, &TBasicAction::Hint, &TBasicAction::SetHint),
              OXC_PROPERTY(OnExecute, &TBasicAction::OnExecute, &TBasicAction::SetOnExecute),
              OXC_PROPERTY(OnUpdate, &TBasicAction::OnUpdate, &TBasicAction::SetOnUpdate))
OXC_PUBLISHED(TContainedAction,
              OXC_PROPERTY(Category, &TContainedAction::Category, &TContainedAction::SetCategory))
OXC_PUBLISHED(TCustomAction)
OXC_PUBLISHED(
    TAction, OXC_PROPERTY(AutoCheck, &TCustomAction::AutoCheck, &TCustomAction::SetAutoCheck),
    OXC_PROPERTY(Checked, &TCustomAction::Checked, &TCustomAction::SetChecked),
    OXC_PROPERTY(Enabled, &TCustomAction::Enabled, &TCustomAction::SetEnabled).Default(1),
    OXC_PROPERTY(GroupIndex, &TCustomAction::GroupIndex, &TCustomAction::SetGroupIndex),
    OXC_PROPERTY(ImageIndex, &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex).Default(-1),
    OXC_PROPERTY(ShortCut, &TCustomAction::ShortCut, &TCustomAction::SetShortCut).Type(TShortCutTypeInfo()),
    OXC_PROPERTY(Visible, &TCustomAction::Visible, &TCustomAction::SetVisible).Default(1))
OXC_PUBLISHED(TCustomActionList)
OXC_PUBLISHED(TActionList, OXC_PROPERTY(Images, &TCustomActionList::Images, &TCustomActionList::SetImages),
              OXC_PROPERTY(State, &TCustomActionList::State, &TCustomActionList::SetState),
              OXC_PROPERTY(OnChange, &TCustomActionList::OnChange, &TCustomActionList::SetOnChange))

// ---------------------------------------------------------------------------------------------
TFreeWatch::TFreeWatch(TComponent* Watched) : TComponent(nullptr), FWatched(Watched) {
  // A watch on null counts as gone from the start. The watch has no owner, since it lives on the
  // stack and must not be deleted by another component.
  if (FWatched) FWatched->FreeNotification(this);
}

TFreeWatch::~TFreeWatch() {
  // Without this the watched component would keep a pointer to a watch whose scope has ended, and
  // would notify it when freed later.
  if (FWatched) FWatched->RemoveFreeNotification(this);
}

void TFreeWatch::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FWatched) FWatched = nullptr;
}

// ---------------------------------------------------------------------------------------------
TBasicActionLink::~TBasicActionLink() {
  if (FAction) FAction->UnRegisterChanges(this);
}

void TBasicActionLink::SetAction(TBasicAction* Value) {
  if (Value == FAction) return;
  // The old action must drop the link before FAction changes, or it would go on pushing its values
  // to a client that has moved on. Copying the new action's properties to the client is not done
  // here.
  if (FAction) FAction->UnRegisterChanges(this);
  FAction = Value;
  if (Value) Value->RegisterChanges(this);
}

Boolean TBasicActionLink::Execute(TComponent* AComponent) {
  if (!FAction) return false;
  // The component is set only for the duration of the call, so a handler can read from
  // ActionComponent which client started it.
  FAction->SetActionComponent(AComponent);
  TBasicAction* Action = FAction;
  TFreeWatch Watch(Action);
  const Boolean Result = Action->Execute();
  // The local pointer and the watch are used here instead of FAction, because the handler may have
  // freed the action or given the link another one.
  if (!Watch.Gone()) Action->SetActionComponent(nullptr);
  return Result;
}

Boolean TBasicActionLink::Update() {
  return FAction && FAction->Update();
}

void TBasicActionLink::Change() {
  if (FOnChange) FOnChange(this);
}

// ---------------------------------------------------------------------------------------------
TBasicAction::~TBasicAction() {
  // The clients keep what they show; they only lose the action.
  for (TBasicActionLink* L : FClients)
    L->FAction = nullptr;
  // The links were cut by writing FAction directly: SetAction(nullptr) would call back into
  // UnRegisterChanges and erase from FClients during the loop.
  FClients.clear();
}

void TBasicAction::SetCaption(const UnicodeString& Value) {
  if (Value == FCaption) return;
  // The links are asked while FCaption still holds the old text. When "Open" becomes "Close", a
  // client showing "Open" follows and one showing "Load" keeps its own; storing first would make
  // the test compare against "Close" and lose the follower.
  ForEachLink([&](TBasicActionLink* L) {
    if (L->IsCaptionLinked()) L->SetCaption(Value);
  });
  FCaption = Value;
  Change();
}

void TBasicAction::SetHint(const UnicodeString& Value) {
  ++FHintAssignments;
  if (Value == FHint) return;
  ForEachLink([&](TBasicActionLink* L) {
    if (L->IsHintLinked()) L->SetHint(Value);
  });
  FHint = Value;
  Change();
}

Boolean TBasicAction::Execute() {
  if (!FOnExecute) return false;
  // A copy: the handler may free the action and with it the event.
  const TNotifyEvent Handler = FOnExecute;
  Handler(this);
  return true;
}

Boolean TBasicAction::Update() {
  if (!FOnUpdate) return false;
  const TNotifyEvent Handler = FOnUpdate;
  Handler(this);
  return true;
}

void TBasicAction::SetActionComponent(TComponent* Value) {
  if (FActionComponent == Value) return;
  // The free notification moves with the pointer, so Notification can clear FActionComponent if
  // the client is freed during the call.
  if (FActionComponent) FActionComponent->RemoveFreeNotification(this);
  FActionComponent = Value;
  if (Value) Value->FreeNotification(this);
}

void TBasicAction::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FActionComponent) FActionComponent = nullptr;
}

void TBasicAction::RegisterChanges(TBasicActionLink* Value) {
  // Null and duplicates are ignored, so a link is told once per change and a single
  // UnRegisterChanges removes it fully.
  if (!Value || std::find(FClients.begin(), FClients.end(), Value) != FClients.end()) return;
  FClients.push_back(Value);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* Value) {
  std::erase(FClients, Value);
}

void TBasicAction::Change() {
  // ForEachLink walks a snapshot, so a link registered by one of these handlers is not told until
  // the next change.
  ForEachLink([](TBasicActionLink* L) { L->Change(); });
}

// ---------------------------------------------------------------------------------------------
TContainedAction::~TContainedAction() {
  // Reached with a list only when deleted without Free.
  if (FActionList) std::erase(FActionList->FActions, this);
}

void TContainedAction::BeforeDestruction() {
  // Leaves the list while the object is still whole and before the inherited teardown, so that the
  // list no longer holds it when other components are notified.
  SetActionList(nullptr);
  TBasicAction::BeforeDestruction();
}

Boolean TContainedAction::Execute() {
  if (FActionList) {
    TFreeWatch Watch(this);
    if (FActionList->ExecuteAction(this)) return true;
    // True here means only that the request is finished: the action no longer exists, so falling
    // through to its own event would touch freed memory.
    if (Watch.Gone()) return true;
  }
  return TBasicAction::Execute();
}

Boolean TContainedAction::Update() {
  if (FActionList) {
    TFreeWatch Watch(this);
    if (FActionList->UpdateAction(this)) return true;
    if (Watch.Gone()) return true;
  }
  return TBasicAction::Update();
}

void TContainedAction::SetActionList(TCustomActionList* Value) {
  if (FActionList == Value) return;
  if (FActionList) {
    std::erase(FActionList->FActions, this);
    FActionList->RemoveFreeNotification(this);
  }
  FActionList = Value;
  if (Value) {
    // The list's vector and the action's FActionList must always agree; this method changes both
    // sides, and joining puts the action last.
    Value->FActions.push_back(this);
    Value->FreeNotification(this);
  }
}

Integer TContainedAction::Index() const {
  return FActionList ? FActionList->IndexOfAction(this) : -1;
}

void TContainedAction::SetIndex(Integer Value) {
  if (!FActionList) return;
  auto& List = FActionList->FActions;
  const Integer Count = Integer(List.size());
  // Out-of-range positions go to the nearest end. The upper limit is Count - 1 because the action
  // is removed before it is inserted: in A, B, C, D, moving A to 2 leaves B, C, D and then gives
  // B, C, A, D, so Value is the final index.
  Value = std::clamp(Value, 0, Count - 1);
  std::erase(List, this);
  List.insert(List.begin() + Value, this);
}

// ---------------------------------------------------------------------------------------------
template <class V, class Linked, class Set>
void TCustomAction::Propagate(V& Field, const V& Value, Linked IsLinked, Set Setter) {
  if (Field == Value) return;
  // Which clients follow is read against the old value, so the links are asked first.
  ForEachLink([&](TBasicActionLink* L) {
    // Links that are not a TActionLink carry only caption and hint, so they are passed over here
    // but still get Change below.
    if (auto* A = dynamic_cast<TActionLink*>(L); A && (A->*IsLinked)()) (A->*Setter)(Value);
  });
  Field = Value;
  Change();
}

void TCustomAction::SetChecked(Boolean Value) {
  // FChecking stops the loop in which a client, told of the new check state, sets it back on the
  // action while FChecked still holds the old value.
  if (FChecking || FChecked == Value) return;
  FChecking = true;
  TScopeExit Done([this] { FChecking = false; });
  Propagate(FChecked, Value, &TActionLink::IsCheckedLinked, &TActionLink::SetChecked);
  if (Value && FGroupIndex > 0 && ActionList()) {
    TCustomActionList* List = ActionList();
    for (Integer I = 0; I < List->ActionCount(); ++I) {
      auto* Other = dynamic_cast<TCustomAction*>(List->Actions(I));
      // The others are unchecked after this one is checked, so handlers can briefly see two
      // checked. With A checked in group 1, checking B sets B and then calls A's
      // SetChecked(false), which never enters this loop because Value is false.
      if (Other && Other != this && Other->FGroupIndex == FGroupIndex) Other->SetChecked(false);
    }
  }
}

void TCustomAction::SetEnabled(Boolean Value) {
  Propagate(FEnabled, Value, &TActionLink::IsEnabledLinked, &TActionLink::SetEnabled);
}

void TCustomAction::SetVisible(Boolean Value) {
  Propagate(FVisible, Value, &TActionLink::IsVisibleLinked, &TActionLink::SetVisible);
}

void TCustomAction::SetImageIndex(Integer Value) {
  Propagate(FImageIndex, Value, &TActionLink::IsImageIndexLinked, &TActionLink::SetImageIndex);
}

void TCustomAction::SetShortCut(TShortCut Value) {
  Propagate(FShortCut, Value, &TActionLink::IsShortCutLinked, &TActionLink::SetShortCut);
}

void TCustomAction::SetGroupIndex(Integer Value) {
  Propagate(FGroupIndex, Value, &TActionLink::IsGroupIndexLinked, &TActionLink::SetGroupIndex);
}

void TCustomAction::SetAutoCheck(Boolean Value) {
  Propagate(FAutoCheck, Value, &TActionLink::IsAutoCheckLinked, &TActionLink::SetAutoCheck);
}

Boolean TCustomAction::HasShortCut(TShortCut Value) const {
  // Zero means no short-cut, and FShortCut starts as zero, so without this test every action
  // lacking a short-cut would match. Otherwise the whole value must be equal: Ctrl+S, 0x4053, does
  // not match Ctrl+Shift+S, 0x6053.
  if (Value == 0) return false;
  return FShortCut == Value || std::find(FSecondaryShortCuts.begin(), FSecondaryShortCuts.end(), Value) !=
                                   FSecondaryShortCuts.end();
}

Boolean TCustomAction::Execute() {
  TFreeWatch Watch(this);
  // Updating first lets OnUpdate decide Enabled from the current state, not from the last idle
  // pass.
  Update();
  if (Watch.Gone() || !FEnabled) return false;
  // An ungrouped action flips, false to true to false; a grouped one is set to true, so running it
  // again leaves it checked. The handler runs afterwards and sees the new state.
  if (FAutoCheck) SetChecked(FGroupIndex > 0 ? true : !FChecked);
  return TContainedAction::Execute();
}

Boolean TCustomAction::Update() {
  TFreeWatch Watch(this);
  const Boolean Handled = TContainedAction::Update();
  // Only ever disables: an action the program disabled itself stays so.
  if (!Watch.Gone() && !Handled && FDisableIfNoHandler && !OnExecute() &&
      !(ActionList() && ActionList()->OnExecute()))
    SetEnabled(false);
  return Handled;
}

Boolean TCustomAction::DoHint(UnicodeString& HintStr) {
  Boolean CanShow = true;
  if (FOnHint) FOnHint(HintStr, CanShow);
  // Without a handler the hint is shown unchanged.
  return CanShow;
}

// ---------------------------------------------------------------------------------------------
TCustomAction* TActionLink::CustomAction() const {
  // Also nil when the link has no action, as a dynamic_cast of null gives null.
  return dynamic_cast<TCustomAction*>(Action());
}

// ---------------------------------------------------------------------------------------------
TCustomActionList::TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {
  FImageChangeLink = MakeOwned<TChangeLink>();
  FImageChangeLink->SetOnChange(TNotifyEvent(this, &TCustomActionList::ImageListChange));
}

TCustomActionList::~TCustomActionList() {
  for (TContainedAction* A : FActions)
    A->FActionList = nullptr;
}

void TCustomActionList::BeforeDestruction() {
  SetImages(nullptr);
  // The actions the list owns go with it (the component teardown below frees them); the others
  // only leave it.
  const std::vector<TContainedAction*> Actions = FActions;
  // Loops over a copy because SetActionList(nullptr) erases the action from FActions.
  for (TContainedAction* A : Actions)
    if (A->Owner() != this) A->SetActionList(nullptr);
  TComponent::BeforeDestruction();
}

void TCustomActionList::RemoveAction(TContainedAction* Action) {
  if (Action && Action->FActionList == this) Action->SetActionList(nullptr);
}

Integer TCustomActionList::IndexOfAction(const TContainedAction* Action) const {
  auto It = std::find(FActions.begin(), FActions.end(), Action);
  return It == FActions.end() ? -1 : Integer(It - FActions.begin());
}

Boolean TCustomActionList::IsShortCut(TShortCut ShortCut) {
  if (ShortCut == 0 || FState != asNormal) return false;
  for (size_t I = 0; I < FActions.size(); ++I) {
    // The cheap virtual test comes first, so the cast and the Update run only for actions that
    // match the key.
    if (!FActions[I]->HasShortCut(ShortCut)) continue;
    auto* A = dynamic_cast<TCustomAction*>(FActions[I]);
    if (!A) continue;
    TFreeWatch Watch(A);
    A->Update();
    if (Watch.Gone()) return true;
    // A disabled or hidden action does not use up the key; a later action with the same short-cut
    // may still take it.
    if (!A->Enabled() || !A->Visible()) continue;
    // The result is ignored: the key counts as taken even if no handler ran. Execute updates the
    // action again, so OnUpdate can run twice for one key.
    A->Execute();
    return true;
  }
  return false;
}

Boolean TCustomActionList::ExecuteAction(TBasicAction* Action) {
  Boolean Handled = false;
  if (FOnExecute) {
    // The copy and the local Handled let the handler free the list, since nothing of the list is
    // read after the call.
    const TActionEvent Handler = FOnExecute;
    Handler(Action, Handled);
  }
  return Handled;
}

Boolean TCustomActionList::UpdateAction(TBasicAction* Action) {
  Boolean Handled = false;
  if (FOnUpdate) {
    const TActionEvent Handler = FOnUpdate;
    Handler(Action, Handled);
  }
  return Handled;
}

void TCustomActionList::UpdateActions() {
  if (FState != asNormal) return;
  const std::vector<TContainedAction*> Actions = FActions;
  TFreeWatch Watch(this);
  for (TContainedAction* A : Actions) {
    if (Watch.Gone()) return;
    // IndexOfAction compares pointers without following them, so it can be asked about an action
    // that an earlier handler freed; such an action has left the list and is skipped. The list
    // itself must be checked first, as the search reads FActions.
    if (IndexOfAction(A) >= 0) A->Update();
  }
}

void TCustomActionList::SetImages(TCustomImageList* Value) {
  if (ReplaceWatchedImages(this, FImageChangeLink.get(), FImages, Value)) ImageListChange(Value);
}

void TCustomActionList::ImageListChange(TObject*) {
  // No OnChange while the list is being destroyed, when its handler could reach a half torn down
  // object.
  if (ComponentState().Contains(csDestroying)) return;
  if (FOnChange) FOnChange(this);
}

void TCustomActionList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FImages) {
    FImages = nullptr;
    ImageListChange(nullptr);
  }
  if (auto* A = dynamic_cast<TContainedAction*>(AComponent); A && A->FActionList == this)
    A->SetActionList(nullptr);
}

// ---------------------------------------------------------------------------------------------
namespace {

Boolean ActionListsTake(TCustomForm* Form, TShortCut ShortCut) {
  TFreeWatch Watch(Form);
  // The watch is tested before each ComponentCount, because an action's Update may free the form
  // even when no list took the key.
  for (Integer I = 0; !Watch.Gone() && I < Form->ComponentCount(); ++I)
    if (auto* List = dynamic_cast<TCustomActionList*>(Form->Components(I)))
      if (List->IsShortCut(ShortCut)) return true;
  return false;
}

// One pass of the idle update: each action once, however many clients and lists reach it.
class TUpdatePass {
 public:
  void Action(TBasicAction* A) {
    // The insert reports true only for the first visit, which is what limits an action shared by a
    // button, a menu item and a list to one Update per pass.
    if (A && FDone.insert(A).second) A->Update();
  }
  void Controls(TControl* Control) {
    // A hidden control ends the descent, so actions reachable only through its children are not
    // updated by this walk.
    if (!Control->Visible()) return;
    if (Control->Action()) Action(Control->Action());
    if (auto* W = dynamic_cast<TWinControl*>(Control))
      for (Integer I = 0; I < W->ControlCount(); ++I)
        Controls(W->Controls(I));
  }
  void Items(TMenuItem* Item) {
    for (Integer I = 0; I < Item->Count(); ++I) {
      TMenuItem* Child = Item->Items(I);
      if (Child->Action()) Action(Child->Action());
      // Submenus are walked to any depth, and visibility is not asked.
      Items(Child);
    }
  }

 private:
  std::unordered_set<TBasicAction*> FDone;
};

}  // namespace

Boolean IsFormShortCut(TCustomForm* Form, TWMKey& Message) {
  if (!Form) return false;
  TFreeWatch Watch(Form);
  Boolean Handled = false;
  if (Form->OnShortCut()) {
    const TCustomForm::TShortCutEvent Handler = Form->OnShortCut();
    Handler(Message.M, Handled);
    // If the handler freed the form, its answer is still returned but nothing further is asked.
    if (Handled || Watch.Gone()) return Handled;
  }
  const TShortCut Key = ShortCutFromMessage(Message);
  if (Key == 0) return false;
  for (Integer I = 0; I < Form->ComponentCount(); ++I)
    if (auto* Menu = dynamic_cast<TMainMenu*>(Form->Components(I))) {
      if (Menu->IsShortCut(Key)) return true;
      // Only the first main menu among the components is asked, even if it does not know the key.
      break;
    }
  if (Watch.Gone()) return false;
  for (TControl* C = Form->ActiveControl(); C; C = C->Parent()) {
    if (C->PopupMenu() && C->PopupMenu()->IsShortCut(Key)) return true;
    if (Watch.Gone()) return false;
    // The climb ends at the form, so the popup menus of a parent that hosts the form are not
    // asked.
    if (C == Form) break;
  }
  if (ActionListsTake(Form, Key)) return true;
  if (Watch.Gone()) return false;
  TCustomForm* Main = Application()->MainForm();
  // The main form's lists serve as a fallback for other forms; the comparison avoids asking the
  // same lists twice.
  return Main && Main != Form && ActionListsTake(Main, Key);
}

void UpdateFormActions(TCustomForm* Form) {
  if (!Form) return;
  // One pass object serves lists, controls and menus alike, so an action reached by several routes
  // is remembered across all three walks.
  TUpdatePass Pass;
  for (Integer I = 0; I < Form->ComponentCount(); ++I)
    if (auto* List = dynamic_cast<TCustomActionList*>(Form->Components(I)); List && List->State() == asNormal)
      for (Integer J = 0; J < List->ActionCount(); ++J)
        Pass.Action(List->Actions(J));
  Pass.Controls(Form);
  for (Integer I = 0; I < Form->ComponentCount(); ++I)
    if (auto* Menu = dynamic_cast<TMenu*>(Form->Components(I))) Pass.Items(Menu->Items());
}

