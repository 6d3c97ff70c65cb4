// The command-line processor: turns a command line into a queue of named commands with string
// parameters and hands each to the handler registered under its name (ignoring case).
// Parameters given before any switch form a command with an empty name, so plain file
// arguments reach the handler registered under "".
#pragma once

#include <functional>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Classes.StringList.h"
#include "platform/rtl/System.h"

class TOXCCommandLineProcessor {
 public:
  // One parsed command: the items are its parameters in order.
  class TCommand : public TOXCStringList {
    OXC_CLASS(TCommand, TOXCStringList)
   public:
    TCommand() = default;
    explicit TCommand(const UnicodeString& AName) : Name(AName) {}
    // The switch name without its prefix character; empty for parameters without a switch.
    UnicodeString Name;
  };

  // The queue; it owns its commands.
  class TCommands : public TOXCObjectListOf<TCommand> {
    OXC_CLASS(TCommands, TOXCObjectListOf<TCommand>)
   public:
    TCommands() : TOXCObjectListOf<TCommand>(true) {}
    // Commands separated by one space: the name, "=" when it has parameters, then each
    // parameter in "<" and ">", e.g. open=<a.skin><b.skin>.
    UnicodeString ToString() const override;
  };

  using TCommandProc = std::function<void()>;
  using TCommandSingleParamProc = std::function<void(const UnicodeString&)>;
  using TCommandMultipleParamsProc = std::function<void(TCommand*)>;

  // A registration fills one of the three; Proc wins, then MultipleParamsProc.
  struct TCommandHandler {
    TCommandProc Proc;
    TCommandSingleParamProc SingleParamProc;
    TCommandMultipleParamsProc MultipleParamsProc;
  };

  // Stores the handler under the name; registering a name again replaces its handler.
  static void Register(const UnicodeString& Name, const TCommandHandler& Handler);
  static void Register(const UnicodeString& Name, TCommandProc Proc);
  static void Register(const UnicodeString& Name, TCommandSingleParamProc Proc);
  static void Register(const UnicodeString& Name, TCommandMultipleParamsProc Proc);
  // A method of an object taking the first parameter; the object must outlive the registration.
  template <class T, class U>
  static void Register(const UnicodeString& Name, T* Obj, void (U::*Method)(const UnicodeString&)) {
    U* Target = Obj;
    Register(Name,
             TCommandSingleParamProc([Target, Method](const UnicodeString& S) { (Target->*Method)(S); }));
  }
  // Drops the handler of the name; a missing name does nothing.
  static void Unregister(const UnicodeString& Name);

  // Runs the process's own command line (everything after the program path, trimmed).
  static void Execute();
  // Logs, parses the text into the queue, then ExecuteCore.
  static void Execute(const UnicodeString& CommandLine);
  // Appends the parsed commands to the queue.
  static void ParseCommandLine(TCommands* Queue, const UnicodeString& Text);
  // Dispatches and frees every queued command; commands without a handler are dropped. A raising
  // handler's exception propagates, its command is freed and the commands after it stay queued.
  static void ExecuteCore();

  // The process's command line as the system would give it: the program path, then the
  // arguments, each in double quotes when it is empty or holds a blank.
  static UnicodeString ProcessCommandLine();
  // The arguments of a command line: the part after the program path (which ends at the closing
  // quote or apostrophe when it starts with one, else at the first space), trimmed; empty when
  // the path has no end.
  static UnicodeString ArgumentsOf(const UnicodeString& CommandLine);
  // Joins arguments into one line, each in double quotes when it is empty or holds a blank.
  static UnicodeString QuoteArguments(const std::vector<UnicodeString>& Args);

  // The process-wide queue; nil outside module start and end.
  static TCommands* Commands() noexcept;
};

// Module start: the handler registry and the queue, both empty. Module end frees the queue,
// then the registry.
void InitializeCommandLine();
void FinalizeCommandLine();
