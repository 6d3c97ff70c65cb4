// The application object and its events components (Vcl.Forms.h).
#include <algorithm>
#include <cstdio>

#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Thread.h"
#include "platform/vcl/Vcl.Forms.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/SystemSettings.h"
#include "platform/win/WindowGeometry.h"

namespace {

const char16_t* const SApplicationClass = u"TApplication";
// The idle timer of the action updates, on the application's window.
constexpr UINT_PTR ActionTimerId = 1;

}  // namespace

TApplication* Application() {
  // Never destroyed: forms, windows and the screen may still refer to it while the program ends.
  static TApplication* Instance = CreateObject<TApplication>();
  return Instance;
}

TApplication::TApplication() : TComponent(nullptr), ErrorBox(MessageBoxW) {
  // The screen lives at least as long as the application.
  (void)Screen();
  FHints.SetOnHintChanged([this] { HintChanged(); });
}

TApplication::~TApplication() {
  if (FHandle && IsWindow(FHandle)) DestroyWindow(FHandle);
}

void TApplication::Initialize() {
  SetDisplayLostHandler(&TApplication::DisplayLostHandler);
}

void TApplication::FormCreated(TCustomForm* Form) {
  if (auto* F = dynamic_cast<TForm*>(Form); F && !FMainForm) {
    FMainForm = F;
    F->HandleNeeded();
  }
}

