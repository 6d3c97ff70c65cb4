/*
 * Covers the common helpers, from byte swapping, rounding and version checks to locale-free
 * formatting, and then TOXCProcess, which splits command lines and starts programs. Process tests
 * mostly go through ExecuteWithin and RunWithin, which call the code on a second thread and end
 * the test program if it stalls. ProcessEnds, ChildProcesses and NoChildrenLeft read /proc to find
 * out whether started programs are really gone. They need Linux, and the count covers the children
 * of the whole test program, not those of one test.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <fenv.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Utils.Common.h"
#include "platform/rtl/System.Events.h"
#include "platform/rtl/System.Streams.h"

#include "TestSupport.h"

namespace {

// Memory streams that tests read back.
class TTestStream : public TMemoryStream {
 public:
  // Takes the bytes from the start of the memory, whatever the position of the stream, so nothing
  // has to be rewound after a capture.
  std::string Content() {
    return std::string(static_cast<const char*>(Memory()), static_cast<size_t>(Size()));
  }
};

// Runs Execute on its own thread, so that a program that stalls fails the test instead of hanging
// the test program.
bool ExecuteWithin(const UnicodeString& CommandLine, Cardinal Flags, TStream* Output, TStream* Error,
                   Cardinal* ExitCode) {
  // The task is shared with the thread, which is detached: joining a stalled thread would hang
  // just as the call itself does.
  auto Task = std::make_shared<std::packaged_task<bool()>>(
      [=] { return TOXCProcess::Execute(CommandLine, Flags, Output, Error, ExitCode); });
  std::future<bool> Result = Task->get_future();
  std::thread([Task] { (*Task)(); }).detach();
  if (Result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "TOXCProcess::Execute did not return within 60 seconds: %s\n",
                 StringToUTF8(CommandLine).c_str());
    // Returning false is no option here. The detached thread still holds pointers to the caller's
    // streams and exit code, which would be gone once the test returned.
    std::_Exit(1);
  }
  // An exception raised by Execute on the other thread is raised again here, in the test.
  return Result.get();
}

// Run on its own thread, guarded as ExecuteWithin is.
TOXCProcessResult RunWithin(const std::vector<UnicodeString>& Arguments, Cardinal TimeLimit) {
  // The capture copies the arguments, so the thread does not depend on the caller's vector.
  auto Task = std::make_shared<std::packaged_task<TOXCProcessResult()>>(
      [=] { return TOXCProcess::Run(Arguments, TimeLimit); });
  std::future<TOXCProcessResult> Result = Task->get_future();
  std::thread([Task] { (*Task)(); }).detach();
  // The tests pass limits of at most 10 seconds, so reaching 60 means that Run did not keep to its
  // own limit.
  if (Result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "TOXCProcess::Run did not return within 60 seconds: %s\n",
                 Arguments.empty() ? "" : StringToUTF8(Arguments[0]).c_str());
    std::_Exit(1);
  }
  return Result.get();
}

// Whether the process has ended (gone, or a zombie that its new parent has not reaped yet), waiting
// up to ten seconds for it.
bool ProcessEnds(long Pid) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Line;
    // Without a readable stat file the process no longer exists.
    if (!std::getline(Stat, Line)) return true;
    // The state follows the command name, which stands in parentheses and may contain some itself.
    // In "12 (a) b) S 1" the search from the end finds the right one and leaves " S 1".
    const size_t Close = Line.rfind(')');
    char State = 0;
    if (Close != std::string::npos && std::sscanf(Line.c_str() + Close + 1, " %c", &State) == 1 &&
        (State == 'Z' || State == 'X'))
      return true;
    // Checked after the state, so the process is looked at at least once, and a last time after
    // the final sleep.
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Processes whose parent is this process, ended or not: a child that has ended but was never
// waited for stays among them as a zombie.
int ChildProcesses() {
  int Count = 0;
  const long Self = getpid();
  for (const auto& Entry : std::filesystem::directory_iterator("/proc")) {
    const std::string Name = Entry.path().filename().string();
    // Entries of /proc that are not pure digits, such as self, are not processes.
    if (Name.empty() || Name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream Stat(Entry.path() / "stat");
    std::string Line;
    // A process may end between the listing and this read; it is then skipped.
    if (!std::getline(Stat, Line)) continue;
    const size_t Close = Line.rfind(')');  // the command name may hold blanks and parentheses
    if (Close == std::string::npos) continue;
    char State = 0;
    long Parent = 0;
    // The two fields after the name are the state and the parent's id: "4711 (sh) S 4700" counts
    // if this process is 4700.
    if (std::sscanf(Line.c_str() + Close + 1, " %c %ld", &State, &Parent) == 2 && Parent == Self) ++Count;
  }
  return Count;
}

// Size bytes of a repeated line, as yes and head make them.
std::string Lines(const std::string& Line, size_t Size) {
  std::string S;
  // Line must not be empty, or the loop would not end. The surplus is cut off afterwards: "o\n" at
  // size 3 gives "o\no", as head -c would.
  while (S.size() < Size)
    S += Line;
  S.resize(Size);
  return S;
}

// True once every child has ended and been reaped.
bool NoChildrenLeft() {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Zombies count as children, so this passes only once they have also been waited for. A child
  // left over from an earlier test would make it fail too.
  while (ChildProcesses() > 0) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TEST(UtilsCommon, SwapBytes) {
  EXPECT_EQ(oxSwapBytes16(0x1234), 0x3412);
  EXPECT_EQ(oxSwapBytes16(0x00FF), 0xFF00);
  const unsigned char Bytes[4] = {0x01, 0x02, 0x03, 0x04};
  Cardinal Value;
  // The bytes are copied in and out of memory, so the comparison holds for either byte order of
  // the machine.
  std::memcpy(&Value, Bytes, 4);
  const Cardinal Swapped = oxSwapBytes32(Value);
  unsigned char Out[4];
  std::memcpy(Out, &Swapped, 4);
  EXPECT_EQ(std::vector<unsigned char>(Out, Out + 4), (std::vector<unsigned char>{0x04, 0x03, 0x02, 0x01}));
  // A set top bit must not spread: 80 00 00 01 turns into 01 00 00 80.
  EXPECT_EQ(oxSwapBytes32(0x80000001u), 0x01000080u);
}

TEST(UtilsCommon, MulDivRoundsHalvesAwayFromZeroAndRefusesWhatDoesNotFit) {
  // The first row works out as 13 * 120 = 1560, and 1560 / 96 = 16.25 gives 16. A result of -1 is
  // ambiguous: it stands for a zero divisor or a quotient that does not fit, but it is also the
  // proper answer for -2 * 1 / 3. INT_MIN * -1 fails because 2147483648 is one more than INT_MAX.
  struct {
    Integer A, B, C, Want;
  } const Cases[] = {
      {13, 120, 96, 16},  // 16.25 at 120 DPI
      {-13, 120, 96, -16},
      {13, -120, 96, -16},
      {-13, -120, -96, -16},
      {100, 144, 96, 150},
      {3, 1, 2, 2},  // halves go away from zero, on both sides
      {-3, 1, 2, -2},
      {3, 1, -2, -2},
      {-3, -1, 2, 2},
      {5, 1, 4, 1},  // 1.25
      {7, 1, 4, 2},  // 1.75
      {-7, 1, 4, -2},
      {1, 1, 3, 0},
      {-2, 1, 3, -1},
      {0, 5, 7, 0},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // the product needs 64 bits
      {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {INT_MIN, 1, 1, INT_MIN},
      {INT_MAX, 1, -1, -INT_MAX},
      {5, 7, 0, -1},  // no divisor
      {0, 0, 0, -1},
      {INT_MAX, 2, 1, -1},  // the quotient does not fit
      {INT_MIN, -1, 1, -1},
      {INT_MIN, INT_MIN, 1, -1},
      {INT_MIN, 2, 1, -1},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(oxMulDiv(Case.A, Case.B, Case.C), Case.Want) << Case.A << " * " << Case.B << " / " << Case.C;
}

TEST(UtilsCommon, CheckWindowsVersionAgainstRunningVersions) {
  // Major and minor are compared first, and a higher running pair is enough whatever the build.
  // The build decides only when the pairs are equal, where -1 lets every build pass: 10.0.19045
  // fails against 10.0.22000 but passes against 6.3.
  struct {
    TOXCWindowsVersion Running;
    Integer Major, Minor, Build;
    bool Want;
  } const Cases[] = {
      {{10, 0, 19045}, 6, 3, -1, true},
      {{6, 3, 9600}, 6, 3, -1, true},
      {{6, 2, 9200}, 6, 3, -1, false},
      {{10, 0, 19045}, 10, 0, 22000, false},
      {{10, 0, 22621}, 10, 0, 22000, true},
      {{10, 0, 22000}, 10, 0, 22000, true},  // the build itself is enough
      {{6, 3, 9600}, 6, 1, 99999, true},     // the build counts only on the running major.minor
      {{6, 3, 9600}, 5, 9, 99999, true},
      {{6, 3, 9600}, 6, 4, 0, false},
      {{6, 3, 9600}, 7, 0, -1, false},
      {{6, 3, 9600}, 6, 3, 0, true},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(oxCheckWindowsVersion(Case.Running, Case.Major, Case.Minor, Case.Build), Case.Want)
        << "running " << Case.Running.Major << "." << Case.Running.Minor << "." << Case.Running.Build
        << ", asked " << Case.Major << "." << Case.Minor << "." << Case.Build;
}

TEST(UtilsCommon, ReportsWindows11AndNoWine) {
  // The version is a fixed answer that code for Windows can ask for. Windows 11 still counts as
  // 10.0 and is told apart by its build number.
  const TOXCWindowsVersion V = oxWindowsVersion();
  EXPECT_EQ(V.Major, 10);
  EXPECT_EQ(V.Minor, 0);
  EXPECT_EQ(V.Build, 22631);
  EXPECT_TRUE(oxCheckWindowsVersion(6, 3, -1));
  EXPECT_TRUE(oxCheckWindowsVersion(10, 0, 22631));
  EXPECT_FALSE(oxCheckWindowsVersion(10, 0, 22632));
  EXPECT_FALSE(oxCheckWindowsVersion(10, 1, -1));
  EXPECT_FALSE(oxIsWine());
}

TEST(UtilsCommon, HResultTests) {
  // The sign decides: negative values are failures, and S_FALSE, which is 1, is a success.
  struct {
    HRESULT Value;
    bool Failed;
  } const Cases[] = {{S_OK, false},  {S_FALSE, false},      {INT_MAX, false},
                     {E_FAIL, true}, {E_NOINTERFACE, true}, {-1, true}};
  for (const auto& Case : Cases) {
    EXPECT_EQ(oxFailed(Case.Value), Case.Failed) << Case.Value;
    EXPECT_EQ(oxSucceeded(Case.Value), !Case.Failed) << Case.Value;
  }
}

TEST(UtilsCommon, BooleanToThreeValuedNeverGivesDefault) {
  // The two answers are the ordinals 1 and 2, so a plain bool cannot turn into the 0 of Default.
  EXPECT_EQ(oxBoolToOXCBoolean(false), TOXCBoolean::False);
  EXPECT_EQ(oxBoolToOXCBoolean(true), TOXCBoolean::True);
  // The ordinals are stored in settings files.
  EXPECT_EQ(static_cast<int>(TOXCBoolean::Default), 0);
  // Reordering the enumeration would change the meaning of numbers that are already stored.
  EXPECT_EQ(static_cast<int>(TOXCBoolean::False), 1);
  EXPECT_EQ(static_cast<int>(TOXCBoolean::True), 2);
}

TEST(UtilsCommon, ReleaseHelpersClearTheVariable) {
  // The helper frees with the C library's free, so the tests allocate with malloc and not with
  // new.
  void* Block = std::malloc(64);
  oxFreeMemAndNil(Block);
  EXPECT_EQ(Block, nullptr);
  oxFreeMemAndNil(Block);  // nil stays nil, nothing is freed twice
  EXPECT_EQ(Block, nullptr);

  int* Typed = static_cast<int*>(std::malloc(sizeof(int) * 4));
  oxFreeMemAndNil(Typed);
  EXPECT_EQ(Typed, nullptr);

  // The C library is loaded in this process anyway, so closing the handle gives back a reference
  // and does not unload code in use.
  void* Module = dlopen("libc.so.6", RTLD_NOW);
  ASSERT_NE(Module, nullptr);
  oxFreeLibrary(Module);
  EXPECT_EQ(Module, nullptr);
  // A null handle is accepted, so releasing twice through the same variable does nothing.
  oxFreeLibrary(Module);
  EXPECT_EQ(Module, nullptr);
}

TEST(UtilsCommon, ZeroMemoryFillsOnlyTheRange) {
  // The filler makes a write outside the range visible: bytes 4 to 11 must be 0, while 0 to 3 and
  // 12 to 15 keep 0xAB.
  std::vector<unsigned char> Buffer(16, 0xAB);
  oxZeroMemory(Buffer.data() + 4, 8);
  for (size_t I = 0; I < Buffer.size(); ++I)
    EXPECT_EQ(Buffer[I], I >= 4 && I < 12 ? 0 : 0xAB) << I;
  // A null pointer is fine as long as the size is 0.
  oxZeroMemory(nullptr, 0);
}

TEST(UtilsCommon, LastErrorMessageIsTheSystemText) {
  // The codes are errno values here, so the text expected for ENOENT is the one the C library
  // gives.
  SetLastError(ENOENT);
  EXPECT_EQ(oxLastErrorMessage(), u"No such file or directory");
  SetLastError(0);
  oxTrimWorkingSet();  // only gives memory back; nothing to observe but that it returns
}

TEST(UtilsCommon, MaskFPUExceptionsMasksAllAndReportsThePreviousMask) {
  // feenableexcept returns what was enabled before, so 0 confirms that the test starts with
  // everything masked. It then unmasks two exceptions to give the helper something to change.
  ASSERT_EQ(feenableexcept(FE_DIVBYZERO | FE_OVERFLOW), 0) << "all were masked before";
  TArithmeticExceptionMask Previous = oxMaskFPUExceptions();
  const TArithmeticExceptionMask Unmasked{TArithmeticException::exZeroDivide,
                                          TArithmeticException::exOverflow};
  // The mask names the exceptions that do not trap, so the two just enabled are missing from it.
  EXPECT_EQ(Previous, exAllArithmeticExceptions - Unmasked);
  EXPECT_EQ(fegetexcept(), 0) << "nothing may trap any more";
  // Volatile keeps the compiler from working out the division beforehand, so that it really runs
  // under the new mask.
  volatile double Zero = 0.0;
  volatile double Inf = 1.0 / Zero;  // would raise SIGFPE while unmasked
  EXPECT_GT(Inf, 1e308);
  // A second call finds all of them masked. The tests that follow therefore run without traps
  // again.
  EXPECT_EQ(oxMaskFPUExceptions(), exAllArithmeticExceptions);
}

TEST(UtilsCommon, InvariantFormatSettingsIgnoreTheUserLocale) {
  const TFormatSettings& FS = oxInvariantFormatSettings();
  EXPECT_EQ(&FS, &oxInvariantFormatSettings()) << "one process-wide copy";
  EXPECT_EQ(FS.DecimalSeparator, u'.');
  EXPECT_EQ(FS.ThousandSeparator, u',');
  EXPECT_EQ(FS.ListSeparator, u',');
  EXPECT_EQ(FS.DateSeparator, u'/');
  EXPECT_EQ(FS.TimeSeparator, u':');

  // FormatSettings is a global that other tests format with, so it is saved here and put back at
  // the end.
  const TFormatSettings Saved = FormatSettings;
  FormatSettings = TFormatSettings::Create(u"de_DE");
  // Makes sure that the German settings are in force; if they still used a point, the checks below
  // would prove nothing.
  ASSERT_EQ(FormatSettings.DecimalSeparator, u',');
  EXPECT_EQ(oxInvariantFormatSettings().DecimalSeparator, u'.');
  EXPECT_EQ(FloatToStr(1.5, oxInvariantFormatSettings()), u"1.5");
  EXPECT_DOUBLE_EQ(StrToFloat(u"2.25", oxInvariantFormatSettings()), 2.25);
  FormatSettings = Saved;
}

// ---------------------------------------------------------------------------------------------
namespace {
class TCounter {
 public:
  void Bump() { ++Calls; }
  // Counts before it raises, so the count of 2 in the test proves that the method ran and its
  // exception was swallowed, not that the call was left out.
  void Fail() {
    ++Calls;
    throw EInvalidOperation(u"boom");
  }
  int Calls = 0;
};
}  // namespace

TEST(UtilsCommon, SafeCallRunsAssignedMethodsAndSwallowsTheirExceptions) {
  Safe::Call(TEvent<void()>());  // unassigned: nothing happens

  TCounter Counter;
  Safe::Call(TEvent<void()>(&Counter, &TCounter::Bump));
  EXPECT_EQ(Counter.Calls, 1);
  EXPECT_NO_THROW(Safe::Call(TEvent<void()>(&Counter, &TCounter::Fail)));
  EXPECT_EQ(Counter.Calls, 2);

  // Any kind of exception, not only the system's own.
  EXPECT_NO_THROW(Safe::Call([] { throw std::runtime_error("std"); }));
  // An int has no exception base class, so a handler for std::exception alone would let it
  // through.
  EXPECT_NO_THROW(Safe::Call([] { throw 42; }));
}

// ---------------------------------------------------------------------------------------------
TEST(UtilsCommon, SplitCommandLineByTheWindowsQuotingRules) {
  using Args = std::vector<UnicodeString>;
  // The program name and the arguments follow different rules. In the name a backslash is plain
  // text, so "C:\Dir\" ends at its second quote. In an argument, backslashes before a quote count
  // in pairs: 2 give one backslash and a quote that opens or closes, 3 give one backslash and a
  // literal quote. Shell characters such as $HOME, * and | have no meaning here.
  struct {
    const char16_t* Line;
    Args Want;
  } const Cases[] = {
      {u"", {}},
      {u"  \t ", {}},
      {u"prog", {u"prog"}},
      {u"  prog\t a   b  ", {u"prog", u"a", u"b"}},
      {u"prog \"a b\" c", {u"prog", u"a b", u"c"}},
      {u"prog a\"b c\"d", {u"prog", u"ab cd"}},
      {u"prog \"\"", {u"prog", u""}},
      {u"prog \"\" x", {u"prog", u"", u"x"}},
      {u"prog \"unterminated arg", {u"prog", u"unterminated arg"}},
      {u"prog \"", {u"prog", u""}},
      {u"prog \"a\"\"b\"", {u"prog", u"a\"b"}},  // doubled quote inside quotes
      {u"prog \"a\"\"\"", {u"prog", u"a\""}},
      {u"prog a\\b\\\\c", {u"prog", u"a\\b\\\\c"}},  // backslashes before no quote are literal
      {u"prog a\\\"b", {u"prog", u"a\"b"}},          // 1 backslash: literal quote
      {u"prog a\\\\\"b c\"", {u"prog", u"a\\b c"}},  // 2: one backslash, the quote opens
      {u"prog a\\\\\\\"b", {u"prog", u"a\\\"b"}},    // 3: one backslash and a literal quote
      {u"prog \"a\\\\\" b", {u"prog", u"a\\", u"b"}},
      {u"prog trail\\\\", {u"prog", u"trail\\\\"}},
      {u"\"/dir with space/prog\" x", {u"/dir with space/prog", u"x"}},
      {u"C:\\Tools\\prog.exe \"x\"", {u"C:\\Tools\\prog.exe", u"x"}},  // no escapes in the name
      {u"\"C:\\Dir\\\" arg", {u"C:\\Dir\\", u"arg"}},
      {u"pro\"g na\"me arg", {u"prog name", u"arg"}},
      {u"prog $HOME * a;b |c", {u"prog", u"$HOME", u"*", u"a;b", u"|c"}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TOXCProcess::SplitCommandLine(Case.Line), Case.Want) << StringToUTF8(Case.Line);
}

TEST(UtilsCommon, ExecuteWaitsAndCapturesBothChannels) {
  TTestStream Out, Err;
  // A start value that no program can return, since exit codes run from 0 to 255, shows whether
  // the variable was written at all.
  Cardinal ExitCode = 12345;
  ASSERT_TRUE(ExecuteWithin(u"/bin/echo hello  \"big world\"", TOXCProcess::Wait, &Out, &Err, &ExitCode));
  EXPECT_EQ(Out.Content(), "hello big world\n");
  EXPECT_EQ(Err.Content(), "");
  EXPECT_EQ(ExitCode, 0u);

  struct {
    const char16_t* Line;
    Cardinal Want;
  } const Codes[] = {{u"/bin/true", 0}, {u"/bin/false", 1}, {u"false", 1} /* found on PATH */};
  for (const auto& Case : Codes) {
    ExitCode = 12345;
    EXPECT_TRUE(ExecuteWithin(Case.Line, TOXCProcess::Wait, nullptr, nullptr, &ExitCode))
        << StringToUTF8(Case.Line);
    EXPECT_EQ(ExitCode, Case.Want) << StringToUTF8(Case.Line);
  }
  // Also covers leaving out the exit code pointer and adding a second flag to Wait.
  EXPECT_TRUE(
      ExecuteWithin(u"/bin/true", TOXCProcess::Wait | TOXCProcess::ShowWindow, &Out, nullptr, nullptr));
}

