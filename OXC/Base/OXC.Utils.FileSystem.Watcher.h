// The drive manager: a process-wide list of the mounted volumes with the names users see, kept up
// to date as volumes are mounted and removed. Fixed volumes are taken at once; every other one is
// probed on the task dispatcher, so that a slow or empty drive never blocks the main thread, and
// the result is applied on the main thread. Later changes reach the monitor's hidden window as
// WM_DEVICECHANGE messages, posted by a thread that watches the mount table.
//
// Volumes come from a replaceable source. The system's one reads the mount table and keeps real
// volumes only: the root "/" and file systems whose source is a block device (no proc, sysfs,
// tmpfs, cgroup or overlay mounts, no second mounts of a device, which are bind mounts). Roots
// are mount points; Windows-style roots ("E:\") keep their drive-letter rules as text.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "OXC/Base/OXC.Classes.Collections.h"
#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.Pool.h"
#include "OXC/Base/OXC.Threading.h"
#include "platform/rtl/System.h"
#include "platform/win/Messages.h"

// ---------------------------------------------------------------------------------------------
// The device-change message in Windows' form. The volume record also names volumes without a
// drive letter by their roots; a record sent as Windows sends it (without them) still works.
inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr DWORD DBT_DEVTYP_VOLUME = 2;
inline constexpr Word DBTF_MEDIA = 1;
inline constexpr Word DBTF_NET = 2;

struct DEV_BROADCAST_HDR {
  DWORD dbch_size = 0;
  DWORD dbch_devicetype = 0;
  DWORD dbch_reserved = 0;
};

struct DEV_BROADCAST_VOLUME {
  DEV_BROADCAST_HDR Header{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0};
  DWORD dbcv_unitmask = 0;  // bit 0 is drive A
  Word dbcv_flags = 0;
  // Roots of volumes that have no letter; the record does not own them.
  const UnicodeString* Roots = nullptr;
  Integer RootCount = 0;
};
static_assert(std::is_standard_layout_v<DEV_BROADCAST_VOLUME>, "the header must start the record");

// ---------------------------------------------------------------------------------------------
// Volumes as the system lists them.

// One line of the mount table, its octal escapes (\040 and the like) decoded.
struct TOXCMountEntry {
  UnicodeString Source;      // "/dev/sdb1"
  UnicodeString MountPoint;  // "/media/usb"
  UnicodeString FileSystem;  // "vfat"
  UnicodeString Options;     // "rw,nosuid"
};

// The lines of a mount table in /proc/self/mounts form. Lines with fewer than four fields are
// skipped; at most oxMaxMountEntries are read.
inline constexpr Integer oxMaxMountEntries = 65536;
std::vector<TOXCMountEntry> oxParseMountTable(std::string_view Text);
// The real volumes among them, in table order: "/" and mounts of block devices ("/dev/..."). A
// device mounted again elsewhere (a bind mount) keeps only its first mount point; a mount point
// mounted over keeps only the last mount.
std::vector<TOXCMountEntry> oxRealVolumes(const std::vector<TOXCMountEntry>& Entries);

// 0 not yet determined, 1 fixed, 2 removable, 3 remote, CD-ROM or RAM disk.
enum class TOXCDriveKind : Byte { dkUnknown = 0, dkFixed = 1, dkRemovable = 2, dkOther = 3 };
using enum TOXCDriveKind;

// The kind of a real volume: optical media (sr devices, iso9660, udf) and RAM or loop devices
// are dkOther; a removable device dkRemovable; anything else, "/" included, dkFixed.
TOXCDriveKind oxVolumeKind(const TOXCMountEntry& Entry, Boolean Removable);

