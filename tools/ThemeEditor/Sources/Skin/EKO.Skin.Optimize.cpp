#include "tools/ThemeEditor/Sources/Skin/EKO.Skin.Optimize.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "OXC/Base/OXC.Utils.Common.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.Logger.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "graphics/OXC.Graphics.Images.h"
#include "platform/rtl/System.Events.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.Thread.h"

std::atomic<Boolean> OptimizePNG{true};
std::atomic<Boolean> OptimizeXML{true};

TOXCXMLDocumentFormatSettings GetXMLSaveSettings() noexcept {
  const Boolean Readable = !OptimizeXML.load();
  return TOXCXMLDocumentFormatSettings::Text(Readable ? 1 : 0, Readable, Readable);
}

namespace {

constexpr Cardinal DefaultTimeLimit = 60000;
// pngquant's "nothing written": the quality floor could not be reached. The file is as it was.
constexpr Integer PNGQuantNotWritten = 99;
constexpr const char16_t* LogTag = u"Optimize";

std::vector<UnicodeString> OptiPNG;
std::vector<UnicodeString> PNGQuant;
std::atomic<Cardinal> TimeLimit{DefaultTimeLimit};

// At most one tool process per processor at once: the tasks themselves are more (the dispatcher
// allows several per processor, and XML members need no process), and each tool keeps a processor
// busy on its own.
class TToolSlots {
 public:
  void Acquire() {
    std::unique_lock Lock(FLock);
    FFree.wait(Lock, [this] { return FBusy < std::max<Integer>(CPUCount(), 1); });
    ++FBusy;
  }
  void Release() {
    {
      std::lock_guard Lock(FLock);
      --FBusy;
    }
    FFree.notify_one();
  }

 private:
  std::mutex FLock;
  std::condition_variable FFree;
  Integer FBusy = 0;
};

TToolSlots& ToolSlots() {
  static TToolSlots Slots;
  return Slots;
}

bool IsExecutableFile(const UnicodeString& Path) {
  const std::string Name = StringToUTF8(Path);
  struct stat Info {};
  return ::stat(Name.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) && ::access(Name.c_str(), X_OK) == 0;
}

// The first of ToolsFolder + Name and the folders of SearchPath that holds an executable Name.
UnicodeString FindTool(const UnicodeString& ToolsFolder, const UnicodeString& SearchPath,
                       const UnicodeString& Name) {
  if (!ToolsFolder.empty()) {
    const UnicodeString Path = oxIncludeTrailingPathDelimiter(ToolsFolder) + Name;
    if (IsExecutableFile(Path)) return Path;
  }
  size_t Start = 0;
  while (Start <= SearchPath.size()) {
    size_t End = SearchPath.find(u':', Start);
    if (End == UnicodeString::npos) End = SearchPath.size();
    // A relative entry would make the tool depend on the current folder: only absolute ones count.
    const UnicodeString Folder = SearchPath.substr(Start, End - Start);
    if (!Folder.empty() && Folder[0] == u'/') {
      const UnicodeString Path = oxIncludeTrailingPathDelimiter(Folder) + Name;
      if (IsExecutableFile(Path)) return Path;
    }
    Start = End + 1;
  }
  return {};
}

// A temporary file of the task's own, removed when the task is done with it, whatever happened.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const UnicodeString& Prefix) : FName(oxGetTempFileName(Prefix)) {}
  ~TTemporaryFile() { oxFileDelete(FName); }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  const UnicodeString& Name() const noexcept { return FName; }

