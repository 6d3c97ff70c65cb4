// The message core of the window system: registered window classes, windows named by handles
// with replaceable window procedures and the default procedure behind them, message-only
// windows, one message queue per thread (sent, posted and thread messages, WM_QUIT), window and
// thread timers, the retrieval and dispatch routines, and the waits on events plus the queue.
//
// Every window belongs to the thread that created it. SendMessageW to a window of the calling
// thread calls its procedure at once; to a window of another thread it waits until that thread
// has handled the message, while the sender keeps handling the messages sent to itself. The
// receiver handles sent messages whenever it retrieves or peeks (and in WaitMessage and while it
// waits for its own sends). On the main thread the retrieval routines are also the points where
// the calls queued for it (TThread::Queue, Synchronize) run: a queued call wakes a waiting
// GetMessage or WaitMessage, and an exception of such a call passes out of the routine with the
// calls behind it still queued.
//
// Time: tick counts and timer due times come from the replaceable clock; waits last real time.
// On a virtual clock a due time is checked whenever the waiting thread wakes, and at the latest
// after the virtual time that was left has passed in real time.
#pragma once

#include "platform/rtl/System.h"
#include "platform/win/Windows.h"

// A window procedure written as a method: the message, its parameters and the result it sets.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};
using TWndMethod = TEvent<void(TMessage& Message)>;

// ---------------------------------------------------------------------------------------------
// Method instances: a method made into a window procedure value. The value is a handle in an
// address range that holds no code; it is meant for SetWindowLongPtrW (GWLP_WNDPROC) and
// CallWindowProcW, never for a direct call. FreeObjectInstance releases it (nullptr or an
// unknown value is ignored); afterwards CallWindowProcW of it returns 0 without a call.
WNDPROC MakeObjectInstance(TWndMethod Method);
void FreeObjectInstance(WNDPROC Instance);
Boolean IsObjectInstance(WNDPROC Proc) noexcept;

