// What the test programs share: checks of what an action raises, a temporary folder of a test's
// own that removes itself, byte helpers, and UTF-8 for showing text in failure messages.
// GoogleTest prints UnicodeString itself, so assertions compare UTF-16 text directly; U8 is for
// the places that build text to show or compare it with UTF-8 bytes.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/rtl/System.Streams.h"
#include "platform/rtl/System.SysUtils.h"
#include "platform/rtl/System.h"

// ---------------------------------------------------------------------------------------------
// Text

inline std::string U8(const UnicodeString& S) {
  return StringToUTF8(S);
}
inline UnicodeString U16(std::string_view S) {
  return UTF8ToString(S);
}

// ---------------------------------------------------------------------------------------------
// What an action raises

// The class name and message of what Action raises ("EReadError: Stream read error"), or ""
// when it raises nothing.
template <class F>
std::string RaisedBy(F&& Action) {
  try {
    Action();
  } catch (const Exception& E) {
    return U8(E.ClassName() + u": " + E.Message());
  }
  return "";
}

// How a child process of RunInChild ended.
struct TChildOutcome {
  std::string Report;   // what the body returned, as the child wrote it to the pipe
  bool Exited = false;  // the child ended by _exit(0) after writing its whole report
  bool Killed = false;  // it had not ended in time and was killed
};

// Runs Body (returning a std::string) in a forked child and collects what it returns. The child
// ends with _exit, so nothing of the parent's runs there at exit. A child that has not ended
// within LimitSeconds is killed, so that a hang fails the test instead of stalling the run.
template <class F>
TChildOutcome RunInChild(F&& Body, int LimitSeconds = 60) {
  TChildOutcome Outcome;
  int Pipe[2];
  if (pipe(Pipe) != 0) return Outcome;
  const pid_t Child = fork();
  if (Child == 0) {
    close(Pipe[0]);
    std::string Report;
    try {
      Report = Body();
    } catch (...) {
      Report = "(the body raised)";
    }
    const ssize_t Written = write(Pipe[1], Report.data(), Report.size());
    _exit(Written == ssize_t(Report.size()) ? 0 : 1);
  }
  close(Pipe[1]);
  if (Child < 0) {
    close(Pipe[0]);
    return Outcome;
  }
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(LimitSeconds);
  auto LeftMs = [&] {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    return Left.count() > 0 ? int(std::min<long long>(Left.count(), 100)) : 0;
  };
  char Buffer[512];
  for (bool Open = true; Open;) {
    pollfd Wait{Pipe[0], POLLIN, 0};
    const int Ready = poll(&Wait, 1, LeftMs());
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready == 0) {
      if (LeftMs() == 0) break;
      continue;
    }
    const ssize_t N = Ready > 0 ? read(Pipe[0], Buffer, sizeof Buffer) : -1;
    if (N > 0)
      Outcome.Report.append(Buffer, size_t(N));
    else if (N == 0 || errno != EINTR)
      Open = false;
  }
  close(Pipe[0]);
  int Status = 0;
  pid_t Reaped;
  while ((Reaped = waitpid(Child, &Status, WNOHANG)) == 0 && LeftMs() > 0)
    poll(nullptr, 0, 10);
  if (Reaped == 0) {
    kill(Child, SIGKILL);
    Reaped = waitpid(Child, &Status, 0);
    Outcome.Killed = true;
  }
  Outcome.Exited = Reaped == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  return Outcome;
}

// RaisedBy(Action) run in a child process whose files may not grow past Limit bytes, so that a
// write fails half-way with EFBIG (SIGXFSZ is ignored there). The child only reports through a
// pipe; "(child failed)" when it reported nothing, "(child hung)" when it had to be killed. The
// parent's files and state stay untouched.
template <class F>
std::string RaisedUnderFileSizeLimit(rlim_t Limit, F&& Action) {
  const TChildOutcome Outcome = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit Limits{Limit, Limit};
    setrlimit(RLIMIT_FSIZE, &Limits);
    try {
      return "=" + RaisedBy(Action);
    } catch (...) {
      return std::string("=(not an Exception)");
    }
  });
  if (Outcome.Killed) return "(child hung)";
  if (!Outcome.Exited || Outcome.Report.empty() || Outcome.Report[0] != '=') return "(child failed)";
  return Outcome.Report.substr(1);
}

// The message of the E (or a class derived from it) that Action raises, or "(nothing raised)".
// Anything else passes through and fails the test.
template <class E, class F>
UnicodeString MessageOf(F&& Action) {
  try {
    Action();
  } catch (const E& Error) {
    return Error.Message();
  }
  return u"(nothing raised)";
}