  void Write(const void* Data, size_t Size) const {
    TFileDescriptor File(::open(StringToUTF8(FName).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
    if (File.Get() < 0) Raise(TOXCFileResult::Open, errno);
    const char* P = static_cast<const char*>(Data);
    while (Size > 0) {
      const ssize_t N = ::write(File.Get(), P, Size);
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) Raise(TOXCFileResult::Write, N < 0 ? errno : ENOSPC);
      P += N;
      Size -= static_cast<size_t>(N);
    }
    if (File.Close() != 0) Raise(TOXCFileResult::Write, errno);
  }

  // The file's bytes when it holds at least one and fewer than Limit; false otherwise.
  bool ReadBelow(Int64 Limit, TMemoryStream& Bytes) const {
    TFileDescriptor File(::open(StringToUTF8(FName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat Info {};
    if (File.Get() < 0 || ::fstat(File.Get(), &Info) != 0 || !S_ISREG(Info.st_mode)) return false;
    if (Info.st_size <= 0 || Info.st_size >= Limit) return false;
    Bytes.SetSize(Info.st_size);
    char* P = static_cast<char*>(Bytes.Memory());
    Int64 Read = 0;
    while (Read < Info.st_size) {
      const ssize_t N = ::read(File.Get(), P + Read, static_cast<size_t>(Info.st_size - Read));
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) return false;  // cut short while we read it: not a result to take
      Read += N;
    }
    return true;
  }

 private:
  [[noreturn]] void Raise(TOXCFileResult::TStep Step, int Error) const {
    oxRaiseFileError<EWriteError>(SysConst::SWriteError, FName, TOXCFileResult{Step, Error});
  }

  UnicodeString FName;
};

// Bytes 0 to 7 of every PNG file.
bool HasPNGSignature(const void* Data, Int64 Size) {
  static constexpr Byte Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return Size >= 8 && std::memcmp(Data, Signature, sizeof(Signature)) == 0;
}

// The width and height the PNG's header gives; false when it is no PNG.
bool PNGSize(TMemoryStream* Stream, TSize& Size) {
  if (!HasPNGSignature(Stream->Memory(), Stream->Size()) || Stream->Size() < 33) return false;
  Stream->SetPosition(0);
  TScopeExit Rewind([Stream] { Stream->SetPosition(0); });
  return TOXCImageFormatPNG::Instance()->GetSize(Stream, Size);
}

// Whether Bytes decode as a whole PNG of that size: a tool cut short, or one that wrote something
// else, must not reach the archive.
bool DecodesAsPNG(TMemoryStream& Bytes, const TSize& Size) {
  if (!HasPNGSignature(Bytes.Memory(), Bytes.Size())) return false;
  try {
    TOXCImage Image;
    Bytes.SetPosition(0);
    TOXCImageFormatPNG::Instance()->Load(&Bytes, &Image);
    return Image.Width() == Size.cx && Image.Height() == Size.cy;
  } catch (const Exception&) {
    return false;
  }
}

// The member takes Bytes whole; it keeps its old bytes when the memory for the new ones cannot be
// had.
void TakeBytes(TMemoryStream* Member, TMemoryStream& Bytes) {
  Member->SetSize(Bytes.Size());
  if (Bytes.Size() > 0) std::memcpy(Member->Memory(), Bytes.Memory(), static_cast<size_t>(Bytes.Size()));
  Member->SetPosition(0);
}

UnicodeString OutcomeText(const TOXCProcessResult& Result) {
  switch (Result.Outcome) {
    case TOXCProcessResult::Exited:
      return u"ended with status " + IntToStr(Result.ExitStatus);
    case TOXCProcessResult::Signaled:
      return u"was killed by signal " + IntToStr(Result.Signal);
    case TOXCProcessResult::TimedOut:
      return u"ran past its time limit and was stopped";
    default:
      return u"could not be run: " + SysErrorMessage(Result.Error);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
const std::vector<UnicodeString>& OptiPNGTemplate() noexcept {
  return OptiPNG;
}

const std::vector<UnicodeString>& PNGQuantTemplate() noexcept {
  return PNGQuant;
}

void FindOptimizeTools(const UnicodeString& ToolsFolder, const UnicodeString& SearchPath) {
  ClearOptimizeTools();
  if (UnicodeString Path = FindTool(ToolsFolder, SearchPath, u"optipng"); !Path.empty())
    OptiPNG = {Path, u"-strip", u"all"};
  if (UnicodeString Path = FindTool(ToolsFolder, SearchPath, u"pngquant"); !Path.empty())
    PNGQuant = {Path, u"--force", u"--ext=", u"--strip", u"--quality=80-100"};
}

void ClearOptimizeTools() noexcept {
  OptiPNG.clear();
  PNGQuant.clear();
}

Cardinal OptimizeToolTimeLimit() noexcept {
  return TimeLimit.load();
}

void SetOptimizeToolTimeLimit(Cardinal Milliseconds) noexcept {
  TimeLimit = Milliseconds;
}

void InitializeOptimize() {
  const char* Path = std::getenv("PATH");
  FindOptimizeTools(oxSelfPath() + u"Tools/", UTF8ToString(Path ? Path : ""));
  TimeLimit = DefaultTimeLimit;
}

void FinalizeOptimize() noexcept {
  ClearOptimizeTools();
}

// ---------------------------------------------------------------------------------------------
// TEKOOptimizeStream

TEKOOptimizeStream::TEKOOptimizeStream(TMemoryStream* AStream, const UnicodeString& AName)
    : FStream(AStream), FName(AName) {}

void TEKOOptimizeStream::Execute() {
  if (!FStream) return;
  FStream->SetPosition(0);
  TScopeExit Rewind([this] { FStream->SetPosition(0); });
  if (oxEndsWith(FName, u".xml", true)) {
    OptimizeXMLMember();
  } else if (OptimizePNG.load() && oxEndsWith(FName, u".png", true)) {
    if (oxEndsWith(FName, u"preview.png", true))
      OptimizePNGMember({&PNGQuant, &OptiPNG});
    else
      OptimizePNGMember({&OptiPNG});
  }
}

void TEKOOptimizeStream::OptimizeXMLMember() {
  // A member that does not parse raises here, with its bytes untouched; the dispatcher logs it.
  auto Document = MakeOwned<TOXCXMLDocument>();
  Document->LoadFromStream(FStream);
  // Fewer than four bytes make no document: there is nothing to write in another form, and
  // writing the empty document would put a declaration where the member had its own bytes.
  if (Document->Count() == 0) return;
  // Made aside, so that a save that refuses the document leaves the member whole.
  TMemoryStream Text;
  Document->SaveToStream(&Text, GetXMLSaveSettings());
  TakeBytes(FStream, Text);
}

void TEKOOptimizeStream::OptimizePNGMember(const std::vector<const std::vector<UnicodeString>*>& Tools) {
  if (std::none_of(Tools.begin(), Tools.end(), [](const auto* Tool) { return !Tool->empty(); })) return;
  // Without a size of its own there is nothing to check a tool's result against.
  TSize Size{};
  if (!PNGSize(FStream, Size)) return;
  if (IsCanceled()) return;

  const TTemporaryFile File(u"png");
  File.Write(FStream->Memory(), static_cast<size_t>(FStream->Size()));
  for (const std::vector<UnicodeString>* Tool : Tools) {
    if (Tool->empty()) continue;
    if (IsCanceled()) return;
    std::vector<UnicodeString> Arguments = *Tool;
    Arguments.push_back(File.Name());
    ToolSlots().Acquire();
    TOXCProcessResult Result;
    {
      TScopeExit Release([] { ToolSlots().Release(); });
      Result = TOXCProcess::Run(Arguments, TimeLimit.load());
    }
    if (Result.Succeeded()) continue;
    if (Tool == &PNGQuant && Result.Outcome == TOXCProcessResult::Exited &&
        Result.ExitStatus == PNGQuantNotWritten)
      continue;
    TOXCLogFile::Write(LogFileName(), LogTag,
                       FName + u": " + oxExtractFileName(Arguments[0]) + u" " + OutcomeText(Result) +
                           u"; the member is kept as it was",
                       TOXCLogLevel::Error);
    return;
  }

  TMemoryStream Bytes;
  if (!File.ReadBelow(FStream->Size(), Bytes)) return;
  if (!DecodesAsPNG(Bytes, Size)) {
    TOXCLogFile::Write(LogFileName(), LogTag,
                       FName + u": the optimised file is no PNG of the member's size; the member is kept",
                       TOXCLogLevel::Error);
    return;
  }
  TakeBytes(FStream, Bytes);
}