// Calls a window procedure value: a plain procedure, or a method instance.
LRESULT CallWindowProcW(WNDPROC Proc, HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// The default procedure: WM_NCCREATE allows the creation (1), WM_CLOSE destroys the window,
// WM_QUERYENDSESSION answers 1, WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE; the text, non-client size,
// position-changed, paint and input messages have the window core's defaults
// (docs/WINDOW_SYSTEM.md, Input.h); everything else returns 0.
LRESULT DefWindowProcW(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// Window classes. Names compare ignoring ASCII case; a class is known by its name alone, the
// instance is kept and reported. RegisterClassW fails (0) for a missing name or procedure and
// for a name already registered; UnregisterClassW fails for an unknown name and while windows of
// the class exist. GetClassInfoW hands back the record as registered, with the caller's name.
ATOM RegisterClassW(const WNDCLASSW* WndClass);
Boolean UnregisterClassW(const char16_t* ClassName, HINSTANCE Instance);
Boolean GetClassInfoW(HINSTANCE Instance, const char16_t* ClassName, WNDCLASSW* WndClass);

// ---------------------------------------------------------------------------------------------
// Windows. CreateWindowExW sends WM_NCCREATE (0 refuses the window) and WM_CREATE (-1 refuses
// it) with a CREATESTRUCTW; a refused window is destroyed and the result is nullptr; an
// exception of the procedure passes on, the window destroyed. Parent HWND_MESSAGE makes a
// message-only window. With WS_CHILD the parent (required, and a window of the calling thread,
// else ERROR_ACCESS_DENIED) takes the window as its topmost child; without it a parent is the
// window's owner. DestroyWindow sends WM_DESTROY (the window first, then its children, topmost
// first) and WM_NCDESTROY (children first), kills the window's timers, drops its posted messages
// and lets every thread that waits on a message sent to it go with the result 0. Only the owning
// thread may destroy a window (else ERROR_ACCESS_DENIED). The windows of a thread that ends go
// with it, without messages.
HWND CreateWindowExW(DWORD ExStyle, const char16_t* ClassName, const char16_t* WindowName, DWORD Style,
                     Integer X, Integer Y, Integer Width, Integer Height, HWND Parent, HMENU Menu,
                     HINSTANCE Instance, void* Param);
Boolean DestroyWindow(HWND Wnd);
Boolean IsWindow(HWND Wnd) noexcept;
// The owner thread's id (and its process id, this process's, in ProcessId when given); 0 for a
// handle that names no window.
DWORD GetWindowThreadProcessId(HWND Wnd, DWORD* ProcessId = nullptr);
// GWLP_WNDPROC, GWLP_USERDATA, GWLP_ID, GWLP_HINSTANCE, GWL_STYLE and GWL_EXSTYLE. Set returns
// the previous value; 0 with ERROR_INVALID_INDEX for another index, or with
// ERROR_INVALID_WINDOW_HANDLE for a handle that names no window. A window procedure value of 0
// is refused.
LONG_PTR GetWindowLongPtrW(HWND Wnd, Integer Index);
LONG_PTR SetWindowLongPtrW(HWND Wnd, Integer Index, LONG_PTR NewLong);
HWND GetParent(HWND Wnd);

// ---------------------------------------------------------------------------------------------
// Messages. A handle that names no window gives 0 (or False) with ERROR_INVALID_WINDOW_HANDLE.
LRESULT SendMessageW(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// True while the calling thread handles a message sent by another thread.
Boolean InSendMessage() noexcept;
// A null window posts a thread message to the calling thread.
Boolean PostMessageW(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Fails (ERROR_INVALID_THREAD_ID) when the thread has no message queue; a thread gets one with
// its first call of a window or message routine.
Boolean PostThreadMessageW(DWORD ThreadId, UINT Msg, WPARAM wParam, LPARAM lParam);
// WM_QUIT with the exit code, retrieved once no posted message of the filter is left.
void PostQuitMessage(Integer ExitCode);
// The display the windows show on is gone (its connection was lost): the window system calls the
// handler on the main thread at its next look at the queue, once. The windows stay as objects,
// shown nowhere. Without a handler, WM_QUIT is posted with exit code 1. Answers the handler
// before.
using TDisplayLostHandler = void (*)();
TDisplayLostHandler SetDisplayLostHandler(TDisplayLostHandler Handler);

// Handles the sent messages first, then takes the first posted message of the filter, then a
// pending WM_QUIT, then WM_PAINT for a window that needs one (Painting.h), then the tick of a
// due timer (at most one pending tick per timer: removing it starts the next period). Window
// filter: nullptr for all of the thread's messages, a window for that window and its children,
// (HWND)-1 for thread messages only. Message range: 0, 0 for all; WM_QUIT passes any range.
Boolean PeekMessageW(MSG* Msg, HWND Wnd, UINT FilterMin, UINT FilterMax, UINT RemoveMsg);
// Waits until a message of the filter comes; 0 for WM_QUIT, -1 for a bad window filter or a nil
// record, else 1.
Integer GetMessageW(MSG* Msg, HWND Wnd, UINT FilterMin, UINT FilterMax);
// Posts WM_CHAR (WM_SYSCHAR for a system key, WM_DEADCHAR or WM_SYSDEADCHAR for a dead key)
// for the character the back end attached to a key-down message, or else the one our US layout
// gives the key with the key state now (Shift, Caps Lock, Ctrl); nothing for a key without a
// character (Input.h). True for the four key messages, False for any other message.
Boolean TranslateMessage(const MSG* Msg);
// Calls the procedure of the message's window (a window of the calling thread), or for WM_TIMER
// with a timer procedure that procedure, when it is the one of a live timer; else 0.
LRESULT DispatchMessageW(const MSG* Msg);
// Returns once a message arrived (or a timer fell due, or on the main thread a call was queued)
// since the thread last looked at its queue; sent messages are handled meanwhile.
Boolean WaitMessage();

// Waits for one of the handles or for input of WakeMask in the calling thread's queue:
// WAIT_OBJECT_0 + i for handle i, WAIT_OBJECT_0 + Count for input, WAIT_TIMEOUT, WAIT_FAILED
// (Count above MAXIMUM_WAIT_OBJECTS - 1, a handle that is not open, or WaitAll, which is not
// offered). Input is new since the thread last looked at its queue, except QS_SENDMESSAGE, which
// counts while sent messages wait; MWMO_INPUTAVAILABLE counts every waiting input. The wait
// handles nothing itself: PeekMessageW lets the sent messages be delivered.
DWORD MsgWaitForMultipleObjects(DWORD Count, const HANDLE* Handles, Boolean WaitAll, DWORD Milliseconds,
                                DWORD WakeMask);
DWORD MsgWaitForMultipleObjectsEx(DWORD Count, const HANDLE* Handles, DWORD Milliseconds, DWORD WakeMask,
                                  DWORD Flags);

// ---------------------------------------------------------------------------------------------
// Timers. The period is clamped to USER_TIMER_MINIMUM .. USER_TIMER_MAXIMUM. A window timer
// (the window must be the calling thread's) is named by the window and IDEvent, and setting it
// again starts it over; the result is IDEvent (1 for an IDEvent of 0). A thread timer (no
// window) gets a new id unless IDEvent names one of the thread's own. With a procedure,
// DispatchMessageW calls it instead of the window's procedure.
UINT_PTR SetTimer(HWND Wnd, UINT_PTR IDEvent, UINT Elapse, TIMERPROC TimerFunc);
Boolean KillTimer(HWND Wnd, UINT_PTR IDEvent);

// ---------------------------------------------------------------------------------------------
// Aliases without the character-set suffix.
inline LRESULT SendMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(Wnd, Msg, wParam, lParam);
}
inline Boolean PostMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(Wnd, Msg, wParam, lParam);
}
inline Boolean PostThreadMessage(DWORD ThreadId, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return PostThreadMessageW(ThreadId, Msg, wParam, lParam);
}
inline Boolean PeekMessage(MSG* Msg, HWND Wnd, UINT FilterMin, UINT FilterMax, UINT RemoveMsg) {
  return PeekMessageW(Msg, Wnd, FilterMin, FilterMax, RemoveMsg);
}
inline Integer GetMessage(MSG* Msg, HWND Wnd, UINT FilterMin, UINT FilterMax) {
  return GetMessageW(Msg, Wnd, FilterMin, FilterMax);
}
inline LRESULT DispatchMessage(const MSG* Msg) {
  return DispatchMessageW(Msg);
}
inline LRESULT DefWindowProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(Wnd, Msg, wParam, lParam);
}

// Module start and end. Start gives the main thread its queue and lets queued calls wake it; end
// destroys what is left (without messages), releases every waiting sender and every method
// instance, and forgets the classes.
void InitializeMessages();
void FinalizeMessages();
