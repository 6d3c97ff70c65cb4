// Hidden utility windows whose window procedure is a method of an object: the timer manager,
// the drive monitor and the application object keep one each. The module also lets the main
// thread's waits serve the messages that other threads send to it.
#pragma once

#include "platform/rtl/System.h"
#include "platform/win/Messages.h"

namespace OXCMessagingConst {
inline constexpr const char16_t* SCannotCreateWindow = u"Cannot create window in non-main thread";
// The class of utility windows created without a class name of their own.
inline constexpr const char16_t* SUtilWindowClass = u"TPUtilWindow";
}  // namespace OXCMessagingConst

// Creates a hidden tool window (message-only when asked) of the class, registering the class on
// first use with the default procedure; a class of that name registered with another procedure
// is registered anew when no window of it is left. The method, when given, becomes the window's
// procedure. Main thread only: elsewhere EInvalidOperation "Cannot create window in non-main
// thread". nullptr when the window cannot be made.
HWND oxWndCreate(const UnicodeString& ClassName, Boolean MessageOnly, const UnicodeString& WindowName = {},
                 const TWndMethod& Method = nullptr);
// Destroys the window and releases the method behind its procedure. nullptr is ignored.
void oxWndFree(HWND Wnd);
// The default procedure's answer to the message, in its Result.
void oxWndDefaultProc(HWND Wnd, TMessage& Message);
LRESULT oxWndSendMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Module start: the main thread's waits (oxWaitForObject) wait for sent messages too and let
// them be delivered. Module end puts the previous waits back and forgets the class name.
void InitializeMessaging();
void FinalizeMessaging();