void TApplication::ResetState() {
  FTerminated = false;
  FExitCode = 0;
  FMainForm = nullptr;
  FModalLevel = 0;
  FDisplayLost = false;
  FActionTimerRunning = false;
  // Made again on demand: the window of a run that is over goes with it.
  if (FHandle && IsWindow(FHandle)) DestroyWindow(FHandle);
  FHandle = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The window

LRESULT TApplication::WindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TApplication* App = Application();
  switch (Msg) {
    case WM_ACTIVATEAPP:
      App->SetActive(WParam != 0);
      return 0;
    case WM_TIMER:
      if (WParam == ActionTimerId) {
        KillTimer(Wnd, ActionTimerId);
        App->FActionTimerRunning = false;
        App->UpdateActions();
        return 0;
      }
      break;
    case WM_CLOSE:
      // Closing the application's window closes the main form.
      if (App->FMainForm) App->FMainForm->Close();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

HWND TApplication::Handle() {
  if (!FHandle) {
    WNDCLASSW Existing;
    if (!GetClassInfoW(HInstance, SApplicationClass, &Existing)) {
      WNDCLASSW C{};
      C.lpfnWndProc = &TApplication::WindowProc;
      C.hInstance = HInstance;
      C.lpszClassName = SApplicationClass;
      RegisterClassW(&C);
    }
    // A hidden top-level window (not a message-only one), so that it hears the broadcasts.
    FHandle = CreateWindowExW(WS_EX_TOOLWINDOW, SApplicationClass, FTitle.c_str(), WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, HInstance, nullptr);
  }
  return FHandle;
}

void TApplication::SetTitle(const UnicodeString& Value) {
  FTitle = Value;
  if (FHandle) SetWindowTextW(FHandle, Value.c_str());
}

void TApplication::SetActive(Boolean Value) {
  if (FActive == Value) return;
  FActive = Value;
  if (Value) {
    if (FOnActivate) FOnActivate(this);
    ForEvents([this](TApplicationEvents* E) {
      if (E->FOnActivate) E->FOnActivate(this);
    });
  } else {
    // Nothing of ours is active: no hint stays, no form is the active one.
    CancelHint();
    Screen()->SetActiveCustomForm(nullptr);
    if (FOnDeactivate) FOnDeactivate(this);
    ForEvents([this](TApplicationEvents* E) {
      if (E->FOnDeactivate) E->FOnDeactivate(this);
    });
  }
}

void TApplication::Minimize() {
  if (FMainForm && FMainForm->HandleAllocated()) ShowWindow(FMainForm->Handle(), SW_MINIMIZE);
}

void TApplication::Restore() {
  if (FMainForm && FMainForm->HandleAllocated() && IsIconic(FMainForm->Handle()))
    ShowWindow(FMainForm->Handle(), SW_RESTORE);
}

void TApplication::BringToFront() {
  TCustomForm* F = Screen()->ActiveCustomForm();
  if (!F) F = FMainForm;
  if (F && F->HandleAllocated() && F->Visible()) {
    SetWindowPos(F->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetActiveWindow(F->Handle());
  }
}

// ---------------------------------------------------------------------------------------------
// Events components

template <class F>
void TApplication::ForEvents(F&& Call) {
  // A copy: a handler may make or free events components.
  const std::vector<TApplicationEvents*> List = FEvents;
  for (TApplicationEvents* E : List)
    if (std::find(FEvents.begin(), FEvents.end(), E) != FEvents.end()) Call(E);
}

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner) {
  Application()->FEvents.push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
  auto& L = Application()->FEvents;
  L.erase(std::remove(L.begin(), L.end(), this), L.end());
}

void TApplication::HintChanged() {
  if (FOnHint) FOnHint(this);
  ForEvents([this](TApplicationEvents* E) {
    if (E->FOnHint) E->FOnHint(this);
  });
}

void TApplication::ModalStarted() {
  ++FModalLevel;
  if (FOnModalBegin) FOnModalBegin(this);
  ForEvents([this](TApplicationEvents* E) {
    if (E->FOnModalBegin) E->FOnModalBegin(this);
  });
}

void TApplication::ModalFinished() {
  if (FModalLevel > 0) --FModalLevel;
  if (FOnModalEnd) FOnModalEnd(this);
  ForEvents([this](TApplicationEvents* E) {
    if (E->FOnModalEnd) E->FOnModalEnd(this);
  });
}

// ---------------------------------------------------------------------------------------------
// Exceptions

void TApplication::HandleException(TObject* Sender) {
  const std::exception_ptr Current = std::current_exception();
  if (!Current) return;
  try {
    std::rethrow_exception(Current);
  } catch (const EAbort&) {
    // The silent exception ends an operation and says nothing.
  } catch (const Exception& E) {
    Boolean Heard = false;
    if (FOnException) {
      FOnException(Sender, E);
      Heard = true;
    }
    ForEvents([&](TApplicationEvents* A) {
      if (A->FOnException) {
        A->FOnException(Sender, E);
        Heard = true;
      }
    });
    if (!Heard) ShowException(E);
  } catch (const std::exception& E) {
    // Not one of ours: shown with the same box, under a class name of its own.
    ShowException(Exception(UTF8ToString(E.what())));
  }
}

void TApplication::ShowException(const Exception& E) {
  UnicodeString Text = E.Message();
  std::fprintf(stderr, "application: %s: %s\n", StringToUTF8(E.ClassName()).c_str(),
               StringToUTF8(Text).c_str());
  if (!Text.empty() && Text.back() != u'.') Text += u'.';
  const UnicodeString Caption = FTitle;
  HWND Owner = nullptr;
  if (TCustomForm* F = Screen()->ActiveCustomForm(); F && F->HandleAllocated()) Owner = F->Handle();
  if (ErrorBox) ErrorBox(Owner, Text.c_str(), Caption.c_str(), MB_OK | MB_ICONERROR);
}

// ---------------------------------------------------------------------------------------------
// The loop

Boolean TApplication::IsShortCut(MSG& Msg) {
  Boolean Handled = false;
  if (FOnShortCut) FOnShortCut(Msg, Handled);
  ForEvents([&](TApplicationEvents* E) {
    if (!Handled && E->FOnShortCut) E->FOnShortCut(Msg, Handled);
  });
  return Handled;
}

Boolean TApplication::ProcessMessage(MSG& Msg) {
  if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Msg.message == WM_QUIT) {
    FTerminated = true;
    FExitCode = Integer(Msg.wParam);
    // A modal loop hands the quit on, so that every loop around it ends as well.
    if (FModalLevel > 0) PostQuitMessage(Integer(Msg.wParam));
    return true;
  }
  FHints.MessageSeen(Msg);
  Boolean Handled = false;
  if (FOnMessage) FOnMessage(Msg, Handled);
  if (!FEvents.empty())
    ForEvents([&](TApplicationEvents* E) {
      if (E->FOnMessage) E->FOnMessage(Msg, Handled);
    });
  if (Handled) return true;
  if ((Msg.message == WM_KEYDOWN || Msg.message == WM_SYSKEYDOWN) && IsShortCut(Msg)) return true;
  if (IsKeyMsg(Msg)) return true;
  TranslateMessage(&Msg);
  DispatchMessageW(&Msg);
  return true;
}

void TApplication::HandleMessage() {
  try {
    MSG Msg;
    if (!ProcessMessage(Msg)) Idle();
  } catch (...) {
    HandleException(this);
  }
}

void TApplication::ProcessMessages() {
  MSG Msg;
  while (ProcessMessage(Msg)) {
  }
  CheckSynchronize();
}

void TApplication::UpdateActions() {
  // A form may close or free another one while it updates: each is looked up again before its turn.
  std::vector<TCustomForm*> Forms;
  for (Integer I = 0; I < Screen()->CustomFormCount(); ++I)
    Forms.push_back(Screen()->CustomForms(I));
  for (TCustomForm* F : Forms) {
    Boolean Still = false;
    for (Integer I = 0; I < Screen()->CustomFormCount() && !Still; ++I)
      Still = Screen()->CustomForms(I) == F;
    if (Still && F->HandleAllocated() && IsWindowVisible(F->Handle()) && IsWindowEnabled(F->Handle()))
      F->Perform(CM_UPDATEACTIONS, 0, 0);
  }
}

void TApplication::Idle() {
  Boolean Done = true;
  try {
    // A copy: the handler may replace itself.
    if (FOnIdle) {
      const TIdleEvent Handler = FOnIdle;
      Handler(this, Done);
    }
    ForEvents([&](TApplicationEvents* E) {
      if (E->FOnIdle) E->FOnIdle(this, Done);
    });
    if (Done) {
      if (FActionUpdateDelay <= 0) {
        UpdateActions();
      } else if (!FActionTimerRunning) {
        FActionTimerRunning = true;
        SetTimer(Handle(), ActionTimerId, UINT(FActionUpdateDelay), nullptr);
      }
    }
  } catch (...) {
    HandleException(this);
  }
  if (CheckSynchronize()) Done = false;
  if (Done && !FTerminated) WaitMessage();
}

void TApplication::Run() {
  if (!FMainForm) return;
  if (FShowMainForm) {
    try {
      if (FMainForm->WindowState() == wsMinimized)
        FMainForm->Show();
      else
        FMainForm->SetVisible(true);
    } catch (...) {
      HandleException(this);
    }
  }
  while (!FTerminated)
    HandleMessage();
}

void TApplication::Terminate() {
  PostQuitMessage(FExitCode);
}

// ---------------------------------------------------------------------------------------------
// The lost display

void TApplication::DisplayLostHandler() {
  Application()->DisplayLost();
}

void TApplication::DisplayLost() {
  if (FDisplayLost) return;
  FDisplayLost = true;
  FExitCode = 1;
  try {
    if (FOnDisplayLost) FOnDisplayLost(this);
  } catch (...) {
    HandleException(this);
  }
  // No display is left to ask on: the loops end without a close question, the modal ones first.
  FTerminated = true;
  PostQuitMessage(1);
}