// What the drive manager asks the system about volumes. Volumes and the change handle are used
// by the watcher thread too, and MediaPresent runs on the dispatcher's workers, so a source must
// answer from any thread.
class TOXCVolumeSource {
 public:
  virtual ~TOXCVolumeSource() = default;
  // The mounted volumes, in the system's order.
  virtual std::vector<TOXCMountEntry> Volumes() = 0;
  virtual TOXCDriveKind DriveType(const UnicodeString& Root) = 0;
  // False when the volume cannot be asked; else its label (maybe empty) and serial number.
  virtual Boolean VolumeInformation(const UnicodeString& Root, UnicodeString& Label, Cardinal& Serial) = 0;
  // Whether a medium can be read; may take long.
  virtual Boolean MediaPresent(const UnicodeString& Root) = 0;
  // A descriptor, owned by the caller, that poll() reports with Events or POLLERR once the
  // volumes may have changed; -1 when changes cannot be watched.
  virtual Integer OpenChangeHandle(short& Events) = 0;
  // Called after poll() reported the handle, before Volumes is read again.
  virtual void ChangeSeen(Integer /*Handle*/) {}
};

// The system's source: the mount table file (/proc/self/mounts), the block devices' removable
// flags and labels under /sys and /dev/disk/by-label, and statvfs for the serial number.
class TOXCMountTableSource : public TOXCVolumeSource {
 public:
  explicit TOXCMountTableSource(std::string TableFile = "/proc/self/mounts")
      : FTableFile(std::move(TableFile)) {}

  // The real volumes whose mount point is a folder (mounts of single files are bind mounts).
  std::vector<TOXCMountEntry> Volumes() override;
  TOXCDriveKind DriveType(const UnicodeString& Root) override;
  Boolean VolumeInformation(const UnicodeString& Root, UnicodeString& Label, Cardinal& Serial) override;
  Boolean MediaPresent(const UnicodeString& Root) override;
  // The table file itself, with POLLPRI: the kernel reports every change of the mount table.
  Integer OpenChangeHandle(short& Events) override;

 private:
  std::string FTableFile;
};

// ---------------------------------------------------------------------------------------------
// One drive. Two records are the same drive when their paths are equal ignoring case.
struct TOXCDriveInfo {
  static constexpr Cardinal NoSerial = 0xFFFFFFFF;

  Cardinal Serial = NoSerial;  // read with the volume information
  UnicodeString DisplayName;   // computed on first request, then kept
  TOXCDriveKind Kind = dkUnknown;
  UnicodeString Path;  // the root

  // Path := NormalizePath(APath), the rest as above.
  static TOXCDriveInfo Create(const UnicodeString& APath);
  // Asks the source while the kind is still unknown, so an undetermined drive is asked again.
  TOXCDriveKind GetKind();
  TOXCDriveKind QueryKind() const;
  // The volume's label; when the volume answers without one, "Label" in section "Autorun" of
  // the root's autorun.inf. Never raises.
  UnicodeString GetVolumeLabel();
  // "%s (%s)" with the label (else DefaultName, else "Drive") and Path; kept once made.
  UnicodeString GetDisplayName(const UnicodeString& DefaultName = {});

  friend bool operator==(const TOXCDriveInfo& A, const TOXCDriveInfo& B);
};

class TOXCDriveMonitor;

// Class operations over process-wide state made at module start (InitializeDriveManager): the
// lock, the drives sorted by path ignoring case, the callbacks, and the monitor, made on first
// need by the main thread.
class TOXCDriveManager {
 public:
  using TCallback = TEvent<void(const TOXCDriveInfo& Drive, Boolean Mounted)>;

  // A Windows-style path keeps its drive-letter rule: one character gets ":\", two get "\",
  // three or none stay, more are cut to three. A path starting with "/" gives the longest known
  // root that contains it on a component boundary ("/" at least). Known roots are the volumes
  // the monitor follows (the source's, before there is one) and the drives listed.
  static UnicodeString NormalizePath(const UnicodeString& Path);
  // A linear search of the drives for the path, ignoring case.
  static Boolean IndexOf(const UnicodeString& Path, Integer& Index);
  // Creates the monitor unless it exists; main thread only, since it makes a window.
  static void EnsureMonitor();
  // A fresh record for the path, or a copy of the listed one: true then.
  static Boolean GetInfo(const UnicodeString& Path, TOXCDriveInfo& Info);
  // The display name of the path's drive; a listed drive keeps the name made for it.
  static UnicodeString GetDisplayName(const UnicodeString& Path, const UnicodeString& DefaultName = {});
  // Takes the drive out of the list and, when Mounted, lists Info (or GetInfo of the path)
  // again; while the monitor exists every callback hears of it, the last registered first.
  static void Changed(const UnicodeString& Path, Boolean Mounted, const TOXCDriveInfo* Info);

