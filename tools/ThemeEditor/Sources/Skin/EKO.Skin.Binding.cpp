#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"

#include <algorithm>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Edit.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.ImageDisplay.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"

namespace {

TEKOPagerControllerClass& PagerControllerClass() noexcept {
  static TEKOPagerControllerClass Value;
  return Value;
}

// The control itself, or the one of its subtree with the sub id; none when there is no such one.
TEKOBaseControl* TargetOf(TEKOBaseControl* Control, const UnicodeString& SubID) {
  if (!Control || SubID.empty()) return Control;
  return Control->FindControl(SubID);
}

void ClearClickHandler(TEKOBaseControl* Control) {
  if (auto* Skinned = dynamic_cast<TEKOSkinnedControl*>(Control)) Skinned->SetOnClick(nullptr);
}

}  // namespace

const TEKOPagerControllerClass& EKOPagerControllerClass() noexcept {
  return PagerControllerClass();
}

void SetEKOPagerControllerClass(const TEKOPagerControllerClass& Value) noexcept {
  PagerControllerClass() = Value;
}

// ---------------------------------------------------------------------------------------------
// TEKOController

TEKOController::TEKOController(TEKOActivityController* AActivityController, const UnicodeString& AID)
    : FActivityController(AActivityController), FID(AID) {}

void TEKOController::AfterConstruction() {
  inherited::AfterConstruction();
  // Binding applies the controller to the controls already bound, which must see the derived
  // class's Apply: so it waits until the object is whole.
  FBinder = FActivityController->GetBinder(FID);
  FBinder->SetController(this);
}

void TEKOController::BeforeDestruction() {
  if (FBinder && FBinder->Controller() == this) FBinder->SetController(nullptr);
  inherited::BeforeDestruction();
}

void TEKOController::Apply(TEKOBaseControl* Control) {
  if (FAction)
    if (auto* Skinned = dynamic_cast<TEKOSkinnedControl*>(Control))
      Skinned->SetOnClick(TNotifyEvent(this, &TEKOController::DoAction));
  TEKOActivityController::SetControlText(Control, UnicodeString(), FText);
}

void TEKOController::DoAction(TObject*) {
  if (FAction) FAction(FActivityController);
}

void TEKOController::SetAction(TEKOControllerAction Value) {
  FAction = std::move(Value);
  Update();
}

void TEKOController::SetText(const UnicodeString& Value) {
  FText = Value;
  Update();
}

void TEKOController::Update() {
  if (!FBinder || FBinder->Controller() != this) return;
  // A copy: applying reaches the designer, which may change what is bound.
  const std::vector<TEKOBaseControl*> Controls = FBinder->Controls();
  for (TEKOBaseControl* Control : Controls)
    Apply(Control);
}

void TEKOControllerAlbumArt::Apply(TEKOBaseControl* Control) {
  inherited::Apply(Control);
  TEKOActivityController::SetControlImage(Control, UnicodeString(), FImage);
}

void TEKOControllerAlbumArt::SetImage(TOXCImage* Value) {
  FImage = Value;
  Update();
}

// ---------------------------------------------------------------------------------------------
// TEKOBinder

void TEKOBinder::Add(TEKOBaseControl* Control) {
  FControls.push_back(Control);
  if (FController) FController->Apply(Control);
}

void TEKOBinder::Remove(TEKOBaseControl* Control) {
  const auto It = std::find(FControls.begin(), FControls.end(), Control);
  if (It == FControls.end()) return;
  FControls.erase(It);
  if (FController) ClearClickHandler(Control);
}

void TEKOBinder::Apply(TEKOBaseControl* Control) {
  if (FController) FController->Apply(Control);
}

void TEKOBinder::SetController(TEKOController* Value) {
  if (Value == FController) return;
  for (TEKOBaseControl* Control : FControls)
    ClearClickHandler(Control);
  FController = Value;
  if (!FController) return;
  const std::vector<TEKOBaseControl*> Controls = FControls;
  for (TEKOBaseControl* Control : Controls)
    FController->Apply(Control);
}

// ---------------------------------------------------------------------------------------------
// TEKOBindingLink

TEKOBindingLink::TEKOBindingLink(TOwned<TOXCExpression> AExpression, Byte AKind, TEKOBaseControl* AControl)
    : FExpression(std::move(AExpression)),
      FKind(AKind),
      FControl(AControl),
      FButton(dynamic_cast<TEKOSkinnedButton*>(AControl)),
      FSkinned(dynamic_cast<TEKOSkinnedControl*>(AControl)) {}