TEST(UtilsCommon, ExecutePassesArgumentsUnchangedWithoutAShell) {
  TTestStream Out;
  Cardinal ExitCode = 12345;
  // printf repeats its format for each argument, so every pair of brackets in the output is one
  // argument exactly as the program received it, including the empty last one.
  ASSERT_TRUE(ExecuteWithin(u"/usr/bin/printf [%s] $HOME * \"a;b|c\" `id` \"x\\\"y\" \u00FC\u20AC \"\"",
                            TOXCProcess::Wait, &Out, nullptr, &ExitCode));
  EXPECT_EQ(Out.Content(), "[$HOME][*][a;b|c][`id`][x\"y][\xC3\xBC\xE2\x82\xAC][]");
  EXPECT_EQ(ExitCode, 0u);
}

TEST(UtilsCommon, ExecuteDrainsMoreThanAPipeHoldsOnBothChannels) {
  // Each channel gets several pipe buffers in turn, so reading one channel to its end first would
  // stall the program on the other.
  TTestStream Out, Err;
  Cardinal ExitCode = 12345;
  // A Linux pipe normally holds 64 KiB, so each of these portions fills one several times over.
  // The final exit 3 comes from the shell itself and shows that it got to the end of its script.
  ASSERT_TRUE(ExecuteWithin(
      u"/bin/sh -c \"yes o | head -c 300000; yes e | head -c 400000 >&2; yes O | head -c 200000; exit 3\"",
      TOXCProcess::Wait, &Out, &Err, &ExitCode));
  EXPECT_EQ(Out.Content(), Lines("o\n", 300000) + Lines("O\n", 200000));
  EXPECT_EQ(Err.Content(), Lines("e\n", 400000));
  EXPECT_EQ(ExitCode, 3u);
}

