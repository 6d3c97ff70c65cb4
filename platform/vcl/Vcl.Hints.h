// Hints: the hint window (a top-most popup that never takes the activation), the record a control
// edits before its hint shows (CM_HINTSHOW), and the application's hint logic: the pause of rest
// over a hinted control, the short pause from one to the next while a hint shows, the hide pause,
// and cancelling on a key or a press.
#pragma once

#include "platform/rtl/System.Classes.h"
#include "platform/vcl/Vcl.Controls.h"

class THintWindow : public TCustomControl {
  OXC_CLASS(THintWindow, TCustomControl)
 public:
  explicit THintWindow(TComponent* AOwner = nullptr);
  ~THintWindow() override;
  virtual void ActivateHint(const TRect& Rect, const UnicodeString& AHint);
  virtual void ActivateHintData(const TRect& Rect, const UnicodeString& AHint, void* AData);
  virtual TRect CalcHintRect(Integer MaxWidth, const UnicodeString& AHint, void* AData);
  virtual void ReleaseHandle();
};

// A hint window class: makes a hint window of that class for an owner. HintWindowClassOf<T> is
// the value of class T.
using THintWindowClass = THintWindow* (*)(TComponent* AOwner);
template <class T>
THintWindow* HintWindowClassOf(TComponent* AOwner) {
  return CreateObject<T>(AOwner);
}

// What CM_HINTSHOW hands the control (LParam points at it): the control edits it, or refuses the
// hint by answering non-zero.
struct THintInfo {
  TControl* HintControl = nullptr;
  THintWindowClass HintWindowClass = nullptr;
  TPoint HintPos;  // screen
  Integer HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  TRect CursorRect;  // client coordinates of HintControl; leaving it hides the hint
  TPoint CursorPos;  // client coordinates of HintControl
  Integer ReshowTimeout = 0;
  Integer HideTimeout = 0;
  UnicodeString HintStr;
  void* HintData = nullptr;
};

// The text before "|" is the short hint (tooltips), the text after it the long one (status bars);
// without "|" both are the whole text.
UnicodeString GetShortHint(const UnicodeString& Hint);
UnicodeString GetLongHint(const UnicodeString& Hint);

// The application's hint logic. The application owns one and forwards its hint properties to it;
// its message loop shows it every message before dispatching (MessageSeen).
class THintMonitor {
 public:
  THintMonitor();
  ~THintMonitor();
  THintMonitor(const THintMonitor&) = delete;
  THintMonitor& operator=(const THintMonitor&) = delete;

  Boolean ShowHint() const noexcept { return FShowHint; }
  void SetShowHint(Boolean Value);
  Integer HintPause() const noexcept { return FHintPause; }
  void SetHintPause(Integer Value) { FHintPause = Value; }
  Integer HintShortPause() const noexcept { return FHintShortPause; }
  void SetHintShortPause(Integer Value) { FHintShortPause = Value; }
  Integer HintHidePause() const noexcept { return FHintHidePause; }
  void SetHintHidePause(Integer Value) { FHintHidePause = Value; }
  TColor HintColor() const noexcept { return FHintColor; }
  void SetHintColor(TColor Value) { FHintColor = Value; }
  Boolean HintShortCuts() const noexcept { return FHintShortCuts; }
  void SetHintShortCuts(Boolean Value) { FHintShortCuts = Value; }
  THintWindowClass HintWindowClass() const noexcept { return FHintWindowClass; }
  void SetHintWindowClass(THintWindowClass Value);

  // The long hint of the control under the pointer (the application's Hint); OnHintChanged runs
  // after every change, where the application fires its OnHint.
  const UnicodeString& Hint() const noexcept { return FHint; }
  void SetHint(const UnicodeString& Value);
  const TEvent<void()>& OnHintChanged() const noexcept { return FOnHintChanged; }
  void SetOnHintChanged(TEvent<void()> Value) { FOnHintChanged = std::move(Value); }

  // Every message the application's loop takes, before it is dispatched: pointer moves start or
  // move the hint timing, keys, presses and the wheel cancel the hint.
  void MessageSeen(const MSG& Msg);
  // Shows the hint of the control at the screen point now.
  void ActivateHint(const TPoint& CursorPos);
  // Hides the hint and forgets the control; the next rest starts over with HintPause.
  void CancelHint();
  // Hides the hint shown, keeping the control (no new hint until the pointer leaves it).
  void HideHint();
  // The hint window while one exists.
  THintWindow* HintWindow() const noexcept;

 private:
  Boolean FShowHint = true;
  Integer FHintPause = 500;
  Integer FHintShortPause = 50;
  Integer FHintHidePause = 2500;
  TColor FHintColor = clInfoBk;
  Boolean FHintShortCuts = true;
  THintWindowClass FHintWindowClass = HintWindowClassOf<THintWindow>;
  UnicodeString FHint;
  TEvent<void()> FOnHintChanged;
};