void TEKOBindingLink::Apply() {
  const Boolean Value = FExpression->Evaluate(nullptr).AsBoolean();
  if (FKind == bkHighlight) {
    if (FButton)
      FButton->SetHighlighted(Value);
    else if (FSkinned)
      FSkinned->SetStateIndex(Value ? 1 : 0);
  } else if (FKind == bkVisibility) {
    FControl->SetVisible(Value);
  }
}

// ---------------------------------------------------------------------------------------------
// TEKOInteractController

TEKOInteractController::TEKOInteractController(TEKOActivityController* AActivityController,
                                               const UnicodeString& AID)
    : TComponent(nullptr), FActivityController(AActivityController), FId(AID) {}

void TEKOInteractController::IdChanged(const UnicodeString& OldID, const UnicodeString& NewID) {
  if (FId == OldID) FId = NewID;
}

void TEKOInteractController::Interact(TEKOBaseControl* Control) {
  if (FBusy) return;
  FBusy = true;
  TScopeExit Reset([this] { FBusy = false; });
  DoInteract(Control);
}

void TEKOInteractController::DoChange() {
  if (FOnChange) FOnChange(this);
}

// ---------------------------------------------------------------------------------------------
// The link dialect

namespace {

// Every value of the dialect is a Boolean; anything else converts as the Variant says.
Boolean Truth(const TOXCExpressionElements& Params, Integer Index, TObject* Context) {
  return Params.Evaluate(Index, Context).AsBoolean();
}

// The player evaluates both operands whatever the first one gives, and so does the preview.
void OpNot(TObject* Context, const TOXCExpressionElements& Params, Variant& Result) {
  Result = Variant(!Truth(Params, 0, Context));
}
void OpAnd(TObject* Context, const TOXCExpressionElements& Params, Variant& Result) {
  const Boolean A = Truth(Params, 0, Context);
  const Boolean B = Truth(Params, 1, Context);
  Result = Variant(A && B);
}
void OpOr(TObject* Context, const TOXCExpressionElements& Params, Variant& Result) {
  const Boolean A = Truth(Params, 0, Context);
  const Boolean B = Truth(Params, 1, Context);
  Result = Variant(A || B);
}
void OpXor(TObject* Context, const TOXCExpressionElements& Params, Variant& Result) {
  const Boolean A = Truth(Params, 0, Context);
  const Boolean B = Truth(Params, 1, Context);
  Result = Variant(A != B);
}

// Token kind of a word that names a link.
constexpr Integer tkLinkVariable = tkFirstDialectKind;

// A link read: its text form is the name.
class TEKOBindingLinkVariableElement : public TOXCExpressionElementFunction {
  OXC_CLASS(TEKOBindingLinkVariableElement, TOXCExpressionElementFunction)
 public:
  using TOXCExpressionElementFunction::TOXCExpressionElementFunction;

  void Evaluate(TObject*, Variant& Value) const override {
    Value = Variant(static_cast<const TEKOBindingLinkVariable*>(Info())->Read());
  }
};

// Names may hold dots and any other character but the separators, the brackets and "!": a link
// such as "dialogs.player.links.isPlaying" is one word, and "!isPlaying" two tokens.
class TEKOBindingLinkExpressionCompiler : public TOXCExpressionCompiler {
  OXC_CLASS(TEKOBindingLinkExpressionCompiler, TOXCExpressionCompiler)
 public:
  explicit TEKOBindingLinkExpressionCompiler(TEKOBindingLinkExpressionFactory* AFactory)
      : TOXCExpressionCompiler(AFactory, u" \r\n\t()!", UnicodeString(), u" \r\n\t"),
        FLinkFactory(AFactory) {}

  // A word or "!" is an operator when one of that name takes the operands the position calls
  // for (one where an operand is expected, two after one); any other word is a link.
  Boolean GetTokenCore(const Char*& P, Integer& Remaining, TOXCParserToken& Token) override {
    if (!TOXCParser::GetTokenCore(P, Remaining, Token)) return false;
    if (Token.Kind != tkWord && Token.Kind != tkDelimiter) return true;
    const Integer Arity = FPrevTokenClass == ptcOperand ? 2 : 1;
    TOXCExpressionFunctionInfo* Info;
    if (FOperators->Find(Token.Start, Token.Length, Arity, Info)) {
      Token.Kind = tkOperator;
      SetTokenInfo(Token, Info);
    } else if (Token.Kind == tkWord) {
      Token.Kind = tkLinkVariable;
    }
    return true;
  }