TEST(UtilsCommon, ExecuteWithOneStreamDiscardsTheOtherChannel) {
  TTestStream Out;
  Cardinal ExitCode = 12345;
  // The channel without a stream carries 500000 bytes, more than a pipe holds. If it led to a pipe
  // that nobody reads, the shell would block before it came to the echo.
  ASSERT_TRUE(ExecuteWithin(u"/bin/sh -c \"head -c 500000 /dev/zero >&2; echo done\"", TOXCProcess::Wait,
                            &Out, nullptr, &ExitCode));
  EXPECT_EQ(Out.Content(), "done\n");
  EXPECT_EQ(ExitCode, 0u);

  TTestStream Err;
  ASSERT_TRUE(ExecuteWithin(u"/bin/sh -c \"head -c 500000 /dev/zero; echo oops >&2\"", TOXCProcess::Wait,
                            nullptr, &Err, nullptr));
  EXPECT_EQ(Err.Content(), "oops\n");
}

TEST(UtilsCommon, ExecuteFailsWithoutStartingOrTouchingAnything) {
  // Covers no program at all, an empty program name, a path that does not exist, a name missing
  // from PATH, and a file that exists but cannot be executed.
  const char16_t* const Lines[] = {
      u"", u"   ", u"\"\" arg", u"/nonexistent/program --flag", u"no-such-program-on-path-xyz", u"/dev/null"};
  for (const char16_t* Line : Lines) {
    TTestStream Out;
    Cardinal ExitCode = 12345;
    EXPECT_FALSE(ExecuteWithin(Line, TOXCProcess::Wait, &Out, &Out, &ExitCode)) << StringToUTF8(Line);
    EXPECT_EQ(Out.Size(), 0) << StringToUTF8(Line);
    // On failure the exit code variable keeps its old value, so callers have to look at the
    // returned bool first.
    EXPECT_EQ(ExitCode, 12345u) << StringToUTF8(Line);
  }
}

