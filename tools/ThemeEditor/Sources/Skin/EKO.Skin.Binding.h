// The preview binding: demo data for a view tree on the design surface. In the player a control
// is tied to the player's state by three texts: a binder id (the data source or action it shows
// or triggers) and two Boolean link expressions over named state flags (highlight and
// visibility). The editor imitates that with one TEKOActivityController per view tree: the
// controls bound to each binder id, the controllers that feed them demo texts, pictures and click
// actions, the named links with their current values, the compiled link expression of every
// control, and the interact controllers (pagers) that make parts of the preview clickable.
//
// The controller holds controls only as borrowed pointers, and a control reaches its controller
// the same way: a freed control leaves its binder and loses its binding links on its way out
// (Unbind), so nothing here ever points at a freed control. The activity controller must outlive
// every control made for it.
//
// Link expressions are a small Boolean dialect of the expression engine: "!" and "not" bind
// tightest, then "and", then "or" and "xor"; every other word is a link read when the expression
// is evaluated. Its text form compiles back to the same links.
#pragma once

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

#include "OXC/Base/OXC.Expressions.h"
#include "audio/OXR.FileInfo.Formatter.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.Variants.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"

class TEKOActivityController;
class TEKOBinder;
class TEKOBindingLinkExpressionFactory;
class TEKOSkinnedButton;
class TEKOSkinnedControl;
class TOXCImage;
class TOXCStringList;

// What clicking a bound control does in the preview.
using TEKOControllerAction = TEvent<void(TEKOActivityController* Controller)>;

// The kinds of a binding text (Rebind, Bind).
inline constexpr Byte bkBinder = 0;
inline constexpr Byte bkHighlight = 1;
inline constexpr Byte bkVisibility = 2;

// ---------------------------------------------------------------------------------------------
// The data source of one binder id: its demo text and its click action, applied to every control
// bound to the id. Made through a controller class (the virtual constructor below); it binds
// itself to the binder of its id once it is whole and unbinds when it is freed.
class TEKOController : public TObject {
  OXC_CLASS(TEKOController, TObject)
 public:
  TEKOController(TEKOActivityController* AActivityController, const UnicodeString& AID);

  // SetController on the binder of the id, now that the derived parts exist.
  void AfterConstruction() override;
  // The binder forgets this controller, which clears its controls' click handlers.
  void BeforeDestruction() override;

  // With an action, a skinned control's click handler becomes DoAction; then the control (not a
  // sub-control) gets Text (SetControlText).
  virtual void Apply(TEKOBaseControl* Control);
  // The action with the activity controller; nothing without one. The click handler's form.
  void DoAction(TObject* Sender);

  TEKOBinder* Binder() const noexcept { return FBinder; }
  TEKOActivityController* ActivityController() const noexcept { return FActivityController; }
  const UnicodeString& ID() const noexcept { return FID; }
  // Each setter applies the controller to every bound control again.
  const TEKOControllerAction& Action() const noexcept { return FAction; }
  void SetAction(TEKOControllerAction Value);
  const UnicodeString& Text() const noexcept { return FText; }
  void SetText(const UnicodeString& Value);

 protected:
  // Apply on every bound control, in their order.
  void Update();

 private:
  TEKOBinder* FBinder = nullptr;                // borrowed from the activity controller
  TEKOActivityController* FActivityController;  // borrowed
  UnicodeString FID;
  TEKOControllerAction FAction;
  UnicodeString FText;
};

// The virtual constructor of controllers: a new controller of one class for the id.
using TEKOControllerClass = TOwned<TEKOController> (*)(TEKOActivityController* ActivityController,
                                                       const UnicodeString& ID);

template <class T>
TOwned<TEKOController> EKOCreateController(TEKOActivityController* ActivityController,
                                           const UnicodeString& ID) {
  static_assert(std::is_base_of_v<TEKOController, T>);
  return MakeOwned<T>(ActivityController, ID);
}

// A controller with a picture (not owned), which a bound image display shows.
class TEKOControllerAlbumArt : public TEKOController {
  OXC_CLASS(TEKOControllerAlbumArt, TEKOController)
 public:
  using TEKOController::TEKOController;

  // The inherited work, then the picture (SetControlImage).
  void Apply(TEKOBaseControl* Control) override;

  TOXCImage* Image() const noexcept { return FImage; }
  // Applies the controller to every bound control again.
  void SetImage(TOXCImage* Value);

 private:
  TOXCImage* FImage = nullptr;  // borrowed
};

