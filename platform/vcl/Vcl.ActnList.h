// Actions: commands with a caption, a state and a handler that menu items and controls share.
// A client (a menu item, a control) holds an action link; the link registers itself with the
// action, copies the action's properties to the client when it is set, and each later change of
// a property reaches the client through it while the client still shows the action's value (a
// client that was given its own caption keeps it). Clicking a client executes the action.
//
// An action list holds the actions of a form, answers their short-cuts and may take their execute
// and update requests first. The idle update of a form (UpdateFormActions, what the form does with
// the application's CM_UPDATEACTIONS) runs every action's OnUpdate once per pass.
//
// Freeing an action cuts its links: the clients keep their last values and answer no action.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/vcl/Vcl.Controls.Messages.h"

class TBasicAction;
class TCustomAction;
class TCustomActionList;
class TCustomImageList;
class TChangeLink;
class TCustomForm;

// A key with its modifiers: the virtual key in the low byte, scShift, scCtrl and scAlt above it;
// 0 is none. A Word to C++, told from one by its own type record.
using TShortCut = Word;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut scNone = 0;
PTypeInfo TShortCutTypeInfo();  // tkInteger, 16-bit unsigned

// A short-cut list of its own: the secondary short-cuts of an action.
using TShortCutList = std::vector<TShortCut>;

// Tells whether a component is freed while the watch lives: the guard of a handler that may free
// its own sender, after which the caller must not touch it.
class TFreeWatch : public TComponent {
  OXC_CLASS(TFreeWatch, TComponent)
 public:
  explicit TFreeWatch(TComponent* Watched);
  ~TFreeWatch() override;
  Boolean Gone() const noexcept { return FWatched == nullptr; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TComponent* FWatched;
};

// ---------------------------------------------------------------------------------------------
// The client's side of an action. The client owns its link; the link is registered with the
// action while it has one.
class TBasicActionLink : public TObject {
  OXC_CLASS(TBasicActionLink, TObject)
 public:
  explicit TBasicActionLink(TObject* AClient) : FClient(AClient) {}
  TBasicActionLink(const TBasicActionLink&) = delete;
  TBasicActionLink& operator=(const TBasicActionLink&) = delete;
  ~TBasicActionLink() override;

  TObject* Client() const noexcept { return FClient; }
  TBasicAction* Action() const noexcept { return FAction; }
  void SetAction(TBasicAction* Value);
  // The action's Execute with the client as ActionComponent; False without an action.
  virtual Boolean Execute(TComponent* AComponent = nullptr);
  // The action's Update; False without an action.
  virtual Boolean Update();
  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

  // Whether the client still shows the action's value of the property, and so follows it.
  virtual Boolean IsCaptionLinked() const { return false; }
  virtual Boolean IsHintLinked() const { return false; }
  virtual void SetCaption(const UnicodeString&) {}
  virtual void SetHint(const UnicodeString&) {}

 protected:
  friend class TBasicAction;
  // The action told a change (its OnChange); passed to OnChange.
  virtual void Change();

 private:
  TObject* FClient;
  TBasicAction* FAction = nullptr;
  TNotifyEvent FOnChange;
};

class TBasicAction : public TComponent {
  OXC_PUBLISHED_CLASS(TBasicAction, TComponent)
 public:
  using TComponent::TComponent;
  ~TBasicAction() override;

  const UnicodeString& Caption() const noexcept { return FCaption; }
  void SetCaption(const UnicodeString& Value);
  const UnicodeString& Hint() const noexcept { return FHint; }
  // Counts every assignment, equal or not, so that a re-assignment can be seen.
  void SetHint(const UnicodeString& Value);
  Integer HintAssignments() const noexcept { return FHintAssignments; }

  // Runs OnExecute; True when there was one. The action may be freed by its own handler: nothing
  // of it is touched afterwards.
  virtual Boolean Execute();
  // Runs OnUpdate; True when there was one.
  virtual Boolean Update();
  // Whether the action acts on Target by itself (a standard action), and the work it then does.
  virtual Boolean HandlesTarget(TObject*) { return false; }
  virtual void ExecuteTarget(TObject*) {}
  virtual void UpdateTarget(TObject*) {}
  // The client that executed the action last, nil when freed or executed in code.
  TComponent* ActionComponent() const noexcept { return FActionComponent; }
  void SetActionComponent(TComponent* Value);

  const TNotifyEvent& OnExecute() const noexcept { return FOnExecute; }
  void SetOnExecute(TNotifyEvent Value) { FOnExecute = std::move(Value); }
  const TNotifyEvent& OnUpdate() const noexcept { return FOnUpdate; }
  void SetOnUpdate(TNotifyEvent Value) { FOnUpdate = std::move(Value); }

  void RegisterChanges(TBasicActionLink* Value);
  void UnRegisterChanges(TBasicActionLink* Value);
  Integer ClientCount() const noexcept { return Integer(FClients.size()); }
  TBasicActionLink* Clients(Integer Index) const { return FClients.at(size_t(Index)); }