TEST(UtilsCommon, ExecuteWithoutWaitingReturnsAtOnceAndTheChildIsReaped) {
  TTestStream Out, Err;
  Cardinal ExitCode = 12345;
  const auto Start = std::chrono::steady_clock::now();
  // The program outlives the call: the call must not wait for it.
  ASSERT_TRUE(ExecuteWithin(u"/bin/sleep 1", 0, &Out, &Err, &ExitCode));
  // The limit lies just below the second that the program sleeps, so waiting for its end would
  // exceed it.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(900));
  // /bin/false ends with 1, so a value of 12345 below cannot be a status that was written by
  // chance.
  EXPECT_TRUE(ExecuteWithin(u"/bin/false", TOXCProcess::ShowWindow, &Out, &Err, &ExitCode));
  EXPECT_EQ(Out.Size(), 0);
  EXPECT_EQ(Err.Size(), 0);
  EXPECT_EQ(ExitCode, 12345u) << "the exit code is not touched without waiting";

  // Both end soon; neither may stay behind as a zombie.
  EXPECT_TRUE(NoChildrenLeft());
}

TEST(UtilsCommon, ExecutePassesOnAStreamErrorAndStillReapsTheChild) {
  // A stream that takes no bytes: its error reaches the caller, and the child is not left behind.
  class TFullStream : public TMemoryStream {
   public:
    // Accepting 0 of the bytes offered counts as a failed write, which reaches the caller as
    // EWriteError.
    Int64 Write(const void*, Int64) override { return 0; }
  } Full;
  EXPECT_THROW(TOXCProcess::Execute(u"/bin/echo x", TOXCProcess::Wait, &Full, nullptr, nullptr), EWriteError);
  EXPECT_TRUE(NoChildrenLeft());
}

