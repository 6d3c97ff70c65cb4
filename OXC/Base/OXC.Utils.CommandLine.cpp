/*
 * Turns the process's arguments, or any given line, into named commands and runs their handlers.
 * The handler table and the command queue are process-wide; InitializeCommandLine must create them
 * before anything is registered or executed. Execute has the parser append commands to the queue,
 * then ExecuteCore empties it from the front, looking up each name. The process's own arguments
 * are first joined into one quoted line and stripped of the program path, so they take the same
 * route as any other text.
 */
#include "OXC/Base/OXC.Utils.CommandLine.h"

#include <fstream>
#include <iterator>

#include "OXC/Base/OXC.Classes.Collections.Strings.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.SysUtils.h"

namespace {
using TProcessor = TOXCCommandLineProcessor;
using THandlers = TOXCDictionary<UnicodeString, TProcessor::TCommandHandler>;

THandlers* GHandlers = nullptr;
TProcessor::TCommands* GCommands = nullptr;

const Char* const CLogTag = u"CmdLine";

// Registering or dispatching before module start or after module end raises here instead of using
// a null table.
THandlers& Handlers() {
  if (!GHandlers) throw EInvalidOpException(u"Command line processor is not initialized");
  return *GHandlers;
}

TProcessor::TCommands& Queue() {
  if (!GCommands) throw EInvalidOpException(u"Command line processor is not initialized");
  return *GCommands;
}

bool IsNameChar(Char C) {
  return C == u'-' || (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || C == u'_' ||
         (C >= u'a' && C <= u'z');
}

// On this system only '-' starts a switch: '/' starts every absolute path.
bool IsSwitchPrefix(Char C) {
  return C == u'-';
}

bool NeedsQuotes(const UnicodeString& Arg) {
  // Without quotes an empty argument would leave no trace between the joining spaces.
  if (Arg.empty()) return true;
  for (Char C : Arg)
    if (C < 33) return true;
  return false;
}

// A single pass over the text: FBuffer gathers unquoted characters, FCurrent receives the finished
// parameters, and FInValueList is set after "name=". For "-open=a;b c" the command open gets a and
// b, the space closes the list, and c goes to a new unnamed command. For "-open a b" there is no
// list, so open gets both a and b.
class TParser {
 public:
  TParser(TProcessor::TCommands* AQueue, const UnicodeString& AText) : FQueue(AQueue), FText(AText) {}

  void Run() {
    const size_t Len = FText.size();
    size_t P = 0;
    while (P < Len) {
      const Char C = FText[P];
      if (C == u'"') {
        // A quote ends the text before it, so ab"c d"e gives three parameters: ab, c d and e.
        Flush();
        const size_t Close = FText.find(u'"', P + 1);
        // An unclosed quote takes everything up to the end of the text.
        const size_t End = Close == UnicodeString::npos ? Len : Close;
        PutParam(FText.substr(P + 1, End - P - 1));
        P = Close == UnicodeString::npos ? Len : Close + 1;
      } else if (C == u'\t' || C == u'\n' || C == u'\r') {
        // Unlike a space, a tab or line break ends only the parameter; an open value list goes on
        // after it.
        Flush();
        ++P;
      } else if (C == u' ') {
        Flush();
        if (FInValueList) {
          // The command is detached as well, so that later plain text starts an unnamed command
          // instead of joining this one.
          FInValueList = false;
          FCurrent = nullptr;
        }
        ++P;
      } else if (C == u';') {
        // The semicolon separates only inside a value list; elsewhere "a;b" stays one parameter.
        if (FInValueList) {
          Flush();
          ++P;
        } else {
          FBuffer += C;
          ++P;
        }
      } else if (IsSwitchPrefix(C)) {
        size_t E = P + 1;
        while (E < Len && IsNameChar(FText[E]))
          ++E;
        // The name must be followed by a space, "=" or the end. In "-5.txt" it stops at the dot,
        // so the dash is kept as text and the parameter is "-5.txt".
        if (E == Len || FText[E] == u' ' || FText[E] == u'=') {
          // Text still buffered belongs to the previous command, so it is flushed before FCurrent
          // changes.
          Flush();
          FCurrent = new TProcessor::TCommand(FText.substr(P + 1, E - P - 1));
          FQueue->Add(FCurrent);
          FInValueList = E < Len && FText[E] == u'=';
          P = FInValueList ? E + 1 : E;
        } else {
          FBuffer += C;
          ++P;
        }
      } else {
        // The characters at which ReadText stops were all handled above, so it consumes at least
        // one and the loop advances.
        P = ReadText(P);
      }
    }
    // The last parameter may have no separator after it.
    Flush();
  }

 private:
  // Appends ordinary text up to the end, a line break, a space, a double quote or ';'. A tab,
  // '-' and '/' inside the run are part of it.
  size_t ReadText(size_t P) {
    const size_t Len = FText.size();
    while (P < Len) {
      const Char C = FText[P];
      if (C == u'\n' || C == u'\r' || C == u' ' || C == u'"' || C == u';') break;
      FBuffer += C;
      ++P;
    }
    return P;
  }

  void Flush() {
    if (FBuffer.empty()) return;
    UnicodeString Text;
    Text.swap(FBuffer);
    PutParam(Text);
  }

  void PutParam(const UnicodeString& Raw) {
    const UnicodeString Text = oxTrim(Raw);
    // Empty and blank-only parameters, quoted ones included, are dropped and open no command.
    if (Text.empty()) return;
    // The unnamed command stays current, so "a b" gives one command with two parameters.
    if (!FCurrent) {
      FCurrent = new TProcessor::TCommand();
      FQueue->Add(FCurrent);
    }
    TOXCLogFile::WriteFormat(LogFileName(), CLogTag, u"PutParam(%s, %s)", {FCurrent->Name, Text});
    FCurrent->Add(Text);
  }

  TProcessor::TCommands* FQueue;
  // Only a reference, so the text must outlive the parser.
  const UnicodeString& FText;
  UnicodeString FBuffer;
  // Owned by the queue.
  TProcessor::TCommand* FCurrent = nullptr;
  bool FInValueList = false;
};
}  // namespace

UnicodeString TOXCCommandLineProcessor::TCommands::ToString() const {
  UnicodeString Result;
  for (Integer I = 0; I < Count(); ++I) {
    const TCommand* Cmd = GetItem(I);
    if (I > 0) Result += u' ';
    Result += Cmd->Name;
    if (Cmd->Count() > 0) Result += u'=';
    for (Integer J = 0; J < Cmd->Count(); ++J)
      Result += u"<" + Cmd->GetString(J) + u">";
  }
  return Result;
}

void TOXCCommandLineProcessor::Register(const UnicodeString& Name, const TCommandHandler& Handler) {
  Handlers().AddOrSetValue(Name, Handler);
}

void TOXCCommandLineProcessor::Register(const UnicodeString& Name, TCommandProc Proc) {
  TCommandHandler H;
  H.Proc = std::move(Proc);
  Register(Name, H);
}

void TOXCCommandLineProcessor::Register(const UnicodeString& Name, TCommandSingleParamProc Proc) {
  TCommandHandler H;
  H.SingleParamProc = std::move(Proc);
  Register(Name, H);
}

void TOXCCommandLineProcessor::Register(const UnicodeString& Name, TCommandMultipleParamsProc Proc) {
  TCommandHandler H;
  H.MultipleParamsProc = std::move(Proc);
  Register(Name, H);
}

void TOXCCommandLineProcessor::Unregister(const UnicodeString& Name) {
  Handlers().Remove(Name);
}

void TOXCCommandLineProcessor::Execute() {
  Execute(ArgumentsOf(ProcessCommandLine()));
}

void TOXCCommandLineProcessor::Execute(const UnicodeString& CommandLine) {
  TOXCLogFile::WriteFormat(LogFileName(), CLogTag, u"Execute: \"%s\"", {CommandLine});
  // Parsing appends, so commands left behind by a handler that raised earlier run before the new
  // ones.
  ParseCommandLine(&Queue(), CommandLine);
  ExecuteCore();
}

void TOXCCommandLineProcessor::ParseCommandLine(TCommands* AQueue, const UnicodeString& Text) {
  if (!AQueue) throw EArgumentNilException(SysConst::SArgumentNil);
  TOXCLogFile::WriteFormat(LogFileName(), CLogTag, u"Execute: \"%s\"", {Text});
  TParser(AQueue, Text).Run();
}

void TOXCCommandLineProcessor::ExecuteCore() {
  TCommands& Q = Queue();
  TOXCLogFile::WriteFormat(LogFileName(), CLogTag, u"ExecuteCore(%d)", {Q.Count()});
  // The count is read again on each pass, so commands that a handler adds to the queue are run by
  // this loop too.
  while (Q.Count() > 0) {
    // Taken out first, so that a raising handler leaves only the commands after it queued.
    TOwned<TCommand> Cmd(Q.ExtractAt(0));
    TCommandHandler H;
    if (!Handlers().TryGetValue(Cmd->Name, H)) continue;
    // H is a local copy, so a handler may replace or drop its own registration while it runs. A
    // single-parameter handler sees only the first value: "-open=a;b" passes a.
    if (H.Proc)
      H.Proc();
    else if (H.MultipleParamsProc)
      H.MultipleParamsProc(Cmd.get());
    else if (H.SingleParamProc)
      H.SingleParamProc(Cmd->Count() > 0 ? Cmd->GetString(0) : UnicodeString());
  }
}

UnicodeString TOXCCommandLineProcessor::ProcessCommandLine() {
  // The kernel keeps the program's arguments, each ended by a zero byte.
  std::ifstream In("/proc/self/cmdline", std::ios::binary);
  const std::string Raw((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  std::vector<UnicodeString> Args;
  size_t Start = 0;
  while (Start < Raw.size()) {
    size_t End = Raw.find('\0', Start);
    // Covers a last argument without its zero byte. Two zeros in a row give an empty argument,
    // which is kept.
    if (End == std::string::npos) End = Raw.size();
    Args.push_back(UTF8ToString(Raw.substr(Start, End - Start)));
    Start = End + 1;
  }
  return QuoteArguments(Args);
}

UnicodeString TOXCCommandLineProcessor::ArgumentsOf(const UnicodeString& CommandLine) {
  size_t P = 0;
  while (P < CommandLine.size() && CommandLine[P] < 33)
    ++P;
  if (P == CommandLine.size()) return UnicodeString();
  Char Stop = u' ';
  // Steps past the opening quote so that the search finds the closing one. For "my app" -x, P
  // becomes 1 and End 7, and the trimmed rest is -x.
  if (CommandLine[P] == u'"' || CommandLine[P] == u'\'') Stop = CommandLine[P++];
  const size_t End = CommandLine.find(Stop, P);
  if (End == UnicodeString::npos) return UnicodeString();
  return oxTrim(CommandLine.substr(End + 1));
}

UnicodeString TOXCCommandLineProcessor::QuoteArguments(const std::vector<UnicodeString>& Args) {
  UnicodeString Result;
  for (size_t I = 0; I < Args.size(); ++I) {
    if (I > 0) Result += u' ';
    if (NeedsQuotes(Args[I]))
      Result += u"\"" + Args[I] + u"\"";
    else
      Result += Args[I];
  }
  return Result;
}

// Gives null where Queue would raise, so callers must test the result.
TOXCCommandLineProcessor::TCommands* TOXCCommandLineProcessor::Commands() noexcept {
  return GCommands;
}

void InitializeCommandLine() {
  // A repeated call keeps the existing table and its registrations.
  if (!GHandlers)
    GHandlers = CreateObject<THandlers>(
        0, TIntfPtr<IEqualityComparer<UnicodeString>>(CreateObject<TOXCStringComparer>(true)));
  if (!GCommands) GCommands = CreateObject<TOXCCommandLineProcessor::TCommands>();
}

void FinalizeCommandLine() {
  // Both pointers become null, so later use raises in Handlers or Queue, and a new initialization
  // can create them again.
  FreeAndNil(GCommands);
  FreeAndNil(GHandlers);
}
