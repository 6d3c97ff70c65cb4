#pragma once
#include <vector>

#include "platform/rtl/System.Classes.h"
#include "platform/win/Messages.h"

// A form: a named component that takes window messages. Its window is made on first need.
class TForm : public TComponent {
  OXC_PUBLISHED_CLASS(TForm, TComponent)
 public:
  explicit TForm(TComponent* AOwner = nullptr);
  ~TForm() override;
  const UnicodeString& Caption() const noexcept { return FCaption; }
  void SetCaption(const UnicodeString& Value) { FCaption = Value; }
  Boolean HandleAllocated() const noexcept { return FHandleAllocated; }
  void HandleNeeded() { FHandleAllocated = true; }
  // Delivers a message synchronously to WndProc, making the window first.
  LRESULT Perform(UINT Msg, WPARAM wParam, LPARAM lParam);
  // Messages that no handler took; forms of other subsystems override it.
  virtual void WndProc(TMessage& Message);
  const TEvent<void(TMessage&)>& OnMessage() const noexcept { return FOnMessage; }
  void SetOnMessage(TEvent<void(TMessage&)> Value) { FOnMessage = std::move(Value); }

 private:
  UnicodeString FCaption;
  Boolean FHandleAllocated = false;
  TEvent<void(TMessage&)> FOnMessage;
};

// The list of open forms, in creation order.
class TScreen {
 public:
  Integer FormCount() const noexcept { return static_cast<Integer>(FForms.size()); }
  TForm* Forms(Integer Index) const { return FForms.at(static_cast<size_t>(Index)); }

 private:
  friend class TForm;
  std::vector<TForm*> FForms;
};

class TApplication {
 public:
  TForm* MainForm() const noexcept { return FMainForm; }
  void SetMainForm(TForm* Value) { FMainForm = Value; }

 private:
  friend class TForm;
  TForm* FMainForm = nullptr;
};

TScreen* Screen();
TApplication* Application();
