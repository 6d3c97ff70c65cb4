/*
 * Keeps a process-wide, sorted list of mounted volumes and tells registered callbacks when one
 * comes or goes. A watcher thread polls the mount table, compares it with the last reading and
 * posts the differences as WM_DEVICECHANGE messages to the monitor's window, whose handler updates
 * the list and runs the callbacks. At start, fixed volumes are listed directly, while the others
 * are first probed by background tasks that hand their result to the main thread. The manager's
 * methods share GState under one lock; InitializeDriveManager must run first, and the monitor is
 * made on first demand by EnsureMonitor. Paths are reduced to the longest known mount point before
 * they are looked up.
 */
#include "OXC/Base/OXC.Utils.FileSystem.Watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "OXC/Base/OXC.FileFormats.INI.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.MainThread.h"
#include "OXC/Base/OXC.Utils.FileSystem.h"
#include "OXC/Base/OXC.Utils.Messaging.h"
#include "OXC/Base/OXC.Utils.Strings.h"
#include "platform/rtl/System.Scope.h"
#include "platform/rtl/System.SysUtils.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Mount table text

// Decodes the kernel's octal escapes (\040 space, \011 tab, \012 newline, \134 backslash); a
// backslash not followed by three octal digits stays as it is.
std::string UnescapeMountField(std::string_view Field) {
  const auto Octal = [](char D) { return D >= '0' && D <= '7'; };
  std::string R;
  R.reserve(Field.size());
  for (size_t I = 0; I < Field.size(); ++I) {
    // The bound I + 3 < size guarantees three characters after the backslash, so a cut-off escape
    // at the end is copied as text.
    if (Field[I] == '\\' && I + 3 < Field.size() && Octal(Field[I + 1]) && Octal(Field[I + 2]) &&
        Octal(Field[I + 3])) {
      const int V = (Field[I + 1] - '0') * 64 + (Field[I + 2] - '0') * 8 + (Field[I + 3] - '0');
      // Three octal digits reach 511, more than a byte holds: \040 gives 0*64 + 4*8 + 0 = 32, a
      // space, while \777 is left as written.
      if (V <= 0xFF) {
        R += static_cast<char>(V);
        I += 3;
        continue;
      }
    }
    R += Field[I];
  }
  return R;
}

Boolean BeginsWith(const UnicodeString& Text, std::u16string_view Prefix) {
  return Text.size() >= Prefix.size() && std::u16string_view(Text).substr(0, Prefix.size()) == Prefix;
}

Boolean IsPosixPath(const UnicodeString& Path) {
  return !Path.empty() && Path[0] == u'/';
}

// A root without its trailing "/" ("/" itself stays).
UnicodeString TrimRoot(UnicodeString Root) {
  // Stops at one character, so "/mnt/usb//" becomes "/mnt/usb", while "/" and an empty text come
  // back unchanged.
  while (Root.size() > 1 && Root.back() == u'/')
    Root.pop_back();
  return Root;
}

// Whether Path lies on Root, on a component boundary.
Boolean PathOnRoot(const UnicodeString& Path, const UnicodeString& Root) {
  if (Root == u"/") return true;
  if (Path.size() < Root.size() || Path.compare(0, Root.size(), Root) != 0) return false;
  // The character after the root must be a separator: "/mnt/usb/a" lies on "/mnt/usb", but
  // "/mnt/usb2" has '2' at index 8 and does not. Root must already be trimmed, or this test looks
  // one place too far.
  return Path.size() == Root.size() || Path[Root.size()] == u'/';
}

// ---------------------------------------------------------------------------------------------
// The system's volume queries

std::string ReadWholeFile(const std::string& FileName, size_t Limit) {
  // An unreadable file gives an empty text, and a read error gives what was read before it, so
  // callers cannot tell failure from an empty or short file.
  std::string Text;
  const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return Text;
  char Buffer[4096];
  for (;;) {
    const ssize_t N = ::read(Fd, Buffer, sizeof(Buffer));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Text.append(Buffer, static_cast<size_t>(N));
    // Checked after the append, so the result may exceed Limit by up to one buffer less a byte; a
    // Limit of 16 still returns the whole first read.
    if (Text.size() >= Limit) break;
  }
  ::close(Fd);
  return Text;
}

// Follows symbolic links to the final path. A path that cannot be resolved comes back unchanged,
// so callers get something to compare in either case; the buffer realpath allocates has to be
// freed here.
std::string RealPathOf(const std::string& Path) {
  char* Resolved = ::realpath(Path.c_str(), nullptr);
  if (!Resolved) return Path;
  std::string R(Resolved);
  std::free(Resolved);
  return R;
}

// The removable flag of the device's disk: its own, or for a partition its parent's.
Boolean DeviceRemovable(const std::string& Device) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the
  // name.
  const std::string Name = Device.substr(Device.find_last_of('/') + 1);
  if (Name.empty() || Name == "." || Name == "..") return false;
  const std::string Base = "/sys/class/block/" + Name;
  std::string Flag = ReadWholeFile(Base + "/removable", 16);
  // The entry under /sys/class/block is a symbolic link, and the kernel resolves ".." after
  // following it: for sdb1 this reads the flag in the folder of sdb.
  if (Flag.empty()) Flag = ReadWholeFile(Base + "/../removable", 16);
  return !Flag.empty() && Flag[0] == '1';
}

// udev writes unsafe characters of a label as \xNN.
std::string UnescapeUdevName(const std::string& Name) {
  std::string R;
  for (size_t I = 0; I < Name.size(); ++I) {
    if (Name[I] == '\\' && I + 3 < Name.size() && Name[I + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(Name[I + 2])) &&
        std::isxdigit(static_cast<unsigned char>(Name[I + 3]))) {
      // For \x20 the two digits "20" are read in base 16 and give 32, a space; the loop's own step
      // then moves past the last digit.
      R += static_cast<char>(std::strtol(Name.substr(I + 2, 2).c_str(), nullptr, 16));
      I += 3;
      continue;
    }
    R += Name[I];
  }
  return R;
}

