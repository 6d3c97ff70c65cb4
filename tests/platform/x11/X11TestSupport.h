// What the X11 tests share: waiting for a condition while the message loop runs (the back end
// reads the server's events at each look), and xpeer, our peer program, run with an argument
// vector while the test reads the lines it prints, with the window properties and the focus it
// reports.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Messages.h"

extern char** environ;

namespace x11test {

// Registers the class of plain windows (DefWindowProcW) on first use.
inline void RegisterPlainClass(const char16_t* ClassName) {
  WNDCLASSW C;
  if (GetClassInfoW(HInstance, ClassName, &C)) return;
  C = WNDCLASSW{};
  C.lpfnWndProc = DefWindowProcW;
  C.hInstance = HInstance;
  C.lpszClassName = ClassName;
  RegisterClassW(&C);
}

// Takes and dispatches the messages there are.
inline void PumpOnce() {
  MSG M;
  for (int N = 0; N < 1000 && PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE); ++N) {
    TranslateMessage(&M);
    DispatchMessageW(&M);
  }
}

// Runs the message loop until Done holds; false when it still does not at the deadline.
template <class Pred>
bool PumpUntil(Pred Done, std::chrono::milliseconds Limit = std::chrono::seconds(10)) {
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  for (;;) {
    PumpOnce();
    if (Done()) return true;
    if (std::chrono::steady_clock::now() > Deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, false, 10, QS_ALLINPUT);
  }
}

// Runs the message loop for a while, for what must not come.
inline void PumpFor(std::chrono::milliseconds Span) {
  const auto End = std::chrono::steady_clock::now() + Span;
  while (std::chrono::steady_clock::now() < End) {
    PumpOnce();
    MsgWaitForMultipleObjects(0, nullptr, false, 5, QS_ALLINPUT);
  }
}

// xpeer running with the given arguments; its stdout is read line by line. Stopped (SIGTERM)
// and reaped when the object goes, unless it ended before.
class TXPeer {
 public:
  explicit TXPeer(const std::vector<std::string>& Args) {
    int Pipe[2];
    if (pipe(Pipe) != 0) return;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
    posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
    std::vector<std::string> All{OX_XPEER};
    All.insert(All.end(), Args.begin(), Args.end());
    std::vector<char*> Argv;
    for (std::string& A : All)
      Argv.push_back(A.data());
    Argv.push_back(nullptr);
    if (posix_spawn(&FPid, OX_XPEER, &Actions, nullptr, Argv.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&Actions);
    close(Pipe[1]);
    FOut = Pipe[0];
  }
  ~TXPeer() {
    if (FPid > 0 && !FEnded) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
    if (FOut >= 0) close(FOut);
  }
  TXPeer(const TXPeer&) = delete;
  TXPeer& operator=(const TXPeer&) = delete;

  bool Started() const { return FPid > 0; }

  // The next line it prints, while the message loop runs (unless Pump is false: then the
  // server's events wait unread); false at the deadline or its end.
  bool ReadLine(std::string& Line, std::chrono::milliseconds Limit = std::chrono::seconds(10),
                bool Pump = true) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    for (;;) {
      if (auto At = FBuffer.find('\n'); At != std::string::npos) {
        Line = FBuffer.substr(0, At);
        FBuffer.erase(0, At + 1);
        return true;
      }
      if (FOut < 0 || std::chrono::steady_clock::now() > Deadline) return false;
      if (Pump) PumpOnce();
      pollfd P{FOut, POLLIN, 0};
      if (poll(&P, 1, 5) > 0) {
        char Chunk[512];
        const ssize_t N = read(FOut, Chunk, sizeof Chunk);
        if (N <= 0) {
          close(FOut);
          FOut = -1;
        } else {
          FBuffer.append(Chunk, size_t(N));
        }
      }
    }
  }
  // Reads lines until one equals Expected.
  bool WaitFor(const std::string& Expected, std::chrono::milliseconds Limit = std::chrono::seconds(10)) {
    std::string Line;
    while (ReadLine(Line, Limit))
      if (Line == Expected) return true;
    return false;
  }
  // Waits for its end while the message loop runs; its exit status, -1 at the deadline.
  int Wait(std::chrono::milliseconds Limit = std::chrono::seconds(10)) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    while (FPid > 0 && !FEnded) {
      int Code = 0;
      if (waitpid(FPid, &Code, WNOHANG) == FPid) {
        FEnded = true;
        FStatus = WIFEXITED(Code) ? WEXITSTATUS(Code) : 128 + WTERMSIG(Code);
        break;
      }
      if (std::chrono::steady_clock::now() > Deadline) return -1;
      PumpOnce();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return FStatus;
  }

 private:
  pid_t FPid = -1;
  int FOut = -1;
  bool FEnded = false;
  int FStatus = -1;
  std::string FBuffer;
};

// Runs xpeer's input steps (XTEST) to their end.
inline void Input(std::vector<std::string> Steps) {
  Steps.insert(Steps.begin(), "input");
  TXPeer Peer(Steps);
  ASSERT_TRUE(Peer.Started());
  EXPECT_TRUE(Peer.WaitFor("done")) << "xpeer did not finish its input";
  EXPECT_EQ(Peer.Wait(), 0);
}

// The properties xpeer reads of a window, by name: "<type> <values>". Which is its id or
// "name=<title>"; none when there is no such window.
using TProps = std::map<std::string, std::string>;
inline TProps PropsOf(const std::string& Which) {
  TXPeer Peer({"props", Which});
  TProps P;
  std::string Line;
  while (Peer.ReadLine(Line) && Line != "end") {
    const size_t Space = Line.find(' ');
    P[Line.substr(0, Space)] = Space == std::string::npos ? "" : Line.substr(Space + 1);
  }
  Peer.Wait();
  return P;
}
inline TProps PropsNamed(const std::string& Title) {
  return PropsOf("name=" + Title);
}

// The line xpeer prints for the window that has the focus: "focus <id>".
inline std::string Focused() {
  TXPeer Focus({"focus"});
  std::string Line;
  Focus.ReadLine(Line);
  Focus.Wait();
  return Line;
}

}  // namespace x11test
