// The platform's waitable event objects: manual- and auto-reset events named by handles, waits
// for one or several of them with a time-out in milliseconds, and the calling thread's last error.
// A handle is a key into a process-wide table, so a closed or made-up handle is refused with
// WAIT_FAILED instead of being dereferenced.
#pragma once

#include "platform/rtl/System.h"

using HANDLE = void*;

inline constexpr Cardinal INFINITE = 0xFFFFFFFFu;
inline constexpr Cardinal WAIT_OBJECT_0 = 0x00000000u;
inline constexpr Cardinal WAIT_ABANDONED_0 = 0x00000080u;
inline constexpr Cardinal WAIT_TIMEOUT = 0x00000102u;
inline constexpr Cardinal WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr Cardinal MAXIMUM_WAIT_OBJECTS = 64;

// The calling thread's last error. The platform's error numbers are the C library's errno
// values, so SysErrorMessage gives their text.
Cardinal GetLastError() noexcept;
void SetLastError(Cardinal ErrorCode) noexcept;

// Creates an event; nullptr (with the last error set) when it cannot be made. A manual-reset event
// stays signalled until ResetEvent; an auto-reset event lets exactly one wait through per signal.
HANDLE CreateEvent(Boolean ManualReset, Boolean InitialState);
Boolean SetEvent(HANDLE Event);
Boolean ResetEvent(HANDLE Event);
// Closes any handle of this table. A wait in progress on the object keeps it alive until it ends.
Boolean CloseHandle(HANDLE Object);

// WAIT_OBJECT_0 when the object was (or became) signalled within the time-out, WAIT_TIMEOUT, or
// WAIT_FAILED for a handle that is not open. A time-out of 0 only tests; INFINITE never expires.
Cardinal WaitForSingleObject(HANDLE Object, Cardinal Milliseconds);
// Waits for any one (WAIT_OBJECT_0 + the lowest index of a signalled object) or for all of them at
// once (WAIT_OBJECT_0). Auto-reset events are reset only by the wait that is satisfied. A count of 0
// or above MAXIMUM_WAIT_OBJECTS, a handle that is not open, or a handle given twice to a wait for
// all, fails with WAIT_FAILED.
Cardinal WaitForMultipleObjects(Cardinal Count, const HANDLE* Objects, Boolean WaitAll,
                                Cardinal Milliseconds);