// Expects Action to raise an E (or a class derived from it) with that message; Where names the
// case in the failure.
template <class E, class F>
void ExpectRaises(F&& Action, const UnicodeString& Message, const char* Where = "") {
  SCOPED_TRACE(Where);
  try {
    Action();
    ADD_FAILURE() << "nothing raised";
  } catch (const E& Error) {
    EXPECT_EQ(Error.Message(), Message);
  } catch (const std::exception& Other) {
    ADD_FAILURE() << "raised another exception: " << Other.what();
  }
}

// Expects Action to raise exactly the class named ClassName, with that message.
template <class F>
void ExpectRaises(F&& Action, const char16_t* ClassName, const UnicodeString& Message) {
  try {
    Action();
    ADD_FAILURE() << "nothing raised, expected " << U8(ClassName);
  } catch (const Exception& E) {
    EXPECT_EQ(E.ClassName(), ClassName);
    EXPECT_EQ(E.Message(), Message);
  }
}

// ---------------------------------------------------------------------------------------------
// A temporary folder of a test's own

// A fresh folder under the system's temporary folder, removed with all it holds when the
// object goes, even where a test took away the owner's rights on a folder inside it.
class TTempFolder {
 public:
  explicit TTempFolder(const std::string& Prefix = "oxtest") {
    std::string Template = (std::filesystem::temp_directory_path() / (Prefix + "-XXXXXX")).string();
    if (!::mkdtemp(Template.data()))
      throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder");
    FPath = Template;
  }
  ~TTempFolder() {
    GiveBackRights(FPath);
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::filesystem::path operator/(const std::filesystem::path& Relative) const { return FPath / Relative; }
  // The path of a name in the folder (the folder itself, with no name) as the code under test
  // takes file names.
  UnicodeString Name(const std::string& Relative = {}) const {
    return U16((Relative.empty() ? FPath : FPath / Relative).string());
  }

  void Write(const std::string& Relative, std::string_view Bytes) const {
    std::ofstream(FPath / Relative, std::ios::binary | std::ios::trunc)
        .write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  }
  std::string Read(const std::string& Relative) const {
    std::ifstream In(FPath / Relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }

 private:
  // Read-only or closed folders inside would stop the removal half-way.
  static void GiveBackRights(const std::filesystem::path& Folder) {
    namespace fs = std::filesystem;
    std::error_code Ignored;
    fs::permissions(Folder, fs::perms::owner_all, fs::perm_options::add, Ignored);
    for (fs::directory_iterator It(Folder, Ignored), End; !Ignored && It != End; It.increment(Ignored))
      if (It->is_directory(Ignored) && !It->is_symlink(Ignored)) GiveBackRights(It->path());
  }

  std::filesystem::path FPath;
};

// ---------------------------------------------------------------------------------------------
// Bytes

inline TBytes BytesOf(std::string_view Text) {
  return TBytes(Text.begin(), Text.end());
}
inline TBytes BytesOf(std::initializer_list<int> Values) {
  TBytes B;
  for (int V : Values)
    B.push_back(static_cast<Byte>(V));
  return B;
}
// What a memory stream holds, whatever its position.
inline TBytes BytesOf(TCustomMemoryStream& Stream) {
  const Byte* P = static_cast<const Byte*>(Stream.Memory());
  return TBytes(P, P + Stream.Size());
}
inline std::string TextOf(TCustomMemoryStream& Stream) {
  return std::string(static_cast<const char*>(Stream.Memory()), static_cast<std::size_t>(Stream.Size()));
}

// UTF-16 in little-endian byte order, without a byte order mark.
inline TBytes Utf16LE(const UnicodeString& S) {
  TBytes R;
  for (Char C : S) {
    R.push_back(static_cast<Byte>(C & 0xFF));
    R.push_back(static_cast<Byte>(C >> 8));
  }
  return R;
}

inline TBytes Concat(TBytes A, const TBytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Bytes Start, Start + 1, ... wrapping at 251, so that a byte out of place shows.
inline TBytes Pattern(std::size_t Count, Byte Start = 0) {
  TBytes R(Count);
  for (std::size_t I = 0; I < Count; ++I)
    R[I] = static_cast<Byte>((Start + I) % 251);
  return R;
}

// A memory stream holding the bytes, positioned at the start.
inline TOwned<TMemoryStream> StreamOf(std::string_view Bytes) {
  TOwned<TMemoryStream> Stream = MakeOwned<TMemoryStream>();
  if (!Bytes.empty()) Stream->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  Stream->SetPosition(0);
  return Stream;
}
inline TOwned<TMemoryStream> StreamOf(const TBytes& Bytes) {
  return StreamOf(std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
}
