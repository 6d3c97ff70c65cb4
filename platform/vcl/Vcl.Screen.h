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

// One monitor of the list; the screen owns it and replaces the list when the monitors change.
class TMonitor {
 public:
  HMONITOR Handle() const noexcept { return FHandle; }
  Integer MonitorNum() const noexcept { return FMonitorNum; }
  TRect BoundsRect() const;
  TRect WorkareaRect() const;
  Boolean Primary() const;
  Integer PixelsPerInch() const;
  Integer Left() const { return BoundsRect().Left; }
  Integer Top() const { return BoundsRect().Top; }
  Integer Width() const { return BoundsRect().Width(); }
  Integer Height() const { return BoundsRect().Height(); }

 private:
  friend class TScreen;
  TMonitor(HMONITOR Handle, Integer Num) : FHandle(Handle), FMonitorNum(Num) {}
  HMONITOR FHandle = nullptr;
  Integer FMonitorNum = 0;
};

class TScreen {
 public:
  TScreen();
  ~TScreen();
  TScreen(const TScreen&) = delete;
  TScreen& operator=(const TScreen&) = delete;

  // ---- Forms (creation order); Forms counts TForm descendants, CustomForms every form.
  Integer FormCount() const noexcept;
  TForm* Forms(Integer Index) const;
  Integer CustomFormCount() const noexcept;
  TCustomForm* CustomForms(Integer Index) const;
  TForm* ActiveForm() const noexcept;
  TCustomForm* ActiveCustomForm() const noexcept { return FActiveCustomForm; }
  TWinControl* ActiveControl() const noexcept { return FActiveControl; }
  // The form whose window holds the keyboard focus; nullptr while none of ours has it.
  TCustomForm* FocusedForm() const noexcept { return FFocusedForm; }
  const TNotifyEvent& OnActiveFormChange() const noexcept { return FOnActiveFormChange; }
  void SetOnActiveFormChange(TNotifyEvent Value) { FOnActiveFormChange = std::move(Value); }
  const TNotifyEvent& OnActiveControlChange() const noexcept { return FOnActiveControlChange; }
  void SetOnActiveControlChange(TNotifyEvent Value) { FOnActiveControlChange = std::move(Value); }

  // ---- Cursors
  TCursor Cursor() const noexcept { return FCursor; }
  void SetCursor(TCursor Value);
  HCURSOR Cursors(Integer Index) const;
  void SetCursors(Integer Index, HCURSOR Handle);

  // ---- Fonts
  TFont* HintFont() const noexcept { return FHintFont.get(); }
  TFont* MenuFont() const noexcept { return FMenuFont.get(); }
  TFont* MessageFont() const noexcept { return FMessageFont.get(); }
  TFont* IconFont() const noexcept { return FIconFont.get(); }

  // ---- Geometry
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

  std::vector<TCustomForm*> FForms;
  TCustomForm* FActiveCustomForm = nullptr;
  TCustomForm* FFocusedForm = nullptr;
  TWinControl* FActiveControl = nullptr;
  TNotifyEvent FOnActiveFormChange;
  TNotifyEvent FOnActiveControlChange;
  TCursor FCursor = crDefault;
  TOwned<TFont> FHintFont, FMenuFont, FMessageFont, FIconFont;
  mutable std::vector<std::unique_ptr<TMonitor>> FMonitors;
};

class TMouse {
 public:
  TPoint CursorPos() const;
  void SetCursorPos(const TPoint& Value);
  // The window holding the mouse capture; nullptr for none.
  HWND Capture() const;
  void SetCapture(HWND Value);
  Integer DragThreshold() const noexcept { return FDragThreshold; }
  void SetDragThreshold(Integer Value) { FDragThreshold = Value; }
  Boolean DragImmediate() const noexcept { return FDragImmediate; }
  void SetDragImmediate(Boolean Value) { FDragImmediate = Value; }
  Boolean WheelPresent() const;
  Integer WheelScrollLines() const;

 private:
  Integer FDragThreshold = 5;
  Boolean FDragImmediate = true;
};

TScreen* Screen();
TMouse* Mouse();
