// Forms and the application's loop against bare windows and plain loops doing the same work: a
// modal dialog with 20 controls shown modally and closed (and, beside it, the same dialog made and
// freed around it every time), against 21 bare windows made, shown and destroyed around a nested
// GetMessageW loop; ProcessMessages over 100,000 posted messages against a bare PeekMessageW /
// DispatchMessageW loop over the same messages.
// Report the ratio of each Forms_ case to its Plain_ case.
#include "BenchMain.h"

#include "platform/vcl/Vcl.Controls.h"
#include "platform/vcl/Vcl.Forms.h"
#include "platform/win/WindowGeometry.h"

namespace {

constexpr Integer Controls = 20;
// The queue takes 10,000 posted messages at most: the 100,000 come in ten rounds.
constexpr Integer Rounds = 10, PerRound = 10000;
constexpr UINT WM_DONE = WM_USER + 1, WM_WORK = WM_USER + 2;
const char16_t* const BareClass = u"FormsBenchBare";

HWND GTarget = nullptr;
Integer GWorked = 0;

LRESULT BareProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_WORK) {
    ++GWorked;
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

// A control with a window of its own that paints nothing, as the dialog's controls would be.
class TBenchControl : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
};

TForm* MakeDialog() {
  auto* Dialog = CreateObject<TForm>(Application());
  Dialog->SetBorderStyle(bsDialog);
  Dialog->SetPosition(poDesigned);
  Dialog->SetBounds(100, 100, 400, 300);
  for (Integer I = 0; I < Controls; ++I) {
    auto* C = CreateObject<TBenchControl>(Dialog);
    C->SetBounds(10 + (I % 5) * 70, 10 + (I / 5) * 30, 60, 24);
    C->SetParent(Dialog);
  }
  // Closed by the first message its loop takes, as the peer's loop ends on its first one.
  Dialog->SetOnShow([Dialog](TObject*) { PostMessageW(Dialog->Handle(), WM_DONE, 0, 0); });
  Dialog->SetOnMessage([Dialog](TMessage& M) {
    if (M.Msg == WM_DONE) Dialog->SetModalResult(mrOk);
  });
  return Dialog;
}

TForm* GDialog = nullptr;

// The dialog of the program, made once, shown modally and closed.
void BM_Forms_ModalDialog(benchmark::State& State) {
  for (auto _ : State)
    benchmark::DoNotOptimize(GDialog->ShowModal());
}

// The dialog made, shown modally, closed and freed every time.
void BM_Forms_ModalDialogMadeAndFreed(benchmark::State& State) {
  for (auto _ : State) {
    TForm* Dialog = MakeDialog();
    benchmark::DoNotOptimize(Dialog->ShowModal());
    Dialog->Free();
  }
}

void BM_Plain_ModalDialog(benchmark::State& State) {
  for (auto _ : State) {
    const HWND Dialog = CreateWindowExW(0, BareClass, u"", WS_POPUP | WS_CAPTION, 100, 100, 400, 300, nullptr,
                                        nullptr, HInstance, nullptr);
    for (Integer I = 0; I < Controls; ++I)
      CreateWindowExW(0, BareClass, u"", WS_CHILD | WS_VISIBLE, 10 + (I % 5) * 70, 10 + (I / 5) * 30, 60, 24,
                      Dialog, nullptr, HInstance, nullptr);
    ShowWindow(Dialog, SW_SHOW);
    PostMessageW(Dialog, WM_DONE, 0, 0);
    MSG M;
    while (GetMessageW(&M, nullptr, 0, 0) > 0) {
      if (M.message == WM_DONE) break;
      TranslateMessage(&M);
      DispatchMessageW(&M);
    }
    ShowWindow(Dialog, SW_HIDE);
    DestroyWindow(Dialog);
  }
}

void PostRound() {
  for (Integer I = 0; I < PerRound; ++I)
    PostMessageW(GTarget, WM_WORK, WPARAM(I), 0);
}

void BM_Forms_ProcessMessages(benchmark::State& State) {
  for (auto _ : State) {
    for (Integer R = 0; R < Rounds; ++R) {
      State.PauseTiming();
      PostRound();
      State.ResumeTiming();
      Application()->ProcessMessages();
    }
  }
  benchmark::DoNotOptimize(GWorked);
}

void BM_Plain_ProcessMessages(benchmark::State& State) {
  for (auto _ : State) {
    for (Integer R = 0; R < Rounds; ++R) {
      State.PauseTiming();
      PostRound();
      State.ResumeTiming();
      MSG M;
      while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&M);
    }
  }
  benchmark::DoNotOptimize(GWorked);
}

void Drain() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&M);
}

}  // namespace

BENCHMARK(BM_Forms_ModalDialog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Forms_ModalDialogMadeAndFreed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_ModalDialog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Forms_ProcessMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_ProcessMessages)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("OXC_BACKEND", "headless", 1);
  auto Prepare = [] {
    SetScreenSurface(1920, 1080, 96);
    WNDCLASSW C{};
    C.lpfnWndProc = BareProc;
    C.hInstance = HInstance;
    C.lpszClassName = BareClass;
    RegisterClassW(&C);
    GTarget =
        CreateWindowExW(0, BareClass, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HInstance, nullptr);
    Application()->Initialize();
    GDialog = MakeDialog();
    GDialog->HandleNeeded();
    Drain();
    return 0;
  };
  auto Finish = [] {
    Drain();
    DestroyWindow(GTarget);
    Application()->DestroyComponents();
  };
  return oxBenchMain(argc, argv, "bare windows and plain loops", Prepare, Finish);
}
