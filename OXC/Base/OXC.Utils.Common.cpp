#include "OXC/Base/OXC.Utils.Common.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#else
#include <fenv.h>
#endif

#include "platform/rtl/System.Events.h"

extern char** environ;

namespace {

bool WineMarker = false;

}  // namespace

// ---------------------------------------------------------------------------------------------
Integer oxMulDiv(Integer A, Integer B, Integer C) noexcept {
  if (C == 0) return -1;
  const Int64 Product = static_cast<Int64>(A) * B;
  const bool Negative = (Product < 0) != (C < 0);
  // Magnitudes: the product is at most 2^62, the divisor at most 2^31, so nothing overflows.
  const UInt64 N = Product < 0 ? static_cast<UInt64>(-Product) : static_cast<UInt64>(Product);
  const UInt64 D = C < 0 ? static_cast<UInt64>(-static_cast<Int64>(C)) : static_cast<UInt64>(C);
  UInt64 Q = N / D;
  if ((N % D) * 2 >= D) ++Q;  // halves away from zero
  const Int64 Result = Negative ? -static_cast<Int64>(Q) : static_cast<Int64>(Q);
  if (Result < INT32_MIN || Result > INT32_MAX) return -1;
  return static_cast<Integer>(Result);
}

// ---------------------------------------------------------------------------------------------
TOXCWindowsVersion oxWindowsVersion() noexcept {
  return {10, 0, 22631};
}

bool oxCheckWindowsVersion(const TOXCWindowsVersion& Running, Integer Major, Integer Minor,
                           Integer Build) noexcept {
  if (Major != Running.Major) return Major < Running.Major;
  if (Minor != Running.Minor) return Minor < Running.Minor;
  return Build < 0 || Build <= Running.Build;
}

bool oxIsWine() noexcept {
  return WineMarker;
}

// ---------------------------------------------------------------------------------------------
void oxFreeLibrary(void*& Module) noexcept {
  if (Module) dlclose(Module);
  Module = nullptr;
}

void oxFreeMemAndNil(void*& P) noexcept {
  void* Block = P;
  P = nullptr;
  std::free(Block);
}

UnicodeString oxLastErrorMessage() {
  return SysErrorMessage(static_cast<Integer>(GetLastError()));
}

void oxTrimWorkingSet() noexcept {
  malloc_trim(0);
}

void oxZeroMemory(void* Buffer, size_t Size) noexcept {
  if (Buffer && Size) std::memset(Buffer, 0, Size);
}

// ---------------------------------------------------------------------------------------------
TArithmeticExceptionMask oxMaskFPUExceptions() noexcept {
  constexpr unsigned AllBits = 0x3F;  // invalid, denormal, zero divide, overflow, underflow, precision
#if defined(__x86_64__) || defined(__i386__)
  // Both units count: double arithmetic runs on SSE, long double on the x87. An exception counts
  // as masked only when neither unit would raise it.
  const unsigned Csr = _mm_getcsr();
  uint16_t Cw = 0;
  asm volatile("fnstcw %0" : "=m"(Cw));
  const unsigned Previous = ((Csr >> 7) & AllBits) & (Cw & AllBits);
  _mm_setcsr(Csr | (AllBits << 7));
  Cw = static_cast<uint16_t>(Cw | AllBits);
  asm volatile("fldcw %0" : : "m"(Cw));
  return TArithmeticExceptionMask::FromMask(Previous);
#else
  // Elsewhere there is no denormal trap: it always counts as masked.
  const int Enabled = fegetexcept();
  unsigned Previous = AllBits;
  if (Enabled & FE_INVALID) Previous &= ~1u;
  if (Enabled & FE_DIVBYZERO) Previous &= ~4u;
  if (Enabled & FE_OVERFLOW) Previous &= ~8u;
  if (Enabled & FE_UNDERFLOW) Previous &= ~16u;
  if (Enabled & FE_INEXACT) Previous &= ~32u;
  fedisableexcept(FE_ALL_EXCEPT);
  return TArithmeticExceptionMask::FromMask(Previous);
#endif
}