  static void AddCallback(const TCallback& Callback);
  static void RemoveCallback(const TCallback& Callback);

  // The source every drive asks; nullptr puts the system's back. Takes effect for a monitor
  // made afterwards.
  static void SetVolumeSource(std::shared_ptr<TOXCVolumeSource> Source);
  static std::shared_ptr<TOXCVolumeSource> VolumeSource();

  // Read the drives with the lock held.
  static TOXCCriticalSection& Lock();
  static const TOXCListOf<TOXCDriveInfo>& Drives();
  static TOXCDriveMonitor* Monitor() noexcept;

 private:
  friend class TOXCDriveMonitor;
  // The roots the monitor follows.
  static void SetMountPoints(const std::vector<UnicodeString>& Roots);
  static void AddMountPoint(const UnicodeString& Root);
  static void RemoveMountPoint(const UnicodeString& Root);
  static Boolean IsMountPoint(const UnicodeString& Root);
};

// Follows the volumes: the probe tasks of the volumes found at its creation form its batch, and
// its hidden window receives the device messages.
class TOXCDriveMonitor : public TOXCTaskGroup {
  OXC_CLASS(TOXCDriveMonitor, TOXCTaskGroup)
 public:
  using TExceptionHandler = std::function<void(std::exception_ptr Error)>;

  // Probes one non-fixed volume; a volume with a medium is listed through the main thread.
  class TCheckTask : public TOXCTask {
    OXC_CLASS(TCheckTask, TOXCTask)
   public:
    TCheckTask(const UnicodeString& APath, TOXCDriveMonitor* AMonitor) : Path(APath), FMonitor(AMonitor) {}
    UnicodeString Path;

   protected:
    void Execute() override;

   private:
    TOXCDriveMonitor* FMonitor;
  };

  // Made with CreateObject on the main thread: window, volumes, probes and watcher start in
  // AfterConstruction.
  explicit TOXCDriveMonitor(std::shared_ptr<TOXCVolumeSource> ASource);
  ~TOXCDriveMonitor() override;
  void AfterConstruction() override;
  // Stops the watcher, frees the window, then cancels the probes and waits for them; a probe
  // waiting for the main thread gives up, so this never waits on the main thread itself.
  void BeforeDestruction() override;

  // WM_DEVICECHANGE: every volume of an arrival or removal message that is not a network volume
  // goes to Changed; then every message goes to the default procedure. An exception goes to the
  // exception handler and no further.
  void WndProc(TMessage& Message);
  // The roots a volume message names: one per set bit of the unit mask (bit 0 = A), normalized,
  // then its own roots; empty for a record that is not a volume record.
  static std::vector<UnicodeString> DrivesFromVolumeMessage(const DEV_BROADCAST_HDR* Header);

  HWND Handle() const noexcept { return FWindow; }
  const std::shared_ptr<TOXCVolumeSource>& Source() const noexcept { return FSource; }

  // Where the window procedure's exceptions go; none installed drops them.
  static void SetExceptionHandler(TExceptionHandler Handler);

 private:
  class TWatchThread;
  struct TPostedVolumes;

  // From the watcher: posts the volumes to the window, which frees them after handling.
  void PostVolumes(WPARAM Event, std::vector<UnicodeString> Roots);
  std::unique_ptr<TPostedVolumes> TakePosted(LPARAM Record);
  void HandleDeviceChange(WPARAM Event, LPARAM Record);
  void Shutdown();

  HWND FWindow = nullptr;
  std::shared_ptr<TOXCVolumeSource> FSource;
  // Shared with the probes' main-thread calls, which may outlive the monitor in the queue.
  std::shared_ptr<std::atomic<Boolean>> FClosing = std::make_shared<std::atomic<Boolean>>(false);
  TOwned<TWatchThread> FWatcher;
  std::mutex FPostedLock;
  std::vector<std::unique_ptr<TPostedVolumes>> FPosted;
  Boolean FShutDown = false;
};

// Module start and end: the lock and the lists; at the end the monitor goes first, then the
// callbacks, the drives and the lock.
void InitializeDriveManager();
void FinalizeDriveManager();