 protected:
  // Plain infix only: an operand or "(" where an operand is expected, ")" after one. The base
  // compiler would also take operands side by side ("a b and"), which has no text form that
  // compiles back to it.
  Boolean ProcessToken() override {
    const Boolean AfterOperand = FPrevTokenClass == ptcOperand;
    if (FToken.Kind == tkLinkVariable) {
      if (AfterOperand) Error(OXCExpressionsConst::SUnexpectedToken);
      PushOperand(MakeOwned<TEKOBindingLinkVariableElement>(FLinkFactory->Variable(FToken.ToString())));
      return true;
    }
    if (FToken.Kind == tkDelimiter && FToken.Length == 1 &&
        (FToken.Start[0] == u'(' || FToken.Start[0] == u')')) {
      const Boolean Opening = FToken.Start[0] == u'(';
      if (Opening == AfterOperand) Error(OXCExpressionsConst::SUnexpectedToken);
      if (!TOXCExpressionCompiler::ProcessToken()) return false;
      FPrevTokenClass = Opening ? ptcOperator : ptcOperand;
      return true;
    }
    return TOXCExpressionCompiler::ProcessToken();
  }

 private:
  TEKOBindingLinkExpressionFactory* FLinkFactory;
};

}  // namespace

TEKOBindingLinkVariable::TEKOBindingLinkVariable(TEKOActivityController* AActivityController,
                                                 const UnicodeString& AName)
    // Never deterministic: a link is read at every evaluation and never folded.
    : TOXCExpressionFunctionInfo(AName, 0, false, TOXCExpressionEvalProc(), 0),
      FActivityController(AActivityController) {
  SetProc(TOXCExpressionEvalProc(this, &TEKOBindingLinkVariable::Evaluate));
}

Boolean TEKOBindingLinkVariable::Read() const {
  if (!FActivityController) return false;
  if (FGeneration != FActivityController->LinksGeneration()) {
    FSlot = FActivityController->FindLink(Name());
    FGeneration = FActivityController->LinksGeneration();
  }
  return FSlot && *FSlot;
}

void TEKOBindingLinkVariable::Evaluate(TObject*, const TOXCExpressionElements&, Variant& Value) {
  Value = Variant(Read());
}

TEKOBindingLinkExpressionFactory::TEKOBindingLinkExpressionFactory(
    TEKOActivityController* AActivityController)
    : FActivityController(AActivityController) {}

void TEKOBindingLinkExpressionFactory::AfterConstruction() {
  inherited::AfterConstruction();
  RegisterOperator(u"!", 1, OpNot, 8);
  RegisterOperator(u"not", 1, OpNot, 8);
  RegisterOperator(u"and", 2, OpAnd, 7);
  RegisterOperator(u"or", 2, OpOr, 6);
  RegisterOperator(u"xor", 2, OpXor, 6);
}

TOwned<TOXCExpressionCompiler> TEKOBindingLinkExpressionFactory::CreateCompiler() {
  return MakeOwned<TEKOBindingLinkExpressionCompiler>(this);
}

TEKOBindingLinkVariable* TEKOBindingLinkExpressionFactory::Variable(const UnicodeString& Name) {
  if (FStrict && (!FActivityController || !FActivityController->FindLink(Name)))
    throw EOXCExpressionCompiler(::Format(SInvalidVariable, {Name}));
  auto It = FVariables.find(Name);
  if (It == FVariables.end()) It = FVariables.emplace(Name, CreateVariable(Name)).first;
  return It->second.get();
}

TOwned<TEKOBindingLinkVariable> TEKOBindingLinkExpressionFactory::CreateVariable(const UnicodeString& Name) {
  return MakeOwned<TEKOBindingLinkVariable>(FActivityController, Name);
}

// ---------------------------------------------------------------------------------------------
// Track information

namespace {
std::atomic<TEKOControllerTrackInfoFactory*> GTrackInfoFactory{nullptr};

void MacroPlaylist(TObject*, UnicodeString& Value) {
  Value = u"Playlist Title";
}
}  // namespace

TEKOControllerTrackInfoFactory* TEKOControllerTrackInfoFactory::Instance() {
  if (TEKOControllerTrackInfoFactory* F = GTrackInfoFactory.load(std::memory_order_acquire)) return F;
  return CreateShared(GTrackInfoFactory);
}

void TEKOControllerTrackInfoFactory::RegisterFunctions() {
  inherited::RegisterFunctions();
  RegisterMacro(u"Playlist", fcTrack, MacroPlaylist);
}

UnicodeString TEKOControllerTrackInfo::FormatTemplate(const UnicodeString& Template) {
  TOXRFileInfoFormatStringContext Context;
  // The demo track has no place in a list.
  Context.Setup(TOXRFileInfoPreview::Instance(), 0, 0, UnicodeString());
  try {
    return VarToStr(TEKOControllerTrackInfoFactory::Instance()->Compile(Template, true)->Evaluate(&Context));
  } catch (const Exception&) {
    // A template that cannot be evaluated (a result too long) shows as written rather than
    // stopping the text setter that asked for it.
    return Template;
  }
}

