#pragma once
#include "platform/rtl/System.Classes.h"

// The least of an action: the texts that localization and the controls bound to it share.
class TBasicAction : public TComponent {
  OXC_PUBLISHED_CLASS(TBasicAction, TComponent)
 public:
  using TComponent::TComponent;
  const UnicodeString& Caption() const noexcept { return FCaption; }
  void SetCaption(const UnicodeString& Value) { FCaption = Value; }
  const UnicodeString& Hint() const noexcept { return FHint; }
  // Counts every assignment, equal or not, so that a re-assignment can be seen.
  void SetHint(const UnicodeString& Value) {
    FHint = Value;
    ++FHintAssignments;
  }
  Integer HintAssignments() const noexcept { return FHintAssignments; }

 private:
  UnicodeString FCaption;
  UnicodeString FHint;
  Integer FHintAssignments = 0;
};

class TAction : public TBasicAction {
  OXC_PUBLISHED_CLASS(TAction, TBasicAction)
 public:
  using TBasicAction::TBasicAction;
};