// A controller whose labels show their own text formatted as a track-information template
// against the demo track, while the label's Text stays the template.
class TEKOControllerTrackInfo : public TEKOController {
  OXC_CLASS(TEKOControllerTrackInfo, TEKOController)
 public:
  using TEKOController::TEKOController;

  // The inherited work, then a label gets its formatted Text as preview text with the
  // use-preview flag on.
  void Apply(TEKOBaseControl* Control) override;

  // The label's template formatted against the demo track; a template whose evaluation fails
  // shows as it is written.
  static UnicodeString FormatTemplate(const UnicodeString& Template);
};

// The track-information dialect plus "Playlist", which gives "Playlist Title" in the preview.
class TEKOControllerTrackInfoFactory : public TOXRFileInfoFormatStringFactory {
  OXC_CLASS(TEKOControllerTrackInfoFactory, TOXRFileInfoFormatStringFactory)
 public:
  // The shared instance, made on first use and freed with the other shared factories
  // (FinalizeExpressions).
  static TEKOControllerTrackInfoFactory* Instance();

 protected:
  void RegisterFunctions() override;
};

// ---------------------------------------------------------------------------------------------
// The controls bound to one binder id, and the controller that feeds them.
class TEKOBinder : public TObject {
  OXC_CLASS(TEKOBinder, TObject)
 public:
  // Appends the control and applies the controller to it, when there is one.
  void Add(TEKOBaseControl* Control);
  // Removes the control; with a controller its click handler is cleared too. Nothing for a
  // control that is not bound here.
  void Remove(TEKOBaseControl* Control);
  // The controller's Apply on the control; nothing without a controller.
  void Apply(TEKOBaseControl* Control);
  // A different controller: the click handlers of all bound controls are cleared, the new one is
  // stored and applied to all of them.
  void SetController(TEKOController* Value);

  TEKOController* Controller() const noexcept { return FController; }
  const std::vector<TEKOBaseControl*>& Controls() const noexcept { return FControls; }

 private:
  TEKOController* FController = nullptr;    // borrowed from the activity controller
  std::vector<TEKOBaseControl*> FControls;  // borrowed
};

// ---------------------------------------------------------------------------------------------
// A compiled link expression driving one control.
class TEKOBindingLink : public TObject {
  OXC_CLASS(TEKOBindingLink, TObject)
 public:
  TEKOBindingLink(TOwned<TOXCExpression> AExpression, Byte AKind, TEKOBaseControl* AControl);

  // Evaluates the expression as a Boolean. Highlight: a button's highlighted state, or StateIndex
  // 1 or 0 of any other skinned control; visibility: the control's SetVisible.
  void Apply();

  TOXCExpression* Expression() const noexcept { return FExpression.get(); }
  Byte Kind() const noexcept { return FKind; }
  TEKOBaseControl* Control() const noexcept { return FControl; }

 private:
  TOwned<TOXCExpression> FExpression;
  Byte FKind;
  TEKOBaseControl* FControl;  // borrowed
  // What a highlight drives, found once: every SetLink applies every link.
  TEKOSkinnedButton* FButton = nullptr;
  TEKOSkinnedControl* FSkinned = nullptr;
};

// ---------------------------------------------------------------------------------------------
// An object that reacts to clicks in the preview: it hooks controls of the tree (their
// InteractEvent) and hears of their state changes. The pager's controller derives from it.
class TEKOInteractController : public TComponent, public IEKOInteractEvent {
  OXC_CLASS(TEKOInteractController, TComponent)
 public:
  TEKOInteractController(TEKOActivityController* AActivityController, const UnicodeString& AID);

  // The own virtual operations in their order.
  virtual void DoInteract(TEKOBaseControl* Control) = 0;
  // When Id is OldID, it becomes NewID.
  virtual void IdChanged(const UnicodeString& OldID, const UnicodeString& NewID);
  // Hooks the controls of Root's tree it works with.
  virtual void Attach(TEKOBaseControl* Root) = 0;

  // DoInteract, unless it is running already: the reports its own work causes do not recurse.
  void Interact(TEKOBaseControl* Control) override;

  TEKOActivityController* ActivityController() const noexcept { return FActivityController; }
  const UnicodeString& Id() const noexcept { return FId; }
  Boolean Busy() const noexcept { return FBusy; }
  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  // OnChange, when it is set.
  void DoChange();

 private:
  TEKOActivityController* FActivityController;  // borrowed
  UnicodeString FId;
  TNotifyEvent FOnChange;
  Boolean FBusy = false;
};

