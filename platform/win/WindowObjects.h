// Inside the window system: the window objects that handles name, the registered classes, the
// message queue of each thread and the tables that hold them. Only platform/win includes this;
// the rest of the program sees handles and the routines of Messages.h.
//
// Locks: the table lock (TWindowSystem::Lock) guards the tables and the fields of windows and
// classes; each queue's lock guards that queue. The table lock is taken before a queue's lock,
// never after, and no lock is held while a window procedure, a timer procedure or a queued call
// runs. The raster stand-in's table lock may be taken with the window table lock held (a window
// object that goes deletes its region), never the other way round.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/Messages.h"
#include "platform/win/Windows.h"

namespace win_detail {

struct TThreadQueue;
// What the raster stand-in's stopgaps record for a window (GdiLayered.cpp).
struct TGdiWindowRecord;

struct TWindowClass {
  UnicodeString Name;
  WNDCLASSW Record;  // as registered; lpszClassName points at Name
  ATOM Atom = 0;
  Integer Windows = 0;  // live windows of the class: they keep it registered
};

// An in-process window. Child windows live inside their top-level window: the parent keeps
// them in z-order (first is topmost), and later the bounds, visibility, update region and
// input state of each window join these fields.
struct TWindowObject {
  HWND Handle = nullptr;
  std::shared_ptr<TWindowClass> Class;
  std::shared_ptr<TThreadQueue> Queue;  // the owner thread's
  Cardinal ThreadId = 0;
  WNDPROC Proc = nullptr;
  HWND Parent = nullptr;  // of a child window (WS_CHILD)
  HWND Owner = nullptr;   // of an owned top-level window
  std::vector<HWND> Children;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  LONG_PTR Id = 0;
  LONG_PTR UserData = 0;
  HINSTANCE Instance = nullptr;
  UnicodeString Text;
  Boolean MessageOnly = false;
  Boolean Destroying = false;
  // Made on first use; it owns the window region, so the region goes with the window object.
  std::shared_ptr<TGdiWindowRecord> GdiRecord;
  // Until windows have bounds, the client size is the cx and cy given to CreateWindowExW
  // (WindowClient.h); the front image is what the last presents copied, of the size of their buffers.
  Integer ClientWidth = 0;
  Integer ClientHeight = 0;
  Integer FrontWidth = 0;
  Integer FrontHeight = 0;
  std::vector<Cardinal> FrontPixels;
};
using TWindowRef = std::shared_ptr<TWindowObject>;

// A message sent from one thread to a window of another. The sender waits on its own queue
// until Done, which is guarded by the sender queue's lock.
struct TSentMessage {
  HWND Wnd = nullptr;
  UINT Msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::shared_ptr<TThreadQueue> Sender;
  LRESULT Result = 0;
  Boolean Done = false;
};
using TSentRef = std::shared_ptr<TSentMessage>;

struct TTimer {
  HWND Wnd = nullptr;  // nullptr for a thread timer
  UINT_PTR Id = 0;
  UINT Period = 0;
  TIMERPROC Proc = nullptr;
  UInt64 Due = 0;        // on the replaceable clock's tick count
  Boolean Seen = false;  // was due when the thread last looked at its queue
};

// Limits that keep one queue from taking unbounded memory.
inline constexpr size_t MaxPostedMessages = 10000;
inline constexpr size_t MaxTimers = 10000;

struct TThreadQueue {
  explicit TThreadQueue(Cardinal AThreadId);
  ~TThreadQueue();
  TThreadQueue(const TThreadQueue&) = delete;
  TThreadQueue& operator=(const TThreadQueue&) = delete;

  // Wakes the owner thread from its wait; with Lock held, so that a wake is never lost between
  // the owner's check and its wait.
  void Wake();

  const Cardinal ThreadId;
  HANDLE WakeEvent = nullptr;  // manual reset; the owner resets it (with Lock held) before it waits
  std::mutex Lock;
  std::deque<MSG> Posted;
  std::deque<TSentRef> Sent;  // waiting to be handled here
  std::vector<TTimer> Timers;
  Boolean QuitPending = false;
  Integer QuitCode = 0;
  DWORD Changes = 0;            // QS_ bits of what arrived since the owner last looked at the queue
  Boolean SyncPending = false;  // the main thread's: calls were queued for it
  Boolean Closed = false;       // the thread has ended
  UINT_PTR LastTimerId = 0;     // of the thread timers
};
using TQueueRef = std::shared_ptr<TThreadQueue>;

// The handle of the desktop window (GetDesktopWindow): window keys start above it, so no window
// of the table has it.
inline constexpr NativeUInt DesktopWindowKey = 0x10000;

struct TWindowSystem {
  std::mutex Lock;
  std::unordered_map<NativeUInt, TWindowRef> Windows;
  std::unordered_map<UnicodeString, std::shared_ptr<TWindowClass>> Classes;  // by folded name
  std::unordered_map<Cardinal, TQueueRef> Queues;                            // by thread id
  TQueueRef MainQueue;
  NativeUInt LastHandle = DesktopWindowKey;  // grows before each use
  ATOM LastAtom = 0xC000;
};

// The tables; never destroyed, since threads may still end while the process ends.
TWindowSystem& Tables();
// The calling thread's queue, made on first use.
TQueueRef CurrentQueue();
// The window a handle names, or nullptr; with the table lock held.
TWindowRef FindWindowLocked(TWindowSystem& S, HWND Wnd);
// Lets the sender of a message go on with a result; once only.
void CompleteSent(TSentMessage& Sent, LRESULT Result);
// Drops what a queue holds for a window that has left the table: its posted messages and
// timers; the threads that wait on messages sent to it go on with 0.
void PurgeWindowMessages(TThreadQueue& Queue, HWND Wnd);
// The window and its descendants, for the window filter of the retrieval routines; with the
// table lock held.
void CollectFamilyLocked(TWindowSystem& S, HWND Wnd, std::vector<HWND>& Family);
// Takes every window of the tables out without a message (module end, or the end of the
// owning thread when Thread is not 0).
void ForgetWindows(Cardinal Thread);

}  // namespace win_detail