// ---------------------------------------------------------------------------------------------
// Runs with a time limit

TEST(UtilsCommon, RunAnswersExitStatusSignalOrFailure) {
  using R = TOXCProcessResult;
  // Outcome tells which of the other fields matters: ExitStatus for Exited, Signal for Signaled
  // and the errno value Error for Failed. The rest must stay 0, which each row checks. In the
  // scripts $$ is the shell's own id, so it is the started program itself that dies of the signal.
  struct {
    const char* Name;
    std::vector<UnicodeString> Arguments;
    R::TOutcome Outcome;
    Integer ExitStatus, Signal;
    int Error;
  } const Cases[] = {
      {"status 0", {u"/bin/true"}, R::Exited, 0, 0, 0},
      {"status 3, found on PATH", {u"sh", u"-c", u"exit 3"}, R::Exited, 3, 0, 0},
      {"killed by a signal of its own", {u"/bin/sh", u"-c", u"kill -TERM $$"}, R::Signaled, 0, SIGTERM, 0},
      {"a crash", {u"/bin/sh", u"-c", u"kill -SEGV $$"}, R::Signaled, 0, SIGSEGV, 0},
      {"no such program", {u"/nonexistent/tool", u"x"}, R::Failed, 0, 0, ENOENT},
      {"not on PATH", {u"no-such-program-on-path-xyz"}, R::Failed, 0, 0, ENOENT},
      {"no program", {}, R::Failed, 0, 0, ENOENT},
      {"an empty program name", {u"", u"x"}, R::Failed, 0, 0, ENOENT},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const R Result = RunWithin(Case.Arguments, 10000);
    EXPECT_EQ(Result.Outcome, Case.Outcome);
    EXPECT_EQ(Result.ExitStatus, Case.ExitStatus);
    EXPECT_EQ(Result.Signal, Case.Signal);
    EXPECT_EQ(Result.Error, Case.Error);
    // A status of 0 alone is not success, because it is also 0 for a program that was killed or
    // did not start.
    EXPECT_EQ(Result.Succeeded(), Case.Outcome == R::Exited && Case.ExitStatus == 0);
  }
  EXPECT_TRUE(NoChildrenLeft());
}

