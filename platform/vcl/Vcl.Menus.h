#pragma once
#include "platform/rtl/System.Classes.h"
#include "platform/rtl/System.Types.h"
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

// A popup menu as the controls know it: shown at a screen point for the control it belongs to. The
// base records where and for whom and tells OnPopup; the menus that show a window override Popup.
class TPopupMenu : public TComponent {
  OXC_PUBLISHED_CLASS(TPopupMenu, TComponent)
 public:
  using TComponent::TComponent;
  virtual void Popup(Integer X, Integer Y);
  TPoint PopupPoint() const noexcept { return FPopupPoint; }
  TComponent* PopupComponent() const noexcept { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }
  const TNotifyEvent& OnPopup() const noexcept { return FOnPopup; }
  void SetOnPopup(TNotifyEvent Value) { FOnPopup = std::move(Value); }

 private:
  TPoint FPopupPoint;
  TComponent* FPopupComponent = nullptr;
  TNotifyEvent FOnPopup;
};
