// The control tree against plain loops doing the same work: aligning 1,000 controls (Realign)
// against a loop computing the same rectangles; CM_FONTCHANGED broadcast through 1,000 controls
// against a loop of virtual calls; painting a form with 200 windowless controls (invalidate, the
// paint, each control's clip, origin and canvas) against filling the same 200 rectangles and the
// background straight into the window's DC.
// Report the ratio of each Controls_ case to its Plain_ case.
#include "BenchMain.h"

#include <vector>

#include "platform/vcl/Vcl.Controls.h"
#include "platform/vcl/Vcl.Forms.h"
#include "platform/win/Painting.h"

namespace {

// Side leaves room to spare: 250 one-pixel strips per edge take 500 of the 4000 pixels in each
// direction, so the rectangle left for later controls never becomes empty.
constexpr Integer Many = 1000, Painted = 200, Side = 4000;
// Prepare and the plain loop both pick the alignment as Kinds[I % 4], so a change of order here
// reaches both sides.
constexpr TAlign Kinds[] = {alTop, alBottom, alLeft, alRight};

// A windowless control that fills itself, as most controls paint.
class TFilled : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;

 protected:
  // Coordinates are the control's own, from (0, 0), wherever it sits on the form.
  void Paint() override {
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(TRect(0, 0, Width(), Height()));
  }
};

// Built by Prepare and shared by the benchmarks, which leave them in place for the next one.
TOwned<TWinControl> GAligned, GBroadcast;
TOwned<TForm> GForm;

// Lays out 20 columns of 50-pixel cells, each holding a 40-pixel square behind a 5-pixel margin. I
// = 27 is column 7, row 1, giving (355, 55, 395, 95). The 200 rectangles fill 10 rows, which fits
// the 1000 x 500 form exactly.
TRect PaintedRect(Integer I) {
  const Integer X = (I % 20) * 50 + 5, Y = (I / 20) * 50 + 5;
  return {X, Y, X + 40, Y + 40};
}

void BM_Controls_Realign(benchmark::State& State) {
  for (auto _ : State) {
    // Every pass moves each control, so the rectangles are set, not only compared.
    GAligned->Padding()->SetLeft(GAligned->Padding()->Left() ? 0 : 1);
    benchmark::DoNotOptimize(GAligned->Controls(0)->Left());
  }
}

// Each control cuts a one-pixel strip from R and leaves the rest to the next. With Pad = 1, R
// starts as (1, 0, 4000, 4000), the first four strips are (1, 0, 4000, 1), (1, 3999, 4000, 4000),
// (1, 1, 2, 3999) and (3999, 1, 4000, 3999), and R ends as (2, 1, 3999, 3999).
void BM_Plain_Realign(benchmark::State& State) {
  std::vector<TRect> Rects(Many);
  Integer Pad = 0;
  for (auto _ : State) {
    Pad = Pad ? 0 : 1;
    TRect R(Pad, 0, Side, Side);
    for (Integer I = 0; I < Many; ++I) {
      TRect& Out = Rects[size_t(I)];
      switch (Kinds[I % 4]) {
        case alTop:
          Out = TRect(R.Left, R.Top, R.Right, R.Top + 1);
          R.Top += 1;
          break;
        case alBottom:
          Out = TRect(R.Left, R.Bottom - 1, R.Right, R.Bottom);
          R.Bottom -= 1;
          break;
        case alLeft:
          Out = TRect(R.Left, R.Top, R.Left + 1, R.Bottom);
          R.Left += 1;
          break;
        default:
          Out = TRect(R.Right - 1, R.Top, R.Right, R.Bottom);
          R.Right -= 1;
          break;
      }
    }
    benchmark::DoNotOptimize(Rects.data());
    // Makes the compiler treat the stored rectangles as read, so the writes cannot be dropped.
    benchmark::ClobberMemory();
  }
}

void BM_Controls_BroadcastFontChanged(benchmark::State& State) {
  for (auto _ : State) {
    // Built anew in each pass, so no Result carries over from the broadcast before.
    TMessage M{CM_FONTCHANGED, 0, 0, 0};
    GBroadcast->Broadcast(M);
    benchmark::DoNotOptimize(M.Result);
  }
}