// ---------------------------------------------------------------------------------------------
const TFormatSettings& oxInvariantFormatSettings() noexcept {
  static const TFormatSettings Settings = TFormatSettings::Invariant();
  return Settings;
}

// ---------------------------------------------------------------------------------------------
void Safe::Call(const TEvent<void()>& Method) {
  if (!Method) return;
  try {
    Method();
  } catch (abi::__forced_unwind&) {
    throw;  // a cancelled thread must finish unwinding
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------------------------
// TOXCProcess

namespace {

// Reaps the programs started without waiting, so that none stays a zombie. It waits only for the
// programs handed to it, never for any child, so that other waits of the process are not robbed.
class TChildReaper {
 public:
  TChildReaper() = default;
  TChildReaper(const TChildReaper&) = delete;
  TChildReaper& operator=(const TChildReaper&) = delete;
  ~TChildReaper() { Stop(); }

  void Add(pid_t Pid) {
    std::lock_guard Lock(FLock);
    FPids.push_back(Pid);
    Sweep();
    if (FPids.empty()) return;
    if (!FStopping && !FThread.joinable()) FThread = std::thread([this] { Run(); });
    FWake.notify_one();
  }

  // Ends the thread; the programs still running are left to the system once the process ends.
  void Stop() {
    {
      std::lock_guard Lock(FLock);
      FStopping = true;
      FWake.notify_one();
    }
    if (FThread.joinable()) FThread.join();
    std::lock_guard Lock(FLock);
    Sweep();
  }

 private:
  void Run() {
    std::unique_lock Lock(FLock);
    while (!FStopping) {
      if (FPids.empty()) {
        FWake.wait(Lock, [this] { return FStopping || !FPids.empty(); });
        continue;
      }
      Sweep();
      if (!FPids.empty()) FWake.wait_for(Lock, std::chrono::milliseconds(50), [this] { return FStopping; });
    }
  }

  // Under the lock.
  void Sweep() {
    std::erase_if(FPids, [](pid_t Pid) {
      int Status = 0;
      pid_t R;
      do
        R = waitpid(Pid, &Status, WNOHANG);
      while (R < 0 && errno == EINTR);
      return R != 0;  // reaped, or no longer ours to wait for
    });
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::vector<pid_t> FPids;
  std::thread FThread;
  bool FStopping = false;
};

TChildReaper& Reaper() {
  static TChildReaper Instance;
  return Instance;
}

// Makes a pipe whose ends are not inherited (the child gets a duplicate of the write end) and whose
// read end never blocks.
bool OpenPipe(TFileDescriptor& ReadEnd, TFileDescriptor& WriteEnd) {
  int Fds[2];
  if (pipe2(Fds, O_CLOEXEC) != 0) return false;
  ReadEnd.Reset(Fds[0]);
  WriteEnd.Reset(Fds[1]);
  return fcntl(Fds[0], F_SETFL, fcntl(Fds[0], F_GETFL) | O_NONBLOCK) == 0;
}

class TSpawnActions {
 public:
  TSpawnActions() { posix_spawn_file_actions_init(&FActions); }
  TSpawnActions(const TSpawnActions&) = delete;
  TSpawnActions& operator=(const TSpawnActions&) = delete;
  ~TSpawnActions() { posix_spawn_file_actions_destroy(&FActions); }
  posix_spawn_file_actions_t* Get() noexcept { return &FActions; }

 private:
  posix_spawn_file_actions_t FActions;
};

class TSpawnAttributes {
 public:
  TSpawnAttributes() { posix_spawnattr_init(&FAttr); }
  TSpawnAttributes(const TSpawnAttributes&) = delete;
  TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;
  ~TSpawnAttributes() { posix_spawnattr_destroy(&FAttr); }
  posix_spawnattr_t* Get() noexcept { return &FAttr; }

 private:
  posix_spawnattr_t FAttr;
};

// The program and its arguments as the system takes them: UTF-8, ending in a null pointer.
class TArgumentVector {
 public:
  explicit TArgumentVector(const std::vector<UnicodeString>& Arguments) {
    FText.reserve(Arguments.size());
    for (const UnicodeString& Argument : Arguments)
      FText.push_back(StringToUTF8(Argument));
    for (std::string& Text : FText)
      FPointers.push_back(Text.data());
    FPointers.push_back(nullptr);
  }
  char* const* Get() noexcept { return FPointers.data(); }

 private:
  std::vector<std::string> FText;
  std::vector<char*> FPointers;
};

// A clean signal state: no blocked signals, and every signal at its default, so that a child of a
// process that ignores SIGPIPE still stops when its reader goes away.
void SetCleanSignals(TSpawnAttributes& Attributes, short Flags) {
  sigset_t Signals;
  sigemptyset(&Signals);
  posix_spawnattr_setsigmask(Attributes.Get(), &Signals);
  sigfillset(&Signals);
  sigdelset(&Signals, SIGKILL);
  sigdelset(&Signals, SIGSTOP);
  posix_spawnattr_setsigdefault(Attributes.Get(), &Signals);
  posix_spawnattr_setflags(Attributes.Get(),
                           static_cast<short>(Flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

pid_t WaitBlocking(pid_t Pid, int& Status) {
  pid_t R;
  do
    R = waitpid(Pid, &Status, 0);
  while (R < 0 && errno == EINTR);
  return R;
}

Cardinal ExitCodeOf(int Status) {
  if (WIFEXITED(Status)) return static_cast<Cardinal>(WEXITSTATUS(Status));
  if (WIFSIGNALED(Status)) return 128u + static_cast<Cardinal>(WTERMSIG(Status));
  return 0;
}

// Copies what a pipe holds now into the stream; at the end of the pipe the descriptor is forgotten.
void DrainPipe(int& Fd, TStream* Stream, std::vector<Byte>& Buffer) {
  while (Fd >= 0) {
    const ssize_t N = ::read(Fd, Buffer.data(), Buffer.size());
    if (N > 0) {
      Stream->WriteBuffer(Buffer.data(), N);
    } else if (N < 0 && errno == EINTR) {
      continue;
    } else if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      Fd = -1;  // end of the pipe, or a failing read, which counts as no more bytes
    }
  }
}

bool IsBlank(Char C) {
  return C == u' ' || C == u'\t';
}

}  // namespace

std::vector<UnicodeString> TOXCProcess::SplitCommandLine(const UnicodeString& CommandLine) {
  std::vector<UnicodeString> Args;
  const size_t Len = CommandLine.size();
  size_t I = 0;
  while (I < Len && IsBlank(CommandLine[I]))
    ++I;
  if (I == Len) return Args;

  // The program name: quotes group, backslashes are path separators.
  {
    UnicodeString Name;
    bool Quoted = false;
    for (; I < Len && (Quoted || !IsBlank(CommandLine[I])); ++I) {
      if (CommandLine[I] == u'"')
        Quoted = !Quoted;
      else
        Name += CommandLine[I];
    }
    Args.push_back(std::move(Name));
  }

  for (;;) {
    while (I < Len && IsBlank(CommandLine[I]))
      ++I;
    if (I == Len) break;
    UnicodeString Arg;
    bool Quoted = false;
    while (I < Len) {
      size_t Backslashes = 0;
      while (I < Len && CommandLine[I] == u'\\') {
        ++Backslashes;
        ++I;
      }
      if (I < Len && CommandLine[I] == u'"') {
        Arg.append(Backslashes / 2, u'\\');
        if (Backslashes % 2 == 1) {
          Arg += u'"';
          ++I;
        } else if (Quoted && I + 1 < Len && CommandLine[I + 1] == u'"') {
          Arg += u'"';
          I += 2;
        } else {
          Quoted = !Quoted;
          ++I;
        }
        continue;
      }
      Arg.append(Backslashes, u'\\');
      if (I == Len || (!Quoted && IsBlank(CommandLine[I]))) break;
      Arg += CommandLine[I++];
    }
    Args.push_back(std::move(Arg));
  }
  return Args;
}

bool TOXCProcess::Execute(const UnicodeString& CommandLine, Cardinal Flags, TStream* Output, TStream* Error,
                          Cardinal* ExitCode) {
  const std::vector<UnicodeString> Args = SplitCommandLine(CommandLine);
  if (Args.empty() || Args[0].empty()) return false;

  TArgumentVector Argv(Args);

  const bool WaitForExit = (Flags & Wait) != 0;
  const bool Piped = WaitForExit && (Output || Error);

  // A channel whose stream was not given goes to /dev/null: nothing reads it, and a program that
  // writes much there must not stall on a full pipe.
  TFileDescriptor OutRead, OutWrite, ErrRead, ErrWrite;
  if (Piped) {
    if (Output && !OpenPipe(OutRead, OutWrite)) return false;
    if (Error && !OpenPipe(ErrRead, ErrWrite)) return false;
  }

  TSpawnActions Actions;
  if (Piped) {
    posix_spawn_file_actions_addopen(Actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    if (Output)
      posix_spawn_file_actions_adddup2(Actions.Get(), OutWrite.Get(), 1);
    else
      posix_spawn_file_actions_addopen(Actions.Get(), 1, "/dev/null", O_WRONLY, 0);
    if (Error)
      posix_spawn_file_actions_adddup2(Actions.Get(), ErrWrite.Get(), 2);
    else
      posix_spawn_file_actions_addopen(Actions.Get(), 2, "/dev/null", O_WRONLY, 0);
  }
  // Descriptors of the process that happen to be inheritable (other programs' pipes among them)
  // stay out of the child.
  posix_spawn_file_actions_addclosefrom_np(Actions.Get(), 3);

  TSpawnAttributes Attributes;
  SetCleanSignals(Attributes, 0);

  pid_t Pid = 0;
  const int Rc = posix_spawnp(&Pid, Argv.Get()[0], Actions.Get(), Attributes.Get(), Argv.Get(), environ);
  // Only the child writes into the pipes now; their end shows once it (and its heirs) are gone.
  OutWrite.Close();
  ErrWrite.Close();
  if (Rc != 0) return false;

  if (!WaitForExit) {
    Reaper().Add(Pid);
    return true;
  }

  int Status = 0;
  bool Reaped = false;
  try {
    if (Piped) {
      std::vector<Byte> Buffer(0x10000);
      int ErrFd = ErrRead.Get();
      int OutFd = OutRead.Get();
      while (!Reaped) {
        pollfd Polled[2];
        nfds_t Count = 0;
        if (ErrFd >= 0) Polled[Count++] = {ErrFd, POLLIN, 0};
        if (OutFd >= 0) Polled[Count++] = {OutFd, POLLIN, 0};
        if (Count == 0) {
          // Both channels are closed: nothing is left to read, only the end to wait for.
          Reaped = WaitBlocking(Pid, Status) == Pid;
          break;
        }
        poll(Polled, Count, 10);
        if (ErrFd >= 0) DrainPipe(ErrFd, Error, Buffer);
        if (OutFd >= 0) DrainPipe(OutFd, Output, Buffer);
        const pid_t R = waitpid(Pid, &Status, WNOHANG);
        if (R == Pid) Reaped = true;
        if (R < 0 && errno != EINTR) break;  // not ours any more: nothing to wait for
      }
      // What the program wrote just before it ended.
      if (ErrFd >= 0) DrainPipe(ErrFd, Error, Buffer);
      if (OutFd >= 0) DrainPipe(OutFd, Output, Buffer);
    } else {
      Reaped = WaitBlocking(Pid, Status) == Pid;
    }
  } catch (...) {
    // A stream refused the bytes. Closing the pipes ends a program that goes on writing; it is
    // reaped in the background.
    OutRead.Close();
    ErrRead.Close();
    if (!Reaped) Reaper().Add(Pid);
    throw;
  }
  if (ExitCode && Reaped) *ExitCode = ExitCodeOf(Status);
  return true;
}

namespace {

// Waits until the child has ended or the deadline has passed, without reaping it: while it is not
// reaped its id cannot be given to another process, so that its group can still be killed safely.
// True when it has ended; false at the deadline, or when it cannot be waited for (Error set).
bool WaitForEnd(pid_t Pid, std::chrono::steady_clock::time_point Deadline, bool Limited, int& Error) {
  // A descriptor of the process wakes the poll when it ends; where the system has none, short
  // sleeps take its place.
  // Called through syscall: the C library's header of this call lacks its C linkage.
  TFileDescriptor ProcessFd(static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0)));
  for (;;) {
    siginfo_t Info{};
    if (::waitid(P_PID, static_cast<id_t>(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      Error = errno;  // not ours to wait for (SIGCHLD ignored by the process, say)
      return false;
    }
    if (Info.si_pid == Pid) return true;
    int Timeout = -1;
    if (Limited) {
      const auto Left =
          std::chrono::ceil<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
      if (Left.count() <= 0) return false;
      Timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(Left.count(), 1000 * 60 * 60));
    }
    if (ProcessFd.Get() >= 0) {
      pollfd Polled{ProcessFd.Get(), POLLIN, 0};
      ::poll(&Polled, 1, Timeout);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(Timeout < 0 || Timeout > 5 ? 5 : Timeout));
    }
  }
}

}  // namespace

TOXCProcessResult TOXCProcess::Run(const std::vector<UnicodeString>& Arguments, Cardinal TimeLimit) {
  TOXCProcessResult Result;
  if (Arguments.empty() || Arguments[0].empty()) {
    Result.Error = ENOENT;
    return Result;
  }
  // The limit runs from before the start, so that it also bounds a start that takes long.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeLimit);
  TArgumentVector Argv(Arguments);

  TSpawnActions Actions;
  posix_spawn_file_actions_addopen(Actions.Get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(Actions.Get(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(Actions.Get(), 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(Actions.Get(), 3);

  // Group 0: the child leads a new group whose id is its own process id.
  TSpawnAttributes Attributes;
  posix_spawnattr_setpgroup(Attributes.Get(), 0);
  SetCleanSignals(Attributes, POSIX_SPAWN_SETPGROUP);

  pid_t Pid = 0;
  const int Rc = posix_spawnp(&Pid, Argv.Get()[0], Actions.Get(), Attributes.Get(), Argv.Get(), environ);
  if (Rc != 0) {
    Result.Error = Rc;
    return Result;
  }

  int Error = 0;
  const bool Ended = WaitForEnd(Pid, Deadline, TimeLimit != INFINITE, Error);
  // The child is not reaped yet, so its group id still names its group: whatever it started and
  // left running goes with it, and at the limit the child itself too.
  ::kill(-Pid, SIGKILL);
  int Status = 0;
  if (WaitBlocking(Pid, Status) != Pid) {
    Result.Error = Error ? Error : errno;
    return Result;
  }
  if (!Ended && Error == 0) {
    Result.Outcome = TOXCProcessResult::TimedOut;
  } else if (WIFEXITED(Status)) {
    Result.Outcome = TOXCProcessResult::Exited;
    Result.ExitStatus = WEXITSTATUS(Status);
  } else if (WIFSIGNALED(Status)) {
    Result.Outcome = TOXCProcessResult::Signaled;
    Result.Signal = WTERMSIG(Status);
  } else {
    Result.Error = Error;
  }
  return Result;
}

// ---------------------------------------------------------------------------------------------
void InitializeUtilsCommon() {
  // There is no ntdll to ask for "wine_get_version": never under Wine.
  WineMarker = false;
  oxInvariantFormatSettings();
}

void FinalizeUtilsCommon() {
  Reaper().Stop();
}
