// The clipboard and the primary selection with other programs in a real X server: xpeer reads
// what we copy and owns what we read, with texts beyond the BMP, file lists, transfers in pieces
// both ways, owners that answer nothing, too much or the wrong format, and a second process of
// this program exchanging our own format.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/System.Scope.h"
#include "platform/win/Clipboard.h"
#include "platform/win/SelectionData.h"
#include "platform/x11/X11TestSupport.h"

using x11test::PumpFor;
using x11test::PumpUntil;
using x11test::TXPeer;

namespace {

using TClock = std::chrono::steady_clock;

TBytes Wide(const UnicodeString& Text) {
  TBytes Block((Text.size() + 1) * sizeof(Char));
  std::memcpy(Block.data(), Text.c_str(), Block.size());
  return Block;
}

std::string Hex(const std::string& Bytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string Out;
  for (unsigned char B : Bytes)
    Out += {Digits[B >> 4], Digits[B & 15]};
  return Out;
}

std::string OutputFile(const std::string& Name) {
  return std::string(OX_TEST_OUTPUT_DIR) + "/clipboard-" + std::to_string(getpid()) + "-" + Name;
}

std::string WriteFile(const std::string& Name, const std::string& Bytes) {
  const std::string Path = OutputFile(Name);
  std::ofstream(Path, std::ios::binary).write(Bytes.data(), std::streamsize(Bytes.size()));
  return Path;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

void Copy(Cardinal Format, const TBytes& Block) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  TScopeExit Close([] { CloseClipboard(); });
  EmptyClipboard();
  HGLOBAL Mem = GlobalAlloc(GMEM_MOVEABLE, Block.size());
  std::memcpy(GlobalLock(Mem), Block.data(), Block.size());
  GlobalUnlock(Mem);
  ASSERT_NE(SetClipboardData(Format, Mem), nullptr);
}

TBytes Paste(Cardinal Format) {
  if (!OpenClipboard(nullptr)) return {};
  TScopeExit Close([] { CloseClipboard(); });
  HANDLE Mem = GetClipboardData(Format);
  if (!Mem) return {};
  const auto* P = static_cast<const Byte*>(GlobalLock(Mem));
  TBytes Bytes(P, P + GlobalSize(Mem));
  GlobalUnlock(Mem);
  return Bytes;
}

// What xpeer's sel-read printed, by the first word of each line ("target" lines gathered).
struct TRead {
  std::map<std::string, std::string> Lines;
  std::vector<std::string> Targets;
  bool None = false;
};

TRead ReadSelection(const std::string& Selection, const std::string& Target, const std::string& File = "-") {
  TXPeer Peer({"sel-read", Selection, Target, File});
  TRead R;
  std::string Line;
  while (Peer.ReadLine(Line) && Line != "end") {
    if (Line == "none") R.None = true;
    const size_t Space = Line.find(' ');
    const std::string Key = Line.substr(0, Space),
                      Value = Space == std::string::npos ? "" : Line.substr(Space + 1);
    if (Key == "target")
      R.Targets.push_back(Value);
    else
      R.Lines[Key] = Value;
  }
  EXPECT_EQ(Peer.Wait(), 0);
  return R;
}

// xpeer owning a selection, and our clipboard having heard of it.
std::vector<std::string> OwnArgs(std::vector<std::string> Args) {
  Args.insert(Args.begin(), "sel-own");
  return Args;
}

struct TOwner {
  explicit TOwner(const std::vector<std::string>& Args) : Peer(OwnArgs(Args)) {}
  bool Ready() {
    const Cardinal Before = GetClipboardSequenceNumber();
    if (!Peer.WaitFor("ready") || !PumpUntil([&] { return GetClipboardSequenceNumber() != Before; }))
      return false;
    // The end of the former owner and the coming of this one may be told in separate looks.
    PumpFor(std::chrono::milliseconds(100));
    return true;
  }
  TXPeer Peer;
};

const UnicodeString BeyondTheBmp = u"clef \U0001D11E, smile \U0001F600, caf\u00E9";
const std::string BeyondTheBmpUtf8 = "clef \xF0\x9D\x84\x9E, smile \xF0\x9F\x98\x80, caf\xC3\xA9";

std::string Pattern(std::size_t Size) {
  std::string S(Size, ' ');
  for (std::size_t I = 0; I < Size; ++I)
    S[I] = char('a' + (I * 7 + I / 4096) % 26);
  return S;
}

}  // namespace

