#include "platform/vcl/Vcl.Hints.h"

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {}
THintWindow::~THintWindow() = default;
void THintWindow::ActivateHint(const TRect& Rect, const UnicodeString& AHint) {
  ActivateHintData(Rect, AHint, nullptr);
}
void THintWindow::ActivateHintData(const TRect&, const UnicodeString&, void*) {}
TRect THintWindow::CalcHintRect(Integer, const UnicodeString&, void*) {
  return {};
}
void THintWindow::ReleaseHandle() {}

UnicodeString GetShortHint(const UnicodeString& Hint) {
  return Hint;
}
UnicodeString GetLongHint(const UnicodeString& Hint) {
  return Hint;
}

THintMonitor::THintMonitor() = default;
THintMonitor::~THintMonitor() = default;
void THintMonitor::SetShowHint(Boolean Value) {
  FShowHint = Value;
}
void THintMonitor::SetHintWindowClass(THintWindowClass Value) {
  FHintWindowClass = Value;
}
void THintMonitor::SetHint(const UnicodeString& Value) {
  if (FHint == Value) return;
  FHint = Value;
  if (FOnHintChanged) FOnHintChanged();
}
void THintMonitor::MessageSeen(const MSG&) {}
void THintMonitor::ActivateHint(const TPoint&) {}
void THintMonitor::CancelHint() {}
void THintMonitor::HideHint() {}
THintWindow* THintMonitor::HintWindow() const noexcept {
  return nullptr;
}
