// The small routines every module uses: byte swaps, the rounding multiply-divide, the version and
// Wine tests, HRESULT tests, release helpers, the three-valued Boolean, the floating-point mask, the
// process-wide invariant format settings, the guarded call and the runner of external programs.
#pragma once

#include <vector>

#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.TypInfo.h"
#include "platform/rtl/System.h"

// A three-valued switch: Default inherits or uses the default.
enum class TOXCBoolean : uint8_t { Default = 0, False = 1, True = 2 };
OXC_ENUM_TYPE(TOXCBoolean, Default, False, True)

// An object's address carried as a handle; 0 is none.
using TObjHandle = NativeUInt;

// ---------------------------------------------------------------------------------------------
constexpr Word oxSwapBytes16(Word Value) noexcept {
  return static_cast<Word>((Value >> 8) | (Value << 8));
}
constexpr Cardinal oxSwapBytes32(Cardinal Value) noexcept {
  return (Value >> 24) | ((Value >> 8) & 0x0000FF00u) | ((Value << 8) & 0x00FF0000u) | (Value << 24);
}

// A * B / C through a 64-bit product, rounded to the nearest integer with halves away from zero;
// -1 when C is 0 or the quotient does not fit in 32 bits.
Integer oxMulDiv(Integer A, Integer B, Integer C) noexcept;

// ---------------------------------------------------------------------------------------------
// Windows versions. The version reported as running is Windows 11 (10.0.22631), so that callers
// take their newest branches; the platform calls those branches make are stood in.
struct TOXCWindowsVersion {
  Integer Major = 0;
  Integer Minor = 0;
  Integer Build = 0;
};
TOXCWindowsVersion oxWindowsVersion() noexcept;

// Whether Running is at least Major.Minor and, when Build is not negative and Major.Minor are
// exactly the running ones, whether the running build is at least Build.
bool oxCheckWindowsVersion(const TOXCWindowsVersion& Running, Integer Major, Integer Minor,
                           Integer Build) noexcept;
inline bool oxCheckWindowsVersion(Integer Major, Integer Minor, Integer Build) noexcept {
  return oxCheckWindowsVersion(oxWindowsVersion(), Major, Minor, Build);
}

// The Wine marker fixed at module start: never set here, there is no Wine to run under.
bool oxIsWine() noexcept;

constexpr bool oxFailed(HRESULT Value) noexcept {
  return Value < 0;
}
constexpr bool oxSucceeded(HRESULT Value) noexcept {
  return Value >= 0;
}

// ---------------------------------------------------------------------------------------------
// Module handles are those of the dynamic loader. Closes a handle that is not nil, then clears the
// variable.
void oxFreeLibrary(void*& Module) noexcept;

// Takes a block from std::malloc out of the variable (which becomes nil first), then frees it.
void oxFreeMemAndNil(void*& P) noexcept;
template <class T>
requires(!std::is_same_v<T, void>) void oxFreeMemAndNil(T*& P) noexcept {
  void* Block = P;
  P = nullptr;
  oxFreeMemAndNil(Block);
}

// The system's text for the calling thread's last error (GetLastError).
UnicodeString oxLastErrorMessage();
// Gives memory the heap holds but does not use back to the system.
void oxTrimWorkingSet() noexcept;
void oxZeroMemory(void* Buffer, size_t Size) noexcept;

constexpr TOXCBoolean oxBoolToOXCBoolean(bool Value) noexcept {
  return Value ? TOXCBoolean::True : TOXCBoolean::False;
}

// ---------------------------------------------------------------------------------------------
// The floating-point exceptions of the processor's control state, in the order of its mask bits.
enum class TArithmeticException : uint8_t {
  exInvalidOp,
  exDenormalized,
  exZeroDivide,
  exOverflow,
  exUnderflow,
  exPrecision
};
using TArithmeticExceptionMask = TSet<TArithmeticException, 7>;
inline constexpr TArithmeticExceptionMask exAllArithmeticExceptions{
    TArithmeticException::exInvalidOp,  TArithmeticException::exDenormalized,
    TArithmeticException::exZeroDivide, TArithmeticException::exOverflow,
    TArithmeticException::exUnderflow,  TArithmeticException::exPrecision};

// Masks all six exceptions for the calling thread and returns the mask that was set before.
TArithmeticExceptionMask oxMaskFPUExceptions() noexcept;

// ---------------------------------------------------------------------------------------------
// The process-wide copy of the platform's invariant format settings ('.' decimals, ',' thousands
// and lists, '/' dates, ':' times), with which every number that must not depend on the user's
// locale is written and read. Made at module start and never changed; it outlives module end, so
// that the shutdown of later modules may still format with it.
const TFormatSettings& oxInvariantFormatSettings() noexcept;

// ---------------------------------------------------------------------------------------------
class Safe {
 public:
  Safe() = delete;
  // Calls an assigned method and drops any exception it raises (only a thread's cancellation,
  // which is not an error, goes on unwinding).
  static void Call(const TEvent<void()>& Method);
};

// How a program run with a time limit ended.
struct TOXCProcessResult {
  enum TOutcome : uint8_t {
    Failed,    // not started, or not waitable (Error holds the system's reason)
    Exited,    // ended by itself with ExitStatus
    Signaled,  // killed by Signal, not by us
    TimedOut,  // still running at the limit: its whole process group was killed
  };
  TOutcome Outcome = Failed;
  Integer ExitStatus = 0;
  Integer Signal = 0;
  int Error = 0;

  // Ended by itself with status 0.
  Boolean Succeeded() const noexcept { return Outcome == Exited && ExitStatus == 0; }
};

// Runs external programs. A command line is one string, split into the program and its arguments
// by the Windows quoting rules; no shell ever sees it.
class TOXCProcess {
 public:
  TOXCProcess() = delete;

  // Flags of Execute.
  static constexpr Cardinal Wait = 1;        // wait for the program to end
  static constexpr Cardinal ShowWindow = 2;  // show its window (console programs have none here)

  // Starts the program. With Wait it blocks until the program ends, copying its standard output
  // and error output, byte for byte, into the streams given (a channel without a stream is
  // discarded), and then stores its exit code (128 + the signal number for a program killed by a
  // signal). Without Wait it returns once the program runs, never touching the streams or the exit
  // code, and the program is reaped in the background when it ends. False, raising nothing, when
  // the program cannot be started; an exception of a stream passes on.
  static bool Execute(const UnicodeString& CommandLine, Cardinal Flags, TStream* Output = nullptr,
                      TStream* Error = nullptr, Cardinal* ExitCode = nullptr);

  // Runs Arguments[0] (a path, or a name looked up on PATH) with the rest as its arguments, one
  // element each, and waits at most TimeLimit milliseconds (INFINITE: no limit). The program reads
  // /dev/null, writes into /dev/null, inherits no descriptor of ours and leads a process group of
  // its own; when it ends, or at the limit, that whole group is killed, so that nothing it started
  // outlives the run and goes on touching its files. Raises nothing; safe on any thread.
  static TOXCProcessResult Run(const std::vector<UnicodeString>& Arguments, Cardinal TimeLimit);

  // The program and its arguments: blanks (space, tab) separate; a quote toggles quoting; inside
  // quotes a doubled quote is one quote; 2n backslashes before a quote give n backslashes, 2n + 1
  // give n and a literal quote; other backslashes are literal. The program name itself takes no
  // backslash escapes. Empty for a blank line.
  static std::vector<UnicodeString> SplitCommandLine(const UnicodeString& CommandLine);
};

void InitializeUtilsCommon();
void FinalizeUtilsCommon();