TEST(X11Clipboard, OurTextIsReadByAnotherProgram) {
  Copy(CF_UNICODETEXT, Wide(BeyondTheBmp));
  const TRead Targets = ReadSelection("CLIPBOARD", "TARGETS");
  for (const char* T :
       {"TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"})
    EXPECT_NE(std::find(Targets.Targets.begin(), Targets.Targets.end(), T), Targets.Targets.end()) << T;
  struct TRow {
    const char* Target;
    const char* Type;
    std::string Bytes;
  } Rows[] = {
      {"UTF8_STRING", "UTF8_STRING", BeyondTheBmpUtf8},
      {"text/plain;charset=utf-8", "text/plain;charset=utf-8", BeyondTheBmpUtf8},
      {"TEXT", "UTF8_STRING", BeyondTheBmpUtf8},
      {"STRING", "STRING", "clef ?, smile ?, caf\xE9"},
  };
  for (const TRow& R : Rows) {
    const TRead Read = ReadSelection("CLIPBOARD", R.Target);
    EXPECT_EQ(Read.Lines.at("type"), R.Type) << R.Target;
    EXPECT_EQ(Read.Lines.at("format"), "8") << R.Target;
    EXPECT_EQ(Read.Lines.at("hex"), Hex(R.Bytes)) << R.Target;
  }
  EXPECT_TRUE(ReadSelection("CLIPBOARD", "image/png").None) << "a target we do not offer is refused";
}

TEST(X11Clipboard, AnotherProgramsTextAndFilesAreReadAsOurFormats) {
  TOwner Owner(
      {"CLIPBOARD", "answer", "UTF8_STRING", WriteFile("text", BeyondTheBmpUtf8), "text/uri-list",
       WriteFile(
           "uris",
           "# a comment\r\nfile:///home/u/a%20b.oxsm\r\nhttps://example.com/c\r\nfile:///t/%C3%A9\r\n")});
  ASSERT_TRUE(Owner.Ready());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_EQ(Paste(CF_UNICODETEXT), Wide(BeyondTheBmp));
  const TBytes Drop = Paste(CF_HDROP);
  std::vector<UnicodeString> Names;
  ASSERT_TRUE(win_detail::ReadDropFiles(Drop.data(), Drop.size(), Names));
  EXPECT_EQ(Names, (std::vector<UnicodeString>{u"/home/u/a b.oxsm", u"/t/\u00E9"}));

  // Our next copy takes the clipboard back.
  Copy(CF_UNICODETEXT, Wide(u"ours again"));
  EXPECT_TRUE(Owner.Peer.WaitFor("lost"));
  EXPECT_EQ(ReadSelection("CLIPBOARD", "UTF8_STRING").Lines["hex"], Hex("ours again"));
}

TEST(X11Clipboard, LargeTextsGoInPiecesBothWays) {
  const std::string Big = Pattern(std::size_t(5) << 20);
  Copy(CF_UNICODETEXT, Wide(UTF8ToString(Big)));
  const std::string File = OutputFile("read-big");
  const TRead Read = ReadSelection("CLIPBOARD", "UTF8_STRING", File);
  EXPECT_EQ(Read.Lines.at("incr"), "yes");
  EXPECT_EQ(Read.Lines.at("size"), std::to_string(Big.size()));
  EXPECT_TRUE(ReadFile(File) == Big);
  std::remove(File.c_str());

  const std::string Theirs = Pattern((std::size_t(5) << 20) + 3).substr(3);
  TOwner Owner({"CLIPBOARD", "answer", "UTF8_STRING", WriteFile("big", Theirs)});
  ASSERT_TRUE(Owner.Ready());
  const TBytes Block = Paste(CF_UNICODETEXT);
  EXPECT_TRUE(Owner.Peer.WaitFor("served UTF8_STRING"));
  EXPECT_TRUE(Block == Wide(UTF8ToString(Theirs)));
}