 protected:
  // Tells every link's Change.
  virtual void Change();
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Calls F for each registered link; a link may leave the list meanwhile.
  template <class F>
  void ForEachLink(F&& Fn) {
    const std::vector<TBasicActionLink*> Links = FClients;
    for (TBasicActionLink* L : Links)
      if (std::find(FClients.begin(), FClients.end(), L) != FClients.end()) Fn(L);
  }

 private:
  UnicodeString FCaption;
  UnicodeString FHint;
  Integer FHintAssignments = 0;
  TComponent* FActionComponent = nullptr;
  TNotifyEvent FOnExecute;
  TNotifyEvent FOnUpdate;
  std::vector<TBasicActionLink*> FClients;
};

// An action that lives in an action list.
class TContainedAction : public TBasicAction {
  OXC_PUBLISHED_CLASS(TContainedAction, TBasicAction)
 public:
  using TBasicAction::TBasicAction;
  ~TContainedAction() override;
  void BeforeDestruction() override;

  // The list's OnExecute or OnUpdate may take the request first (Handled); then the action's own.
  Boolean Execute() override;
  Boolean Update() override;

  TCustomActionList* ActionList() const noexcept { return FActionList; }
  // Leaves the old list and joins the new one at its end.
  void SetActionList(TCustomActionList* Value);
  const UnicodeString& Category() const noexcept { return FCategory; }
  void SetCategory(const UnicodeString& Value) { FCategory = Value; }
  // The position in the list; -1 without one. Setting it moves the action within its list.
  Integer Index() const;
  void SetIndex(Integer Value);
  // Whether a key executes the action: none does here. A virtual call rather than a cast, since
  // the short-cut test asks every action of the lists for every key.
  virtual Boolean HasShortCut(TShortCut) const { return false; }

 private:
  friend class TCustomActionList;
  TCustomActionList* FActionList = nullptr;
  UnicodeString FCategory;
};

// The action the controls and menus show: its state is copied to every linked client.
class TCustomAction : public TContainedAction {
  OXC_PUBLISHED_CLASS(TCustomAction, TContainedAction)
 public:
  using TContainedAction::TContainedAction;

  // Updates the action first; a disabled action does not run. With AutoCheck the check state
  // toggles before the handler (a grouped action is only ever checked). With DisableIfNoHandler
  // an action with no handler anywhere is disabled by Update.
  Boolean Execute() override;
  Boolean Update() override;

  Boolean Checked() const noexcept { return FChecked; }
  // Checking an action of GroupIndex > 0 unchecks the others of its list with the same group.
  void SetChecked(Boolean Value);
  Boolean Enabled() const noexcept { return FEnabled; }
  void SetEnabled(Boolean Value);
  Boolean Visible() const noexcept { return FVisible; }
  void SetVisible(Boolean Value);
  Integer ImageIndex() const noexcept { return FImageIndex; }
  void SetImageIndex(Integer Value);
  TShortCut ShortCut() const noexcept { return FShortCut; }
  void SetShortCut(TShortCut Value);
  // Further short-cuts that execute the action; not shown by clients.
  const TShortCutList& SecondaryShortCuts() const noexcept { return FSecondaryShortCuts; }
  void SetSecondaryShortCuts(TShortCutList Value) { FSecondaryShortCuts = std::move(Value); }
  Integer GroupIndex() const noexcept { return FGroupIndex; }
  void SetGroupIndex(Integer Value);
  Boolean AutoCheck() const noexcept { return FAutoCheck; }
  void SetAutoCheck(Boolean Value);
  Boolean DisableIfNoHandler() const noexcept { return FDisableIfNoHandler; }
  void SetDisableIfNoHandler(Boolean Value) { FDisableIfNoHandler = Value; }
  // Whether the short-cut or one of the secondary ones is Value.
  Boolean HasShortCut(TShortCut Value) const override;

  // Asked before a client shows the action's hint: may change it or refuse it (CanShow False).
  using THintEvent = TEvent<void(UnicodeString& HintStr, Boolean& CanShow)>;
  const THintEvent& OnHint() const noexcept { return FOnHint; }
  void SetOnHint(THintEvent Value) { FOnHint = std::move(Value); }
  Boolean DoHint(UnicodeString& HintStr);

