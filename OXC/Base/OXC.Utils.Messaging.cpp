/*
 * Creates hidden windows whose messages reach an object's method, and replaces two hooks so that
 * the main thread's waits also serve sent messages. oxWndCreate and oxWndFree are a pair: the
 * second releases the procedure instance the first made. The class record and its name are shared
 * by all calls without a lock, hence the main-thread rule.
 */
#include "OXC/Base/OXC.Utils.Messaging.h"

#include "OXC/Base/OXC.Threading.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

// The record every utility window class is registered from, and the class name it points at,
// which lives as long as the process may read it.
WNDCLASSW GUtilWindowClass{.lpfnWndProc = DefWindowProcW,
                           .lpszClassName = OXCMessagingConst::SUtilWindowClass};
UnicodeString GUtilWindowClassName;

TOXCMainThreadWaitProc GSavedWait = nullptr;
void (*GSavedDeliver)() = nullptr;

// With one handle, result 0 means the handle and 1 (the count) a waiting sent message.
Cardinal WaitWithSentMessages(Cardinal Count, const HANDLE* Handles, Cardinal Milliseconds) {
  return MsgWaitForMultipleObjects(Count, Handles, false, Milliseconds, QS_SENDMESSAGE);
}

// PeekMessageW delivers pending sent messages as a side effect; PM_NOREMOVE leaves posted ones
// queued.
void DeliverSentMessages() {
  MSG Msg;
  PeekMessageW(&Msg, nullptr, 0, 0, PM_NOREMOVE);
}

}  // namespace

HWND oxWndCreate(const UnicodeString& ClassName, Boolean MessageOnly, const UnicodeString& WindowName,
                 const TWndMethod& Method) {
  if (!oxIsMainThread()) throw EInvalidOperation(OXCMessagingConst::SCannotCreateWindow);
  GUtilWindowClassName = ClassName.empty() ? UnicodeString(OXCMessagingConst::SUtilWindowClass) : ClassName;
  GUtilWindowClass.hInstance = HInstance;
  GUtilWindowClass.lpszClassName = GUtilWindowClassName.c_str();

  WNDCLASSW Existing;
  const Boolean Known = GetClassInfoW(HInstance, GUtilWindowClass.lpszClassName, &Existing);
  if (!Known || Existing.lpfnWndProc != &DefWindowProcW) {
    // Fails while a window of the class exists; registering then fails too, and the old class is
    // used.
    if (Known) UnregisterClassW(GUtilWindowClass.lpszClassName, HInstance);
    RegisterClassW(&GUtilWindowClass);
  }

  const HWND Wnd =
      CreateWindowExW(WS_EX_TOOLWINDOW, GUtilWindowClass.lpszClassName, WindowName.c_str(), WS_POPUP, 0, 0, 0,
                      0, MessageOnly ? HWND_MESSAGE : nullptr, nullptr, HInstance, nullptr);
  // Set after creation, so creation messages go to the default procedure, not to the method.
  if (Wnd && Method)
    SetWindowLongPtrW(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MakeObjectInstance(Method)));
  return Wnd;
}

void oxWndFree(HWND Wnd) {
  if (!Wnd) return;
  // Read while the handle is valid, but freed after DestroyWindow, which still sends messages
  // through it. A window made without a method has no instance to free.
  const auto Proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Wnd, GWLP_WNDPROC));
  DestroyWindow(Wnd);
  if (Proc != &DefWindowProcW) FreeObjectInstance(Proc);
}

void oxWndDefaultProc(HWND Wnd, TMessage& Message) {
  Message.Result = DefWindowProcW(Wnd, Message.Msg, Message.WParam, Message.LParam);
}

LRESULT oxWndSendMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(Wnd, Msg, wParam, lParam);
}

void InitializeMessaging() {
  GSavedWait = oxMainThreadWait;
  GSavedDeliver = oxDeliverSentMessages;
  oxMainThreadWait = WaitWithSentMessages;
  oxDeliverSentMessages = DeliverSentMessages;
}

void FinalizeMessaging() {
  // A hook that someone else installed later is left in place.
  if (oxMainThreadWait == WaitWithSentMessages) oxMainThreadWait = GSavedWait;
  if (oxDeliverSentMessages == DeliverSentMessages) oxDeliverSentMessages = GSavedDeliver;
  GUtilWindowClassName.clear();
  GUtilWindowClass.lpszClassName = OXCMessagingConst::SUtilWindowClass;
}
