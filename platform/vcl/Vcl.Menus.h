#pragma once
#include "platform/rtl/System.Classes.h"
#include "platform/vcl/Vcl.ActnList.h"

// A menu item; the caption "-" makes it a separator line.
class TMenuItem : public TComponent {
  OXC_PUBLISHED_CLASS(TMenuItem, TComponent)
 public:
  using TComponent::TComponent;
  TBasicAction* Action() const noexcept { return FAction; }
  void SetAction(TBasicAction* Value) { FAction = Value; }
  const UnicodeString& Caption() const noexcept { return FCaption; }
  void SetCaption(const UnicodeString& Value) { FCaption = Value; }
  const UnicodeString& Hint() const noexcept { return FHint; }
  void SetHint(const UnicodeString& Value) { FHint = Value; }
  Boolean IsLine() const { return FCaption == u"-"; }

 private:
  TBasicAction* FAction = nullptr;
  UnicodeString FCaption;
  UnicodeString FHint;
};