void TEKOControllerTrackInfo::Apply(TEKOBaseControl* Control) {
  inherited::Apply(Control);
  // Shown instead of the template, which stays the label's Text.
  if (auto* Label = dynamic_cast<TEKOSkinnedLabel*>(Control))
    Label->SetPreviewText(FormatTemplate(Label->Text()), true);
}

// ---------------------------------------------------------------------------------------------
// TEKOActivityController

TEKOActivityController::TEKOActivityController()
    : FLinkFactory(MakeOwned<TEKOBindingLinkExpressionFactory>(this)) {}

TEKOActivityController::~TEKOActivityController() {
  Clear();
}

void TEKOActivityController::Clear() {
  // Each list is taken out before its items go, so that what their destruction calls back finds
  // a consistent controller.
  {
    auto Interact = std::move(FInteractControllers);
    FInteractControllers.clear();
  }
  {
    auto Controllers = std::move(FControllers);
    FControllers.clear();
    Controllers.clear();
  }
  FLinks.clear();
  ++FLinksGeneration;
  {
    auto Binders = std::move(FBinders);
    FBinders.clear();
  }
  {
    auto Links = std::move(FBindingLinks);
    FBindingLinks.clear();
  }
}

TEKOBinder* TEKOActivityController::GetBinder(const UnicodeString& ID) {
  auto& Slot = FBinders[ID];
  if (!Slot) Slot = MakeOwned<TEKOBinder>();
  return Slot.get();
}

TEKOController* TEKOActivityController::GetController(const UnicodeString& ID, TEKOControllerClass AClass) {
  const auto It = FControllers.find(ID);
  if (It != FControllers.end()) return It->second.get();
  // Made before it is stored: its creation binds it, and a failure stores nothing.
  TOwned<TEKOController> Controller = AClass(this, ID);
  return FControllers.emplace(ID, std::move(Controller)).first->second.get();
}

TEKOInteractController* TEKOActivityController::FindInteractController(const UnicodeString& ID) const {
  for (const TOwned<TEKOInteractController>& C : FInteractControllers)
    if (SameText(C->Id(), ID)) return C.get();
  return nullptr;
}

Boolean TEKOActivityController::GetLink(const UnicodeString& Name) const {
  const Boolean* Slot = FindLink(Name);
  return Slot && *Slot;
}

void TEKOActivityController::SetLink(const UnicodeString& Name, Boolean Value) {
  const auto [It, Added] = FLinks.try_emplace(Name, Value);
  if (Added)
    ++FLinksGeneration;
  else
    It->second = Value;
  UpdateLinks();
}

const Boolean* TEKOActivityController::FindLink(const UnicodeString& Name) const {
  const auto It = FLinks.find(Name);
  return It == FLinks.end() ? nullptr : &It->second;
}

Variant TEKOActivityController::GetVariable(const UnicodeString& Name) const {
  const auto It = FVariables.find(Name);
  return It == FVariables.end() ? Unassigned() : It->second;
}

void TEKOActivityController::SetVariable(const UnicodeString& Name, const Variant& Value) {
  FVariables[Name] = Value;
}

void TEKOActivityController::Bind(const UnicodeString& Value, TEKOBaseControl* Control, Byte Kind) {
  if (Value.empty()) return;
  if (Kind == bkBinder) {
    GetBinder(Value)->Add(Control);
    return;
  }
  FBindingLinks.push_back(MakeOwned<TEKOBindingLink>(FLinkFactory->Compile(Value, false), Kind, Control));
  FBindingLinks.back()->Apply();
}

void TEKOActivityController::Rebind(const UnicodeString& NewValue, const UnicodeString& OldValue, Byte Kind,
                                    TEKOBaseControl* Control) {
  if (Kind == bkBinder) {
    if (!OldValue.empty())
      if (const auto It = FBinders.find(OldValue); It != FBinders.end()) It->second->Remove(Control);
    Bind(NewValue, Control, Kind);
    return;
  }
  // Compiled before anything goes: a text that does not compile leaves the control following
  // its old links.
  TOwned<TOXCExpression> Expression;
  if (!NewValue.empty()) Expression = FLinkFactory->Compile(NewValue, false);
  if (!OldValue.empty())
    for (size_t I = FBindingLinks.size(); I-- > 0;)
      if (FBindingLinks[I]->Control() == Control && FBindingLinks[I]->Kind() == Kind)
        FBindingLinks.erase(FBindingLinks.begin() + static_cast<std::ptrdiff_t>(I));
  if (!Expression) return;
  FBindingLinks.push_back(MakeOwned<TEKOBindingLink>(std::move(Expression), Kind, Control));
  FBindingLinks.back()->Apply();
}