TEST(X11Clipboard, OwnersThatFailGiveNoData) {
  struct TRow {
    const char* Mode;
    long long AtLeastMs, AtMostMs;
  } Rows[] = {
      // No answer at all: the wait ends after its 2 s (the targets), then nothing more is asked.
      {"silent", 1800, 6000},
      // INCR of 1 GiB: refused at the announcement; a property of the wrong format: no data.
      {"incr-1g", 0, 1500},
      {"format16", 0, 1500},
  };
  for (const TRow& R : Rows) {
    TOwner Owner({"CLIPBOARD", R.Mode, "UTF8_STRING", WriteFile("text", "some text")});
    ASSERT_TRUE(Owner.Ready()) << R.Mode;
    const auto Start = TClock::now();
    const bool Available = IsClipboardFormatAvailable(CF_UNICODETEXT);
    const TBytes Block = Paste(CF_UNICODETEXT);
    const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start).count();
    EXPECT_EQ(Available, std::string(R.Mode) != "silent") << R.Mode;
    EXPECT_TRUE(Block.empty()) << R.Mode;
    EXPECT_GE(Ms, R.AtLeastMs) << R.Mode;
    EXPECT_LE(Ms, R.AtMostMs) << R.Mode;
  }
}

// The second process of the exchange below: it copies our own format and keeps the clipboard
// until it loses it.
TEST(X11Clipboard, DesignerOwnerOfTheExchange) {
  const char* Bytes = std::getenv("OX_CLIPBOARD_DESIGNER");
  if (!Bytes) GTEST_SKIP() << "run by X11Clipboard.TwoProcessesExchangeOurOwnFormat";
  const Cardinal Designer = RegisterClipboardFormatW(u"EKO:DESIGNER");
  Copy(Designer, TBytes(Bytes, Bytes + std::strlen(Bytes)));
  std::printf("\nready\n");
  std::fflush(stdout);
  const Cardinal Owned = GetClipboardSequenceNumber();
  PumpUntil([&] { return GetClipboardSequenceNumber() != Owned; }, std::chrono::seconds(20));
}

TEST(X11Clipboard, TwoProcessesExchangeOurOwnFormat) {
  if (std::getenv("OX_CLIPBOARD_DESIGNER")) GTEST_SKIP();
  const Cardinal Designer = RegisterClipboardFormatW(u"EKO:DESIGNER");
  const std::string Design = "object Design: TDesign\n  Views = <>\nend\n";
  // This program again, running only the owner above, its stdout read as xpeer's is.
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  std::string Self = "/proc/self/exe", Filter = "--gtest_filter=X11Clipboard.DesignerOwnerOfTheExchange";
  char* Argv[] = {Self.data(), Filter.data(), nullptr};
  std::vector<std::string> Env = {"OX_CLIPBOARD_DESIGNER=" + Design};
  for (char** E = environ; *E; ++E)
    Env.emplace_back(*E);
  std::vector<char*> Envp;
  for (std::string& E : Env)
    Envp.push_back(E.data());
  Envp.push_back(nullptr);
  pid_t Child = -1;
  ASSERT_EQ(posix_spawn(&Child, "/proc/self/exe", &Actions, nullptr, Argv, Envp.data()), 0);
  posix_spawn_file_actions_destroy(&Actions);
  close(Pipe[1]);
  TScopeExit Reap([&] {
    close(Pipe[0]);
    kill(Child, SIGTERM);
    waitpid(Child, nullptr, 0);
  });
  std::string Out;
  const Cardinal Before = GetClipboardSequenceNumber();
  ASSERT_TRUE(PumpUntil(
      [&] {
        pollfd P{Pipe[0], POLLIN, 0};
        if (poll(&P, 1, 0) > 0) {
          char Chunk[4096];
          const ssize_t N = read(Pipe[0], Chunk, sizeof Chunk);
          if (N > 0) Out.append(Chunk, size_t(N));
        }
        return Out.find("\nready\n") != std::string::npos && GetClipboardSequenceNumber() != Before;
      },
      std::chrono::seconds(30)));
  EXPECT_TRUE(IsClipboardFormatAvailable(Designer));
  EXPECT_EQ(Paste(Designer), TBytes(Design.begin(), Design.end()));
}