// How AttachPager makes and titles the pager's interact controller. The pager module fills it
// at start-up; while Create is empty, AttachPager links nothing.
struct TEKOPagerControllerClass {
  TOwned<TEKOInteractController> (*Create)(TEKOActivityController* ActivityController,
                                           const UnicodeString& ID) = nullptr;
  // The page titles (borrowed, may be none).
  void (*SetCaptions)(TEKOInteractController* Pager, const TOXCStringList* Captions) = nullptr;
};
const TEKOPagerControllerClass& EKOPagerControllerClass() noexcept;
void SetEKOPagerControllerClass(const TEKOPagerControllerClass& Value) noexcept;

// ---------------------------------------------------------------------------------------------
// A link as an expression reads it: the activity controller's value of the name, false while it
// is not set. The factory keeps one per name.
class TEKOBindingLinkVariable : public TOXCExpressionFunctionInfo {
  OXC_CLASS(TEKOBindingLinkVariable, TOXCExpressionFunctionInfo)
 public:
  TEKOBindingLinkVariable(TEKOActivityController* AActivityController, const UnicodeString& AName);

  virtual Boolean Read() const;

 private:
  void Evaluate(TObject* Context, const TOXCExpressionElements& Params, Variant& Value);

  TEKOActivityController* FActivityController;  // borrowed, may be none
  // The link's value as the controller stores it, valid while the controller's link generation
  // is the one it was found in: SetLink on an existing link costs no look-up here.
  mutable const Boolean* FSlot = nullptr;
  mutable UInt64 FGeneration = 0;
};

// The Boolean link dialect.
class TEKOBindingLinkExpressionFactory : public TOXCCustomExpressionFactory {
  OXC_CLASS(TEKOBindingLinkExpressionFactory, TOXCCustomExpressionFactory)
 public:
  // The text a strict compilation raises (EOXCExpressionCompiler) for a name that is no link.
  static constexpr const char16_t* SInvalidVariable = u"The %s is invalid variable";

  // AActivityController (borrowed, may be none) is where the links are read.
  explicit TEKOBindingLinkExpressionFactory(TEKOActivityController* AActivityController);

  // "!" and "not" (1, 8), "and" (2, 7), "or" and "xor" (2, 6); each evaluates both operands.
  void AfterConstruction() override;
  TOwned<TOXCExpressionCompiler> CreateCompiler() override;

  // The variable of the name, made on first use. In strict mode a name that is not a link of the
  // activity controller raises EOXCExpressionCompiler SInvalidVariable.
  TEKOBindingLinkVariable* Variable(const UnicodeString& Name);

  TEKOActivityController* ActivityController() const noexcept { return FActivityController; }
  // Off after construction; the link editor switches it on to check what the user typed.
  Boolean Strict() const noexcept { return FStrict; }
  void SetStrict(Boolean Value) noexcept { FStrict = Value; }
  Integer VariableCount() const noexcept { return static_cast<Integer>(FVariables.size()); }

 protected:
  // A new variable for the name; a dialect of its own may read links differently.
  virtual TOwned<TEKOBindingLinkVariable> CreateVariable(const UnicodeString& Name);

 private:
  TEKOActivityController* FActivityController;
  Boolean FStrict = false;
  std::unordered_map<UnicodeString, TOwned<TEKOBindingLinkVariable>> FVariables;
};

// ---------------------------------------------------------------------------------------------
// The preview binding of one view tree. UI thread only.
class TEKOActivityController : public TObject {
  OXC_CLASS(TEKOActivityController, TObject)
 public:
  TEKOActivityController();
  // Clear first, so that every controller unbinds while the binders exist.
  ~TEKOActivityController() override;

  // Frees the interact controllers, the controllers, the links, the binders and the binding
  // links, in this order; the variables stay.
  void Clear();

  // The binder of the id, made empty on first use. Ids compare exactly.
  TEKOBinder* GetBinder(const UnicodeString& ID);
  // The controller of the id; a missing one is made of AClass and stored.
  TEKOController* GetController(const UnicodeString& ID,
                                TEKOControllerClass AClass = &EKOCreateController<TEKOController>);
  // The first interact controller whose id equals ID ignoring case; none when there is none.
  TEKOInteractController* FindInteractController(const UnicodeString& ID) const;

  // A link that was never set reads false.
  Boolean GetLink(const UnicodeString& Name) const;
  // Stores the value (adding the link when new), then applies every binding link.
  void SetLink(const UnicodeString& Name, Boolean Value);
  // The stored value of a link, nullptr when it is not set. The pointer stays valid while
  // LinksGeneration stays the same: adding a link and Clear move it on.
  const Boolean* FindLink(const UnicodeString& Name) const;
  UInt64 LinksGeneration() const noexcept { return FLinksGeneration; }
  // Every link name with its value, in no particular order.
  const std::unordered_map<UnicodeString, Boolean>& Links() const noexcept { return FLinks; }