void TEKOActivityController::ApplyBinder(const UnicodeString& ID, TEKOBaseControl* Control) {
  if (const auto It = FBinders.find(ID); It != FBinders.end()) It->second->Apply(Control);
}

void TEKOActivityController::Unbind(TEKOBaseControl* Control) {
  // Every binder, not only the one its Binder names: whatever way the control came to be bound,
  // no list may keep it.
  for (auto& Entry : FBinders)
    Entry.second->Remove(Control);
  std::erase_if(FBindingLinks,
                [Control](const TOwned<TEKOBindingLink>& L) { return L->Control() == Control; });
}

void TEKOActivityController::Apply(const UnicodeString& ID, TEKOBaseControl* Control) {
  GetController(ID)->Apply(Control);
}

void TEKOActivityController::SetText(const UnicodeString& ID, const UnicodeString& Text) {
  GetController(ID)->SetText(Text);
}

void TEKOActivityController::SetAction(const UnicodeString& ID, TEKOControllerAction Action) {
  GetController(ID)->SetAction(std::move(Action));
}

void TEKOActivityController::SetAlbumArt(const UnicodeString& ID, TOXCImage* Image) {
  TEKOController* Controller = GetController(ID, &EKOCreateController<TEKOControllerAlbumArt>);
  auto* AlbumArt = dynamic_cast<TEKOControllerAlbumArt*>(Controller);
  if (!AlbumArt) {
    // The id had a plain controller: an album-art one takes its place with its text and action.
    const UnicodeString Text = Controller->Text();
    TEKOControllerAction Action = Controller->Action();
    FControllers.erase(ID);
    AlbumArt =
        static_cast<TEKOControllerAlbumArt*>(GetController(ID, &EKOCreateController<TEKOControllerAlbumArt>));
    AlbumArt->SetText(Text);
    AlbumArt->SetAction(std::move(Action));
  }
  AlbumArt->SetImage(Image);
}

void TEKOActivityController::SetControlText(TEKOBaseControl* Control, const UnicodeString& SubID,
                                            const UnicodeString& Text) {
  TEKOBaseControl* Target = TargetOf(Control, SubID);
  // A label's own Text, when it has one, stays what it shows.
  if (auto* Label = dynamic_cast<TEKOSkinnedLabel*>(Target))
    Label->SetPreviewText(Text, false);
  else if (auto* Edit = dynamic_cast<TEKOSkinnedEdit*>(Target))
    Edit->SetPreviewText(Text);
}

void TEKOActivityController::SetControlImage(TEKOBaseControl* Control, const UnicodeString& SubID,
                                             TOXCImage* Image) {
  // Only image displays take pictures; the picture stays the controller's.
  if (auto* Display = dynamic_cast<TEKOSkinnedCustomImageDisplay*>(TargetOf(Control, SubID)))
    Display->SetPicture(Image);
}

void TEKOActivityController::AttachPager(TEKOBaseControl* Root, const UnicodeString& ID,
                                         TNotifyEvent OnChange, TOXCStringList* Captions) {
  if (ID.empty()) return;
  TEKOInteractController* Pager = FindInteractController(ID);
  const TEKOPagerControllerClass& Class = EKOPagerControllerClass();
  if (!Pager) {
    if (!Class.Create) return;
    TOwned<TEKOInteractController> Made = Class.Create(this, ID);
    Made->Attach(Root);
    Pager = Made.get();
    AddInteractController(std::move(Made));
  }
  if (Class.SetCaptions) Class.SetCaptions(Pager, Captions);
  Pager->SetOnChange(std::move(OnChange));
}

void TEKOActivityController::AttachInteractControllers(TEKOBaseControl* Root) {
  for (const TOwned<TEKOInteractController>& C : FInteractControllers)
    C->Attach(Root);
}

void TEKOActivityController::RenameInteract(const UnicodeString& OldID, const UnicodeString& NewID) {
  for (const TOwned<TEKOInteractController>& C : FInteractControllers)
    C->IdChanged(OldID, NewID);
}

void TEKOActivityController::UpdateLinks() {
  for (size_t I = 0; I < FBindingLinks.size(); ++I)
    FBindingLinks[I]->Apply();
}

void TEKOActivityController::AddInteractController(TOwned<TEKOInteractController> Controller) {
  FInteractControllers.push_back(std::move(Controller));
}
