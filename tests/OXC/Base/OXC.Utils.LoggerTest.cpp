/*
 * Checks the log writer by comparing the exact bytes it leaves on disk with expected text. Tests
 * run on a fixture that pairs a temporary folder with a virtual clock, so time stamps are known in
 * advance; entries are mostly written through static calls that take the file name, then read back
 * whole. The log file name, the stack trace provider, the format settings and the log lock are
 * shared by the whole process, so tests that change them put them back. The later tests cover
 * files that cannot be opened and several threads writing at once.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Utils.Logger.h"
#include "TestWait.h"
#include "platform/rtl/System.Clock.h"
#include "platform/rtl/System.DateUtils.h"
#include "platform/rtl/System.Thread.h"

#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A folder of its own with a log file name in it, and a clock that stands at
// 2024-05-01 13:02:03.004.
class LoggerTest : public testing::Test {
 protected:
  // Only composes the name and creates no file, so a test can take the file's existence as proof
  // that something was written.
  void SetUp() override {
    FLog = UTF8ToString((FRoot / "app.log").string());
    FClock->SetNow(EncodeDateTime(2024, 5, 1, 13, 2, 3, 4));
    ASSERT_NE(oxLogLock(), nullptr);
  }
  // The provider is process-wide; clearing it here keeps a trace installed by one test out of the
  // entries of the next, even when an assertion ended the test early.
  void TearDown() override { SetStackTraceProvider({}); }

  // Binary mode keeps each \r\n as written. A missing file gives an empty string, not an error.
  std::string Content() const {
    std::ifstream In(FRoot / "app.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  bool LogExists() const { return fs::exists(FRoot / "app.log"); }
  bool FolderEmpty() const { return fs::is_empty(FRoot); }

  // The order of these members matters: they are initialised from top to bottom, so the override
  // needs the clock before it and the path needs the folder before it.
  std::shared_ptr<TVirtualClock> FClock = std::make_shared<TVirtualClock>();
  TClockOverride FOverride{FClock};
  TTempFolder FFolder{"oxlog"};
  const fs::path FRoot = FFolder.Path();
  UnicodeString FLog;
};

const std::string Stamp = "2024.05.01 13:02:03.004";
const std::string Separator = std::string(74, '-') + "\r\n";

TEST_F(LoggerTest, OffWithoutAFileNameTouchesNoFileAndNoLock) {
  EXPECT_EQ(LogFileName(), u"");
  TOwned<TOXCLogFile> Log;
  EXPECT_FALSE(TOXCLogFile::TryCreate(u"", Log, oxLogLock()));
  EXPECT_EQ(Log, nullptr);

  // Another thread holds the log lock: writers without a name must not wait for it, while a writer
  // with one must.
  std::atomic<bool> Held{false}, Release{false};
  // Enter and Leave run on the same thread, and Held is set only once the lock is taken, so the
  // writers below cannot start before it is held.
  std::thread Holder([&] {
    oxLogLock()->Enter();
    Held = true;
    while (!Release)
      std::this_thread::yield();
    oxLogLock()->Leave();
  });
  ASSERT_TRUE(WaitUntil([&] { return Held.load(); }));
  auto Off = std::async(std::launch::async, [] {
    TOXCLogFile::Write(LogFileName(), u"Tag", u"text");
    TOXCLogFile::WriteFormat(u"", u"Tag", u"%d", {1});
    TOXCLogFile::WriteExceptionInfo(u"", u"Tag", u"EAbort", u"m", u"extra", u"p", u"l");
    TOXCLogFile::WriteException(u"", u"Tag", EConvertError(u"x"), u"", u"");
    TOXCLogFile::WriteException(u"", u"Tag", std::make_exception_ptr(std::runtime_error("x")), u"", u"");
  });
  auto On = std::async(std::launch::async, [this] { TOXCLogFile::Write(FLog, u"Tag", u"waited"); });
  // Both outcomes are stored first and checked only after the release: On cannot finish while the
  // lock is held, and its get would block for good.
  const bool OffReturned = Off.wait_for(5s) == std::future_status::ready;
  const bool OnWaited = On.wait_for(200ms) == std::future_status::timeout;
  Release = true;
  Holder.join();
  Off.get();
  On.get();
  EXPECT_TRUE(OffReturned);
  EXPECT_TRUE(OnWaited);
  const std::string Text = Content();
  // The writer ran on a thread whose id is not known here, so the prefix is checked by itself and
  // the rest from the first tab onwards.
  EXPECT_EQ(Text.substr(0, 7), "thread-");
  EXPECT_EQ(Text.substr(Text.find('\t')), "\t" + Stamp + "\tD/Tag:\twaited\r\n");
}

TEST_F(LoggerTest, TheFileNameIsProcessWide) {
  SetLogFileName(FLog);
  EXPECT_EQ(LogFileName(), FLog);
  TOXCLogFile::Write(LogFileName(), u"Fonts", u"loaded");
  // Clearing the name turns logging off and also restores the empty name that the test above
  // expects to find at its start.
  SetLogFileName({});
  EXPECT_EQ(LogFileName(), u"");
  TOXCLogFile::Write(LogFileName(), u"Fonts", u"dropped");
  EXPECT_EQ(Content(), "Main\t" + Stamp + "\tD/Fonts:\tloaded\r\n");
}

TEST_F(LoggerTest, EntriesAreUTF8LinesAppended) {
  TOXCLogFile::Write(FLog, u"Shell", u"Opened x");
  TOXCLogFile::Write(FLog, u"App", u"Gr\u00FC\u00DFe \u20AC \U0001F600", TOXCLogLevel::Error);
  // The literal is split after \x9F because the e that follows is a hex digit and would be read as
  // part of the escape. The last character is a surrogate pair in UTF-16 and must come out as one
  // four-byte sequence.
  EXPECT_EQ(Content(), "Main\t" + Stamp + "\tD/Shell:\tOpened x\r\n" + "Main\t" + Stamp +
                           "\tE/App:\tGr\xC3\xBC\xC3\x9F"
                           "e \xE2\x82\xAC \xF0\x9F\x98\x80\r\n");

  // An existing file keeps what it had.
  std::ofstream(FRoot / "app.log", std::ios::binary | std::ios::trunc) << "old\r\n";
  // 1500 ms on top of 02:03.004 gives 02:04.504. The empty text that follows still makes a full
  // line.
  FClock->Advance(1500);
  TOXCLogFile::Write(FLog, u"Shell", u"");
  EXPECT_EQ(Content(), "old\r\nMain\t2024.05.01 13:02:04.504\tD/Shell:\t\r\n");
}

TEST_F(LoggerTest, StampFollowsTheTimeSeparatorOnly) {
  const TFormatSettings Saved = FormatSettings;
  FormatSettings.TimeSeparator = u'.';
  // Changed to show that it has no effect: the date keeps its dots while the colons of the time
  // follow TimeSeparator. The 70 ms are padded to 070.
  FormatSettings.DateSeparator = u'-';
  FClock->SetNow(EncodeDateTime(2009, 12, 31, 23, 59, 58, 70));
  TOXCLogFile::Write(FLog, u"T", u"x");
  FormatSettings = Saved;
  EXPECT_EQ(Content(), "Main\t2009.12.31 23.59.58.070\tD/T:\tx\r\n");
}

TEST_F(LoggerTest, ThreadColumn) {
  const Cardinal Main = MainThreadID();
  struct {
    Cardinal ID;
    const char16_t* Name;
  } Cases[] = {{12, u"thread-  12"}, {1, u"thread-   1"}, {1234, u"thread-1234"}, {123456, u"thread-123456"}};
  // The system picks the main thread's id, which may equal one of these numbers and would then
  // give "Main". Ids are padded to four places, so 12 gets two spaces, while 123456 is wider and
  // is kept whole.
  for (const auto& C : Cases)
    if (C.ID != Main) {
      EXPECT_EQ(TOXCLogFile::ThreadName(C.ID), C.Name) << C.ID;
    }
  EXPECT_EQ(TOXCLogFile::ThreadName(Main), u"Main");

  Cardinal Worker = 0;
  std::thread([&] {
    // Read by the main thread only after join, so a plain variable is enough.
    Worker = CurrentThreadId();
    TOXCLogFile::Write(FLog, u"Pool", u"from a worker");
  }).join();
  EXPECT_EQ(Content(),
            StringToUTF8(Format(u"thread-%4d", {Worker})) + "\t" + Stamp + "\tD/Pool:\tfrom a worker\r\n");
}

TEST_F(LoggerTest, WriteFormatDropsWhatCannotBeFormatted) {
  TOXCLogFile::WriteFormat(FLog, u"Fmt", u"%s=%d", {UnicodeString(u"a"), 5});
  EXPECT_EQ(Content(), "Main\t" + Stamp + "\tD/Fmt:\ta=5\r\n");
  // Removed so that the LogExists check below speaks only for the calls that fail to format.
  fs::remove(FRoot / "app.log");

  // Too few arguments, or one of the wrong kind: no entry, no file, no exception.
  EXPECT_NO_THROW(TOXCLogFile::WriteFormat(FLog, u"Fmt", u"%s %s", {UnicodeString(u"a")}));
  EXPECT_NO_THROW(TOXCLogFile::WriteFormat(FLog, u"Fmt", u"%d", {UnicodeString(u"a")}, TOXCLogLevel::Error));
  EXPECT_FALSE(LogExists());
  // Nor for a file that cannot be made.
  EXPECT_NO_THROW(
      TOXCLogFile::WriteFormat(UTF8ToString((FRoot / "no" / "x.log").string()), u"Fmt", u"%d", {1}));
}

TEST_F(LoggerTest, ExceptionTexts) {
  // Prefix and location are independent, and each brings its own punctuation: ": " after the
  // prefix and " at " before the location, both left out when the part is empty.
  struct {
    const char16_t *Prefix, *Location, *Text;
  } Cases[] = {
      {u"Parse", u"Unit1", u"Parse: [EConvertError] Bad value at Unit1"},
      {u"", u"", u"[EConvertError] Bad value"},
      {u"Parse", u"", u"Parse: [EConvertError] Bad value"},
      {u"", u"Unit1", u"[EConvertError] Bad value at Unit1"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TOXCLogFile::ExceptionText(u"EConvertError", u"Bad value", C.Prefix, C.Location), C.Text);
  // The message is data, never a format.
  EXPECT_EQ(TOXCLogFile::ExceptionText(u"E", u"100% %s", u"", u""), u"[E] 100% %s");

  // Extra text goes between two separator lines with its own line breaks kept and a final one
  // added. The second call has no extra text, so no separators appear.
  TOXCLogFile::WriteExceptionInfo(FLog, u"App", u"EAbort", u"stop", u"line 1\r\nline 2", u"Run", u"");
  TOXCLogFile::WriteExceptionInfo(FLog, u"App", u"EAbort", u"again", u"", u"", u"");
  EXPECT_EQ(Content(), "Main\t" + Stamp + "\tE/App:\tRun: [EAbort] stop\r\n" + Separator +
                           "line 1\r\nline 2\r\n" + Separator + "Main\t" + Stamp +
                           "\tE/App:\t[EAbort] again\r\n");
}

TEST_F(LoggerTest, WriteExceptionWithAndWithoutATrace) {
  const EConvertError Error(u"Bad value");
  TOXCLogFile::WriteException(FLog, u"App", Error, u"Parse", u"Unit1");
  const std::string Plain = "Main\t" + Stamp + "\tE/App:\tParse: [EConvertError] Bad value at Unit1\r\n";
  EXPECT_EQ(Content(), Plain);

  // The provider receives the exception being logged, and its result takes the place of the extra
  // text between the separators.
  SetStackTraceProvider([](const Exception& E) { return u"trace of " + E.ClassName(); });
  TOXCLogFile::WriteException(FLog, u"App", Error, u"", u"");
  EXPECT_EQ(Content(), Plain + "Main\t" + Stamp + "\tE/App:\t[EConvertError] Bad value\r\n" + Separator +
                           "trace of EConvertError\r\n" + Separator);
  // A provider with nothing to say adds nothing.
  SetStackTraceProvider([](const Exception&) { return UnicodeString(); });
  fs::remove(FRoot / "app.log");
  TOXCLogFile::WriteException(FLog, u"App", Error, u"", u"");
  EXPECT_EQ(Content(), "Main\t" + Stamp + "\tE/App:\t[EConvertError] Bad value\r\n");
}

TEST_F(LoggerTest, WriteExceptionOfAnyCaughtException) {
  SetStackTraceProvider([](const Exception&) { return UnicodeString(u"trace"); });
  // Only the EConvertError gets the trace, although the provider is set for all three. An int has
  // neither class name nor message, which leaves "[Unknown]" with a trailing space.
  struct {
    std::exception_ptr Error;
    std::string Text;
  } Cases[] = {
      {std::make_exception_ptr(EConvertError(u"Bad value")),
       "[EConvertError] Bad value\r\n" + Separator + "trace\r\n" + Separator},
      {std::make_exception_ptr(std::runtime_error("boom")), "[std::runtime_error] boom\r\n"},
      {std::make_exception_ptr(42), "[Unknown] \r\n"},
  };
  for (const auto& C : Cases) {
    fs::remove(FRoot / "app.log");
    TOXCLogFile::WriteException(FLog, u"ThreadPool", C.Error, u"", u"");
    EXPECT_EQ(Content(), "Main\t" + Stamp + "\tE/ThreadPool:\t" + C.Text);
  }
  fs::remove(FRoot / "app.log");
  // A null pointer holds no exception, so nothing is logged and the file is not even created.
  TOXCLogFile::WriteException(FLog, u"ThreadPool", std::exception_ptr(), u"", u"");
  EXPECT_FALSE(LogExists());
}

TEST_F(LoggerTest, AFileThatCannotBeOpenedLosesTheEntry) {
  fs::create_directory(FRoot / "dir.log");
  const UnicodeString Folder = UTF8ToString((FRoot / "dir.log").string());
  TOwned<TOXCLogFile> Log;
  // TryCreate still succeeds because the name is not empty; the failed open shows only in the
  // handle. Writing to such an object and destroying it must both be harmless.
  ASSERT_TRUE(TOXCLogFile::TryCreate(Folder, Log, nullptr));
  EXPECT_EQ(Log->Handle(), INVALID_HANDLE_VALUE);
  Log->WriteEntry(u"T", u"x", TOXCLogLevel::Diagnostic);
  Log.reset();
  EXPECT_NO_THROW(TOXCLogFile::Write(Folder, u"T", u"x"));
  EXPECT_NO_THROW(TOXCLogFile::Write(UTF8ToString((FRoot / "no" / "x.log").string()), u"T", u"x"));

  // Another writer holding the file keeps this one out, as the file's share mode would.
  TOXCLogFile::Write(FLog, u"T", u"first");
  // flock belongs to the open file description, so a second open conflicts even within one
  // process. The entry written before this creates the file, as O_RDWR alone would not.
  const int Other = ::open((FRoot / "app.log").c_str(), O_RDWR);
  ASSERT_GE(Other, 0);
  ASSERT_EQ(::flock(Other, LOCK_EX), 0);
  // Must return rather than wait, since the lock is dropped only by the close after it. The entry
  // is lost and not queued: "third" directly follows "first".
  TOXCLogFile::Write(FLog, u"T", u"refused");
  ::close(Other);
  TOXCLogFile::Write(FLog, u"T", u"third");
  EXPECT_EQ(Content(), "Main\t" + Stamp + "\tD/T:\tfirst\r\nMain\t" + Stamp + "\tD/T:\tthird\r\n");
}

TEST_F(LoggerTest, ConcurrentWritersNeverInterleave) {
  constexpr int Threads = 8, Entries = 150;
  std::vector<std::thread> Pool;
  for (int T = 0; T < Threads; ++T)
    Pool.emplace_back([&, T] {
      for (int I = 0; I < Entries; ++I) {
        // Texts of different lengths, so that a torn write would show.
        const UnicodeString Text = Format(u"%d:%d:", {T, I}) + UnicodeString((T * 37 + I) % 200, u'x');
        TOXCLogFile::Write(FLog, u"Load", Text);
      }
    });
  for (std::thread& T : Pool)
    T.join();

  // Each line: "thread-", the id, then the fixed columns, then "T:I:" and the x's.
  const std::string Middle = "\t" + Stamp + "\tD/Load:\t";
  std::set<std::pair<int, int>> Seen;
  const std::string All = Content();
  std::size_t Start = 0;
  while (Start < All.size()) {
    const std::size_t End = All.find("\r\n", Start);
    ASSERT_NE(End, std::string::npos);
    const std::string Text = All.substr(Start, End - Start);
    // Skips the two bytes of \r\n to reach the next line.
    Start = End + 2;
    const std::size_t Tab = Text.find('\t');
    ASSERT_EQ(Text.substr(0, 7), "thread-") << Text;
    ASSERT_NE(Tab, std::string::npos) << Text;
    ASSERT_EQ(Text.compare(Tab, Middle.size(), Middle), 0) << Text;
    int T = -1, I = -1, Used = 0;
    // %n is not counted in the result, hence 2. It stores the characters consumed, 4 for "2:5:",
    // which is where the x's begin.
    ASSERT_EQ(std::sscanf(Text.c_str() + Tab + Middle.size(), "%d:%d:%n", &T, &I, &Used), 2) << Text;
    const std::string Tail = Text.substr(Tab + Middle.size() + Used);
    EXPECT_EQ(Tail, std::string((T * 37 + I) % 200, 'x')) << Text;
    // The insert fails on a pair already seen, so a duplicate is caught here; the final count of 8
    // * 150 = 1200 then catches lost entries.
    EXPECT_TRUE(Seen.emplace(T, I).second) << Text;
  }
  EXPECT_EQ(Seen.size(), static_cast<std::size_t>(Threads * Entries));
}

}  // namespace
