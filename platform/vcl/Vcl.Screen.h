// The screen as the program sees it: the open forms with the active and focused one, the screen
// cursor that overrides every other while it is set, the numbered cursors, the fonts of hints,
// menus, messages and icons, and the monitors with their bounds, work areas and DPI; and the
// mouse: where it is, who holds it, and the drag and wheel settings.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/vcl/Vcl.Controls.h"
#include "platform/win/Monitors.h"

class TCustomForm;
class TForm;

enum class TMonitorDefaultTo : uint8_t { mdNearest, mdNull, mdPrimary };
using enum TMonitorDefaultTo;

// One monitor of the list, as the system described it when the screen last looked. The screen
// owns it; when the monitors change the screen makes a new list, and the objects of the old one
// stay alive (answering what they held) until the screen goes, so a TMonitor a form keeps never
// dangles.
class TMonitor {
 public:
  HMONITOR Handle() const noexcept { return FHandle; }
  Integer MonitorNum() const noexcept { return FMonitorNum; }
  TRect BoundsRect() const noexcept { return FBoundsRect; }
  TRect WorkareaRect() const noexcept { return FWorkareaRect; }
  Boolean Primary() const noexcept { return FPrimary; }
  Integer PixelsPerInch() const noexcept { return FPixelsPerInch; }
  Integer Left() const { return BoundsRect().Left; }
  Integer Top() const { return BoundsRect().Top; }
  Integer Width() const { return BoundsRect().Width(); }
  Integer Height() const { return BoundsRect().Height(); }

 private:
  friend class TScreen;
  TMonitor(HMONITOR Handle, Integer Num);
  HMONITOR FHandle = nullptr;
  Integer FMonitorNum = 0;
  TRect FBoundsRect;
  TRect FWorkareaRect;
  Boolean FPrimary = false;
  Integer FPixelsPerInch = 96;
};

// An object of its own so that its events name it as their sender.
class TScreen : public TObject {
  OXC_CLASS(TScreen, TObject)
 public:
  TScreen();
  ~TScreen() override;
  TScreen(const TScreen&) = delete;
  TScreen& operator=(const TScreen&) = delete;

  // ---- Forms (creation order); Forms counts TForm descendants, CustomForms every form.
  Integer FormCount() const noexcept;
  TForm* Forms(Integer Index) const;
  Integer CustomFormCount() const noexcept;
  TCustomForm* CustomForms(Integer Index) const;
  TForm* ActiveForm() const noexcept;
  TCustomForm* ActiveCustomForm() const noexcept { return FActiveCustomForm; }
  // The active form's active control, read from the form each time (so a control that went is
  // never answered); OnActiveControlChange tells of a change when the forms report one.
  TWinControl* ActiveControl() const noexcept;
  // The form whose window holds the keyboard focus; nullptr while none of ours has it.
  TCustomForm* FocusedForm() const noexcept { return FFocusedForm; }
  const TNotifyEvent& OnActiveFormChange() const noexcept { return FOnActiveFormChange; }
  void SetOnActiveFormChange(TNotifyEvent Value) { FOnActiveFormChange = std::move(Value); }
  const TNotifyEvent& OnActiveControlChange() const noexcept { return FOnActiveControlChange; }
  void SetOnActiveControlChange(TNotifyEvent Value) { FOnActiveControlChange = std::move(Value); }

  // ---- Cursors
  // While not crDefault it overrides every control's cursor; setting it shows it at once, and
  // crDefault asks the window under the pointer for its cursor again.
  TCursor Cursor() const noexcept { return FCursor; }
  void SetCursor(TCursor Value);
  // The cursor of a number: one the program set, else the system's cursor of a crXXX value, else
  // the default (arrow) cursor.
  HCURSOR Cursors(Integer Index) const;
  // Adds or replaces the cursor of a number (the program's own, e.g. -31, -32); nullptr takes the
  // program's one away, so the number answers the system's or the default again.
  void SetCursors(Integer Index, HCURSOR Handle);
  HCURSOR DefaultCursor() const;

  // ---- Fonts
  TFont* HintFont() const noexcept { return FHintFont.get(); }
  TFont* MenuFont() const noexcept { return FMenuFont.get(); }
  TFont* MessageFont() const noexcept { return FMessageFont.get(); }
  TFont* IconFont() const noexcept { return FIconFont.get(); }

  // ---- Geometry. DesktopRect is the box around every monitor, WorkAreaRect the primary
  // monitor's work area; the monitor list follows the system's at every call.
  Integer PixelsPerInch() const;
  Integer Width() const;
  Integer Height() const;
  TRect DesktopRect() const;
  TRect WorkAreaRect() const;
  Integer MonitorCount() const;
  TMonitor* Monitors(Integer Index) const;
  TMonitor* PrimaryMonitor() const;
  TMonitor* MonitorFromPoint(const TPoint& Point, TMonitorDefaultTo Default = mdNearest) const;
  TMonitor* MonitorFromRect(const TRect& Rect, TMonitorDefaultTo Default = mdNearest) const;
  TMonitor* MonitorFromWindow(HWND Wnd, TMonitorDefaultTo Default = mdNearest) const;

 private:
  // The forms keep the lists and the active and focused state up to date.
  friend class TCustomForm;
  friend class TApplication;
  void AddForm(TCustomForm* Form);
  void RemoveForm(TCustomForm* Form);
  // A form became active (nullptr: none of ours is); fires OnActiveFormChange on a change.
  void SetActiveCustomForm(TCustomForm* Form);
  void SetFocusedForm(TCustomForm* Form);
  // The active form's active control may have changed; fires OnActiveControlChange on a change.
  void UpdateActiveControl();
  // Makes the monitor list again when the system's handles differ from the ones it holds.
  void UpdateMonitors() const;
  TMonitor* FindMonitor(HMONITOR Handle) const;
  // The tests drive the bookkeeping above as the forms do.
  friend struct TScreenTestAccess;

  std::vector<TCustomForm*> FForms;
  TCustomForm* FActiveCustomForm = nullptr;
  TCustomForm* FFocusedForm = nullptr;
  TWinControl* FActiveControl = nullptr;  // the last one reported; only compared, never used
  TNotifyEvent FOnActiveFormChange;
  TNotifyEvent FOnActiveControlChange;
  TCursor FCursor = crDefault;
  std::vector<std::pair<Integer, HCURSOR>> FCursors;  // the program's own
  TOwned<TFont> FHintFont, FMenuFont, FMessageFont, FIconFont;
  mutable std::vector<std::unique_ptr<TMonitor>> FMonitors;
  mutable std::vector<std::unique_ptr<TMonitor>> FRetiredMonitors;
};

class TMouse {
 public:
  TMouse();
  TPoint CursorPos() const;
  void SetCursorPos(const TPoint& Value);
  // The window holding the mouse capture; nullptr for none (setting it releases the capture).
  HWND Capture() const;
  void SetCapture(HWND Value);
  // The distance the pointer moves with a button down before a drag starts; the system's own
  // (SM_CXDRAG) until set.
  Integer DragThreshold() const noexcept { return FDragThreshold; }
  void SetDragThreshold(Integer Value) { FDragThreshold = Value; }
  Boolean DragImmediate() const noexcept { return FDragImmediate; }
  void SetDragImmediate(Boolean Value) { FDragImmediate = Value; }
  Boolean WheelPresent() const;
  Integer WheelScrollLines() const;

 private:
  Integer FDragThreshold = 4;
  Boolean FDragImmediate = true;
};

TScreen* Screen();
TMouse* Mouse();
