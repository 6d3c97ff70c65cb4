#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Threading.h"
#include "OXC/Base/OXC.Utils.Messaging.h"
#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Thread.h"

namespace {

class TWorker {
 public:
  explicit TWorker(std::function<void()> Body) : FThread(std::move(Body)) {}
  ~TWorker() { FThread.join(); }

 private:
  std::thread FThread;
};

// A window method that records what it got and answers WM_USER with WParam + 1.
struct TReceiver {
  std::vector<UINT> Seen;
  std::vector<Cardinal> Threads;
  HWND Wnd = nullptr;
  void WndProc(TMessage& M) {
    Seen.push_back(M.Msg);
    Threads.push_back(CurrentThreadId());
    if (M.Msg == WM_USER)
      M.Result = static_cast<LRESULT>(M.WParam + 1);
    else
      oxWndDefaultProc(Wnd, M);
  }
};

LRESULT OtherProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  return DefWindowProcW(Wnd, Msg, W, L);
}

TEST(OXCMessaging, UtilityWindowsRunTheirMethodAndShareOneClass) {
  TReceiver R;
  const HWND A = oxWndCreate(u"OXCMessagingTest", true, u"first", TWndMethod(&R, &TReceiver::WndProc));
  ASSERT_NE(A, nullptr);
  R.Wnd = A;
  const HWND B = oxWndCreate(u"OXCMessagingTest", false);
  ASSERT_NE(B, nullptr);

  WNDCLASSW Class;
  ASSERT_TRUE(GetClassInfoW(HInstance, u"OXCMessagingTest", &Class));
  EXPECT_EQ(Class.lpfnWndProc, &DefWindowProcW);
  EXPECT_EQ(GetWindowLongPtrW(A, GWL_STYLE), static_cast<LONG>(WS_POPUP));
  EXPECT_EQ(GetWindowLongPtrW(A, GWL_EXSTYLE), static_cast<LONG>(WS_EX_TOOLWINDOW));
  // Without a method the window keeps the default procedure.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(B, GWLP_WNDPROC)), &DefWindowProcW);

  EXPECT_EQ(oxWndSendMessage(A, WM_USER, 41, 0), 42);
  EXPECT_EQ(oxWndSendMessage(A, WM_NCCREATE, 0, 0), 1);  // through the default procedure
  EXPECT_EQ(R.Seen, (std::vector<UINT>{WM_USER, WM_NCCREATE}));

  const auto Method = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(A, GWLP_WNDPROC));
  EXPECT_TRUE(IsObjectInstance(Method));
  R.Seen.clear();
  oxWndFree(A);
  EXPECT_FALSE(IsWindow(A));
  EXPECT_EQ(R.Seen, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  // The method behind the procedure is released with the window.
  R.Seen.clear();
  EXPECT_EQ(CallWindowProcW(Method, A, WM_USER, 1, 0), 0);
  EXPECT_TRUE(R.Seen.empty());

  oxWndFree(B);
  oxWndFree(nullptr);
  oxWndFree(B);  // a handle that names no window any more
  EXPECT_TRUE(UnregisterClassW(u"OXCMessagingTest", HInstance));
}

TEST(OXCMessaging, AClassOfTheNameWithAnotherProcedureIsRegisteredAnew) {
  WNDCLASSW Other;
  Other.lpfnWndProc = OtherProc;
  Other.lpszClassName = u"OXCMessagingOther";
  ASSERT_NE(RegisterClassW(&Other), 0);
  const HWND W = oxWndCreate(u"OXCMessagingOther", true);
  ASSERT_NE(W, nullptr);
  WNDCLASSW Class;
  ASSERT_TRUE(GetClassInfoW(HInstance, u"OXCMessagingOther", &Class));
  EXPECT_EQ(Class.lpfnWndProc, &DefWindowProcW);
  oxWndFree(W);
  EXPECT_TRUE(UnregisterClassW(u"OXCMessagingOther", HInstance));

  // Without a class name the windows are of the utility class.
  const HWND U = oxWndCreate(u"", true);
  ASSERT_NE(U, nullptr);
  EXPECT_TRUE(GetClassInfoW(HInstance, OXCMessagingConst::SUtilWindowClass, &Class));
  oxWndFree(U);
}

