/*
 * Appends entries to a log file through a short-lived object that ties together a lock and an open
 * handle. The static writers go through TryCreate: the constructor locks, opens and seeks, the
 * text goes out as UTF-8, and the destructor undoes both steps. The file name and the stack-trace
 * provider are process-wide state under a mutex of their own, apart from the log lock, so reading
 * them does not wait for file output. Exceptions are first turned into class name, message and
 * optional trace, then written like other entries.
 */
#include "OXC/Base/OXC.Utils.Logger.h"

#include <cxxabi.h>
#include <sys/file.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "platform/rtl/System.DateUtils.h"
#include "platform/rtl/System.Thread.h"

namespace {

// The name and the provider change rarely and are read by every call: the flag lets the usual
// case, logging off, pass without touching the mutex.
std::atomic<bool> NameSet{false};
// Guards Name and Provider. It is held just long enough to copy or assign them, not while a
// provider runs or a file is written.
std::mutex StateLock;
UnicodeString Name;
TOXCStackTraceProvider Provider;

std::atomic<TOXCCriticalSection*> LogLock{nullptr};

// __cxa_demangle returns a malloc buffer that must go back through free, which accepts nullptr
// too. "St13runtime_error" becomes "std::runtime_error"; if demangling fails, the raw name is
// used.
UnicodeString TypeName(const std::type_info& Type) {
  int Status = 0;
  char* Demangled = abi::__cxa_demangle(Type.name(), nullptr, nullptr, &Status);
  UnicodeString R = UTF8ToString(Status == 0 && Demangled ? Demangled : Type.name());
  std::free(Demangled);
  return R;
}

}  // namespace

UnicodeString LogFileName() {
  if (!NameSet.load(std::memory_order_acquire)) return {};
  std::lock_guard Guard(StateLock);
  return Name;
}

void SetLogFileName(const UnicodeString& Value) {
  std::lock_guard Guard(StateLock);
  Name = Value;
  // Stored while the mutex is held, so that flag and name agree once it is released. A reader that
  // saw the flag just before the name was cleared merely gets the empty name.
  NameSet.store(!Name.empty(), std::memory_order_release);
}

void SetStackTraceProvider(const TOXCStackTraceProvider& Value) {
  std::lock_guard Guard(StateLock);
  Provider = Value;
}

