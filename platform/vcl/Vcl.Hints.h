// Hints: the hint window (a top-most popup that never takes the activation), the record a control
// edits before its hint shows (CM_HINTSHOW), and the application's hint logic: the pause of rest
// over a hinted control, the short pause from one to the next while a hint shows, the hide pause,
// and cancelling on a key, a press, the wheel or the application's deactivation.
//
// The logic runs on timers of the thread (no window of its own), so it follows the process clock
// and tests drive it on virtual time.
#pragma once

#include <memory>

#include "platform/rtl/System.Classes.h"
#include "platform/vcl/Vcl.Controls.h"

// The tooltip window: the caption on the hint colour in the screen's hint font, within a
// one-pixel frame (NCPaint; a descendant that draws its own frame empties it). Clicks go through
// it to the window below. It stays hidden until ActivateHint shows it without taking the
// activation.
class THintWindow : public TCustomControl {
  OXC_CLASS(THintWindow, TCustomControl)
 public:
  // The text's inset from the window's edges: the frame, then the padding.
  static constexpr Integer FrameWidth = 1;
  static constexpr Integer PaddingX = 2;
  static constexpr Integer PaddingY = 1;

  explicit THintWindow(TComponent* AOwner = nullptr);
  ~THintWindow() override;
  // Rect in screen coordinates (as CalcHintRect's size moved to the place): the window takes the
  // caption and the rectangle, moved onto the monitor it lies most on, and shows topmost without
  // taking the activation.
  virtual void ActivateHint(const TRect& Rect, const UnicodeString& AHint);
  virtual void ActivateHintData(const TRect& Rect, const UnicodeString& AHint, void* AData);
  // The size of the hint for the text broken into lines within MaxWidth, margins included, as a
  // rectangle at (0, 0).
  virtual TRect CalcHintRect(Integer MaxWidth, const UnicodeString& AHint, void* AData);
  // Destroys the window; the next ActivateHint makes it again.
  virtual void ReleaseHandle();
  // Hides it without taking anything away.
  void HideHint();
  Boolean HintShowing() const;

  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Paint() override;
  // The one-pixel frame over the window's edge, after Paint.
  virtual void NCPaint(HDC DC);
  void PaintWindow(HDC DC) override;
};

// A hint window class: makes a hint window of that class for an owner. HintWindowClassOf<T> is
// the value of class T.
using THintWindowClass = THintWindow* (*)(TComponent* AOwner);
template <class T>
THintWindow* HintWindowClassOf(TComponent* AOwner) {
  return CreateObject<T>(AOwner);
}

// What CM_HINTSHOW hands the control (LParam points at it): the control edits it, or refuses the
// hint by answering non-zero. Before that, when the pause starts, CM_HINTSHOWPAUSE asks the
// control for it: WParam is 1 when a hint showed on the way (the short pause), LParam points at
// the pause in milliseconds, which the control may change.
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
  // move the hint timing (over a frame or a caption there is no hint), keys, presses and the
  // wheel cancel the hint.
  void MessageSeen(const MSG& Msg);
  // Shows the hint of the control at the screen point now.
  void ActivateHint(const TPoint& CursorPos);
  // Hides the hint and forgets the control; the next rest starts over with HintPause.
  void CancelHint();
  // Hides the hint shown, keeping the control (no new hint until the pointer leaves it).
  void HideHint();
  // The hint window while one exists.
  THintWindow* HintWindow() const noexcept { return FHintWindow.get(); }
  // The control whose hint is timed or shown; nullptr for none.
  TControl* HintControl() const noexcept { return FHintControl; }
  // Whether the hint window shows now.
  Boolean HintShowing() const;

 private:
  class TControlWatch;
  enum class TTimerKind : uint8_t { Show, Hide, Reshow };
  friend void HintTimerTick(THintMonitor* Monitor, Integer Kind);

  void MouseMoved(const MSG& Msg);
  void SetHintControl(TControl* Control);
  void StartTimer(TTimerKind Kind, Integer Elapse);
  void StopTimer(TTimerKind Kind);
  void StopTimers();
  void TimerFired(TTimerKind Kind);
  // Shows the hint of the hint control at the pointer, after its CM_HINTSHOW; false when none
  // shows.
  Boolean ShowHintNow(const TPoint& CursorPos);
  void HideWindow();
  THintWindow* WindowOfClass(THintWindowClass Class);

  Boolean FShowHint = true;
  Integer FHintPause = 500;
  Integer FHintShortPause = 50;
  Integer FHintHidePause = 2500;
  TColor FHintColor = clInfoBk;
  Boolean FHintShortCuts = true;
  THintWindowClass FHintWindowClass = HintWindowClassOf<THintWindow>;
  UnicodeString FHint;
  TEvent<void()> FOnHintChanged;

  TControl* FHintControl = nullptr;
  TOwned<TControlWatch> FWatch;  // forgets FHintControl when it is freed
  TOwned<THintWindow> FHintWindow;
  THintWindowClass FHintWindowMadeBy = nullptr;
  // A hint showed on the way here: the next hinted control waits only HintShortPause.
  Boolean FHintActive = false;
  // The hint of this control was shown and hidden, or refused: nothing more until the pointer
  // leaves it.
  Boolean FHintDone = false;
  TRect FCursorRect;  // screen coordinates
  UINT_PTR FTimers[3] = {0, 0, 0};
};
