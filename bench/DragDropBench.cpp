// An in-process drag against direct calls of the same drop target: 10,000 pointer moves over a
// registered window, each taken by the drag loop (device event, hit test, QueryContinueDrag,
// DragOver, GiveFeedback and the cursor), against 10,000 plain DragOver calls of the target.
// Reported as the ratio of the Drag_ case to the Direct_ case; there is no goal.
#include "BenchMain.h"

#include "platform/backend/headless/Headless.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Ole.h"
#include "platform/win/WindowGeometry.h"

namespace {

constexpr Integer Steps = 10000;

class TCountTarget : public TInterfacedObject, public IDropTarget {
  OXC_CLASS(TCountTarget, TInterfacedObject)
 public:
  HRESULT DragEnter(IDataObject*, DWORD, POINT, DWORD* Effect) override {
    *Effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINT Point, DWORD* Effect) override {
    Sum += Point.x;
    ++Overs;
    *Effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject*, DWORD, POINT, DWORD* Effect) override {
    *Effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  Int64 Sum = 0;
  Int64 Overs = 0;
};

// Moves the pointer to and fro over the target at each question, then lets the button go.
class TMovingSource : public TInterfacedObject, public IDropSource {
  OXC_CLASS(TMovingSource, TInterfacedObject)
 public:
  HRESULT QueryContinueDrag(Boolean EscapePressed, DWORD KeyState) override {
    if (EscapePressed) return DRAGDROP_S_CANCEL;
    if (!(KeyState & MK_LBUTTON)) return DRAGDROP_S_DROP;
    if (FStep < Steps + 1)
      Headless::MovePointer(101 - (FStep++ % 2), 100);  // never where the pointer already is
    else
      Headless::Button(0, false);
    return S_OK;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  Integer FStep = 0;
};

class TNoData : public TInterfacedObject, public IDataObject {
  OXC_CLASS(TNoData, TInterfacedObject)
 public:
  HRESULT GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, Boolean) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(Cardinal, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, Cardinal, IAdviseSink*, Cardinal*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(Cardinal) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

HWND Window = nullptr;
TIntfPtr<TCountTarget> Target;
TIntfPtr<TNoData> Data;

void Pump() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&M);
}

// Each side reports the DragOver calls an iteration made.
void CountOvers(benchmark::State& State, Int64 Before) {
  State.counters["DragOvers"] =
      benchmark::Counter(double(Target->Overs - Before), benchmark::Counter::kAvgIterations);
}

void BM_Drag_DragOverSteps(benchmark::State& State) {
  const Int64 Before = Target->Overs;
  for (auto _ : State) {
    Headless::MovePointer(100, 100);
    Pump();  // the press takes the point the pointer has when it is given
    Headless::Button(0, true);
    Pump();
    TIntfPtr<TMovingSource> Source(new TMovingSource);
    DWORD Effect = DROPEFFECT_NONE;
    const HRESULT R = DoDragDrop(Data.Get(), Source.Get(), DROPEFFECT_COPY, &Effect);
    if (R != DRAGDROP_S_DROP) State.SkipWithError("the drag did not drop");
    benchmark::DoNotOptimize(Target->Sum);
  }
  CountOvers(State, Before);
}

void BM_Direct_DragOverSteps(benchmark::State& State) {
  const Int64 Before = Target->Overs;
  IDropTarget* T = Target.Get();
  for (auto _ : State) {
    DWORD Effect = DROPEFFECT_COPY;
    T->DragEnter(Data.Get(), MK_LBUTTON, {100, 100}, &Effect);
    for (Integer I = 0; I < Steps; ++I) {
      Effect = DROPEFFECT_COPY;
      T->DragOver(MK_LBUTTON, {100 + (I % 2), 100}, &Effect);
      benchmark::ClobberMemory();
    }
    Effect = DROPEFFECT_COPY;
    T->Drop(Data.Get(), 0, {100, 100}, &Effect);
    benchmark::DoNotOptimize(Target->Sum);
  }
  CountOvers(State, Before);
}

}  // namespace

BENCHMARK(BM_Drag_DragOverSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Direct_DragOverSteps)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("OXC_BACKEND", "headless", 1);
  auto Prepare = [] {
    SetScreenSurface(640, 480, 96);
    WNDCLASSW C{};
    C.lpfnWndProc = DefWindowProcW;
    C.hInstance = HInstance;
    C.lpszClassName = u"DragDropBench";
    if (!RegisterClassW(&C)) return 1;
    Window = CreateWindowExW(0, u"DragDropBench", u"", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                             nullptr, HInstance, nullptr);
    if (!Window) return 1;
    Target = TIntfPtr<TCountTarget>(new TCountTarget);
    Data = TIntfPtr<TNoData>(new TNoData);
    if (RegisterDragDrop(Window, Target.Get()) != S_OK) return 1;
    Pump();
    return 0;
  };
  auto Finish = [] {
    if (Window) DestroyWindow(Window);
    Target = nullptr;
    Data = nullptr;
  };
  return oxBenchMain(argc, argv, "direct calls of the same IDropTarget", Prepare, Finish);
}
