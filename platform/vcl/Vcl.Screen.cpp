#include "platform/vcl/Vcl.Screen.h"

#include <algorithm>

#include "platform/vcl/Vcl.Forms.h"

TScreen* Screen() {
  static TScreen Instance;
  return &Instance;
}

TMouse* Mouse() {
  static TMouse Instance;
  return &Instance;
}

TScreen::TScreen() = default;
TScreen::~TScreen() = default;

Integer TScreen::FormCount() const noexcept {
  return Integer(std::count_if(FForms.begin(), FForms.end(),
                               [](TCustomForm* F) { return dynamic_cast<TForm*>(F) != nullptr; }));
}

TForm* TScreen::Forms(Integer Index) const {
  for (TCustomForm* F : FForms)
    if (auto* Form = dynamic_cast<TForm*>(F); Form && Index-- == 0) return Form;
  throw EListError(u"List index out of bounds (" + IntToStr(Index) + u")");
}

Integer TScreen::CustomFormCount() const noexcept {
  return Integer(FForms.size());
}

TCustomForm* TScreen::CustomForms(Integer Index) const {
  return FForms.at(size_t(Index));
}

TForm* TScreen::ActiveForm() const noexcept {
  return dynamic_cast<TForm*>(FActiveCustomForm);
}

void TScreen::AddForm(TCustomForm* Form) {
  FForms.push_back(Form);
}

void TScreen::RemoveForm(TCustomForm* Form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
  if (FActiveCustomForm == Form) FActiveCustomForm = nullptr;
  if (FFocusedForm == Form) FFocusedForm = nullptr;
}

void TScreen::SetActiveCustomForm(TCustomForm* Form) {
  FActiveCustomForm = Form;
}
void TScreen::SetFocusedForm(TCustomForm* Form) {
  FFocusedForm = Form;
}
void TScreen::UpdateActiveControl() {}
void TScreen::SetCursor(TCursor Value) {
  FCursor = Value;
}
HCURSOR TScreen::Cursors(Integer) const {
  return nullptr;
}
void TScreen::SetCursors(Integer, HCURSOR) {}
Integer TScreen::PixelsPerInch() const {
  return 96;
}
Integer TScreen::Width() const {
  return 0;
}
Integer TScreen::Height() const {
  return 0;
}
TRect TScreen::DesktopRect() const {
  return {};
}
TRect TScreen::WorkAreaRect() const {
  return {};
}
Integer TScreen::MonitorCount() const {
  return 0;
}
TMonitor* TScreen::Monitors(Integer) const {
  return nullptr;
}
TMonitor* TScreen::PrimaryMonitor() const {
  return nullptr;
}
TMonitor* TScreen::MonitorFromPoint(const TPoint&, TMonitorDefaultTo) const {
  return nullptr;
}
TMonitor* TScreen::MonitorFromRect(const TRect&, TMonitorDefaultTo) const {
  return nullptr;
}
TMonitor* TScreen::MonitorFromWindow(HWND, TMonitorDefaultTo) const {
  return nullptr;
}

TRect TMonitor::BoundsRect() const {
  return {};
}
TRect TMonitor::WorkareaRect() const {
  return {};
}
Boolean TMonitor::Primary() const {
  return false;
}
Integer TMonitor::PixelsPerInch() const {
  return 96;
}

TPoint TMouse::CursorPos() const {
  return {};
}
void TMouse::SetCursorPos(const TPoint&) {}
HWND TMouse::Capture() const {
  return nullptr;
}
void TMouse::SetCapture(HWND) {}
Boolean TMouse::WheelPresent() const {
  return true;
}
Integer TMouse::WheelScrollLines() const {
  return 3;
}