struct TPlainBase {
  virtual ~TPlainBase() = default;
  virtual LRESULT Handle(UINT Msg) = 0;
};
struct TPlainControl : TPlainBase {
  Integer Count = 0;
  LRESULT Handle(UINT Msg) override {
    // The comparison adds 0 or 1, which gives the call an effect to keep.
    Count += Msg == CM_FONTCHANGED;
    return 0;
  }
};

void BM_Plain_BroadcastFontChanged(benchmark::State& State) {
  std::vector<std::unique_ptr<TPlainBase>> List;
  for (Integer I = 0; I < Many; ++I)
    List.push_back(std::make_unique<TPlainControl>());
  for (auto _ : State) {
    LRESULT R = 0;
    // A non-zero result would end the walk early; TPlainControl returns 0, so all 1,000 are
    // called.
    for (auto& C : List)
      if ((R = C->Handle(CM_FONTCHANGED)) != 0) break;
    benchmark::DoNotOptimize(R);
  }
}

// Empties the queue without waiting: PeekMessageW returns false once nothing is left.
void Pump() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&M);
}

void BM_Controls_PaintForm(benchmark::State& State) {
  for (auto _ : State) {
    GForm->Invalidate();
    // Forces the paint inside the pass; otherwise repeated invalidations would merge into one
    // pending paint.
    GForm->Update();
  }
  Pump();
}

void BM_Plain_PaintForm(benchmark::State& State) {
  const HWND Wnd = GForm->Handle();
  // The same blue and red as the form and TFilled. Both brushes are made once, outside the timing,
  // and deleted after the loop.
  const HBRUSH Back = CreateSolidBrush(RGB(0, 0, 255));
  const HBRUSH Fill = CreateSolidBrush(RGB(255, 0, 0));
  for (auto _ : State) {
    const HDC DC = GetDC(Wnd);
    RECT All{0, 0, GForm->Width(), GForm->Height()};
    FillRect(DC, &All, Back);
    for (Integer I = 0; I < Painted; ++I) {
      const TRect R = PaintedRect(I);
      const RECT W{R.Left, R.Top, R.Right, R.Bottom};
      FillRect(DC, &W, Fill);
    }
    ReleaseDC(Wnd, DC);
  }
  Pump();
  DeleteObject(Fill);
  DeleteObject(Back);
}

}  // namespace

BENCHMARK(BM_Controls_Realign)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_Realign)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Controls_BroadcastFontChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_BroadcastFontChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Controls_PaintForm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_PaintForm)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  setenv("OXC_BACKEND", "headless", 1);
  auto Prepare = [] {
    SetScreenSurface(1920, 1080, 96);
    GAligned = MakeOwned<TWinControl>();
    GAligned->SetBounds(0, 0, Side, Side);
    // Holds back alignment while the children are added, so the list is aligned once at
    // EnableAlign rather than again for each new child.
    GAligned->DisableAlign();
    for (Integer I = 0; I < Many; ++I) {
      auto* C = CreateObject<TGraphicControl>(GAligned.get());
      // The size of 1 becomes the strip's thickness, matching the one-pixel steps of the plain
      // loop.
      C->SetBounds(0, I, 1, 1);
      C->SetAlign(Kinds[I % 4]);
      C->SetParent(GAligned.get());
    }
    GAligned->EnableAlign();
    GBroadcast = MakeOwned<TWinControl>();
    for (Integer I = 0; I < Many; ++I)
      CreateObject<TGraphicControl>(GBroadcast.get())->SetParent(GBroadcast.get());
    GForm = MakeOwned<TForm>();
    GForm->SetBounds(0, 0, 1000, 500);
    GForm->SetColor(clBlue);
    for (Integer I = 0; I < Painted; ++I) {
      auto* C = CreateObject<TFilled>(GForm.get());
      C->SetBoundsRect(PaintedRect(I));
      C->SetParent(GForm.get());
    }
    GForm->Show();
    // Handles the messages that showing the form queued before any timing starts.
    Pump();
    return 0;
  };
  // Frees the trees here, not in the destructors of the globals after main.
  auto Finish = [] {
    GForm.reset();
    GBroadcast.reset();
    GAligned.reset();
  };
  return oxBenchMain(argc, argv, "plain loops", Prepare, Finish);
}