TEST(X11Clipboard, ThePrimarySelectionFollowsOurSelection) {
  SetPrimarySelectionText(BeyondTheBmp);
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(ReadSelection("PRIMARY", "UTF8_STRING").Lines["hex"], Hex(BeyondTheBmpUtf8));
  UnicodeString Text;
  ASSERT_TRUE(GetPrimarySelectionText(Text));
  EXPECT_EQ(Text, BeyondTheBmp);
  // Emptied: no owner of ours, and so no answer.
  SetPrimarySelectionText(u"");
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(ReadSelection("PRIMARY", "TARGETS").None);
  EXPECT_FALSE(GetPrimarySelectionText(Text));
  // Another program's primary selection is read as its text.
  TXPeer Owner({"sel-own", "PRIMARY", "answer", "UTF8_STRING", WriteFile("primary", BeyondTheBmpUtf8)});
  ASSERT_TRUE(Owner.WaitFor("ready"));
  ASSERT_TRUE(GetPrimarySelectionText(Text));
  EXPECT_EQ(Text, BeyondTheBmp);
}

TEST(X11Clipboard, AnotherThreadsReadsGoThroughTheMainThread) {
  TOwner Owner({"CLIPBOARD", "answer", "UTF8_STRING", WriteFile("worker", "read by a worker")});
  ASSERT_TRUE(Owner.Ready());
  std::atomic<bool> Done{false};
  bool Available = false;
  TBytes Got;
  std::thread Worker([&] {
    Available = IsClipboardFormatAvailable(CF_UNICODETEXT);
    Got = Paste(CF_TEXT);
    Done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return Done.load(); }));
  Worker.join();
  EXPECT_TRUE(Available);
  EXPECT_EQ(Got, TBytes(std::begin("read by a worker"), std::end("read by a worker")));

  // A main thread that does not look meanwhile (it waits for the worker): the worker's call ends
  // after a bounded wait, with no answer, and nobody is stuck. (A new owner, so that nothing of
  // the first is kept.)
  TOwner Second({"CLIPBOARD", "answer", "UTF8_STRING", WriteFile("second", "second")});
  ASSERT_TRUE(Second.Ready());
  const auto Start = TClock::now();
  std::thread Blocked([&] { Available = IsClipboardFormatAvailable(CF_UNICODETEXT); });
  Blocked.join();
  const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start).count();
  EXPECT_FALSE(Available);
  EXPECT_LE(Ms, 6000);
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << "the main thread's own call is answered";
}

TEST(X11Clipboard, OurContentGoesToAClipboardManagerAtTheEnd) {
  TXPeer Manager({"sel-manager"});
  ASSERT_TRUE(Manager.WaitFor("ready"));
  Copy(CF_UNICODETEXT, Wide(BeyondTheBmp));
  win_detail::ClipboardEnd();
  std::vector<std::string> Saved;
  std::string Line;
  while (Manager.ReadLine(Line) && Line != "done")
    Saved.push_back(Line);
  EXPECT_NE(std::find(Saved.begin(), Saved.end(), "saved UTF8_STRING " + Hex(BeyondTheBmpUtf8)), Saved.end());
  EXPECT_EQ(Manager.Wait(), 0);
}

TEST(X11Clipboard, HostileTargetsAndVanishedRequestorsAreSurvived) {
  // Atoms that do not exist among the targets are left out; the real ones still serve.
  {
    TOwner Owner({"CLIPBOARD", "junk-targets", "UTF8_STRING", WriteFile("junk", "still here")});
    ASSERT_TRUE(Owner.Ready());
    EXPECT_EQ(CountClipboardFormats(), 2);  // the two texts
    EXPECT_EQ(Paste(CF_UNICODETEXT), Wide(u"still here"));
  }
  // Requestors gone before our answer, small and in pieces: dropped, and the next one served.
  for (const std::size_t Size : {std::size_t(100), std::size_t(3) << 20}) {
    const std::string Text = Pattern(Size);
    Copy(CF_UNICODETEXT, Wide(UTF8ToString(Text)));
    TXPeer Vanish({"sel-vanish", "CLIPBOARD", "UTF8_STRING"});
    ASSERT_TRUE(Vanish.WaitFor("gone"));
    EXPECT_EQ(Vanish.Wait(), 0);
    PumpFor(std::chrono::milliseconds(100));
    const std::string File = OutputFile("after-vanish");
    TRead Read = ReadSelection("CLIPBOARD", "UTF8_STRING", File);
    ASSERT_FALSE(Read.None) << Size;
    EXPECT_EQ(Read.Lines["size"], std::to_string(Size));
    EXPECT_TRUE(ReadFile(File) == Text);
    std::remove(File.c_str());
  }
}
