// The pager's interact controller: it makes a paginated container of the preview and its "tab"
// buttons work together. Pressing a tab button switches the page; the buttons then show which
// page is active (state 1, the others 0) and carry the tab captions. The activity controller
// makes one per registered pager through the pager controller class that InitializeSkinModel
// installs, and attaches it to the loaded tree.
#pragma once

#include <vector>

#include "OXC/Base/OXC.Classes.StringList.h"
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Binding.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Label.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.Skinned.h"
#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Controls.h"

class TEKOPagerInteractController : public TEKOInteractController {
  OXC_CLASS(TEKOPagerInteractController, TEKOInteractController)
 public:
  TEKOPagerInteractController(TEKOActivityController* AActivityController, const UnicodeString& AID);
  // Detaches first, so that no hooked control keeps a pointer to the controller.
  ~TEKOPagerInteractController() override;

  // When Control is one of the buttons, its position becomes the container's active page; then
  // Update. A control that is none of them (the container itself, a freed one) only updates.
  void DoInteract(TEKOBaseControl* Control) override;
  // Detach; then the paginated container with ID = Id in Root's subtree and, only when it was
  // found, the buttons Id + separator + "tab" + N for N = 1, 2, ... while each is a
  // TEKOSkinnedButton (the separator "_" when Id starts with "_", else "."). Each hooked control
  // is watched for destruction and gets the controller as its InteractEvent. Then Update, under
  // the busy flag like every update the controller starts itself.
  void Attach(TEKOBaseControl* Root) override;

  // The captions are stored, then Update (under the busy flag).
  void SetCaptions(std::vector<UnicodeString> Value);
  // Button i gets Captions[i] as its preview text (use-preview off) while there are captions,
  // and StateIndex 1 for the active page, else 0; then the change event.
  void Update();
  // Every hooked control loses its InteractEvent and is no longer watched; the buttons also get
  // StateIndex 0 and an empty preview text.
  void Detach();

  const std::vector<TEKOSkinnedButton*>& Buttons() const noexcept { return FButtons; }
  const std::vector<UnicodeString>& Captions() const noexcept { return FCaptions; }
  TEKOSkinnedPaginatedContainer* Container() const noexcept { return FContainer; }

 protected:
  // A destroyed watched control is dropped, then the buttons update (under the busy flag).
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // Update under the busy flag, so that the state reports of the update itself switch no page.
  void GuardedUpdate();

  std::vector<TEKOSkinnedButton*> FButtons;  // borrowed, watched
  std::vector<UnicodeString> FCaptions;
  TEKOSkinnedPaginatedContainer* FContainer = nullptr;  // borrowed, watched
};

// The pager controller class the activity controller makes pagers with: InitializeSkinModel
// installs it and FinalizeSkinModel clears it.
void InitializePagerController();
void FinalizePagerController();