 private:
  template <class V, class Linked, class Set>
  void Propagate(V& Field, const V& Value, Linked IsLinked, Set Setter);
  Boolean FChecked = false;
  Boolean FEnabled = true;
  Boolean FVisible = true;
  Integer FImageIndex = -1;
  TShortCut FShortCut = 0;
  TShortCutList FSecondaryShortCuts;
  Integer FGroupIndex = 0;
  Boolean FAutoCheck = false;
  Boolean FDisableIfNoHandler = true;
  Boolean FChecking = false;
  THintEvent FOnHint;
};

class TAction : public TCustomAction {
  OXC_PUBLISHED_CLASS(TAction, TCustomAction)
 public:
  using TCustomAction::TCustomAction;
};

// ---------------------------------------------------------------------------------------------
// The link of a client that shows an action's state. The client kinds (menu items, controls)
// derive from it and put each property into their client.
class TActionLink : public TBasicActionLink {
  OXC_CLASS(TActionLink, TBasicActionLink)
 public:
  using TBasicActionLink::TBasicActionLink;
  virtual Boolean IsCheckedLinked() const { return false; }
  virtual Boolean IsEnabledLinked() const { return false; }
  virtual Boolean IsVisibleLinked() const { return false; }
  virtual Boolean IsImageIndexLinked() const { return false; }
  virtual Boolean IsShortCutLinked() const { return false; }
  virtual Boolean IsGroupIndexLinked() const { return false; }
  virtual Boolean IsAutoCheckLinked() const { return false; }
  virtual void SetChecked(Boolean) {}
  virtual void SetEnabled(Boolean) {}
  virtual void SetVisible(Boolean) {}
  virtual void SetImageIndex(Integer) {}
  virtual void SetShortCut(TShortCut) {}
  virtual void SetGroupIndex(Integer) {}
  virtual void SetAutoCheck(Boolean) {}

 protected:
  // The action as a custom action, nil for a basic one.
  TCustomAction* CustomAction() const;
};

// ---------------------------------------------------------------------------------------------
enum class TActionListState : uint8_t { asNormal, asSuspended };
using enum TActionListState;
OXC_ENUM_TYPE(TActionListState, asNormal, asSuspended)

// The actions of a form. Freeing the list frees the actions it owns; an action owned elsewhere
// only leaves it.
class TCustomActionList : public TComponent {
  OXC_PUBLISHED_CLASS(TCustomActionList, TComponent)
 public:
  explicit TCustomActionList(TComponent* AOwner = nullptr);
  ~TCustomActionList() override;
  void BeforeDestruction() override;

  Integer ActionCount() const noexcept { return Integer(FActions.size()); }
  TContainedAction* Actions(Integer Index) const { return FActions.at(size_t(Index)); }
  void AddAction(TContainedAction* Action) { Action->SetActionList(this); }
  void RemoveAction(TContainedAction* Action);
  Integer IndexOfAction(const TContainedAction* Action) const;

  // The first action with the short-cut (or a secondary one) executes, after its Update, when it
  // is enabled and visible; True when one did. Nothing while suspended.
  Boolean IsShortCut(TShortCut ShortCut);
  // OnExecute and OnUpdate of the list: True when they set Handled.
  virtual Boolean ExecuteAction(TBasicAction* Action);
  virtual Boolean UpdateAction(TBasicAction* Action);
  // Every action's Update, unless suspended.
  void UpdateActions();

  // asSuspended: no short-cuts, no updates.
  TActionListState State() const noexcept { return FState; }
  void SetState(TActionListState Value) { FState = Value; }

  // The images of the actions' ImageIndex; told through a change link, forgotten when freed.
  TCustomImageList* Images() const noexcept { return FImages; }
  void SetImages(TCustomImageList* Value);
  // Told after every change of the images.
  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

  using TActionEvent = TEvent<void(TBasicAction* Action, Boolean& Handled)>;
  const TActionEvent& OnExecute() const noexcept { return FOnExecute; }
  void SetOnExecute(TActionEvent Value) { FOnExecute = std::move(Value); }
  const TActionEvent& OnUpdate() const noexcept { return FOnUpdate; }
  void SetOnUpdate(TActionEvent Value) { FOnUpdate = std::move(Value); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TContainedAction;
  void ImageListChange(TObject* Sender);
  std::vector<TContainedAction*> FActions;
  TCustomImageList* FImages = nullptr;
  TOwned<TChangeLink> FImageChangeLink;
  TActionListState FState = asNormal;
  TNotifyEvent FOnChange;
  TActionEvent FOnExecute;
  TActionEvent FOnUpdate;
};

class TActionList : public TCustomActionList {
  OXC_PUBLISHED_CLASS(TActionList, TCustomActionList)
 public:
  using TCustomActionList::TCustomActionList;
};

// ---------------------------------------------------------------------------------------------
// The forms' side. The form calls these; they walk its components and controls.

// The short-cut test of a form for a key message (CN_KEYDOWN or CM_DIALOGKEY shape: the key in
// WParam, the key data in LParam), in this order: the form's OnShortCut, its main menu (the first
// TMainMenu it owns), the popup menus of the active control and of its parents up to the form,
// the form's action lists, then the main form's action lists when that is another form. True when
// one of them took the key.
Boolean IsFormShortCut(TCustomForm* Form, TWMKey& Message);
// The idle update of one form (what its CM_UPDATEACTIONS does): each action of its action lists,
// of its showing controls and of the items of the menus it owns is updated once.
void UpdateFormActions(TCustomForm* Form);