  // Unassigned when missing.
  Variant GetVariable(const UnicodeString& Name) const;
  void SetVariable(const UnicodeString& Name, const Variant& Value);

  // The entry points of the control tree. Nothing for an empty value. Kind bkBinder: the control
  // joins the binder of that id; bkHighlight and bkVisibility: the value is compiled by
  // LinkFactory (its syntax error passes on, nothing added) and the new binding link is applied
  // at once.
  void Bind(const UnicodeString& Value, TEKOBaseControl* Control, Byte Kind);
  // A binding text of the control changes from OldValue to NewValue. A link text is compiled
  // first: when it does not compile the error passes on and every old link stays as it was.
  // Then, when OldValue is not empty, the control leaves the old binder, or loses its links of
  // that kind (walking the list from the end); then Bind.
  virtual void Rebind(const UnicodeString& NewValue, const UnicodeString& OldValue, Byte Kind,
                      TEKOBaseControl* Control);
  // The binder of that id applies itself to the control; an unknown id does nothing.
  virtual void ApplyBinder(const UnicodeString& ID, TEKOBaseControl* Control);
  // A freed control leaves every binder and loses its binding links, as emptied binding texts
  // would take them but silently: its visibility stays and nothing is reported.
  void Unbind(TEKOBaseControl* Control);

  // Apply of the controller of the id (made when missing).
  void Apply(const UnicodeString& ID, TEKOBaseControl* Control);
  // The controller of the id (made when missing) takes the text, the action or the picture and
  // applies itself to every bound control. SetAlbumArt makes a TEKOControllerAlbumArt; one of
  // another class already there is replaced by one that keeps its text and action.
  void SetText(const UnicodeString& ID, const UnicodeString& Text);
  void SetAction(const UnicodeString& ID, TEKOControllerAction Action);
  void SetAlbumArt(const UnicodeString& ID, TOXCImage* Image);

  // On the control, or on the control of its subtree with the sub id: a label gets the text
  // through SetPreviewText with its use-preview flag off, an edit through its SetPreviewText;
  // other controls are left alone.
  static void SetControlText(TEKOBaseControl* Control, const UnicodeString& SubID, const UnicodeString& Text);
  // The same for a picture (borrowed): an image display shows it, other controls are left alone.
  static void SetControlImage(TEKOBaseControl* Control, const UnicodeString& SubID, TOXCImage* Image);

  // A paginated container under Root registers as the pager ID: the interact controller of that
  // id, made through the pager controller class and attached to Root when there is none, takes
  // the captions (borrowed, may be none) and OnChange. Nothing for an empty ID.
  virtual void AttachPager(TEKOBaseControl* Root, const UnicodeString& ID, TNotifyEvent OnChange,
                           TOXCStringList* Captions);
  // Attach (Root) of every interact controller.
  void AttachInteractControllers(TEKOBaseControl* Root);
  // IdChanged of every interact controller: the control tree's rename of an ID.
  virtual void RenameInteract(const UnicodeString& OldID, const UnicodeString& NewID);
  // Every binding link applied, in list order.
  void UpdateLinks();

  TEKOBindingLinkExpressionFactory* LinkFactory() const noexcept { return FLinkFactory.get(); }
  const std::vector<TOwned<TEKOBindingLink>>& BindingLinks() const noexcept { return FBindingLinks; }
  const std::vector<TOwned<TEKOInteractController>>& InteractControllers() const noexcept {
    return FInteractControllers;
  }
  // Adds an interact controller (taken over).
  void AddInteractController(TOwned<TEKOInteractController> Controller);
  Integer BinderCount() const noexcept { return static_cast<Integer>(FBinders.size()); }
  Integer ControllerCount() const noexcept { return static_cast<Integer>(FControllers.size()); }

 private:
  // Freed last: every expression refers to it.
  TOwned<TEKOBindingLinkExpressionFactory> FLinkFactory;
  std::unordered_map<UnicodeString, TOwned<TEKOBinder>> FBinders;
  std::unordered_map<UnicodeString, TOwned<TEKOController>> FControllers;
  std::vector<TOwned<TEKOInteractController>> FInteractControllers;
  std::vector<TOwned<TEKOBindingLink>> FBindingLinks;
  std::unordered_map<UnicodeString, Variant> FVariables;
  // Nodes of an unordered map keep their place while others come: the link variables keep
  // pointers into it.
  std::unordered_map<UnicodeString, Boolean> FLinks;
  UInt64 FLinksGeneration = 1;
};
