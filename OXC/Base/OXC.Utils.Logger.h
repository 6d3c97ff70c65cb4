// The diagnostic log: lines appended to a UTF-8 text file (no byte-order mark, CR LF line ends).
//
// An entry line is: thread, TAB, time stamp, TAB, level mark and tag, ":", TAB, text, CR LF, e.g.
//   Main<TAB>2024.05.01 13:02:03.004<TAB>D/Shell:<TAB>Opened x<CR><LF>
// Every call names the file; the process-wide LogFileName is empty unless someone sets it, and an
// empty name makes every call do nothing: no file is touched and no lock taken. Each call opens the
// file, appends one whole entry and closes it again under the one process-wide log lock, so lines of
// concurrent threads never interleave.
#pragma once

#include <exception>

#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.h"
#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

enum class TOXCLogLevel : uint8_t { Diagnostic = 0, Error = 1 };

// The name every caller in the system passes; empty by default. Safe to read and set from any
// thread; reading it while it is empty takes no lock.
UnicodeString LogFileName();
void SetLogFileName(const UnicodeString& Value);

// Gives the stack trace of an exception as text. None by default; install it before threads log.
using TOXCStackTraceProvider = TEvent<UnicodeString(const Exception& E)>;
void SetStackTraceProvider(const TOXCStackTraceProvider& Provider);

// The lock every writer holds from opening to closing the file; nullptr outside module start and
// end, when writers go without it.
TOXCCriticalSection* oxLogLock() noexcept;

// One open log file, for the length of one call.
class TOXCLogFile : public TObject {
  OXC_CLASS(TOXCLogFile, TObject)
 public:
  static constexpr Integer SeparatorLength = 74;

  // Enters the lock when one is given, then opens the file for reading and writing (made when
  // missing) at its end. A file that cannot be opened leaves Handle INVALID_HANDLE_VALUE, and
  // every write does nothing.
  TOXCLogFile(const UnicodeString& FileName, TOXCCriticalSection* Lock);
  // Closes the file, then leaves the lock.
  ~TOXCLogFile() override;
  TOXCLogFile(const TOXCLogFile&) = delete;
  TOXCLogFile& operator=(const TOXCLogFile&) = delete;

  // False for an empty name; otherwise true, also when the file could not be opened.
  static Boolean TryCreate(const UnicodeString& FileName, TOwned<TOXCLogFile>& Log,
                           TOXCCriticalSection* Lock);

  // The text as UTF-8 at the file's end; an empty text writes nothing.
  void WriteText(const UnicodeString& Text);
  void WriteEntry(const UnicodeString& Tag, const UnicodeString& Text, TOXCLogLevel Level);
  void WriteLineBreak();
  // 74 hyphen-minus characters and CR LF.
  void WriteSeparator();

  THandle Handle() const noexcept { return FHandle; }

  // The class operations: each does nothing for an empty file name.
  static void Write(const UnicodeString& FileName, const UnicodeString& Tag, const UnicodeString& Text,
                    TOXCLogLevel Level = TOXCLogLevel::Diagnostic);
  // Format of the arguments; an error while formatting, opening or writing is dropped, and a format
  // that fails writes nothing at all.
  static void WriteFormat(const UnicodeString& FileName, const UnicodeString& Tag, const UnicodeString& Fmt,
                          TVarRecs Args, TOXCLogLevel Level = TOXCLogLevel::Diagnostic);
  // One error entry "[ClassName] Message", behind "Prefix: " when given and followed by
  // " at Location" when given; a non-empty extra text follows between two separator lines.
  static void WriteExceptionInfo(const UnicodeString& FileName, const UnicodeString& Tag,
                                 const UnicodeString& ClassName, const UnicodeString& Message,
                                 const UnicodeString& ExtraText, const UnicodeString& Prefix,
                                 const UnicodeString& Location);
  // The exception's class name and message; the extra text is the stack-trace provider's (this
  // platform's exceptions keep no trace of their own).
  static void WriteException(const UnicodeString& FileName, const UnicodeString& Tag, const Exception& E,
                             const UnicodeString& Prefix, const UnicodeString& Location);
  // Any exception caught: the system's own as above, other standard ones with their type's name and
  // what(), anything else as "Unknown". Nothing is written for a null pointer.
  static void WriteException(const UnicodeString& FileName, const UnicodeString& Tag, std::exception_ptr E,
                             const UnicodeString& Prefix, const UnicodeString& Location);

  // What a line is made of, for the writers and their tests.
  // "Main" for the main thread, else "thread-" and the id right-aligned in four places.
  static UnicodeString ThreadName(Cardinal ThreadID);
  static UnicodeString EntryLine(const UnicodeString& Thread, TDateTime Time, const UnicodeString& Tag,
                                 const UnicodeString& Text, TOXCLogLevel Level);
  static UnicodeString ExceptionText(const UnicodeString& ClassName, const UnicodeString& Message,
                                     const UnicodeString& Prefix, const UnicodeString& Location);

 private:
  THandle FHandle = INVALID_HANDLE_VALUE;
  TOXCCriticalSection* FLock = nullptr;  // not owned
};

// Module start and end: the log lock; the end also forgets the file name.
void InitializeLogger();
void FinalizeLogger();