// Finds the label by searching backwards: the links in the folder are named after labels, so the
// one that resolves to Device carries its label. Device must already be resolved, since it is
// compared as plain text. No folder or no match gives an empty label.
std::string DeviceLabel(const std::string& Device) {
  static const std::string Folder = "/dev/disk/by-label/";
  DIR* D = ::opendir(Folder.c_str());
  if (!D) return {};
  std::string Label;
  while (const dirent* E = ::readdir(D)) {
    const std::string Name = E->d_name;
    if (Name == "." || Name == "..") continue;
    if (RealPathOf(Folder + Name) == Device) {
      Label = UnescapeUdevName(Name);
      break;
    }
  }
  ::closedir(D);
  return Label;
}

// Uses stat, not lstat, so a link to a folder counts as a folder; a path that cannot be queried
// does not.
Boolean IsFolder(const std::string& Path) {
  struct stat St {};
  return ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

// ---------------------------------------------------------------------------------------------
// Process-wide state

struct TManagerState {
  // Guards the lists and flags below. GetInfo and Changed call other locking methods while they
  // hold it, so it must allow the same thread to enter again.
  TOwned<TOXCCriticalSection> Lock;
  TOwned<TOXCListOf<TOXCDriveInfo>> Drives;
  TOwned<TOXCListOf<TOXCDriveManager::TCallback>> Callbacks;
  // Atomic because EnsureMonitor and Monitor() read it without the lock.
  std::atomic<TOXCDriveMonitor*> Monitor{nullptr};
  // Stops a nested EnsureMonitor on the thread that is building the monitor; the lock does not
  // hold that thread back.
  Boolean CreatingMonitor = false;
  // Set while the module ends: no monitor is made any more.
  Boolean Ending = false;
  // The roots the monitor follows, once it has read them.
  std::vector<UnicodeString> MountPoints;
  // While false, KnownRoots asks the volume source instead of trusting MountPoints.
  Boolean MountPointsKnown = false;
};

// Null before InitializeDriveManager and after FinalizeDriveManager. The pointer itself has no
// lock, so both must run while no other thread uses the manager.
std::unique_ptr<TManagerState> GState;

// Separate from the manager's lock, so the source can be fetched whether or not that lock is held.
std::mutex GSourceLock;
std::shared_ptr<TOXCVolumeSource> GSource;

std::mutex GHandlerLock;
TOXCDriveMonitor::TExceptionHandler GExceptionHandler;

void ReportException(std::exception_ptr Error) noexcept {
  TOXCDriveMonitor::TExceptionHandler Handler;
  {
    std::lock_guard G(GHandlerLock);
    // Copied out and called after the lock is released, so a handler may itself call
    // SetExceptionHandler without blocking on GHandlerLock.
    Handler = GExceptionHandler;
  }
  if (!Handler) return;
  try {
    Handler(Error);
  } catch (...) {
    // The handler's own failure ends here as well: the window procedure never raises.
  }
}

// Every root the paths may lie on: the followed ones (the source's, before the monitor read
// them) and the listed drives.
std::vector<UnicodeString> KnownRoots() {
  std::vector<UnicodeString> Roots;
  Boolean Known = false;
  if (TManagerState* S = GState.get()) {
    TOXCLockGuard G(*S->Lock);
    Known = S->MountPointsKnown;
    if (Known) Roots = S->MountPoints;
    for (const TOXCDriveInfo& D : *S->Drives)
      Roots.push_back(D.Path);
  }
  // The manager's lock is already released here, so a slow source does not hold up other users of
  // the list through this function.
  if (Known) return Roots;
  try {
    for (const TOXCMountEntry& E : TOXCDriveManager::VolumeSource()->Volumes())
      Roots.push_back(TrimRoot(E.MountPoint));
  } catch (...) {
    // A source that cannot answer leaves the listed drives and "/".
  }
  return Roots;
}

// A probe's hand-over to the main thread: the worker waits until the call has run or until its
// task is cancelled. The call reaches the task only under Lock while the worker still waits, so
// the task is alive whenever it is asked.
struct TProbeCall {
  explicit TProbeCall(const TOXCTask* ATask) : Task(ATask) {}

  // Whether the result still counts: the worker waits for it and the task was not cancelled.
  Boolean Wanted() {
    std::lock_guard G(Lock);
    // Abandoned is tested first: once it is set the worker has left and the task may no longer
    // exist, so Task must not be touched.
    return !Abandoned && !Task->IsCanceled();
  }

  // Wakes the waiting worker. It has to run on each way out of the main-thread call, or the worker
  // would wait until its task is cancelled.
  void Finish() {
    std::lock_guard G(Lock);
    Done = true;
    Finished.notify_all();
  }

  std::mutex Lock;
  std::condition_variable Finished;
  const TOXCTask* Task;
  Boolean Done = false;
  Boolean Abandoned = false;
};

// Cancelling a task does not signal Finished, so the worker looks for it between waits; this
// bounds how long it takes to notice, to about 20 ms.
constexpr auto ProbeWaitSlice = std::chrono::milliseconds(20);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Mount tables

std::vector<TOXCMountEntry> oxParseMountTable(std::string_view Text) {
  // Splits the text into lines and takes the first four blank-separated fields of each, stopping
  // at oxMaxMountEntries. A line with fewer fields is skipped, and further fields are ignored.
  std::vector<TOXCMountEntry> Entries;
  size_t Pos = 0;
  while (Pos < Text.size() && static_cast<Integer>(Entries.size()) < oxMaxMountEntries) {
    size_t End = Text.find('\n', Pos);
    if (End == std::string_view::npos) End = Text.size();
    const std::string_view Line = Text.substr(Pos, End - Pos);
    // After a last line without a newline this lies beyond the text, which ends the loop.
    Pos = End + 1;

    std::vector<std::string_view> Fields;
    size_t F = 0;
    while (F < Line.size() && Fields.size() < 4) {
      while (F < Line.size() && (Line[F] == ' ' || Line[F] == '\t' || Line[F] == '\r'))
        ++F;
      size_t G = F;
      while (G < Line.size() && Line[G] != ' ' && Line[G] != '\t' && Line[G] != '\r')
        ++G;
      if (G > F) Fields.push_back(Line.substr(F, G - F));
      F = G;
    }
    if (Fields.size() < 4) continue;
    // Unescaped after the split, so that an escaped space does not cut a field: "/mnt/my\040disk"
    // stays one field and becomes "/mnt/my disk". The order of the four must match the members of
    // TOXCMountEntry.
    Entries.push_back(
        {UTF8ToString(UnescapeMountField(Fields[0])), UTF8ToString(UnescapeMountField(Fields[1])),
         UTF8ToString(UnescapeMountField(Fields[2])), UTF8ToString(UnescapeMountField(Fields[3]))});
  }
  return Entries;
}

// Reduces the table to what counts as a drive: "/" whatever its source, and other mount points
// whose source begins with /dev/. With /dev/sda1 on "/", /dev/sda1 on "/home" and proc on "/proc",
// just the first is kept.
std::vector<TOXCMountEntry> oxRealVolumes(const std::vector<TOXCMountEntry>& Entries) {
  std::vector<TOXCMountEntry> Volumes;
  for (const TOXCMountEntry& E : Entries) {
    TOXCMountEntry V = E;
    V.MountPoint = TrimRoot(V.MountPoint);
    const Boolean Root = V.MountPoint == u"/";
    const Boolean Block = BeginsWith(V.Source, u"/dev/");
    if (!Root && !Block) continue;
    if (V.MountPoint.empty() || V.MountPoint[0] != u'/') continue;
    if (Block && !Root) {
      // The device shown again at another mount point is a bind mount of the first.
      Boolean Bound = false;
      for (const TOXCMountEntry& Seen : Volumes)
        if (Seen.Source == V.Source && Seen.MountPoint != V.MountPoint) Bound = true;
      if (Bound) continue;
    }
    // A later mount on the same root hides the earlier one, so the newer entry replaces it and
    // moves to the end.
    std::erase_if(Volumes, [&V](const TOXCMountEntry& Old) { return Old.MountPoint == V.MountPoint; });
    Volumes.push_back(std::move(V));
  }
  return Volumes;
}

TOXCDriveKind oxVolumeKind(const TOXCMountEntry& Entry, Boolean Removable) {
  // The root file system counts as fixed even on a removable device, so this test comes before
  // those on the device name.
  if (TrimRoot(Entry.MountPoint) == u"/") return dkFixed;
  const UnicodeString Name = Entry.Source.substr(Entry.Source.find_last_of(u'/') + 1);
  // Requires a digit right after the prefix, so "sr0" and "loop12" match but "loop-control" does
  // not.
  const auto NumberedAfter = [&Name](std::u16string_view Prefix) {
    return BeginsWith(Name, Prefix) && Name.size() > Prefix.size() && Name[Prefix.size()] >= u'0' &&
           Name[Prefix.size()] <= u'9';
  };
  if (Entry.FileSystem == u"iso9660" || Entry.FileSystem == u"udf" || NumberedAfter(u"sr")) return dkOther;
  if (NumberedAfter(u"ram") || NumberedAfter(u"zram") || NumberedAfter(u"loop")) return dkOther;
  return Removable ? dkRemovable : dkFixed;
}

// ---------------------------------------------------------------------------------------------
// TOXCMountTableSource

std::vector<TOXCMountEntry> TOXCMountTableSource::Volumes() {
  // The limit is 16 MiB of table text. An unreadable table gives no entries, and so no volumes.
  std::vector<TOXCMountEntry> Entries = oxParseMountTable(ReadWholeFile(FTableFile, 16u << 20));
  // A block device mounted on a single file is a bind mount of one of its files.
  std::erase_if(Entries, [](const TOXCMountEntry& E) {
    return BeginsWith(E.Source, u"/dev/") && TrimRoot(E.MountPoint) != u"/" &&
           !IsFolder(StringToUTF8(E.MountPoint));
  });
  return oxRealVolumes(Entries);
}

TOXCDriveKind TOXCMountTableSource::DriveType(const UnicodeString& Root) {
  const UnicodeString Wanted = TrimRoot(Root);
  for (TOXCMountEntry& E : Volumes()) {
    if (E.MountPoint != Wanted) continue;
    // The table may name the device by a link. Resolving it gives the kernel's name, which both
    // the prefix tests in oxVolumeKind and the sysfs lookup in DeviceRemovable depend on.
    const std::string Device = RealPathOf(StringToUTF8(E.Source));
    E.Source = UTF8ToString(Device);
    return oxVolumeKind(E, BeginsWith(E.Source, u"/dev/") && DeviceRemovable(Device));
  }
  // Reached when the root is not among the real volumes, for instance after it was unmounted.
  return dkUnknown;
}

// Returns false, with Serial untouched, when the root is no POSIX path or cannot be queried. A
// volume without a label still returns true with an empty Label, so the caller can look elsewhere
// for a name.
Boolean TOXCMountTableSource::VolumeInformation(const UnicodeString& Root, UnicodeString& Label,
                                                Cardinal& Serial) {
  Label.clear();
  if (!IsPosixPath(Root)) return false;
  struct statvfs Fs {};
  if (::statvfs(StringToUTF8(Root).c_str(), &Fs) != 0) return false;
  const UInt64 Id = static_cast<UInt64>(Fs.f_fsid);
  // Folds the upper half of the file system id into the lower one: 0x0000000100000002 gives 1 xor
  // 2 = 3.
  Serial = static_cast<Cardinal>(Id ^ (Id >> 32));
  const UnicodeString Wanted = TrimRoot(Root);
  for (const TOXCMountEntry& E : Volumes()) {
    if (E.MountPoint != Wanted || !BeginsWith(E.Source, u"/dev/")) continue;
    Label = UTF8ToString(DeviceLabel(RealPathOf(StringToUTF8(E.Source))));
    break;
  }
  return true;
}

Boolean TOXCMountTableSource::MediaPresent(const UnicodeString& Root) {
  if (!IsPosixPath(Root)) return false;
  // Opening the folder makes the system reach for the volume, which may take long on a slow
  // medium; TCheckTask therefore calls this away from the main thread.
  DIR* D = ::opendir(StringToUTF8(Root).c_str());
  if (!D) return false;
  ::closedir(D);
  return true;
}

// Linux signals a change of the mount table as a priority event on the open file, hence POLLPRI.
// The caller has to close the handle; a negative one means that changes cannot be watched.
Integer TOXCMountTableSource::OpenChangeHandle(short& Events) {
  Events = POLLPRI;
  return ::open(FTableFile.c_str(), O_RDONLY | O_CLOEXEC);
}

// ---------------------------------------------------------------------------------------------
// TOXCDriveInfo

TOXCDriveInfo TOXCDriveInfo::Create(const UnicodeString& APath) {
  TOXCDriveInfo R;
  R.Path = TOXCDriveManager::NormalizePath(APath);
  return R;
}

TOXCDriveKind TOXCDriveInfo::GetKind() {
  // A known kind is kept, while dkUnknown is asked for again at the next call, so a failed query
  // is not final.
  if (Kind == dkUnknown) Kind = QueryKind();
  return Kind;
}

TOXCDriveKind TOXCDriveInfo::QueryKind() const {
  try {
    const TOXCDriveKind K = TOXCDriveManager::VolumeSource()->DriveType(Path);
    // A source may be supplied from outside, so a value beyond dkOther is turned into dkUnknown,
    // as is an exception.
    return static_cast<Byte>(K) <= static_cast<Byte>(dkOther) ? K : dkUnknown;
  } catch (...) {
    return dkUnknown;
  }
}

UnicodeString TOXCDriveInfo::GetVolumeLabel() {
  UnicodeString Label;
  try {
    // The query works on a copy, so a failed one leaves the stored Serial as it was.
    Cardinal VolumeSerial = Serial;
    if (Path.empty() || !TOXCDriveManager::VolumeSource()->VolumeInformation(Path, Label, VolumeSerial))
      return {};
    Serial = VolumeSerial;
    // A volume without a label of its own may still name itself in the Autorun section of its
    // autorun.inf.
    if (Label.empty()) {
      TOwned<TOXCIniFile> Autorun =
          MakeOwned<TOXCIniFile>(oxIncludeTrailingPathDelimiter(Path) + u"autorun.inf", false);
      Label = Autorun->ReadString(u"Autorun", u"Label", u"");
    }
  } catch (...) {
    // What was found so far stands.
  }
  return Label;
}

// Takes the label, then DefaultName, then "Drive", and keeps the result: label BACKUP on
// /media/usb gives "BACKUP (/media/usb)". Once kept, a different DefaultName no longer has an
// effect.
UnicodeString TOXCDriveInfo::GetDisplayName(const UnicodeString& DefaultName) {
  if (!DisplayName.empty()) return DisplayName;
  UnicodeString Name = GetVolumeLabel();
  if (Name.empty()) Name = DefaultName;
  if (Name.empty()) Name = u"Drive";
  DisplayName = Format(u"%s (%s)", {Name, Path});
  return DisplayName;
}

// The path alone identifies a drive; kind, serial number and display name play no part.
bool operator==(const TOXCDriveInfo& A, const TOXCDriveInfo& B) {
  return oxSameText(A.Path, B.Path);
}

// ---------------------------------------------------------------------------------------------
// TOXCDriveManager

UnicodeString TOXCDriveManager::NormalizePath(const UnicodeString& Path) {
  if (IsPosixPath(Path)) {
    const UnicodeString Target = TrimRoot(Path);
    // Starts from "/" and accepts just longer matches, so the deepest root wins whatever the
    // order: with "/mnt" and "/mnt/usb" known, "/mnt/usb/a.txt" gives "/mnt/usb", but
    // "/mnt/usb2/a.txt" gives "/mnt".
    UnicodeString Best = u"/";
    for (const UnicodeString& Candidate : KnownRoots()) {
      const UnicodeString Root = TrimRoot(Candidate);
      if (!IsPosixPath(Root) || Root.size() <= Best.size()) continue;
      if (PathOnRoot(Target, Root)) Best = Root;
    }
    return Best;
  }
  // Other paths are taken as drive letter paths and told apart by length: "C" and "C:" both become
  // "C:\", and "C:\Data" is cut to its first three characters.
  switch (Path.size()) {
    case 0:
    case 3:
      return Path;
    case 1:
      return Path + u":\\";
    case 2:
      return Path + u"\\";
    default:
      return Path.substr(0, 3);
  }
}

// Expects a normalised path. The index holds just as long as the caller keeps the lock, since
// Changed deletes and sorts entries.
Boolean TOXCDriveManager::IndexOf(const UnicodeString& Path, Integer& Index) {
  Index = -1;
  TManagerState* S = GState.get();
  if (!S) return false;
  TOXCLockGuard G(*S->Lock);
  for (Integer I = 0; I < S->Drives->Count(); ++I) {
    if (oxSameText((*S->Drives)[I].Path, Path)) {
      Index = I;
      return true;
    }
  }
  return false;
}

void TOXCDriveManager::EnsureMonitor() {
  TManagerState* S = GState.get();
  if (!S || S->Monitor.load()) return;
  TOXCLockGuard G(*S->Lock);
  // Tested again under the lock, because another thread may have made the monitor since the first
  // look.
  if (S->Monitor.load() || S->CreatingMonitor || S->Ending) return;
  S->CreatingMonitor = true;
  try {
    TScopeExit Done([S] { S->CreatingMonitor = false; });
    // The pointer is stored once construction is complete, so Changed still sees null during the
    // monitor's initial listing and runs no callbacks for it.
    S->Monitor = CreateObject<TOXCDriveMonitor>(VolumeSource());
  } catch (...) {
    // The monitor may have set its roots before it failed. With nobody left to follow them they
    // would go stale, so KnownRoots is sent back to the source.
    S->MountPointsKnown = false;
    S->MountPoints.clear();
    throw;
  }
}

Boolean TOXCDriveManager::GetInfo(const UnicodeString& Path, TOXCDriveInfo& Info) {
  TManagerState* S = GState.get();
  if (!S) {
    Info = TOXCDriveInfo::Create(Path);
    return false;
  }
  TOXCLockGuard G(*S->Lock);
  // Must come before Create, which normalises the path against the roots that the monitor reads at
  // its start.
  EnsureMonitor();
  Info = TOXCDriveInfo::Create(Path);
  Integer Index;
  // For a drive that is not listed, Info still carries the normalised path, with the rest at its
  // defaults.
  if (!IndexOf(Info.Path, Index)) return false;
  Info = (*S->Drives)[Index];
  return true;
}

UnicodeString TOXCDriveManager::GetDisplayName(const UnicodeString& Path, const UnicodeString& DefaultName) {
  TOXCDriveInfo Info;
  const Boolean Listed = GetInfo(Path, Info);
  // Made outside the lock: reading the label may touch a slow medium.
  const UnicodeString Name = Info.GetDisplayName(DefaultName);
  TManagerState* S = GState.get();
  if (!Listed || !S) return Name;
  TOXCLockGuard G(*S->Lock);
  Integer Index;
  // Looked up anew, as the list may have changed while the lock was free; a name stored meanwhile
  // by another thread is left alone.
  if (IndexOf(Info.Path, Index) && (*S->Drives)[Index].DisplayName.empty()) {
    TOXCDriveInfo Kept = (*S->Drives)[Index];
    Kept.DisplayName = Name;
    Kept.Serial = Info.Serial;
    S->Drives->SetItem(Index, Kept);
  }
  return Name;
}

// Updates the list and then runs the callbacks, with the lock held throughout. Without Info the
// record comes from GetInfo, which may also create the monitor.
void TOXCDriveManager::Changed(const UnicodeString& Path, Boolean Mounted, const TOXCDriveInfo* Info) {
  TManagerState* S = GState.get();
  if (!S) return;
  TOXCLockGuard G(*S->Lock);
  TOXCDriveInfo R;
  if (Info)
    R = *Info;
  else
    GetInfo(Path, R);
  Integer Index;
  // The old record goes first in either case, so mounting a listed drive again replaces it instead
  // of adding a duplicate.
  if (IndexOf(R.Path, Index)) S->Drives->Delete(Index);
  if (Mounted) {
    S->Drives->Add(R);
    S->Drives->Sort();
  }
  // Null while the monitor is being built and once the module is ending: the list is updated, but
  // no callback runs.
  if (!S->Monitor.load()) return;
  // A callback may remove itself (or others) while the list is walked.
  for (Integer I = S->Callbacks->Count() - 1; I >= 0; --I) {
    // If the callback at 4 of 5 removes three entries, Count is 2, so 3 and 2 are skipped and the
    // walk goes on at 1.
    if (I >= S->Callbacks->Count()) continue;
    // A copy, so the callback stays intact while it runs even if it removes itself from the list.
    const TCallback Callback = (*S->Callbacks)[I];
    if (Callback) Callback(R, Mounted);
  }
}

void TOXCDriveManager::AddCallback(const TCallback& Callback) {
  TManagerState* S = GState.get();
  if (!S || !Callback) return;
  TOXCLockGuard G(*S->Lock);
  S->Callbacks->Add(Callback);
}

void TOXCDriveManager::RemoveCallback(const TCallback& Callback) {
  TManagerState* S = GState.get();
  if (!S) return;
  TOXCLockGuard G(*S->Lock);
  S->Callbacks->Remove(Callback);
}

// A null source brings back the mount table source at the next VolumeSource call. A monitor that
// already exists keeps the source it was created with.
void TOXCDriveManager::SetVolumeSource(std::shared_ptr<TOXCVolumeSource> Source) {
  std::lock_guard G(GSourceLock);
  GSource = std::move(Source);
}

std::shared_ptr<TOXCVolumeSource> TOXCDriveManager::VolumeSource() {
  std::lock_guard G(GSourceLock);
  if (!GSource) GSource = std::make_shared<TOXCMountTableSource>();
  return GSource;
}

// Needs an initialised manager, since GState is not tested here; the same holds for Drives(),
// whose list should be read with this lock held.
TOXCCriticalSection& TOXCDriveManager::Lock() {
  return *GState->Lock;
}

const TOXCListOf<TOXCDriveInfo>& TOXCDriveManager::Drives() {
  return *GState->Drives;
}

// Reports the present monitor without creating one; null is a normal answer before the first
// GetInfo.
TOXCDriveMonitor* TOXCDriveManager::Monitor() noexcept {
  return GState ? GState->Monitor.load() : nullptr;
}

void TOXCDriveManager::SetMountPoints(const std::vector<UnicodeString>& Roots) {
  TManagerState* S = GState.get();
  if (!S) return;
  TOXCLockGuard G(*S->Lock);
  S->MountPoints.clear();
  for (const UnicodeString& R : Roots)
    S->MountPoints.push_back(TrimRoot(R));
  // From here on KnownRoots relies on this list, so it must be kept current through AddMountPoint
  // and RemoveMountPoint.
  S->MountPointsKnown = true;
}

void TOXCDriveManager::AddMountPoint(const UnicodeString& Root) {
  TManagerState* S = GState.get();
  if (!S) return;
  TOXCLockGuard G(*S->Lock);
  const UnicodeString R = TrimRoot(Root);
  for (const UnicodeString& M : S->MountPoints)
    if (M == R) return;
  S->MountPoints.push_back(R);
}

void TOXCDriveManager::RemoveMountPoint(const UnicodeString& Root) {
  TManagerState* S = GState.get();
  if (!S) return;
  const UnicodeString R = TrimRoot(Root);
  if (R == u"/") return;  // the root stays, whatever a message says
  TOXCLockGuard G(*S->Lock);
  std::erase(S->MountPoints, R);
}

Boolean TOXCDriveManager::IsMountPoint(const UnicodeString& Root) {
  TManagerState* S = GState.get();
  if (!S) return false;
  const UnicodeString R = TrimRoot(Root);
  if (R == u"/") return true;
  TOXCLockGuard G(*S->Lock);
  for (const UnicodeString& M : S->MountPoints)
    if (M == R) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// The watcher thread: sees the mount table change and posts what came and went.

struct TOXCDriveMonitor::TPostedVolumes {
  // Its Roots member points into the vector below, and the address of its header travels as the
  // message's LParam. The record must therefore stay at one address, with its vector unchanged,
  // until the message is handled.
  DEV_BROADCAST_VOLUME Volume;
  std::vector<UnicodeString> Roots;
};

class TOXCDriveMonitor::TWatchThread : public TOXCThread {
  OXC_CLASS(TWatchThread, TOXCThread)
 public:
  // Baseline is the reading the monitor has built its list from, so the first change is compared
  // with what is already known. The thread closes AHandle when it is destroyed.
  TWatchThread(TOXCDriveMonitor* AMonitor, std::vector<TOXCMountEntry> Baseline, Integer AHandle,
               short AEvents)
      : TOXCThread(false),
        FHandle(AHandle),
        FWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        FEvents(AEvents),
        FMonitor(AMonitor),
        FSource(AMonitor->Source()),
        FLast(std::move(Baseline)) {
    if (FWake < 0) RaiseLastOSError(errno);
  }
  ~TWatchThread() override {
    if (FHandle >= 0) ::close(FHandle);
    if (FWake >= 0) ::close(FWake);
  }

 protected:
  void Execute() override {
    // The second descriptor lets TerminatedSet end the wait, which has no timeout.
    pollfd Fds[2] = {{FHandle, FEvents, 0}, {FWake, POLLIN, 0}};
    while (!Terminated()) {
      Fds[0].revents = 0;
      Fds[1].revents = 0;
      if (::poll(Fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (Fds[1].revents != 0 || Terminated()) return;
      const short Seen = Fds[0].revents;
      // An invalid descriptor would make poll return at once over and over, so the thread ends
      // instead.
      if (Seen & POLLNVAL) return;
      // For the mount table Linux raises POLLERR along with POLLPRI, so it counts as a change here
      // and not as a failure.
      if (Seen & (FEvents | POLLERR)) {
        try {
          // Called before the table is read; the other way round, a change arriving between the
          // two could be marked as seen without having been read.
          FSource->ChangeSeen(FHandle);
          Report(FSource->Volumes());
        } catch (...) {
          // A table that cannot be read now is read at the next change.
        }
      }
      if (Seen & POLLHUP) return;  // the source closed its end: nothing more will come
    }
  }

  void TerminatedSet() override {
    // Raises the event counter, which makes FWake readable. The counter keeps its value, so a stop
    // requested before poll begins is noticed too.
    const uint64_t One = 1;
    [[maybe_unused]] const ssize_t N = ::write(FWake, &One, sizeof(One));
  }

 private:
  // Compares source and mount point together, so another device on the same root counts as one
  // volume gone and one come. A change of options alone is not reported.
  static Boolean Listed(const std::vector<TOXCMountEntry>& List, const TOXCMountEntry& E) {
    for (const TOXCMountEntry& L : List)
      if (L.MountPoint == E.MountPoint && L.Source == E.Source) return true;
    return false;
  }

  // Removals first, so that a volume mounted anew on the same root ends up listed.
  void Report(std::vector<TOXCMountEntry> Now) {
    std::vector<UnicodeString> Gone, Came;
    for (const TOXCMountEntry& Old : FLast)
      if (!Listed(Now, Old)) Gone.push_back(Old.MountPoint);
    for (const TOXCMountEntry& New : Now)
      if (!Listed(FLast, New)) Came.push_back(New.MountPoint);
    // Replaced after both comparisons. When reading the table fails, Report is not reached, FLast
    // stays, and the next change covers what was missed.
    FLast = std::move(Now);
    if (!Gone.empty()) FMonitor->PostVolumes(DBT_DEVICEREMOVECOMPLETE, std::move(Gone));
    if (!Came.empty()) FMonitor->PostVolumes(DBT_DEVICEARRIVAL, std::move(Came));
  }

  Integer FHandle;
  Integer FWake;
  short FEvents;
  // Not owned. Shutdown drops the thread before the monitor goes, which keeps this pointer valid.
  TOXCDriveMonitor* FMonitor;
  std::shared_ptr<TOXCVolumeSource> FSource;
  std::vector<TOXCMountEntry> FLast;
};

// ---------------------------------------------------------------------------------------------
// TOXCDriveMonitor

TOXCDriveMonitor::TOXCDriveMonitor(std::shared_ptr<TOXCVolumeSource> ASource) : FSource(std::move(ASource)) {
  if (!FSource) FSource = TOXCDriveManager::VolumeSource();
}

TOXCDriveMonitor::~TOXCDriveMonitor() = default;

void TOXCDriveMonitor::AfterConstruction() {
  inherited::AfterConstruction();
  try {
    // The window comes first, because PostVolumes drops its record while there is none.
    FWindow = oxWndCreate(ClassName(), false, {}, TWndMethod(this, &TOXCDriveMonitor::WndProc));
    Initialize();
    // Watched before the table is read, so that no change between the two is missed.
    short Events = 0;
    const Integer Handle = FSource->OpenChangeHandle(Events);
    std::vector<TOXCMountEntry> Volumes;
    try {
      Volumes = FSource->Volumes();
    } catch (...) {
      // No watcher owns the handle yet, so it has to be closed here.
      if (Handle >= 0) ::close(Handle);
      throw;
    }
    std::vector<UnicodeString> Roots;
    for (const TOXCMountEntry& V : Volumes)
      Roots.push_back(TrimRoot(V.MountPoint));
    // Must precede the loop below: Create normalises each root against this list, and a root
    // missing from it would be reduced to a shorter one.
    TOXCDriveManager::SetMountPoints(Roots);
    // Without a handle there is no watcher, and the list then keeps to the volumes found now and
    // to messages from elsewhere.
    if (Handle >= 0) FWatcher = MakeOwned<TWatchThread>(this, Volumes, Handle, Events);
    for (const UnicodeString& Root : Roots) {
      TOXCDriveInfo R = TOXCDriveInfo::Create(Root);
      // Fixed volumes are listed at once; others may be slow or hold no medium, so a task probes
      // them first.
      if (R.GetKind() == dkFixed)
        TOXCDriveManager::Changed(Root, true, &R);
      else
        Add(CreateObject<TCheckTask>(R.Path, this));
    }
    Run(false);
  } catch (...) {
    // Releases what was set up so far. Shutdown acts once, so a later BeforeDestruction does no
    // harm.
    Shutdown();
    throw;
  }
}

void TOXCDriveMonitor::BeforeDestruction() {
  Shutdown();
  // The batch was cancelled and awaited above; the task group's own end would ask the dispatcher
  // again, which at module end no longer exists and would be made anew.
  TObject::BeforeDestruction();
}

void TOXCDriveMonitor::Shutdown() {
  if (FShutDown) return;
  FShutDown = true;
  // Set first, so that PostVolumes and the probes stop starting new work. The flag is shared with
  // the probes' queued calls, which may still read it after the monitor is gone.
  FClosing->store(true);
  // The watcher goes before the window because PostVolumes, running on its thread, reads FWindow.
  FWatcher.reset();
  oxWndFree(std::exchange(FWindow, nullptr));
  {
    std::lock_guard G(FPostedLock);
    FPosted.clear();
  }
  // Pending only while a probe has not completed; a batch that completed (also because the
  // dispatcher ended first) has nothing left to cancel.
  if (PendingCount() > 0) Cancel(true);
  // Comes last, when no probe is left that could queue another call with this monitor as its
  // owner.
  TOXCMainThread::UnsubscribeOwner(this);
}

// Called on the watcher's thread. FPosted owns the record while its message is under way, and the
// message carries just the header's address.
void TOXCDriveMonitor::PostVolumes(WPARAM Event, std::vector<UnicodeString> Roots) {
  auto Record = std::make_unique<TPostedVolumes>();
  Record->Roots = std::move(Roots);
  Record->Volume.Roots = Record->Roots.data();
  Record->Volume.RootCount = static_cast<Integer>(Record->Roots.size());
  const LPARAM Param = reinterpret_cast<LPARAM>(&Record->Volume.Header);
  // Held over both the push and the post: the handler cannot look for the record before it is
  // stored, and on a failed post the last entry is still this one.
  std::lock_guard G(FPostedLock);
  if (FClosing->load() || !FWindow) return;
  FPosted.push_back(std::move(Record));
  if (!PostMessageW(FWindow, WM_DEVICECHANGE, Event, Param)) FPosted.pop_back();
}

std::unique_ptr<TOXCDriveMonitor::TPostedVolumes> TOXCDriveMonitor::TakePosted(LPARAM Record) {
  std::lock_guard G(FPostedLock);
  for (auto I = FPosted.begin(); I != FPosted.end(); ++I) {
    // Compares addresses without reading through Record, so a message that somebody else sent
    // simply finds no match and gives null.
    if (reinterpret_cast<LPARAM>(&(*I)->Volume.Header) != Record) continue;
    std::unique_ptr<TPostedVolumes> Taken = std::move(*I);
    FPosted.erase(I);
    return Taken;
  }
  return nullptr;
}

std::vector<UnicodeString> TOXCDriveMonitor::DrivesFromVolumeMessage(const DEV_BROADCAST_HDR* Header) {
  std::vector<UnicodeString> Drives;
  if (!Header || Header->dbch_devicetype != DBT_DEVTYP_VOLUME) return Drives;
  // A record that ends right after dbcv_flags is accepted; the roots further on are read just when
  // the size covers the whole structure.
  if (Header->dbch_size < offsetof(DEV_BROADCAST_VOLUME, dbcv_flags) + sizeof(Word)) return Drives;
  const auto* Volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(Header);
  // Bit 0 stands for drive A, so a mask of 5 (bits 0 and 2) names "A:\" and "C:\".
  for (Integer Bit = 0; Bit < 26; ++Bit)
    if (Volume->dbcv_unitmask & (DWORD(1) << Bit))
      Drives.push_back(TOXCDriveManager::NormalizePath(UnicodeString(1, static_cast<Char>(u'A' + Bit))));
  if (Header->dbch_size < sizeof(DEV_BROADCAST_VOLUME) || !Volume->Roots) return Drives;
  for (Integer I = 0; I < Volume->RootCount; ++I) {
    const UnicodeString& Root = Volume->Roots[I];
    if (Root.empty()) continue;
    // A mount point names its volume as it is; it need not be a known root yet, or any more.
    Drives.push_back(IsPosixPath(Root) ? TrimRoot(Root) : TOXCDriveManager::NormalizePath(Root));
  }
  return Drives;
}

void TOXCDriveMonitor::HandleDeviceChange(WPARAM Event, LPARAM Record) {
  // A record the watcher posted is freed when its message has been handled.
  const std::unique_ptr<TPostedVolumes> Owned = TakePosted(Record);
  if (!GState) return;
  // Other device events change nothing in the list; the record taken above is freed on these early
  // returns as well.
  if (Event != DBT_DEVICEARRIVAL && Event != DBT_DEVICEREMOVECOMPLETE) return;
  const auto* Header = reinterpret_cast<const DEV_BROADCAST_HDR*>(Record);
  if (!Header || Header->dbch_devicetype != DBT_DEVTYP_VOLUME) return;
  if (Header->dbch_size < offsetof(DEV_BROADCAST_VOLUME, dbcv_flags) + sizeof(Word)) return;
  // Network volumes are left out of the list.
  if (reinterpret_cast<const DEV_BROADCAST_VOLUME*>(Header)->dbcv_flags & DBTF_NET) return;
  const Boolean Mounted = Event == DBT_DEVICEARRIVAL;
  // Each volume on its own: one whose callback fails does not keep the others unreported.
  for (const UnicodeString& Root : DrivesFromVolumeMessage(Header)) {
    try {
      if (!IsPosixPath(Root)) {
        TOXCDriveManager::Changed(Root, Mounted, nullptr);
        continue;
      }
      // While its message is handled the root is known, so that it names its own drive even when
      // it was never followed (a removal of a drive that was not listed).
      TOXCLockGuard G(TOXCDriveManager::Lock());
      TOXCDriveManager::AddMountPoint(Root);
      // Runs after Changed, also when that throws, and before the lock is released, as it is
      // destroyed ahead of G. On an arrival the root stays known.
      TScopeExit Forget([&] {
        if (!Mounted) TOXCDriveManager::RemoveMountPoint(Root);
      });
      TOXCDriveManager::Changed(Root, Mounted, nullptr);
    } catch (...) {
      ReportException(std::current_exception());
    }
  }
}

void TOXCDriveMonitor::WndProc(TMessage& Message) {
  try {
    // Other messages go straight to the default procedure; an exception ends in ReportException
    // instead of leaving the window procedure.
    if (Message.Msg == WM_DEVICECHANGE) HandleDeviceChange(Message.WParam, Message.LParam);
    oxWndDefaultProc(FWindow, Message);
  } catch (...) {
    ReportException(std::current_exception());
  }
}

// With an empty handler, exceptions from callbacks and from the window procedure are dropped
// silently.
void TOXCDriveMonitor::SetExceptionHandler(TExceptionHandler Handler) {
  std::lock_guard G(GHandlerLock);
  GExceptionHandler = std::move(Handler);
}

// ---------------------------------------------------------------------------------------------
// TOXCDriveMonitor::TCheckTask

void TOXCDriveMonitor::TCheckTask::Execute() {
  // Runs on a worker: tests the medium there, then has the main thread list the drive and waits
  // for that. Source and flag are held as shared pointers, so neither depends on how long the
  // monitor lives.
  const std::shared_ptr<TOXCVolumeSource> Source = FMonitor->Source();
  const std::shared_ptr<std::atomic<Boolean>> Closing = FMonitor->FClosing;
  if (IsCanceled() || Closing->load()) return;
  if (!Source->MediaPresent(Path)) return;
  if (IsCanceled()) return;

  auto Call = std::make_shared<TProbeCall>(this);
  TOXCMainThread::RunAsyncProc(
      [Call, Closing, Root = Path] {
        // A destructor signals the end on each way out, including an exception from Changed, so
        // the worker is not left waiting.
        struct TFinish {
          TProbeCall& Call;
          ~TFinish() { Call.Finish(); }
        } Finish{*Call};
        // The closing flag is looked at before the task, and Wanted asks the task just while the
        // worker still waits for this call.
        if (Closing->load() || !Call->Wanted()) return;
        // A volume removed while it was probed is not listed again.
        if (IsPosixPath(Root) && !TOXCDriveManager::IsMountPoint(Root)) return;
        TOXCDriveManager::Changed(Root, true, nullptr);
      },
      FMonitor);
  // The main thread may itself be waiting for this task (the monitor's end): a cancelled probe
  // stops waiting, and its call, should it still run, changes nothing.
  std::unique_lock L(Call->Lock);
  while (!Call->Done) {
    // The wait gives up the lock, which lets Wanted and Finish in on the main thread, and takes it
    // back before Abandoned is set.
    if (Call->Finished.wait_for(L, ProbeWaitSlice, [&Call] { return Call->Done; })) break;
    if (IsCanceled()) {
      Call->Abandoned = true;
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Module start and end

void InitializeDriveManager() {
  // A second call leaves the existing state and its list untouched.
  if (GState) return;
  auto S = std::make_unique<TManagerState>();
  S->Lock = MakeOwned<TOXCCriticalSection>(nullptr, u"DriveManagerLock");
  // The comparer gives Changed its sort order, by path.
  S->Drives = MakeOwned<TOXCListOf<TOXCDriveInfo>>(TComparer<TOXCDriveInfo>::Construct(
      [](const TOXCDriveInfo& A, const TOXCDriveInfo& B) { return oxCompareStrings(A.Path, B.Path, true); }));
  S->Callbacks = MakeOwned<TOXCListOf<TOXCDriveManager::TCallback>>();
  // Published last, when its members exist, so a failure above leaves GState null.
  GState = std::move(S);
}

void FinalizeDriveManager() {
  if (!GState) return;
  {
    TOXCLockGuard G(*GState->Lock);
    // Set under the lock, so that an EnsureMonitor already at work finishes first and a later one
    // makes no new monitor.
    GState->Ending = true;
  }
  // No longer "existing" while it ends: nothing it still applies reaches the callbacks.
  FreeObject(GState->Monitor.exchange(nullptr));
  GState->Callbacks.reset();
  GState->Drives.reset();
  // Clears GState before the state itself is destroyed at the end of the scope, so the manager's
  // null tests already hold during that time.
  std::unique_ptr<TManagerState> Gone = std::move(GState);
}