TEST(UtilsCommon, RunPassesEachArgumentAsOneElement) {
  const TTempFolder Folder;
  // After the script, sh -c takes the next argument as $0 and the others as "$@". The file name
  // therefore serves as $0, and the seven arguments after it are written to that file, since Run
  // has no stream for output.
  const std::vector<UnicodeString> Arguments = {u"/bin/sh",
                                                u"-c",
                                                u"printf '[%s]' \"$@\" > \"$0\"",
                                                Folder.Name("args"),
                                                u"a b",
                                                u"*",
                                                u"$HOME",
                                                u"\"q\"",
                                                u"",
                                                u"--ext=",
                                                u"\u00FC\u20AC"};
  const TOXCProcessResult Result = RunWithin(Arguments, 10000);
  ASSERT_TRUE(Result.Succeeded());
  EXPECT_EQ(Folder.Read("args"), "[a b][*][$HOME][\"q\"][][--ext=][\xC3\xBC\xE2\x82\xAC]");
}

TEST(UtilsCommon, RunKillsTheWholeGroupAtTheLimitAndWhatTheProgramLeftBehind) {
  const TTempFolder Folder;
  struct {
    const char* Name;
    // Without job control the shell leaves a background process in its own process group, so
    // ending the group reaches the grandchild as well.
    const char16_t* Script;  // starts a grandchild and writes its id into $0
    TOXCProcessResult::TOutcome Outcome;
  } const Cases[] = {
      {"a program that hangs past the limit", u"sleep 60 & echo $! > \"$0\"; sleep 60",
       TOXCProcessResult::TimedOut},
      {"a program that ends and leaves a child running", u"sleep 60 & echo $! > \"$0\"",
       TOXCProcessResult::Exited},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const UnicodeString PidFile = Folder.Name(Case.Name);
    // Half a second is enough for the script to write the id, and far less than the 60 seconds
    // that the sleeps take.
    const TOXCProcessResult Result = RunWithin({u"/bin/sh", u"-c", Case.Script, PidFile}, 500);
    EXPECT_EQ(Result.Outcome, Case.Outcome);
    EXPECT_EQ(Result.ExitStatus, 0);
    EXPECT_EQ(Result.Signal, 0) << "killed at the limit is no signal of its own";
    // atol gives 0 for an empty file, so the check below stops the test before it asks about a
    // process that was not started.
    const long Grandchild = std::atol(Folder.Read(Case.Name).c_str());
    ASSERT_GT(Grandchild, 0);
    // A grandchild is not a child of this process, so NoChildrenLeft cannot see it and it has to
    // be looked up by its id.
    EXPECT_TRUE(ProcessEnds(Grandchild)) << Grandchild;
  }
  EXPECT_TRUE(NoChildrenLeft());
}

