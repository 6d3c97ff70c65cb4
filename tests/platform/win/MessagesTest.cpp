/*
 * Exercises the window, message queue, timer and wait functions of the message layer by causing
 * messages and checking what arrives, in which order, on which thread and with which error code. A
 * TTestWindow logs what its procedure receives and lets a handler supplied by the test answer it.
 * Work on a second thread runs in a TWorker, whose destructor joins, so plain variables written by
 * the worker are read only after its block has closed. The calling thread's queue outlives a
 * single test, so the fixture drains it before and after each one. Timer tests put a virtual clock
 * in place, and periods pass only when a test advances it.
 */
#include <gtest/gtest.h>

#include "TestWait.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.Thread.h"
#include "platform/win/Messages.h"

namespace {

// Tests also create windows of this class directly, with a null creation parameter; Proc then
// finds no object and leaves those windows to the default procedure.
constexpr const char16_t* TestClass = u"MessagesTestWindow";

// The thread is part of the record so that a test can tell a handler run by the window's owner
// from one run by the sender.
struct TSeen {
  HWND Wnd;
  UINT Msg;
  WPARAM W;
  LPARAM L;
  Cardinal Thread;
  // Memberwise equality lets a test compare a whole log with an expected vector in one step, the
  // thread included.
  friend bool operator==(const TSeen&, const TSeen&) = default;
};

// A window of the test class. Its procedure logs every message, lets the test's handler answer
// it (true: answered, with Message.Result) and hands the rest to the default procedure.
class TTestWindow {
 public:
  using THandler = std::function<bool(TMessage&)>;

  // Proc already runs inside CreateWindowExW, before FHandle is assigned, so a handler given here
  // must not use Handle() during the creation messages. Handlers that need the handle are set
  // later through SetHandler.
  explicit TTestWindow(HWND Parent = nullptr, DWORD Style = 0, THandler Handler = nullptr)
      : FHandler(std::move(Handler)) {
    EnsureClass();
    // The last argument comes back as lpCreateParams in WM_NCCREATE, where Proc takes it to link
    // the window with this object. If creation fails, Handle() returns null.
    FHandle = CreateWindowExW(0, TestClass, u"test", Style, 0, 0, 0, 0, Parent, nullptr, HInstance, this);
  }
  ~TTestWindow() {
    // The window may already be gone through its parent, WM_CLOSE or a direct DestroyWindow.
    // Otherwise the call runs Proc for this object once more, which works because the members
    // still exist while the destructor body runs.
    if (IsWindow(FHandle)) DestroyWindow(FHandle);
  }
  // The window keeps the address of this object in GWLP_USERDATA, so a copy would share the handle
  // without being the object that Proc logs to.
  TTestWindow(const TTestWindow&) = delete;
  TTestWindow& operator=(const TTestWindow&) = delete;

  HWND Handle() const { return FHandle; }
  // Takes effect from the next message: Proc works on its own copy of the handler, so a handler
  // that is running is not destroyed by being replaced.
  void SetHandler(THandler H) {
    std::lock_guard G(FLock);
    FHandler = std::move(H);
  }
  // Reduces the log to message numbers for tests that care only about order.
  std::vector<UINT> Messages() {
    std::lock_guard G(FLock);
    std::vector<UINT> R;
    for (const TSeen& S : FSeen)
      R.push_back(S.Msg);
    return R;
  }
  // Returns a copy made under the lock, so later messages do not change what the caller is
  // comparing.
  std::vector<TSeen> Seen() {
    std::lock_guard G(FLock);
    return FSeen;
  }
  // Usually called after construction, to keep the creation messages out of the expected log.
  void ClearLog() {
    std::lock_guard G(FLock);
    FSeen.clear();
  }

  static void EnsureClass() {
    WNDCLASSW C;
    // The registration outlasts the window that caused it, so later calls stop here. C serves only
    // as a place for the answer and is reset before it is filled in for registration.
    if (GetClassInfoW(HInstance, TestClass, &C)) return;
    C = WNDCLASSW{};
    C.lpfnWndProc = Proc;
    C.hInstance = HInstance;
    C.lpszClassName = TestClass;
    // A fatal assertion returns from this function only; a constructor that called it goes on and
    // its window creation then has no class to find.
    ASSERT_NE(RegisterClassW(&C), 0);
  }

  // Links window and object on WM_NCCREATE, logs the message, then asks the handler and falls back
  // to the default procedure. It is static because a window procedure is a plain function pointer,
  // so the object has to be found through the window.
  static LRESULT Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
    // The link is stored before it is read below, so WM_NCCREATE itself is logged as the first
    // message.
    if (Msg == WM_NCCREATE)
      SetWindowLongPtrW(Wnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(L)->lpCreateParams));
    auto* Self = reinterpret_cast<TTestWindow*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    // Taken by windows created without a TTestWindow behind them, whose stored pointer is null.
    if (!Self) return DefWindowProcW(Wnd, Msg, W, L);
    // The handler is copied under the lock and called after the lock is released. A handler may
    // destroy or message its own window, which enters Proc again on the same thread, and
    // std::mutex cannot be locked twice by one thread.
    THandler Handler;
    {
      std::lock_guard G(Self->FLock);
      // Logging comes before handling, so messages caused by a handler stand after the one that
      // caused them, as in WM_CLOSE, WM_DESTROY, WM_NCDESTROY.
      Self->FSeen.push_back({Wnd, Msg, W, L, CurrentThreadId()});
      Handler = Self->FHandler;
    }
    // The handler gets its own record with Result 0. Changes it makes to the parameters do not
    // reach the default procedure, which is given the original W and L.
    TMessage M{Msg, W, L, 0};
    if (Handler && Handler(M)) return M.Result;
    return DefWindowProcW(Wnd, Msg, W, L);
  }

 private:
  HWND FHandle = nullptr;
  // Guards FSeen and FHandler, which Proc uses on the window's thread while a test may read or
  // replace them from its own.
  std::mutex FLock;
  std::vector<TSeen> FSeen;
  THandler FHandler;
};

// The thread starts on construction and is joined on destruction, so whatever Body captures by
// reference must be declared before the worker. Tests put the worker in an inner block to fix the
// point at which it has ended.
class TWorker {
 public:
  explicit TWorker(std::function<void()> Body) : FThread(std::move(Body)) {}
  ~TWorker() { FThread.join(); }

 private:
  std::thread FThread;
};

