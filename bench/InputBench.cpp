// Input of the window core against bare loops over the same data: 100,000 pointer moves injected
// over a window holding 200 children, each hit-tested, answered with WM_NCHITTEST and
// WM_SETCURSOR and dispatched as WM_MOUSEMOVE, against a walk over the 200 rectangles finding
// the topmost under each point; and 100,000 key pairs through the device path, TranslateMessage
// and DispatchMessageW against a bare lookup of the keys in a layout table.
// Report the ratio of each Window_ case to its Bare_ case (the moves should stay within 5x).
#include "BenchMain.h"

#include <vector>

#include "platform/backend/headless/Headless.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowGeometry.h"

namespace {

constexpr Integer Width = 1920, Height = 1080, Children = 200, Moves = 100000, Keys = 100000;

RECT ChildRect(Integer I) {
  const Integer X = (I % 20) * 95 + 5, Y = (I / 20) * 105 + 5;
  return {X, Y, X + 90, Y + 100};
}

POINT MovePoint(Integer I) {
  return {(I * 37) % Width, (I * 53) % Height};
}

Integer Dispatched = 0;

LRESULT CountProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_MOUSEMOVE || Msg == WM_CHAR || Msg == WM_KEYDOWN) ++Dispatched;
  return DefWindowProcW(Wnd, Msg, wParam, lParam);
}

HWND Top = nullptr;

void Pump() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&M);
    DispatchMessageW(&M);
  }
}

void BM_Window_PointerMoves(benchmark::State& State) {
  for (auto _ : State) {
    for (Integer I = 0; I < Moves; ++I) {
      const POINT P = MovePoint(I);
      Headless::MovePointer(P.x, P.y);
      Pump();
    }
    benchmark::DoNotOptimize(Dispatched);
  }
}

void BM_Bare_PointerMoves(benchmark::State& State) {
  std::vector<RECT> Rects;
  for (Integer I = Children - 1; I >= 0; --I)
    Rects.push_back(ChildRect(I));  // topmost first, as the window core keeps them
  for (auto _ : State) {
    Integer Hits = 0;
    for (Integer I = 0; I < Moves; ++I) {
      const POINT P = MovePoint(I);
      for (const RECT& R : Rects)
        if (P.x >= R.left && P.x < R.right && P.y >= R.top && P.y < R.bottom) {
          ++Hits;
          break;
        }
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(Hits);
  }
}

constexpr UINT KeyCycle[] = {'A', 'S', 'D', 'F', 'J', 'K', 'L', '1', '2', VK_SPACE};

void BM_Window_KeyPairs(benchmark::State& State) {
  for (auto _ : State) {
    for (Integer I = 0; I < Keys; ++I) {
      const UINT K = KeyCycle[I % 10];
      Headless::Key(K, true);
      Headless::Key(K, false);
      Pump();
    }
    benchmark::DoNotOptimize(Dispatched);
  }
}

void BM_Bare_KeyPairs(benchmark::State& State) {
  struct TEntry {
    UINT Vk;
    char16_t Char;
  };
  const std::vector<TEntry> Table = {{'A', u'a'}, {'S', u's'}, {'D', u'd'}, {'F', u'f'}, {'J', u'j'},
                                     {'K', u'k'}, {'L', u'l'}, {'1', u'1'}, {'2', u'2'}, {VK_SPACE, u' '}};
  for (auto _ : State) {
    Integer Sum = 0;
    for (Integer I = 0; I < Keys; ++I) {
      const UINT K = KeyCycle[I % 10];
      for (const TEntry& E : Table)
        if (E.Vk == K) {
          Sum += E.Char;
          break;
        }
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(Sum);
  }
}

}  // namespace

BENCHMARK(BM_Window_PointerMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_PointerMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_KeyPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_KeyPairs)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("OXC_BACKEND", "headless", 1);
  auto Prepare = [] {
    SetScreenSurface(Width, Height, 96);
    WNDCLASSW C{};
    C.lpfnWndProc = CountProc;
    C.hInstance = HInstance;
    C.lpszClassName = u"InputBench";
    if (!RegisterClassW(&C)) return 1;
    Top = CreateWindowExW(0, u"InputBench", u"", WS_POPUP | WS_VISIBLE, 0, 0, Width, Height, nullptr, nullptr,
                          HInstance, nullptr);
    if (!Top) return 1;
    for (Integer I = 0; I < Children; ++I) {
      const RECT R = ChildRect(I);
      if (!CreateWindowExW(0, u"InputBench", u"", WS_CHILD | WS_VISIBLE, R.left, R.top, R.right - R.left,
                           R.bottom - R.top, Top, nullptr, HInstance, nullptr))
        return 1;
    }
    SetFocus(Top);
    Pump();
    return 0;
  };
  auto Finish = [] {
    if (Top) DestroyWindow(Top);
  };
  return oxBenchMain(argc, argv, "bare loops over the same rectangles and keys", Prepare, Finish);
}
