/*
 * Follows a command line through the processor: ParseCommandLine turns text into a queue of
 * commands with parameters, Execute runs the queue through handlers registered by name, and
 * ArgumentsOf and QuoteArguments take a whole line apart and build one. Expected queues are
 * written in the form that the queue's ToString gives. Handlers and the pending queue belong to
 * the processor and outlive a test, so the CommandLineDispatch fixture removes both afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "OXC/Base/OXC.Utils.CommandLine.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "platform/rtl/System.h"

#include "TestSupport.h"

namespace {
using TProcessor = TOXCCommandLineProcessor;

// Uses a fresh queue for each text, so rows cannot affect one another, and converts to UTF-8 for
// readable failure output.
std::string Parsed(const UnicodeString& Text) {
  TOwned<TProcessor::TCommands> Queue(CreateObject<TProcessor::TCommands>());
  TProcessor::ParseCommandLine(Queue.get(), Text);
  return StringToUTF8(Queue->ToString());
}

// Expected lists the commands with a blank between them, each as its name and then its parameters
// in angle brackets. So "x=<1><2><3> =<c>" is a command x with three parameters followed by a
// nameless one holding c.
struct TParseRow {
  const char16_t* Text;
  const char* Expected;
};

TEST(CommandLine, ParsesIntoCommands) {
  // After a plain switch the words that follow are its parameters, as in "-open a.skin b.skin".
  // With '=' the values are split at semicolons and the list ends at a blank, so c in "-x=1;2;3 c"
  // opens a nameless command. A minus before a digit begins a parameter, which keeps -1.5 a value.
  const TParseRow Rows[] = {
      {u"", ""},
      {u"  \t ", ""},
      {u"\"\"", ""},
      {u"\"   \"", ""},
      {u"\"/home/u/My Skins/a.skin\"", "=</home/u/My Skins/a.skin>"},
      {u"a.skin b.skin", "=<a.skin><b.skin>"},
      {u"-open a.skin b.skin", "open=<a.skin><b.skin>"},
      {u"-open \"/x y/a.skin\" b", "open=</x y/a.skin><b>"},
      {u"-x=1;2;3 c", "x=<1><2><3> =<c>"},
      {u"-x=1 -y", "x=<1> y"},
      {u"-x= a", "x =<a>"},
      {u"-x=a;;b", "x=<a><b>"},
      {u"-x=1;\"a b\";2", "x=<1><a b><2>"},
      {u"p -x=1;\tq", "=<p> x=<1><q>"},  // a tab between values keeps the value list going
      {u"-x=1\tq", "x=<1\tq>"},          // a tab inside a word is part of it
      {u"-1.5", "=<-1.5>"},
      {u"-x -1.5 2", "x=<-1.5><2>"},
      {u"--flag", "-flag"},
      {u"a;b", "=<a;b>"},
      {u";a", "=<;a>"},
      {u"a\tb", "=<a\tb>"},
      {u"\ta\r\nb", "=<a><b>"},
      {u"a-b c/d", "=<a-b><c/d>"},
      {u"a\"b c\"d", "=<a><b c><d>"},
      {u"\"unterminated text", "=<unterminated text>"},
      {u"-a=1;2\"", "a=<1><2>"},
      // '/' starts every absolute path here, never a switch.
      {u"/home/u/a.skin", "=</home/u/a.skin>"},
      {u"/open a", "=</open><a>"},
      {u"-a x -b=y z -c", "a=<x> b=<y> =<z> c"},
      {u"-\U0001F600 \U0001F600", "=<-\xF0\x9F\x98\x80><\xF0\x9F\x98\x80>"},
  };
  for (const TParseRow& Row : Rows)
    EXPECT_EQ(Parsed(Row.Text), Row.Expected) << StringToUTF8(Row.Text);
}

TEST(CommandLine, ParseAppendsAndKeepsEmptySwitchNames) {
  TOwned<TProcessor::TCommands> Queue(CreateObject<TProcessor::TCommands>());
  TProcessor::ParseCommandLine(Queue.get(), u"-a 1");
  TProcessor::ParseCommandLine(Queue.get(), u"2 - 3");
  // The queue is now a with 1, a nameless command with 2, and the empty switch with 3.
  ASSERT_EQ(Queue->Count(), 3);
  EXPECT_EQ(Queue->GetItem(0)->Name, u"a");
  EXPECT_EQ(Queue->GetItem(0)->Count(), 1);
  // The second text starts without a current command: its plain parameter opens a new one.
  EXPECT_EQ(Queue->GetItem(1)->Name, u"");
  EXPECT_EQ(Queue->GetItem(1)->GetString(0), u"2");
  // A lone '-' is a switch with an empty name.
  EXPECT_EQ(Queue->GetItem(2)->Name, u"");
  EXPECT_EQ(Queue->GetItem(2)->GetString(0), u"3");
  EXPECT_THROW(TProcessor::ParseCommandLine(nullptr, u"a"), EArgumentNilException);
}

class CommandLineDispatch : public ::testing::Test {
 protected:
  // Registrations last beyond a test, so a name that a new test registers has to be added to this
  // list. The queue is cleared as well, because a raising handler leaves commands in it.
  void TearDown() override {
    for (const char16_t* Name : {u"", u"open", u"one", u"all", u"boom", u"later", u"method"})
      TProcessor::Unregister(Name);
    TProcessor::Commands()->Clear();
  }
  std::vector<std::string> Calls;

 public:
  // Public because test bodies are derived classes, and C++ does not let them form
  // &CommandLineDispatch::OnMethod for a protected member.
  void OnMethod(const UnicodeString& Param) { Note("method", Param); }
  void Note(const std::string& What, const UnicodeString& Param) {
    Calls.push_back(What + ":" + StringToUTF8(Param));
  }
};

TEST_F(CommandLineDispatch, HandlersIgnoreCaseAndGetTheirParameters) {
  TProcessor::Register(u"OPEN", TProcessor::TCommandMultipleParamsProc([this](TProcessor::TCommand* Cmd) {
                         std::string S = "open";
                         for (Integer I = 0; I < Cmd->Count(); ++I)
                           S += ":" + StringToUTF8(Cmd->GetString(I));
                         Calls.push_back(S);
                       }));
  TProcessor::Register(
      u"one", TProcessor::TCommandSingleParamProc([this](const UnicodeString& P) { Note("one", P); }));
  TProcessor::Register(u"all", TProcessor::TCommandProc([this] { Note("all", u""); }));
  TProcessor::Register(
      u"", TProcessor::TCommandSingleParamProc([this](const UnicodeString& P) { Note("file", P); }));

  // Covers each handler kind: open gets its whole command, even without parameters; one gets the
  // first value of 1;2 and an empty string when there is none; all is called without its z. The
  // unknown switch is dropped without an error, and it does not stay queued either.
  TProcessor::Execute(u"/p/a.skin -open a b -Open=c -unknown x -ONE=1;2 -one -all z -OpEn");
  EXPECT_EQ(Calls, (std::vector<std::string>{"file:/p/a.skin", "open:a:b", "open:c", "one:1",
                                             "one:", "all:", "open"}));
  EXPECT_EQ(TProcessor::Commands()->Count(), 0);
}

TEST_F(CommandLineDispatch, RegisteringAgainReplacesAndMethodsCanHandle) {
  TProcessor::Register(u"one", TProcessor::TCommandProc([this] { Note("first", u""); }));
  TProcessor::Register(u"ONE", TProcessor::TCommandProc([this] { Note("second", u""); }));
  TProcessor::Register(u"method", this, &CommandLineDispatch::OnMethod);
  // The method takes a single parameter, so it is called with "x y" and z is not passed on.
  TProcessor::Execute(u"-one -method \"x y\" z");
  EXPECT_EQ(Calls, (std::vector<std::string>{"second:", "method:x y"}));
}

TEST_F(CommandLineDispatch, ARaisingHandlerLeavesTheRestQueued) {
  TProcessor::Register(
      u"one", TProcessor::TCommandSingleParamProc([this](const UnicodeString& P) { Note("one", P); }));
  TProcessor::Register(u"boom", TProcessor::TCommandProc([] { throw std::runtime_error("boom"); }));
  TProcessor::Register(
      u"later", TProcessor::TCommandSingleParamProc([this](const UnicodeString& P) { Note("later", P); }));

  EXPECT_THROW(TProcessor::Execute(u"-one 1 -boom -later 2 -one 3"), std::runtime_error);
  EXPECT_EQ(Calls, (std::vector<std::string>{"one:1"}));
  // The raising command is itself gone from the queue, so a command is taken out before its
  // handler runs. Otherwise ExecuteCore below would raise again at the same place.
  EXPECT_EQ(StringToUTF8(TProcessor::Commands()->ToString()), "later=<2> one=<3>");

  TProcessor::ExecuteCore();
  EXPECT_EQ(Calls, (std::vector<std::string>{"one:1", "later:2", "one:3"}));
  EXPECT_EQ(TProcessor::Commands()->Count(), 0);
}

TEST_F(CommandLineDispatch, RunsAreLoggedUnderCmdLine) {
  const TTempFolder Folder("oxc-cmdline");
  const std::filesystem::path Log = Folder / "run.log";
  // The log name is a global setting, so it is put back right after the run, before the file is
  // read.
  const UnicodeString Previous = LogFileName();
  SetLogFileName(UTF8ToString(Log.string()));
  TProcessor::Execute(u"-open a.skin b");
  SetLogFileName(Previous);

  std::ifstream In(Log, std::ios::binary);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  for (const char* Line : {"Execute: \"-open a.skin b\"", "PutParam(open, a.skin)", "PutParam(open, b)",
                           "ExecuteCore(1)", "CmdLine"})
    EXPECT_NE(Text.find(Line), std::string::npos) << Line << "\n" << Text;
  // Parameters are logged while the text is parsed, which is complete before the first command
  // runs.
  EXPECT_LT(Text.find("PutParam(open, b)"), Text.find("ExecuteCore(1)"));
}

struct TArgsRow {
  const char16_t* CommandLine;
  const char16_t* Arguments;
};

TEST(CommandLine, ArgumentsFollowTheProgramPath) {
  // The program path ends at a blank or, when quoted with either kind of quote, at the closing
  // quote. An unclosed quote swallows the whole line and leaves no arguments, while after an empty
  // quoted path the x follows directly.
  const TArgsRow Rows[] = {
      {u"", u""},
      {u"   ", u""},
      {u"prog", u""},
      {u"prog  -a b  ", u"-a b"},
      {u"  prog -a", u"-a"},
      {u"\"/opt/my app/prog\" -a \"b c\"", u"-a \"b c\""},
      {u"'/opt/my app/prog' x", u"x"},
      {u"\"/opt/unclosed -a", u""},
      {u"\"\"x", u"x"},
  };
  for (const TArgsRow& Row : Rows)
    EXPECT_EQ(TProcessor::ArgumentsOf(Row.CommandLine), Row.Arguments) << StringToUTF8(Row.CommandLine);
}

TEST(CommandLine, ArgumentsAreQuotedWhereNeededAndParseBack) {
  const UnicodeString Line =
      TProcessor::QuoteArguments({u"/opt/my app/prog", u"/home/u/My Skins/a.skin", u"-x=1;2", u"", u"a\tb"});
  // Quotes are added for a blank, a tab or an empty argument; -x=1;2 needs none and stays bare.
  EXPECT_EQ(Line, u"\"/opt/my app/prog\" \"/home/u/My Skins/a.skin\" -x=1;2 \"\" \"a\tb\"");
  // The round trip is not complete for an empty argument: the parser makes no parameter of "", so
  // it is missing here. The last argument does not join x, whose value list ended at the blank.
  EXPECT_EQ(Parsed(TProcessor::ArgumentsOf(Line)), "=</home/u/My Skins/a.skin> x=<1><2> =<a\tb>");

  // The process's own line starts with its program path.
  const UnicodeString Own = TProcessor::ProcessCommandLine();
  EXPECT_NE(StringToUTF8(Own).find("oxc_base_tests"), std::string::npos) << StringToUTF8(Own);
}
}  // namespace