// Takes every message of the calling thread's queue that is there now, dispatching each.
std::vector<MSG> Drain(HWND Filter = nullptr) {
  std::vector<MSG> R;
  MSG M;
  // Handlers run during the loop, so messages they post are taken as well. Due timer ticks come
  // out here too, since the message range is open.
  while (PeekMessageW(&M, Filter, 0, 0, PM_REMOVE)) {
    R.push_back(M);
    DispatchMessageW(&M);
  }
  return R;
}

class Messages : public testing::Test {
 protected:
  void SetUp() override {
    // The queued and synchronized calls tested below are served on the main thread. If this fails,
    // gtest skips the test body.
    ASSERT_EQ(CurrentThreadId(), MainThreadID());
    // Messages left behind by an earlier test would otherwise show up in this test's expectations.
    Drain();
  }
  void TearDown() override { Drain(); }
};

// ---------------------------------------------------------------------------------------------
// Classes

LRESULT OtherProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  // Gives tests a procedure with an address different from TTestWindow::Proc, so GetClassInfoW can
  // be checked to return the registered one.
  return DefWindowProcW(Wnd, Msg, W, L);
}

// One class is addressed in three spellings, and the refused second registration must leave the
// first record in place.
TEST_F(Messages, ClassesAreRegisteredOnceByNameIgnoringCase) {
  WNDCLASSW C;
  C.lpfnWndProc = OtherProc;
  // A nonzero style shows later that the value in Info came from the registered record.
  C.style = 8;
  C.lpszClassName = u"Messages.Alpha";
  const ATOM Atom = RegisterClassW(&C);
  ASSERT_NE(Atom, 0);

  WNDCLASSW Again = C;
  Again.lpszClassName = u"MESSAGES.ALPHA";
  // Cleared first so that the code read afterwards must have been set by the call under test; the
  // same pattern recurs below.
  SetLastError(0);
  EXPECT_EQ(RegisterClassW(&Again), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  const char16_t* Asked = u"messages.alpha";
  WNDCLASSW Info;
  ASSERT_TRUE(GetClassInfoW(HInstance, Asked, &Info));
  EXPECT_EQ(Info.lpfnWndProc, &OtherProc);
  EXPECT_EQ(Info.style, 8u);
  // Compares pointers, not text: the record names the class by the string the caller asked with,
  // not by the spelling used at registration.
  EXPECT_EQ(Info.lpszClassName, Asked);

  // A class stays while windows of it live.
  HWND W = CreateWindowExW(0, u"Messages.Alpha", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, HInstance,
                           nullptr);
  ASSERT_NE(W, nullptr);
  // The refusal leaves the class registered, so the same call succeeds once the window has been
  // destroyed.
  EXPECT_FALSE(UnregisterClassW(u"Messages.Alpha", HInstance));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  EXPECT_TRUE(DestroyWindow(W));
  EXPECT_TRUE(UnregisterClassW(u"Messages.Alpha", HInstance));
  EXPECT_FALSE(GetClassInfoW(HInstance, Asked, &Info));
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_FALSE(UnregisterClassW(u"Messages.Alpha", HInstance));
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_EQ(
      CreateWindowExW(0, u"Messages.Alpha", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, HInstance, nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

// Each row spoils one field and keeps the other usable, so a refusal can be traced to that field.
TEST_F(Messages, IncompleteClassRecordsAreRefused) {
  struct TCase {
    const char16_t* Name;
    WNDPROC Proc;
  };
  const TCase Cases[] = {{nullptr, OtherProc}, {u"", OtherProc}, {u"Messages.NoProc", nullptr}};
  for (const TCase& Case : Cases) {
    WNDCLASSW C;
    C.lpszClassName = Case.Name;
    C.lpfnWndProc = Case.Proc;
    SetLastError(0);
    EXPECT_EQ(RegisterClassW(&C), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(RegisterClassW(nullptr), 0);
}

// ---------------------------------------------------------------------------------------------
// Windows

TEST_F(Messages, CreationAndDestructionSendTheirMessagesInTreeOrder) {
  // One list shared by the handlers of four windows, because separate logs could not show the
  // order between windows.
  std::vector<std::pair<HWND, UINT>> Order;
  std::vector<UnicodeString> Created;
  // Makes a handler bound to one window. Self is captured by value since the returned lambda
  // outlives this call, while Order is reached by reference.
  auto Record = [&](HWND Self) {
    return [&, Self](TMessage& M) {
      // Other messages are ignored, and the handler returns false so that the default processing
      // of destruction still takes place.
      if (M.Msg == WM_DESTROY || M.Msg == WM_NCDESTROY) Order.emplace_back(Self, M.Msg);
      return false;
    };
  };
  // This handler has to go in through the constructor, as the creation messages are over before
  // SetHandler could be called.
  auto Parent = std::make_unique<TTestWindow>(nullptr, 0, [&](TMessage& M) {
    if (M.Msg == WM_NCCREATE || M.Msg == WM_CREATE) {
      // For both messages LParam points to the creation record. The strings are copied into
      // Created, giving MessagesTestWindow/test once for each message.
      auto* CS = reinterpret_cast<CREATESTRUCTW*>(M.LParam);
      Created.push_back(UnicodeString(CS->lpszClass) + u"/" + CS->lpszName);
    }
    return false;
  });
  ASSERT_NE(Parent->Handle(), nullptr);
  // The client area is sized between the two, and the window told its size and place after them.
  EXPECT_EQ(Parent->Messages(), (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(Created, (std::vector<UnicodeString>{u"MessagesTestWindow/test", u"MessagesTestWindow/test"}));
  EXPECT_EQ(reinterpret_cast<TTestWindow*>(GetWindowLongPtrW(Parent->Handle(), GWLP_USERDATA)), Parent.get());

  // Creation order matters here: B is made after A, so it is the topmost sibling and the first of
  // the two to be destroyed.
  TTestWindow A(Parent->Handle(), WS_CHILD);
  TTestWindow B(Parent->Handle(), WS_CHILD);
  TTestWindow Grand(A.Handle(), WS_CHILD);
  EXPECT_EQ(GetParent(A.Handle()), Parent->Handle());
  EXPECT_EQ(GetParent(Grand.Handle()), A.Handle());
  EXPECT_EQ(GetParent(Parent->Handle()), nullptr);
  // Set only after the whole tree exists. For the parent this also replaces the handler that
  // recorded creation.
  for (TTestWindow* W : {Parent.get(), &A, &B, &Grand})
    W->SetHandler(Record(W->Handle()));

  const HWND P = Parent->Handle();
  EXPECT_TRUE(DestroyWindow(P));
  // The parent first, then its children, the later (topmost) child first; each subtree
  // finishes before the next begins, and WM_NCDESTROY comes once the children are gone.
  const std::vector<std::pair<HWND, UINT>> Expected = {{P, WM_DESTROY},
                                                       {B.Handle(), WM_DESTROY},
                                                       {B.Handle(), WM_NCDESTROY},
                                                       {A.Handle(), WM_DESTROY},
                                                       {Grand.Handle(), WM_DESTROY},
                                                       {Grand.Handle(), WM_NCDESTROY},
                                                       {A.Handle(), WM_NCDESTROY},
                                                       {P, WM_NCDESTROY}};
  // Traced: P starts, B finishes as a leaf, A starts, Grand finishes, A finishes, and P finishes
  // last.
  EXPECT_EQ(Order, Expected);
  for (HWND W : {P, A.Handle(), B.Handle(), Grand.Handle()})
    EXPECT_FALSE(IsWindow(W));

  // A handle that named a destroyed window is refused everywhere and never names a new one.
  TTestWindow Next;
  EXPECT_NE(Next.Handle(), P);
  SetLastError(0);
  // A result of 0 could also be a handler's answer, so the error code is what proves the refusal.
  EXPECT_EQ(SendMessageW(P, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessageW(P, WM_USER, 0, 0));
  EXPECT_EQ(GetWindowLongPtrW(P, GWLP_WNDPROC), 0);
  EXPECT_FALSE(DestroyWindow(P));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Covers three ways for creation to fail: the procedure's answer, an exception in the procedure,
// and an unusable parent. After the first two, unregistering the class serves as the test that no
// window was left.
TEST_F(Messages, CreationCanBeRefusedOrFail) {
  TTestWindow::EnsureClass();
  struct TCase {
    UINT Msg;
    LRESULT Answer;
  };
  // The two messages refuse with different values: 0 for WM_NCCREATE and -1 for WM_CREATE.
  for (const TCase& C : {TCase{WM_NCCREATE, 0}, TCase{WM_CREATE, -1}}) {
    // The procedure has no object to hold the case, so each window receives it through
    // lpCreateParams.
    struct TRefuser {
      static LRESULT Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
        if (Msg == WM_NCCREATE || Msg == WM_CREATE) {
          const auto& Case = *static_cast<const TCase*>(reinterpret_cast<CREATESTRUCTW*>(L)->lpCreateParams);
          // In the WM_CREATE row, WM_NCCREATE does not match and goes to the default procedure,
          // which lets creation proceed to the second message.
          if (Msg == Case.Msg) return Case.Answer;
        }
        return DefWindowProcW(Wnd, Msg, W, L);
      }
    };
    WNDCLASSW Class;
    Class.lpfnWndProc = TRefuser::Proc;
    Class.lpszClassName = u"Messages.Refuser";
    ASSERT_NE(RegisterClassW(&Class), 0);
    EXPECT_EQ(CreateWindowExW(0, u"Messages.Refuser", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, HInstance,
                              const_cast<TCase*>(&C)),
              nullptr);
    // The refused window is gone: nothing keeps the class.
    EXPECT_TRUE(UnregisterClassW(u"Messages.Refuser", HInstance));
  }

  // A handler that raises during creation: the error passes on and no window is left.
  std::vector<HWND> Made;
  {
    // The window dies with this block; its stale handle is used further down as a parent that no
    // longer exists.
    TTestWindow Probe;
    Made.push_back(Probe.Handle());
  }
  struct TThrower {
    static LRESULT Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
      if (Msg == WM_CREATE) throw EInvalidOperation(u"no");
      return DefWindowProcW(Wnd, Msg, W, L);
    }
  };
  WNDCLASSW Class;
  Class.lpfnWndProc = TThrower::Proc;
  Class.lpszClassName = u"Messages.Thrower";
  ASSERT_NE(RegisterClassW(&Class), 0);
  EXPECT_THROW(
      CreateWindowExW(0, u"Messages.Thrower", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, HInstance, nullptr),
      EInvalidOperation);
  // Succeeds only when no window of the class is alive, so it proves that the exception did not
  // leave a half-made one.
  EXPECT_TRUE(UnregisterClassW(u"Messages.Thrower", HInstance));

  // A child needs a parent.
  SetLastError(0);
  // A missing parent and a destroyed parent are told apart: the first is an invalid parameter, the
  // second an invalid window handle.
  EXPECT_EQ(
      CreateWindowExW(0, TestClass, nullptr, WS_CHILD, 0, 0, 0, 0, nullptr, nullptr, HInstance, nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(
      CreateWindowExW(0, TestClass, nullptr, WS_CHILD, 0, 0, 0, 0, Made[0], nullptr, HInstance, nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Messages, DestroyingAgainWhileBeingDestroyedSendsNothingTwice) {
  TTestWindow W;
  // The nested DestroyWindow reports success but starts no second round of messages. The handler
  // then returns false, and the outer destruction goes on to WM_NCDESTROY.
  W.SetHandler([&](TMessage& M) {
    if (M.Msg == WM_DESTROY) {
      EXPECT_TRUE(DestroyWindow(W.Handle()));
    }
    return false;
  });
  W.ClearLog();
  // The default procedure destroys a window on WM_CLOSE.
  SendMessageW(W.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(W.Handle()));
  EXPECT_EQ(W.Messages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(Messages, WindowProceduresAreReplaceableWithMethodsAndTheDefaultBehindThem) {
  TTestWindow::EnsureClass();  // the window below is made without the helper class
  HWND W = CreateWindowExW(WS_EX_TOOLWINDOW, TestClass, nullptr, WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           HInstance, nullptr);
  ASSERT_NE(W, nullptr);
  // WS_POPUP is the top bit of the 32-bit style, so as a LONG it is negative; the cast makes the
  // expected value match the signed result.
  EXPECT_EQ(GetWindowLongPtrW(W, GWL_STYLE), static_cast<LONG>(WS_POPUP));
  EXPECT_EQ(GetWindowLongPtrW(W, GWL_EXSTYLE), static_cast<LONG>(WS_EX_TOOLWINDOW));

  std::vector<UINT> Seen;
  WNDPROC Previous = nullptr;
  // Holds Previous by pointer because the receiver has to exist before the old procedure is known:
  // SetWindowLongPtrW returns that only when the new one is installed.
  struct TReceiver {
    std::vector<UINT>* Seen;
    WNDPROC* Previous;
    HWND Wnd;
    void WndProc(TMessage& M) {
      Seen->push_back(M.Msg);
      if (M.Msg == WM_USER) {
        // Answered without calling Previous, so the result comes from the method alone: 40 + 2
        // gives 42.
        M.Result = static_cast<LRESULT>(M.WParam + M.LParam);
        return;
      }
      M.Result = CallWindowProcW(*Previous, Wnd, M.Msg, M.WParam, M.LParam);
    }
  } Receiver{&Seen, &Previous, W};
  // Wraps the method in a plain WNDPROC value. The receiver must stay alive for as long as the
  // window or a caller can still use that value.
  const WNDPROC Instance = MakeObjectInstance(TWndMethod(&Receiver, &TReceiver::WndProc));
  EXPECT_TRUE(IsObjectInstance(Instance));
  EXPECT_FALSE(IsObjectInstance(&DefWindowProcW));
  Previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(W, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Instance)));
  EXPECT_EQ(Previous, &TTestWindow::Proc);  // the class's procedure
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(W, GWLP_WNDPROC)), Instance);

  EXPECT_EQ(SendMessageW(W, WM_USER, 40, 2), 42);
  // Calls the instance directly and not through the window, giving 1 + 2 = 3 and the second
  // WM_USER in Seen.
  EXPECT_EQ(CallWindowProcW(Instance, W, WM_USER, 1, 2), 3);

  // A procedure value of 0 and unknown indices are refused.
  SetLastError(0);
  // The refused call leaves the instance installed; the WM_CLOSE that Seen records later depends
  // on it.
  EXPECT_EQ(SetWindowLongPtrW(W, GWLP_WNDPROC, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetWindowLongPtrW(W, 12345), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  // The setter returns the value it replaces, which is 0 for the first id, so 77 appears only when
  // the index is read back.
  EXPECT_EQ(SetWindowLongPtrW(W, GWLP_ID, 77), 0);
  EXPECT_EQ(GetWindowLongPtrW(W, GWLP_ID), 77);

  // WM_CLOSE reaches the default procedure through the chain and destroys the window.
  SendMessageW(W, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(W));
  EXPECT_EQ(Seen, (std::vector<UINT>{WM_USER, WM_USER, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));

  // A released instance is never called.
  FreeObjectInstance(Instance);
  Seen.clear();
  // The same call gave 3 before the release; now it yields 0 and the receiver logs nothing.
  EXPECT_EQ(CallWindowProcW(Instance, W, WM_USER, 1, 2), 0);
  EXPECT_TRUE(Seen.empty());
  FreeObjectInstance(Instance);  // twice, or nil, is harmless
  FreeObjectInstance(nullptr);
  EXPECT_EQ(CallWindowProcW(nullptr, W, WM_USER, 1, 2), 0);
}

// ---------------------------------------------------------------------------------------------
// Posting and retrieval

TEST_F(Messages, PeekTakesPostedMessagesInOrderThroughItsFilters) {
  TTestWindow A;
  TTestWindow Child(A.Handle(), WS_CHILD);
  TTestWindow B;
  // As a filter, the handle value -1 selects messages posted to the thread with no window.
  const HWND ThreadOnly = reinterpret_cast<HWND>(NativeInt(-1));
  struct TCase {
    HWND Filter;
    // Both 0 means no range limit. Otherwise both ends are included: WM_USER + 2 to WM_USER + 3
    // takes two messages.
    UINT Min, Max;
    std::vector<UINT> Taken;  // in the order they come
  };
  const TCase Cases[] = {
      {nullptr, 0, 0, {WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4, WM_APP}},
      {A.Handle(), 0, 0, {WM_USER + 1, WM_USER + 3}},  // the window and its child
      {B.Handle(), 0, 0, {WM_USER + 2, WM_APP}},
      {ThreadOnly, 0, 0, {WM_USER + 4}},
      {nullptr, WM_USER + 2, WM_USER + 3, {WM_USER + 2, WM_USER + 3}},
      {nullptr, WM_APP, WM_APP, {WM_APP}},
  };
  for (const TCase& C : Cases) {
    // Five messages go to alternating targets, so the expected lists show posting order and not
    // grouping by window.
    ASSERT_TRUE(PostMessageW(A.Handle(), WM_USER + 1, 1, 10));
    ASSERT_TRUE(PostMessageW(B.Handle(), WM_USER + 2, 2, 20));
    ASSERT_TRUE(PostMessageW(Child.Handle(), WM_USER + 3, 3, 30));
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 4, 4, 40));
    ASSERT_TRUE(PostMessageW(B.Handle(), WM_APP, 5, 50));
    MSG M;
    // A look without removal leaves the message first in line.
    if (!C.Taken.empty()) {
      ASSERT_TRUE(PeekMessageW(&M, C.Filter, C.Min, C.Max, PM_NOREMOVE));
      EXPECT_EQ(M.message, C.Taken.front());
    }
    std::vector<UINT> Taken;
    while (PeekMessageW(&M, C.Filter, C.Min, C.Max, PM_REMOVE))
      Taken.push_back(M.message);
    EXPECT_EQ(Taken, C.Taken);
    // Removes what the filter left behind, so the next row starts with just its own five messages.
    Drain();
  }

  // Dispatch hands a posted message to its window's procedure with its parameters and result.
  A.SetHandler([](TMessage& M) {
    // Set for any message, but it counts only when the handler returns true, which is for WM_USER.
    // Here 21 * 2 gives the 42 that DispatchMessageW returns.
    M.Result = static_cast<LRESULT>(M.WParam * 2);
    return M.Msg == WM_USER;
  });
  A.ClearLog();
  ASSERT_TRUE(PostMessageW(A.Handle(), WM_USER, 21, 5));
  MSG M;
  ASSERT_TRUE(PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(M.hwnd, A.Handle());
  EXPECT_EQ(M.lParam, 5);
  EXPECT_EQ(DispatchMessageW(&M), 42);
  EXPECT_EQ(A.Seen(), (std::vector<TSeen>{{A.Handle(), WM_USER, 21, 5, CurrentThreadId()}}));
  // WM_USER is not a key message, so there is nothing to translate.
  EXPECT_FALSE(TranslateMessage(&M));

  // A filter window that names none is an error.
  SetLastError(0);
  EXPECT_FALSE(PeekMessageW(&M, reinterpret_cast<HWND>(NativeInt(0x1234)), 0, 0, PM_REMOVE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // GetMessageW has three outcomes: 1 for a message, 0 for WM_QUIT and -1 for an error. A loop
  // that tests only for nonzero would run on after an error.
  EXPECT_EQ(GetMessageW(&M, reinterpret_cast<HWND>(NativeInt(0x1234)), 0, 0), -1);
  EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
}

TEST_F(Messages, QuitComesAfterThePostedMessagesAndPassesAnyFilter) {
  TTestWindow A;
  PostMessageW(A.Handle(), WM_USER, 0, 0);
  PostQuitMessage(7);
  MSG M;
  ASSERT_EQ(GetMessageW(&M, nullptr, 0, 0), 1);
  EXPECT_EQ(M.message, WM_USER);
  // A look without removal keeps it pending.
  ASSERT_TRUE(PeekMessageW(&M, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
  EXPECT_EQ(M.message, WM_QUIT);
  // The filter asks for timer messages of one window, yet the pending quit still comes through,
  // with its exit code in wParam. This call also uses it up, so the next look finds nothing.
  ASSERT_EQ(GetMessageW(&M, A.Handle(), WM_TIMER, WM_TIMER), 0);
  EXPECT_EQ(M.message, WM_QUIT);
  EXPECT_EQ(M.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE));

  // WM_QUIT posted as a message is taken in its turn.
  PostMessageW(nullptr, WM_QUIT, 3, 0);
  // GetMessageW returns 0 for a WM_QUIT that was posted like any message, not just for one from
  // PostQuitMessage.
  ASSERT_EQ(GetMessageW(&M, nullptr, 0, 0), 0);
  EXPECT_EQ(M.wParam, 3u);
}

// Messages to a window and messages to no window count against the same limit of the thread's
// queue.
TEST_F(Messages, AQueueHoldsABoundedNumberOfPostedMessagesAndDropsThoseOfDestroyedWindows) {
  auto A = std::make_unique<TTestWindow>();
  int Posted = 0;
  // Stops at the first refused post, so Posted is the number accepted and the last error belongs
  // to that refusal.
  while (PostMessageW(A->Handle(), WM_USER, 0, 0))
    ++Posted;
  EXPECT_EQ(Posted, 10000);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  EXPECT_FALSE(PostMessageW(nullptr, WM_APP, 0, 0));  // the thread's queue is full as well
  // Destroying the window discards its 10000 waiting messages, which makes room for the next post
  // and leaves WM_APP as the only one to drain.
  A.reset();
  ASSERT_TRUE(PostMessageW(nullptr, WM_APP, 0, 0));
  const std::vector<MSG> Left = Drain();
  ASSERT_EQ(Left.size(), 1u);
  EXPECT_EQ(Left[0].message, WM_APP);
}

TEST_F(Messages, PostThreadMessageReachesAThreadThatHasAQueue) {
  // Atomic because it is polled while the worker runs; Got and Last are read only after the join.
  std::atomic<DWORD> WorkerId{0};
  std::vector<UINT> Got;
  Integer Last = 1;
  {
    TWorker W([&] {
      MSG M;
      // Has to come before WorkerId is stored, since the main thread starts posting as soon as it
      // sees a nonzero id.
      PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's queue
      WorkerId = CurrentThreadId();
      // Last ends as 0 after WM_QUIT and as -1 after an error, so the check for 0 below shows
      // which of them ended the loop. Each message adds its wParam to its number, so the posts
      // with 1 and 2 give WM_USER + 1 and WM_USER + 2.
      while ((Last = GetMessageW(&M, nullptr, 0, 0)) > 0)
        Got.push_back(M.message + static_cast<UINT>(M.wParam));
    });
    ASSERT_TRUE(WaitUntil([&] { return WorkerId != 0; }));
    EXPECT_TRUE(PostThreadMessageW(WorkerId, WM_USER, 1, 0));
    EXPECT_TRUE(PostThreadMessageW(WorkerId, WM_USER, 2, 0));
    // Ends the worker's loop; without it the join at the end of the block would not return.
    EXPECT_TRUE(PostThreadMessageW(WorkerId, WM_QUIT, 0, 0));
  }
  EXPECT_EQ(Got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  EXPECT_EQ(Last, 0);
  // The ended thread's queue is gone.
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(WorkerId, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

// ---------------------------------------------------------------------------------------------
// Sending

TEST_F(Messages, SendWithinTheThreadIsADirectCall) {
  // InSendMessage must be false for a send within one thread, so the handler answers 41 + 1 = 42;
  // the -1 branch would expose a wrong report.
  TTestWindow A(nullptr, 0, [](TMessage& M) {
    M.Result = InSendMessage() ? -1 : static_cast<LRESULT>(M.WParam + 1);
    return M.Msg == WM_USER;
  });
  EXPECT_EQ(SendMessageW(A.Handle(), WM_USER, 41, 0), 42);
  EXPECT_TRUE(Drain().empty());
}

// Waits until a message sent by another thread waits in the calling thread's queue.
bool WaitForSentMessage() {
  // With no handles to wait for, the input itself has index 0. The wait does not run the handler,
  // which callers rely on to act while the sender is still blocked; after 10 seconds it gives up
  // and returns false.
  return MsgWaitForMultipleObjects(0, nullptr, false, 10000, QS_SENDMESSAGE) == WAIT_OBJECT_0;
}

TEST_F(Messages, SendFromAWorkerBlocksUntilTheOwnerThreadHandlesIt) {
  TTestWindow A(nullptr, 0, [](TMessage& M) {
    // The mirror image of the test above: only a send from another thread gives 4 * 10 = 40.
    M.Result = InSendMessage() ? static_cast<LRESULT>(M.WParam * 10) : -1;
    return M.Msg == WM_USER;
  });
  A.ClearLog();
  std::atomic<bool> Returned{false};
  LRESULT Result = 0;
  {
    TWorker W([&] {
      Result = SendMessageW(A.Handle(), WM_USER, 4, 0);
      Returned = true;
    });
    ASSERT_TRUE(WaitForSentMessage());
    EXPECT_FALSE(Returned.load()) << "the sender must wait for the handler";
    EXPECT_TRUE(A.Seen().empty());
    // A look at the queue delivers it, even one that removes nothing and finds nothing posted.
    MSG M;
    // Returns false because a sent message is handled inside the call and not returned like a
    // posted one. Handling it releases the sender, so the worker can be joined.
    EXPECT_FALSE(PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE));
  }
  EXPECT_TRUE(Returned.load());
  EXPECT_EQ(Result, 40);
  const std::vector<TSeen> Seen = A.Seen();
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].Thread, CurrentThreadId());  // run by the owner, not the sender
}

TEST_F(Messages, TwoThreadsSendingToEachOtherBothGoOn) {
  // The two windows answer 1 and 2, so each result shows which handler produced it.
  TTestWindow Mine(nullptr, 0, [](TMessage& M) {
    M.Result = 1;
    return true;
  });
  std::atomic<HWND> Theirs{nullptr};
  std::atomic<bool> Done{false};
  LRESULT TheirResult = 0;
  LRESULT MyResult = 0;
  {
    TWorker W([&] {
      TTestWindow Worker(nullptr, 0, [](TMessage& M) {
        M.Result = 2;
        return true;
      });
      // Published before the worker sends, so that the main thread can send back while the worker
      // is blocked or about to be.
      Theirs = Worker.Handle();
      TheirResult = SendMessageW(Mine.Handle(), WM_USER, 0, 0);
      MSG M;
      // The peek handles messages sent to the worker's window, and WaitMessage sleeps only when
      // nothing was retrieved.
      while (!Done)
        if (!PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) WaitMessage();
    });
    ASSERT_TRUE(WaitUntil([&] { return Theirs.load() != nullptr; }));
    // While this send waits, the worker's send to this thread is handled here.
    MyResult = SendMessageW(Theirs, WM_USER, 0, 0);
    // Set before the wake-up message is posted, so the worker sees it when it tests the loop
    // condition again.
    Done = true;
    PostMessageW(Theirs, WM_NULL, 0, 0);  // wakes the worker's wait
  }
  EXPECT_EQ(TheirResult, 1);
  EXPECT_EQ(MyResult, 2);
  // The worker's window went with its thread.
  EXPECT_FALSE(IsWindow(Theirs));
}

TEST_F(Messages, WaitingSendersGoOnWhenTheWindowGoes) {
  auto A = std::make_unique<TTestWindow>(nullptr, 0, [](TMessage& M) {
    M.Result = 5;
    return true;
  });
  const HWND Wnd = A->Handle();
  // Starts at -1, so 0 proves that the send returned. The handler would have answered 5, so 0 also
  // shows that it did not run.
  std::atomic<LRESULT> Result{-1};
  {
    TWorker W([&] { Result = SendMessageW(Wnd, WM_USER, 0, 0); });
    ASSERT_TRUE(WaitForSentMessage());
    A.reset();  // destroyed before the message was handled
  }
  EXPECT_EQ(Result.load(), 0);
}

TEST_F(Messages, AHandlerThatRaisesReleasesTheSenderAndRaisesInTheOwner) {
  TTestWindow A(nullptr, 0, [](TMessage& M) -> bool {
    if (M.Msg == WM_USER) throw EInvalidOperation(u"handler failed");
    return false;
  });
  std::atomic<LRESULT> Result{-1};
  {
    TWorker W([&] { Result = SendMessageW(A.Handle(), WM_USER, 0, 0); });
    ASSERT_TRUE(WaitForSentMessage());
    MSG M;
    // The exception leaves through the owner's look at the queue, because that call ran the
    // handler. The blocked sender receives 0 instead of waiting on.
    EXPECT_THROW(PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE), EInvalidOperation);
  }
  EXPECT_EQ(Result.load(), 0);
}

TEST_F(Messages, WindowsOfOtherThreadsAreTheirs) {
  std::atomic<HWND> Theirs{nullptr};
  std::atomic<bool> Done{false};
  TTestWindow Mine;
  // Worked out on the worker because the last error belongs to the thread that made the call; &&
  // makes sure it is read after the creation attempt. Theirs is published earlier, so the flag is
  // checked only after the join.
  std::atomic<bool> ChildRefused{false};
  {
    TWorker W([&] {
      TTestWindow Worker;
      Theirs = Worker.Handle();
      // A child must live in its parent's thread.
      ChildRefused = CreateWindowExW(0, TestClass, nullptr, WS_CHILD, 0, 0, 0, 0, Mine.Handle(), nullptr,
                                     HInstance, nullptr) == nullptr &&
                     GetLastError() == ERROR_ACCESS_DENIED;
      MSG M;
      while (!Done)
        if (!PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) WaitMessage();
    });
    ASSERT_TRUE(WaitUntil([&] { return Theirs.load() != nullptr; }));
    EXPECT_NE(GetWindowThreadProcessId(Theirs), CurrentThreadId());
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(Theirs));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetTimer(Theirs, 1, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A posted message of another thread's window is not dispatched here.
    MSG Foreign;
    // Filled in by hand: retrieval on this thread would not return a message of the worker's
    // window.
    Foreign.hwnd = Theirs;
    Foreign.message = WM_USER;
    EXPECT_EQ(DispatchMessageW(&Foreign), 0);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    Done = true;
    PostMessageW(Theirs, WM_NULL, 0, 0);
  }
  EXPECT_TRUE(ChildRefused.load());
}

// ---------------------------------------------------------------------------------------------
// Timers, on virtual time

class MessagesTimers : public Messages {
 protected:
  // Starts at 5000, so a tick after 100 carries the time 5100. It is declared before Override
  // because members are initialised in that order and Override needs it.
  std::shared_ptr<TVirtualClock> Clock = std::make_shared<TVirtualClock>(5000);
  TClockOverride Override{Clock};

  // The timer ticks that a look finds now, taken and dispatched.
  std::vector<WPARAM> Ticks(HWND Filter = nullptr) {
    // Drain takes posted messages as well; they are dispatched but left out of this result.
    std::vector<WPARAM> R;
    for (const MSG& M : Drain(Filter))
      if (M.message == WM_TIMER) R.push_back(M.wParam);
    return R;
  }
};

TEST_F(MessagesTimers, AWindowTimerTicksEveryPeriodWithAtMostOneTickPending) {
  TTestWindow A;
  ASSERT_EQ(SetTimer(A.Handle(), 5, 100, nullptr), 5u);
  // At 5099 the 100 period is one short, and the next step reaches it exactly.
  Clock->Advance(99);
  EXPECT_TRUE(Ticks().empty());
  Clock->Advance(1);
  MSG M;
  ASSERT_TRUE(PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(M.hwnd, A.Handle());
  EXPECT_EQ(M.message, WM_TIMER);
  EXPECT_EQ(M.lParam, 0);
  EXPECT_EQ(M.time, 5100u);
  ASSERT_TRUE(PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE));  // still there
  A.ClearLog();
  EXPECT_EQ(Ticks(), (std::vector<WPARAM>{5}));
  EXPECT_EQ(A.Messages(), (std::vector<UINT>{WM_TIMER}));

  // Missed periods give one tick, and the next period starts when it is taken.
  Clock->Advance(1000);
  // Ten periods have passed and one tick comes. The 99 and 1 that follow show the next one due 100
  // after this retrieval.
  EXPECT_EQ(Ticks(), (std::vector<WPARAM>{5}));
  Clock->Advance(99);
  EXPECT_TRUE(Ticks().empty());
  Clock->Advance(1);
  EXPECT_EQ(Ticks(), (std::vector<WPARAM>{5}));

  // Setting it again starts the period over; killing it stops it.
  Clock->Advance(60);
  ASSERT_EQ(SetTimer(A.Handle(), 5, 100, nullptr), 5u);
  // 120 have passed since the last tick but only 60 since the timer was set again, so nothing is
  // due until 40 more.
  Clock->Advance(60);
  EXPECT_TRUE(Ticks().empty());
  Clock->Advance(40);
  EXPECT_EQ(Ticks(), (std::vector<WPARAM>{5}));
  EXPECT_TRUE(KillTimer(A.Handle(), 5));
  EXPECT_FALSE(KillTimer(A.Handle(), 5));
  Clock->Advance(1000);
  EXPECT_TRUE(Ticks().empty());
}

TEST_F(MessagesTimers, PeriodsAreClampedAndPostedMessagesComeFirst) {
  TTestWindow A;
  TTestWindow B;
  struct TCase {
    UINT Elapse;
    UInt64 Period;
  };
  for (const TCase& C :
       {TCase{0, 10}, TCase{1, 10}, TCase{10, 10}, TCase{11, 11}, TCase{0xFFFFFFFFu, 0x7FFFFFFF}}) {
    // Uses the same id in each round, which replaces the previous timer. Periods below 10 are
    // raised to 10, 11 stays as it is, and 0xFFFFFFFF is lowered to 0x7FFFFFFF.
    ASSERT_NE(SetTimer(A.Handle(), 1, C.Elapse, nullptr), 0u);
    // One short of the expected period must give nothing, which pins the clamped value exactly
    // together with the step after it.
    Clock->Advance(C.Period - 1);
    EXPECT_TRUE(Ticks().empty()) << C.Elapse;
    Clock->Advance(1);
    EXPECT_EQ(Ticks(), (std::vector<WPARAM>{1})) << C.Elapse;
  }
  KillTimer(A.Handle(), 1);

  ASSERT_NE(SetTimer(A.Handle(), 1, 10, nullptr), 0u);
  ASSERT_NE(SetTimer(B.Handle(), 2, 20, nullptr), 0u);
  Clock->Advance(30);
  // Posted after both timers fell due, yet expected ahead of their ticks.
  PostMessageW(B.Handle(), WM_USER, 0, 0);
  std::vector<std::pair<HWND, UINT>> Order;
  for (const MSG& M : Drain())
    Order.emplace_back(M.hwnd, M.message);
  EXPECT_EQ(Order, (std::vector<std::pair<HWND, UINT>>{
                       {B.Handle(), WM_USER}, {A.Handle(), WM_TIMER}, {B.Handle(), WM_TIMER}}));
  // A window filter keeps the other window's tick waiting.
  Clock->Advance(20);
  // Both timers are due after these 20. The look for B takes tick 2 only, and tick 1 is still
  // there for the unfiltered look.
  EXPECT_EQ(Ticks(B.Handle()), (std::vector<WPARAM>{2}));
  EXPECT_EQ(Ticks(), (std::vector<WPARAM>{1}));

  // A destroyed window's timers go with it.
  const HWND Gone = B.Handle();
  DestroyWindow(Gone);
  Clock->Advance(100);
  EXPECT_EQ(Ticks(), (std::vector<WPARAM>{1}));
  EXPECT_FALSE(KillTimer(Gone, 2));
}

// A timer procedure is a plain function without context, so calls are collected in a static list
// that has to be cleared before use.
struct TTimerCalls {
  static inline std::vector<std::pair<UINT_PTR, DWORD>> Calls;
  static void Proc(HWND Wnd, UINT Msg, UINT_PTR Id, DWORD Time) {
    EXPECT_EQ(Wnd, nullptr);
    EXPECT_EQ(Msg, WM_TIMER);
    Calls.emplace_back(Id, Time);
  }
};

TEST_F(MessagesTimers, ThreadTimersCallTheirProcedureThroughDispatch) {
  TTimerCalls::Calls.clear();
  // With no window the system chooses the id, so the test keeps the returned value instead of the
  // 0 it passed.
  const UINT_PTR Id = SetTimer(nullptr, 0, 50, TTimerCalls::Proc);
  ASSERT_NE(Id, 0u);
  const UINT_PTR Other = SetTimer(nullptr, 0, 50, TTimerCalls::Proc);
  EXPECT_NE(Other, Id);
  EXPECT_TRUE(KillTimer(nullptr, Other));
  // Changes the period from 50 to 70 and starts it over at 5000, which is why the one call below
  // carries the time 5070.
  EXPECT_EQ(SetTimer(nullptr, Id, 70, TTimerCalls::Proc), Id);  // its own id sets it again

  Clock->Advance(70);
  MSG M;
  // Taken without a loop so that M can be dispatched here and again, altered and unaltered,
  // further down.
  ASSERT_TRUE(PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(M.hwnd, nullptr);
  EXPECT_EQ(M.wParam, Id);
  EXPECT_EQ(M.lParam, reinterpret_cast<LPARAM>(&TTimerCalls::Proc));
  EXPECT_EQ(DispatchMessageW(&M), 0);
  EXPECT_EQ(TTimerCalls::Calls, (std::vector<std::pair<UINT_PTR, DWORD>>{{Id, 5070}}));

  // A WM_TIMER that names no live timer's procedure calls nothing.
  TTimerCalls::Calls.clear();
  // Dispatch has to match both id and procedure with a live timer before it calls the address in
  // lParam. One copy gets a wrong id, the other a wrong address, and the genuine message goes
  // last, after its timer was killed.
  MSG Forged = M;
  Forged.wParam = Id + 1000;
  EXPECT_EQ(DispatchMessageW(&Forged), 0);
  Forged = M;
  Forged.lParam = 0x1234;
  EXPECT_EQ(DispatchMessageW(&Forged), 0);
  EXPECT_TRUE(KillTimer(nullptr, Id));
  EXPECT_EQ(DispatchMessageW(&M), 0);
  EXPECT_TRUE(TTimerCalls::Calls.empty());
}

// ---------------------------------------------------------------------------------------------
// Waits

TEST_F(Messages, MsgWaitReportsObjectsFirstThenNewInputOfItsMask) {
  HANDLE E1 = CreateEvent(true, false);
  // E2 starts signalled and E1 does not, so the first wait has to report index 1.
  HANDLE E2 = CreateEvent(true, true);
  const HANDLE Both[2] = {E1, E2};
  EXPECT_EQ(MsgWaitForMultipleObjects(2, Both, false, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  ResetEvent(E2);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, Both, false, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, Both, false, 20, QS_ALLINPUT), WAIT_TIMEOUT);

  TTestWindow A;
  PostMessageW(A.Handle(), WM_USER, 0, 0);
  SetEvent(E1);
  // Both the event and the posted message are ready here, and the event wins.
  EXPECT_EQ(MsgWaitForMultipleObjects(2, Both, false, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  ResetEvent(E1);
  // Input is reported as the index just past the handles, which is 2 for two events.
  EXPECT_EQ(MsgWaitForMultipleObjects(2, Both, false, 0, QS_POSTMESSAGE), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, Both, false, 0, QS_SENDMESSAGE), WAIT_TIMEOUT);
  // After a look the message is no longer new, unless every waiting input counts.
  MSG M;
  ASSERT_TRUE(PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(2, Both, false, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(2, Both, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 2);
  Drain();

  // Input that arrives during the wait ends it.
  {
    TWorker W([&] { PostMessageW(A.Handle(), WM_USER, 0, 0); });
    // Holds whether the post comes before or during the wait, since a message that has not been
    // looked at counts as new.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 10000, QS_POSTMESSAGE), WAIT_OBJECT_0);
  }

  // Bad arguments.
  std::vector<HANDLE> Many(MAXIMUM_WAIT_OBJECTS, E1);
  // A full array is refused because the input needs one of the places itself.
  EXPECT_EQ(MsgWaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, Many.data(), false, 0, QS_ALLINPUT), WAIT_FAILED);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, nullptr, false, 0, QS_ALLINPUT), WAIT_FAILED);
  // Waiting for all objects together is not supported here, so true is refused.
  EXPECT_EQ(MsgWaitForMultipleObjects(2, Both, true, 0, QS_ALLINPUT), WAIT_FAILED);
  // Closed before the last check so that the array contains one dead handle beside a live one.
  CloseHandle(E1);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, Both, false, 0, QS_ALLINPUT), WAIT_FAILED);
  CloseHandle(E2);
}

TEST_F(MessagesTimers, MsgWaitAndWaitMessageCountATimerThatFellDueAndWasNotSeen) {
  TTestWindow A;
  SetTimer(A.Handle(), 1, 100, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 0, QS_TIMER), WAIT_TIMEOUT);
  Clock->Advance(100);
  // The tick is due, but this mask does not ask for timers.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 0, QS_POSTMESSAGE), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 0, QS_TIMER), WAIT_OBJECT_0);
  // The two waits above did not mark the tick as seen, so this returns at once. The look that
  // follows does mark it, and then only MWMO_INPUTAVAILABLE still counts it.
  EXPECT_TRUE(WaitMessage());
  MSG M;
  ASSERT_TRUE(PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 0, QS_TIMER), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_TIMER, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
  KillTimer(A.Handle(), 1);
}

TEST_F(Messages, QueuedCallsWakeTheRetrievalRoutinesAndRunThere) {
  TTestWindow A;
  // GetMessage waits; the worker's queued call wakes it, runs inside it and posts the message
  // that GetMessage then returns.
  std::atomic<Cardinal> RanOn{0};
  {
    TWorker W([&] {
      TThread::Queue(nullptr, TThreadProcedure([&] {
                       RanOn = CurrentThreadId();
                       PostMessageW(A.Handle(), WM_USER + 7, 0, 0);
                     }));
    });
    MSG M;
    // The queue may be empty when this starts; the message it returns is posted by the queued call
    // that runs inside it.
    ASSERT_EQ(GetMessageW(&M, nullptr, 0, 0), 1);
    EXPECT_EQ(M.message, WM_USER + 7u);
  }
  EXPECT_EQ(RanOn.load(), CurrentThreadId());

  // A worker waiting in Synchronize is served by WaitMessage, which then returns.
  std::atomic<bool> Synced{false};
  {
    TWorker W([&] { TThread::Synchronize(nullptr, TThreadProcedure([&] { Synced = true; })); });
    // A loop, because WaitMessage may return before the synchronized call has run. The flag is set
    // on this thread, within the wait.
    while (!Synced)
      EXPECT_TRUE(WaitMessage());
  }
  EXPECT_TRUE(Synced.load());

  // A queued call that raises passes its error out of the retrieval routine.
  TThread::ForceQueue(nullptr, TThreadProcedure([] { throw EInvalidOperation(u"queued"); }));
  MSG M;
  // The queued call has not run yet; this look at the queue runs it, and the exception comes out
  // here.
  EXPECT_THROW(PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE), EInvalidOperation);
}

}  // namespace

TEST_F(Messages, WaitingOnTheMainThreadForAThreadHandlesWhatItSends) {
  // A worker blocked in SendMessage to a main-thread window while the main thread waits for the
  // worker to end must not deadlock: the wait handles the sent message.
  TTestWindow A(nullptr, 0, [](TMessage& M) {
    M.Result = 7;
    return M.Msg == WM_USER;
  });
  class TSender : public TThread {
   public:
    // Passing true creates the thread suspended, so Execute cannot run before the object is
    // complete; Start releases it.
    explicit TSender(HWND Wnd) : TThread(true), FWnd(Wnd) {}
    // Written on the sender's thread and read after WaitFor, when that thread has ended.
    LRESULT Result = 0;

   protected:
    void Execute() override { Result = SendMessageW(FWnd, WM_USER, 0, 0); }

   private:
    HWND FWnd;
  };
  TOwned<TSender> Sender(CreateObject<TSender>(A.Handle()));
  Sender->Start();
  // A belongs to the main thread, so its handler can run only inside this wait. The answer 7 then
  // unblocks Execute and lets the thread end.
  Sender->WaitFor();
  EXPECT_EQ(Sender->Result, 7);
}