TEST(UtilsCommon, RunInheritsNoDescriptorAndReadsNothing) {
  // A descriptor of ours that any child would inherit, far above the standard three.
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  // F_DUPFD picks the lowest free number from 57 up and leaves close-on-exec off, so a plain fork
  // and exec would pass this descriptor on.
  const int Open = ::fcntl(Pipe[1], F_DUPFD, 57);
  ASSERT_GE(Open, 57);
  ASSERT_EQ(::fcntl(Open, F_GETFD) & FD_CLOEXEC, 0);
  // Our standard input holds a byte that an inheriting child would read.
  const int OldInput = ::dup(0);
  ASSERT_GE(OldInput, 0);
  // The byte waits in the pipe that becomes standard input on the next line, so a child that
  // inherited it would read x instead of nothing.
  ASSERT_EQ(::write(Pipe[1], "x", 1), 1);
  ASSERT_EQ(::dup2(Pipe[0], 0), 0);
  // The script gets the descriptor's number as $0. It checks that this number is not open in the
  // shell, that input and output both lead to /dev/null, and that reading yields no byte. The
  // tests are joined by &&, so the first one to fail makes the status 1.
  const TOXCProcessResult Result =
      RunWithin({u"/bin/sh", u"-c",
                 u"test ! -e /proc/$$/fd/$0 && test \"$(readlink /proc/$$/fd/0)\" = /dev/null && "
                 u"test \"$(readlink /proc/$$/fd/1)\" = /dev/null && test -z \"$(head -c 1)\"",
                 IntToStr(Open)},
                10000);
  ::dup2(OldInput, 0);
  // Standard input is already restored at this point, so its saved copy can be closed along with
  // both pipe ends and the duplicate.
  for (int Fd : {OldInput, Open, Pipe[0], Pipe[1]})
    ::close(Fd);
  EXPECT_EQ(Result.Outcome, TOXCProcessResult::Exited);
  EXPECT_EQ(Result.ExitStatus, 0) << "1: a descriptor was inherited, or standard input held bytes";
}