TEST(OXCMessaging, WindowsAreMadeOnlyOnTheMainThread) {
  UnicodeString Message;
  HWND Made = nullptr;
  {
    TWorker W([&] {
      try {
        Made = oxWndCreate(u"OXCMessagingTest", true);
      } catch (const EInvalidOperation& E) {
        Message = E.Message();
      }
    });
  }
  EXPECT_EQ(Made, nullptr);
  EXPECT_EQ(Message, u"Cannot create window in non-main thread");
}

// The main thread's wait, with the slices that time out passing on a virtual clock: until the
// worker is done a slice is a real wait (which the worker's calls and messages end), afterwards
// every slice times out at once.
struct TVirtualSlices {
  static inline TVirtualSlices* Active = nullptr;
  std::shared_ptr<TVirtualClock> Clock = std::make_shared<TVirtualClock>(1000);
  TClockOverride Override{Clock};
  TOXCMainThreadWaitProc Saved = oxMainThreadWait;
  std::atomic<bool> WorkerDone{false};
  std::vector<Cardinal> TimedOut;

  TVirtualSlices() {
    Active = this;
    oxMainThreadWait = [](Cardinal Count, const HANDLE* Handles, Cardinal Ms) -> Cardinal {
      TVirtualSlices& S = *Active;
      if (!S.WorkerDone) {
        const Cardinal R = S.Saved(Count, Handles, 10000);
        if (R != WAIT_TIMEOUT) return R;
      }
      S.TimedOut.push_back(Ms);
      S.Clock->Advance(Ms);
      return WAIT_TIMEOUT;
    };
  }
  ~TVirtualSlices() {
    oxMainThreadWait = Saved;
    Active = nullptr;
  }
};

TEST(OXCMessaging, AMainThreadWaitServesQueuedCallsBlockingCallsAndSentMessages) {
  ASSERT_TRUE(oxIsMainThread());
  TReceiver R;
  const HWND Wnd = oxWndCreate(u"OXCMessagingTest", true, {}, TWndMethod(&R, &TReceiver::WndProc));
  R.Wnd = Wnd;
  auto Never = MakeOwned<TOXCEvent>();
  std::vector<int> Ran;
  LRESULT Sent = 0;
  TWaitResult Result;
  Cardinal Elapsed;
  std::vector<Cardinal> Slices;
  {
    TVirtualSlices V;
    const Cardinal Start = TThread::GetTickCount();
    TWorker W([&] {
      TThread::Queue(nullptr, TThreadProcedure([&] { Ran.push_back(1); }));
      TThread::Synchronize(nullptr, TThreadProcedure([&] { Ran.push_back(2); }));
      Sent = oxWndSendMessage(Wnd, WM_USER, 6, 0);  // blocks until the main thread handled it
      V.WorkerDone = true;
      TThread::Queue(nullptr, TThreadProcedure([] {}));  // ends the real slice in progress
    });
    Result = oxWaitForObject(Never->Handle(), 250);
    Elapsed = TThread::GetTickCount() - Start;
    Slices = V.TimedOut;
  }
  EXPECT_EQ(Result, wrTimeout);
  EXPECT_EQ(Ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(Sent, 7);
  ASSERT_EQ(R.Threads.size(), 1u);
  EXPECT_EQ(R.Threads[0], CurrentThreadId());
  // Every slice is min(time-out, 100): the wait ends after the third, at 300 ms.
  EXPECT_EQ(Slices, (std::vector<Cardinal>{100, 100, 100}));
  EXPECT_EQ(Elapsed, 300u);
  oxWndFree(Wnd);
}

TEST(OXCMessaging, AWorkerSendingToTheMainThreadIsServedByAnEventWait) {
  TReceiver R;
  const HWND Wnd = oxWndCreate(u"OXCMessagingTest", true, {}, TWndMethod(&R, &TReceiver::WndProc));
  R.Wnd = Wnd;
  auto Done = MakeOwned<TOXCEvent>();
  std::atomic<LRESULT> Sent{0};
  Boolean Signalled;
  {
    TWorker W([&] {
      Sent = oxWndSendMessage(Wnd, WM_USER, 1, 0);
      Done->Signal();
    });
    // Only a wait that delivers sent messages lets the worker reach its signal.
    Signalled = Done->WaitFor(10000);
  }
  EXPECT_TRUE(Signalled);
  EXPECT_EQ(Sent.load(), 2);
  EXPECT_EQ(R.Threads, (std::vector<Cardinal>{CurrentThreadId()}));
  oxWndFree(Wnd);
}

}  // namespace