TOXCCriticalSection* oxLogLock() noexcept {
  return LogLock.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------------------------

TOXCLogFile::TOXCLogFile(const UnicodeString& FileName, TOXCCriticalSection* Lock) : FLock(Lock) {
  // Needed besides the flock below: flock treats two opens in one process as rivals, so without
  // this lock a second thread would be refused and lose its entry.
  if (FLock) FLock->Enter();
  try {
    FHandle = oxFileCreate(FileName, fmOpenReadWrite | fmShareDenyWrite, 0, true);
    if (FHandle != INVALID_HANDLE_VALUE) {
      // The file is shared for reading only: another process that logs to it at this moment is
      // refused, as the share mode would refuse it, and this entry goes.
      if (::flock(static_cast<int>(FHandle), LOCK_EX | LOCK_NB) != 0) {
        FileClose(FHandle);
        FHandle = INVALID_HANDLE_VALUE;
      } else {
        // Seeks only after the flock is won; before that, another process holding it could still
        // move the end of the file.
        FileSeek(FHandle, 0, 2);
      }
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, so handle and lock are given back here;
    // otherwise other threads would wait for the lock forever.
    if (FHandle != INVALID_HANDLE_VALUE) FileClose(FHandle);
    if (FLock) FLock->Leave();
    throw;
  }
}

TOXCLogFile::~TOXCLogFile() {
  // Closing first drops the flock. If the lock were left first, the next thread could open the
  // file and still be refused.
  if (FHandle != INVALID_HANDLE_VALUE) FileClose(FHandle);
  if (FLock) FLock->Leave();
}

Boolean TOXCLogFile::TryCreate(const UnicodeString& FileName, TOwned<TOXCLogFile>& Log,
                               TOXCCriticalSection* Lock) {
  // Ends a log the variable may still hold before a new one is opened, and leaves it empty when
  // the result is false.
  Log.reset();
  if (FileName.empty()) return false;
  Log = MakeOwned<TOXCLogFile>(FileName, Lock);
  return true;
}

void TOXCLogFile::WriteText(const UnicodeString& Text) {
  if (FHandle == INVALID_HANDLE_VALUE || Text.empty()) return;
  const std::string Bytes = StringToUTF8(Text);
  std::size_t Done = 0;
  // FileWrite may take fewer bytes than offered: of 100 bytes with 60 written, the next round
  // offers the 40 from offset 60.
  while (Done < Bytes.size()) {
    const Integer N = FileWrite(FHandle, Bytes.data() + Done, static_cast<Cardinal>(Bytes.size() - Done));
    if (N <= 0) break;  // a full disk loses the rest, as a file that cannot be opened loses all
    Done += static_cast<std::size_t>(N);
  }
}

void TOXCLogFile::WriteEntry(const UnicodeString& Tag, const UnicodeString& Text, TOXCLogLevel Level) {
  // The time is read with the file already open, so a thread that waited for the lock stamps the
  // moment of writing, not of the call.
  WriteText(EntryLine(ThreadName(CurrentThreadId()), Now(), Tag, Text, Level));
}

void TOXCLogFile::WriteLineBreak() {
  WriteText(u"\r\n");
}

void TOXCLogFile::WriteSeparator() {
  WriteText(UnicodeString(SeparatorLength, u'-') + u"\r\n");
}

UnicodeString TOXCLogFile::ThreadName(Cardinal ThreadID) {
  if (ThreadID == MainThreadID()) return u"Main";
  // The width is a minimum: 57 gives "thread-  57", while 12345 gives "thread-12345" uncut.
  return Format(u"thread-%4d", {ThreadID});
}

UnicodeString TOXCLogFile::EntryLine(const UnicodeString& Thread, TDateTime Time, const UnicodeString& Tag,
                                     const UnicodeString& Text, TOXCLogLevel Level) {
  return Thread + u'\t' + FormatDateTime(u"yyyy.MM.dd hh:mm:ss.zzz", Time) + u'\t' +
         (Level == TOXCLogLevel::Error ? u"E/" : u"D/") + Tag + u":\t" + Text + u"\r\n";
}

UnicodeString TOXCLogFile::ExceptionText(const UnicodeString& ClassName, const UnicodeString& Message,
                                         const UnicodeString& Prefix, const UnicodeString& Location) {
  // With class EAbort, message "stop", prefix "Load" and location "Init" the result is "Load:
  // [EAbort] stop at Init". The message is an argument, not part of the format, so percent signs
  // in it do no harm.
  UnicodeString T = Format(u"[%s] %s", {ClassName, Message});
  if (!Prefix.empty()) T = Prefix + u": " + T;
  if (!Location.empty()) T += u" at " + Location;
  return T;
}

// ---------------------------------------------------------------------------------------------

void TOXCLogFile::Write(const UnicodeString& FileName, const UnicodeString& Tag, const UnicodeString& Text,
                        TOXCLogLevel Level) {
  // Owns the open file: leaving the function, also by an exception, closes it and releases the
  // lock.
  TOwned<TOXCLogFile> Log;
  if (TryCreate(FileName, Log, oxLogLock())) Log->WriteEntry(Tag, Text, Level);
}

void TOXCLogFile::WriteFormat(const UnicodeString& FileName, const UnicodeString& Tag,
                              const UnicodeString& Fmt, TVarRecs Args, TOXCLogLevel Level) {
  // Tested here as well as in TryCreate, to spare the formatting when there is no file to write
  // to.
  if (FileName.empty()) return;
  try {
    // Formatted before the file is opened, so that a format that fails leaves no trace.
    const UnicodeString Text = Format(Fmt, Args);
    Write(FileName, Tag, Text, Level);
  } catch (const abi::__forced_unwind&) {
    throw;  // a thread being cancelled is no error to drop
  } catch (...) {
  }
}

void TOXCLogFile::WriteExceptionInfo(const UnicodeString& FileName, const UnicodeString& Tag,
                                     const UnicodeString& ClassName, const UnicodeString& Message,
                                     const UnicodeString& ExtraText, const UnicodeString& Prefix,
                                     const UnicodeString& Location) {
  // One object serves the entry and its extra text, so no other thread's entry can come between
  // them.
  TOwned<TOXCLogFile> Log;
  if (!TryCreate(FileName, Log, oxLogLock())) return;
  Log->WriteEntry(Tag, ExceptionText(ClassName, Message, Prefix, Location), TOXCLogLevel::Error);
  if (ExtraText.empty()) return;
  Log->WriteSeparator();
  Log->WriteText(ExtraText);
  // Puts the closing separator on a line of its own even when the extra text has no final line
  // break.
  Log->WriteLineBreak();
  Log->WriteSeparator();
}

void TOXCLogFile::WriteException(const UnicodeString& FileName, const UnicodeString& Tag, const Exception& E,
                                 const UnicodeString& Prefix, const UnicodeString& Location) {
  if (FileName.empty()) return;
  TOXCStackTraceProvider Trace;
  {
    // The provider is copied here and called after the mutex is released: a provider that calls
    // LogFileName would otherwise block on a mutex its own thread holds.
    std::lock_guard Guard(StateLock);
    Trace = Provider;
  }
  const UnicodeString Extra = Trace ? Trace(E) : UnicodeString();
  WriteExceptionInfo(FileName, Tag, E.ClassName(), E.Message(), Extra, Prefix, Location);
}

void TOXCLogFile::WriteException(const UnicodeString& FileName, const UnicodeString& Tag,
                                 std::exception_ptr E, const UnicodeString& Prefix,
                                 const UnicodeString& Location) {
  if (FileName.empty() || !E) return;
  try {
    // Rethrowing is how the type behind the pointer is found. An error raised while a handler
    // writes is not caught by the handlers beside it and reaches the caller.
    std::rethrow_exception(E);
  } catch (const Exception& X) {
    WriteException(FileName, Tag, X, Prefix, Location);
  } catch (const std::exception& X) {
    WriteExceptionInfo(FileName, Tag, TypeName(typeid(X)), UTF8ToString(X.what()), {}, Prefix, Location);
  } catch (...) {
    WriteExceptionInfo(FileName, Tag, u"Unknown", {}, {}, Prefix, Location);
  }
}

// ---------------------------------------------------------------------------------------------

void InitializeLogger() {
  // A repeated call keeps the existing lock. Test and store are separate steps, so two threads
  // must not run this at once.
  if (!oxLogLock()) LogLock.store(CreateObject<TOXCCriticalSection>(nullptr, u"Logger"));
}

void FinalizeLogger() {
  SetLogFileName({});
  SetStackTraceProvider({});
  // The pointer is taken out before the object is freed, so new writers find nullptr. Writers that
  // already fetched it must have finished by now.
  FreeObject(LogLock.exchange(nullptr));
}
