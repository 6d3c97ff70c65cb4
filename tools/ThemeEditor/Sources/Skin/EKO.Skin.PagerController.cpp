/*
 * Ties the pages of a container to a row of tab buttons found by ID. Attach hooks the controls and
 * collects the buttons in tab order, so a button's position in FButtons doubles as its page index
 * and caption index. A press arrives in DoInteract, which moves the page and then calls Update to
 * redraw the states. Hooked controls are borrowed, so Notification drops them on destruction and
 * Detach unhooks the rest.
 */
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.PagerController.h"

#include <algorithm>

#include "platform/rtl/System.SysUtils.h"

TEKOPagerInteractController::TEKOPagerInteractController(TEKOActivityController* AActivityController,
                                                         const UnicodeString& AID)
    : TEKOInteractController(AActivityController, AID) {}

TEKOPagerInteractController::~TEKOPagerInteractController() {
  Detach();
}

void TEKOPagerInteractController::DoInteract(TEKOBaseControl* Control) {
  // FButtons holds no null pointer, so the null Control that GuardedUpdate passes matches nothing
  // and the active page stays as it is.
  const auto It = std::find(FButtons.begin(), FButtons.end(), Control);
  if (It != FButtons.end() && FContainer)
    FContainer->SetActivePageIndex(static_cast<Integer>(It - FButtons.begin()));
  Update();
}

void TEKOPagerInteractController::Attach(TEKOBaseControl* Root) {
  Detach();
  if (!Root) return;
  FContainer = dynamic_cast<TEKOSkinnedPaginatedContainer*>(Root->FindControl(Id()));
  if (FContainer) {
    FContainer->FreeNotification(this);
    FContainer->SetInteractEvent(this);
    // An Id of "_pages" looks for "_pages_tab1", "_pages_tab2" and so on, while "pages" looks for
    // "pages.tab1".
    const UnicodeString Separator = Id().starts_with(u"_") ? u"_" : u".";
    for (Integer N = 1;; ++N) {
      auto* Button =
          dynamic_cast<TEKOSkinnedButton*>(Root->FindControl(Id() + Separator + u"tab" + IntToStr(N)));
      // The first missing number ends the search: with tab1, tab2 and tab4 present, tab4 is not
      // hooked.
      if (!Button) break;
      Button->SetInteractEvent(this);
      Button->FreeNotification(this);
      FButtons.push_back(Button);
    }
  }
  GuardedUpdate();
}

void TEKOPagerInteractController::SetCaptions(std::vector<UnicodeString> Value) {
  FCaptions = std::move(Value);
  GuardedUpdate();
}

void TEKOPagerInteractController::Update() {
  const Integer Active = FContainer ? FContainer->ActivePageIndex() : 0;
  for (size_t I = 0; I < FButtons.size(); ++I) {
    TEKOSkinnedButton* Button = FButtons[I];
    // Buttons beyond the captions keep the text they have: two captions leave a third button's
    // text alone.
    if (I < FCaptions.size()) Button->SetPreviewText(FCaptions[I], false);
    Button->SetStateIndex(static_cast<Integer>(I) == Active ? 1 : 0);
  }
  DoChange();
}

void TEKOPagerInteractController::GuardedUpdate() {
  // The update moves the buttons' states, and each move reaches the controller as an interaction
  // with that button: outside the busy flag it would make the button's page active.
  if (Busy())
    Update();
  else
    Interact(nullptr);
}

void TEKOPagerInteractController::Detach() {
  if (FContainer) {
    FContainer->SetInteractEvent(nullptr);
    FContainer->RemoveFreeNotification(this);
    FContainer = nullptr;
  }
  // Taken out first: the resets below report changes, and whatever hears of them finds no
  // half-emptied list.
  std::vector<TEKOSkinnedButton*> Buttons = std::move(FButtons);
  // A moved-from vector is only guaranteed to be valid, not empty, so it is cleared explicitly.
  FButtons.clear();
  for (TEKOSkinnedButton* Button : Buttons) {
    // The event goes first, so that the state reset on the next line is not reported back to this
    // controller as a press.
    Button->SetInteractEvent(nullptr);
    Button->SetStateIndex(0);
    Button->SetPreviewText(UnicodeString(), false);
    Button->RemoveFreeNotification(this);
  }
}

void TEKOPagerInteractController::Notification(TComponent* AComponent, TOperation Operation) {
  TEKOInteractController::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  Boolean Watched = false;
  if (AComponent == FContainer) {
    FContainer = nullptr;
    Watched = true;
  }
  const auto It = std::find(FButtons.begin(), FButtons.end(), AComponent);
  if (It != FButtons.end()) {
    FButtons.erase(It);
    Watched = true;
  }
  // No control is one of the buttons now: DoInteract only updates.
  if (Watched) GuardedUpdate();
}

namespace {

TOwned<TEKOInteractController> CreatePagerController(TEKOActivityController* ActivityController,
                                                     const UnicodeString& ID) {
  return MakeOwned<TEKOPagerInteractController>(ActivityController, ID);
}

// A controller of another class is ignored. Null Captions store an empty list, after which Update
// leaves the button texts unchanged.
void SetPagerCaptions(TEKOInteractController* Pager, const TOXCStringList* Captions) {
  auto* Controller = dynamic_cast<TEKOPagerInteractController*>(Pager);
  if (!Controller) return;
  std::vector<UnicodeString> Value;
  if (Captions)
    for (Integer I = 0; I < Captions->Count(); ++I)
      Value.push_back(Captions->GetString(I));
  Controller->SetCaptions(std::move(Value));
}

}  // namespace

void InitializePagerController() {
  SetEKOPagerControllerClass({&CreatePagerController, &SetPagerCaptions});
}

void FinalizePagerController() {
  SetEKOPagerControllerClass({});
}
