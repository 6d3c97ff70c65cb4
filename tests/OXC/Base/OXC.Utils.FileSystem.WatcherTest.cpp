#include "OXC/Base/OXC.Utils.FileSystem.Watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OXC/Base/OXC.Threading.Lock.h"
#include "OXC/Base/OXC.Threading.Pool.h"
#include "TestWait.h"
#include "platform/rtl/System.SysUtils.h"

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A volume source whose volumes the test sets; a change is signalled through a pipe, as the
// kernel signals the mount table.
class TFakeSource : public TOXCVolumeSource {
 public:
  struct TVolume {
    TVolume(UnicodeString ARoot, TOXCDriveKind AKind = dkFixed, Boolean AMedia = true,
            Boolean AAnswers = true, UnicodeString ALabel = {})
        : Root(std::move(ARoot)), Kind(AKind), Media(AMedia), Answers(AAnswers), Label(std::move(ALabel)) {}
    UnicodeString Root;
    TOXCDriveKind Kind;
    Boolean Media;
    Boolean Answers;  // the volume information can be read
    UnicodeString Label;
    UnicodeString Device;  // defaults to one made from the root
  };

  explicit TFakeSource(std::vector<TVolume> AVolumes, Boolean AWatch = false)
      : FVolumes(std::move(AVolumes)), FWatch(AWatch) {
    if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
  }
  ~TFakeSource() override {
    ::close(FPipe[0]);
    ::close(FPipe[1]);
  }

  // Replaces the volumes and tells the watcher.
  void Change(std::vector<TVolume> AVolumes) {
    {
      std::lock_guard G(FLock);
      FVolumes = std::move(AVolumes);
    }
    [[maybe_unused]] const ssize_t N = ::write(FPipe[1], "x", 1);
  }
  void SetLabel(const UnicodeString& Root, const UnicodeString& Label) {
    std::lock_guard G(FLock);
    for (TVolume& V : FVolumes)
      if (V.Root == Root) V.Label = Label;
  }

  std::vector<TOXCMountEntry> Volumes() override {
    std::lock_guard G(FLock);
    std::vector<TOXCMountEntry> R;
    for (const TVolume& V : FVolumes)
      R.push_back({V.Device.empty() ? u"/dev/fake" + V.Root : V.Device, V.Root, u"ext4", u"rw"});
    return R;
  }
  TOXCDriveKind DriveType(const UnicodeString& Root) override {
    std::lock_guard G(FLock);
    const TVolume* V = Find(Root);
    return V ? V->Kind : dkUnknown;
  }
  Boolean VolumeInformation(const UnicodeString& Root, UnicodeString& Label, Cardinal& Serial) override {
    std::lock_guard G(FLock);
    const TVolume* V = Find(Root);
    if (!V || !V->Answers) return false;
    Label = V->Label;
    Serial = 0x1234ABCD;
    return true;
  }
  Boolean MediaPresent(const UnicodeString& Root) override {
    Boolean Present;
    {
      std::lock_guard G(FLock);
      const TVolume* V = Find(Root);
      Present = V && V->Media;
      ProbeThreads.push_back(std::this_thread::get_id());
    }
    ++Probes;
    return Present;
  }
  Integer OpenChangeHandle(short& Events) override {
    Events = POLLIN;
    return FWatch ? ::fcntl(FPipe[0], F_DUPFD_CLOEXEC, 0) : -1;
  }
  void ChangeSeen(Integer Handle) override {
    char Buffer[64];
    while (::read(Handle, Buffer, sizeof(Buffer)) > 0) {
    }
  }

  std::atomic<Integer> Probes{0};
  std::vector<std::thread::id> ProbeThreads;  // read after the probes ended

 private:
  const TVolume* Find(const UnicodeString& Root) const {
    for (const TVolume& V : FVolumes)
      if (V.Root == Root) return &V;
    return nullptr;
  }

  std::mutex FLock;
  std::vector<TVolume> FVolumes;
  Boolean FWatch;
  int FPipe[2] = {-1, -1};
};

// Serves the main thread's queued calls and window messages until Done holds; false after ten
// seconds.
bool PumpUntil(const std::function<bool()>& Done) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    CheckSynchronize(0);
    MSG M;
    while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&M);
    if (Done()) return true;
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Serves for a while, for checks that something does not happen.
void PumpFor(std::chrono::milliseconds Time) {
  const auto End = std::chrono::steady_clock::now() + Time;
  PumpUntil([End] { return std::chrono::steady_clock::now() > End; });
}

// Ends the test program when a step hangs, so that a deadlock fails instead of blocking the run.
class TWatchdog {
 public:
  explicit TWatchdog(const char* What) : FWhat(What), FThread([this] { Watch(); }) {}
  ~TWatchdog() {
    {
      std::lock_guard G(FLock);
      FDone = true;
    }
    FChanged.notify_all();
    FThread.join();
  }

 private:
  void Watch() {
    std::unique_lock L(FLock);
    if (FChanged.wait_for(L, std::chrono::seconds(20), [this] { return FDone; })) return;
    std::fprintf(stderr, "hang: %s\n", FWhat);
    std::_Exit(3);
  }
  const char* FWhat;
  std::mutex FLock;
  std::condition_variable FChanged;
  Boolean FDone = false;
  std::thread FThread;
};

struct TNotice {
  TOXCDriveInfo Drive;
  Boolean Mounted;
};

using TVolumes = std::vector<TFakeSource::TVolume>;

class DriveManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    TOXCDriveMonitor::SetExceptionHandler(nullptr);
    FinalizeDriveManager();
    TOXCDriveManager::SetVolumeSource(nullptr);
    InitializeDriveManager();
  }

  // A fresh module over the fake source, with the test's callback registered.
  void Start(TVolumes Volumes, Boolean Watch = false) {
    FinalizeDriveManager();
    Source = std::make_shared<TFakeSource>(std::move(Volumes), Watch);
    TOXCDriveManager::SetVolumeSource(Source);
    InitializeDriveManager();
    TOXCDriveManager::AddCallback(TOXCDriveManager::TCallback(this, &DriveManagerTest::OnDrive));
  }
  void OnDrive(const TOXCDriveInfo& Drive, Boolean Mounted) {
    Notices.push_back({Drive, Mounted});
    NoticeThreads.push_back(std::this_thread::get_id());
  }

  static std::vector<std::string> Listed() {
    TOXCLockGuard G(TOXCDriveManager::Lock());
    std::vector<std::string> R;
    for (const TOXCDriveInfo& D : TOXCDriveManager::Drives())
      R.push_back(U8(D.Path));
    return R;
  }
  std::vector<std::string> Heard() const {
    std::vector<std::string> R;
    for (const TNotice& N : Notices)
      R.push_back((N.Mounted ? "+" : "-") + U8(N.Drive.Path));
    return R;
  }

  static void Send(WPARAM Event, std::vector<UnicodeString> Roots, DWORD Mask = 0, Word Flags = 0) {
    DEV_BROADCAST_VOLUME V;
    V.dbcv_unitmask = Mask;
    V.dbcv_flags = Flags;
    V.Roots = Roots.data();
    V.RootCount = static_cast<Integer>(Roots.size());
    ASSERT_NE(TOXCDriveManager::Monitor(), nullptr);
    SendMessageW(TOXCDriveManager::Monitor()->Handle(), WM_DEVICECHANGE, Event,
                 reinterpret_cast<LPARAM>(&V.Header));
  }

  std::shared_ptr<TFakeSource> Source;
  std::vector<TNotice> Notices;
  std::vector<std::thread::id> NoticeThreads;
};

// ---------------------------------------------------------------------------------------------
// The mount table

TEST(MountTableTest, ParsesFieldsWithTheirEscapes) {
  const std::string Text =
      "/dev/sdb1 /media/My\\040Music vfat rw,nosuid 0 0\n"
      "/dev/sdc1 /media/back\\134slash\\011tab ext4 rw 0 0\r\n"
      "/dev/sdd1 /media/\xC3\xA9t\xC3\xA9 exfat ro 0 0\n"
      "/dev/sde1 /media/cut\\04 ext4 rw 0 0\n"
      "/dev/sdf1 /media/eight\\0409 ext4 rw 0 0\n"
      "broken line\n"
      "\n"
      "/dev/sdg1 /media/nofields ext4";
  const std::vector<TOXCMountEntry> E = oxParseMountTable(Text);
  ASSERT_EQ(E.size(), 5u);
  EXPECT_EQ(U8(E[0].Source), "/dev/sdb1");
  EXPECT_EQ(U8(E[0].MountPoint), "/media/My Music");
  EXPECT_EQ(U8(E[0].FileSystem), "vfat");
  EXPECT_EQ(U8(E[0].Options), "rw,nosuid");
  EXPECT_EQ(U8(E[1].MountPoint), "/media/back\\slash\ttab");
  EXPECT_EQ(U8(E[2].MountPoint), "/media/\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(U8(E[3].MountPoint), "/media/cut\\04");  // too short to be an escape
  EXPECT_EQ(U8(E[4].MountPoint), "/media/eight 9");
}

TEST(MountTableTest, KeepsRealVolumesOnly) {
  const std::string Text =
      "overlay / overlay rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "cgroup /sys/fs/cgroup/cpu cgroup rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "/dev/sda2 /srv/home-bind ext4 rw 0 0\n"  // the same device again: a bind mount
      "/dev/sdb1 /media/usb/ vfat rw 0 0\n"
      "/dev/sdc1 /media/usb vfat rw 0 0\n"  // mounted over the previous one
      "/dev/sr0 /media/cd iso9660 ro 0 0\n"
      "server:/export /mnt/nfs nfs rw 0 0\n";
  std::vector<std::string> Roots;
  for (const TOXCMountEntry& V : oxRealVolumes(oxParseMountTable(Text)))
    Roots.push_back(U8(V.MountPoint) + "=" + U8(V.Source));
  EXPECT_EQ(Roots, (std::vector<std::string>{"/=overlay", "/home=/dev/sda2", "/media/usb=/dev/sdc1",
                                             "/media/cd=/dev/sr0"}));
}

TEST(MountTableTest, VolumeKinds) {
  struct TCase {
    const char16_t* Source;
    const char16_t* MountPoint;
    const char16_t* FileSystem;
    Boolean Removable;
    TOXCDriveKind Kind;
  } Cases[] = {
      {u"/dev/sda1", u"/", u"ext4", true, dkFixed},  // the root is fixed, whatever it lies on
      {u"/dev/sda2", u"/home", u"ext4", false, dkFixed},
      {u"/dev/sdb1", u"/media/usb", u"vfat", true, dkRemovable},
      {u"/dev/sr0", u"/media/cd", u"iso9660", true, dkOther},
      {u"/dev/sdc", u"/media/dvd", u"udf", false, dkOther},
      {u"/dev/loop3", u"/snap/core", u"squashfs", false, dkOther},
      {u"/dev/zram0", u"/tmp/z", u"ext2", false, dkOther},
      {u"/dev/srv", u"/srv", u"ext4", false, dkFixed},  // "sr" with no number is no optical drive
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(oxVolumeKind({C.Source, C.MountPoint, C.FileSystem, u"rw"}, C.Removable), C.Kind)
        << U8(C.Source);
}

TEST(MountTableTest, SystemSourceReadsATableFile) {
  const TTempFolder Folder("oxc-mounts");
  const fs::path& Dir = Folder.Path();
  fs::create_directories(Dir / "usb stick");
  fs::create_directories(Dir / "cd");
  std::ofstream(Dir / "hosts") << "x";
  const std::string D = Dir.string();
  std::ofstream(Dir / "mounts") << "/dev/vda / ext4 rw 0 0\n"
                                << "/dev/oxc-test-disk1 " << D << "/usb\\040stick vfat rw 0 0\n"
                                << "/dev/oxc-test-disk2 " << D
                                << "/hosts ext4 rw 0 0\n"  // a file: bind mount
                                << "/dev/sr0 " << D << "/cd iso9660 ro 0 0\n"
                                << "tmpfs " << D << " tmpfs rw 0 0\n";
  TOXCMountTableSource Source((Dir / "mounts").string());
  std::vector<std::string> Roots;
  for (const TOXCMountEntry& V : Source.Volumes())
    Roots.push_back(U8(V.MountPoint));
  EXPECT_EQ(Roots, (std::vector<std::string>{"/", D + "/usb stick", D + "/cd"}));
  EXPECT_EQ(Source.DriveType(u"/"), dkFixed);
  EXPECT_EQ(Source.DriveType(U16(D + "/cd")), dkOther);
  EXPECT_EQ(Source.DriveType(U16(D)), dkUnknown);  // not a volume of the table
  EXPECT_TRUE(Source.MediaPresent(U16(D + "/usb stick")));
  EXPECT_FALSE(Source.MediaPresent(U16(D + "/gone")));
  short Events = 0;
  const Integer Handle = Source.OpenChangeHandle(Events);
  EXPECT_GE(Handle, 0);
  EXPECT_EQ(Events, POLLPRI);
  if (Handle >= 0) ::close(Handle);

  // The machine's own table always has its root.
  TOXCMountTableSource System;
  Boolean HasRoot = false;
  for (const TOXCMountEntry& V : System.Volumes())
    HasRoot = HasRoot || V.MountPoint == u"/";
  EXPECT_TRUE(HasRoot);
  EXPECT_EQ(System.DriveType(u"/"), dkFixed);
}

// ---------------------------------------------------------------------------------------------
// NormalizePath

TEST_F(DriveManagerTest, NormalizePathKeepsTheDriveLetterRule) {
  Start({{u"/"}});
  const std::pair<const char16_t*, const char16_t*> Cases[] = {
      {u"D", u"D:\\"}, {u"D:", u"D:\\"},    {u"D:\\", u"D:\\"}, {u"D:\\Music\\a.mp3", u"D:\\"},
      {u"", u""},      {u"d:\\x", u"d:\\"}, {u"D:/x", u"D:/"},  {u"\\\\server\\share", u"\\\\s"},
  };
  for (const auto& [In, Out] : Cases)
    EXPECT_EQ(U8(TOXCDriveManager::NormalizePath(In)), U8(Out)) << U8(In);
}

TEST_F(DriveManagerTest, NormalizePathGivesTheLongestMountPoint) {
  Start({{u"/"}, {u"/media/usb"}, {u"/media/usb/inner"}, {u"/mnt/data"}});
  const std::pair<const char16_t*, const char16_t*> Cases[] = {
      {u"/media/usb/Music/a.mp3", u"/media/usb"},
      {u"/media/usb", u"/media/usb"},
      {u"/media/usb/", u"/media/usb"},
      {u"/media/usb2/a.mp3", u"/"},  // a prefix, but not on a component boundary
      {u"/media/usb/inner/x", u"/media/usb/inner"},
      {u"/media/usb/innerx", u"/media/usb"},
      {u"/mnt/data", u"/mnt/data"},
      {u"/home/me/a.mp3", u"/"},
      {u"/", u"/"},
      {u"/MEDIA/USB/a", u"/"},  // mount points are matched as the system names them
  };
  // Before the monitor, the source is asked; afterwards, the volumes the monitor follows.
  for (const auto& [In, Out] : Cases)
    EXPECT_EQ(U8(TOXCDriveManager::NormalizePath(In)), U8(Out)) << U8(In);
  TOXCDriveManager::EnsureMonitor();
  for (const auto& [In, Out] : Cases)
    EXPECT_EQ(U8(TOXCDriveManager::NormalizePath(In)), U8(Out)) << U8(In);
}

// ---------------------------------------------------------------------------------------------
// The monitor's start and its probes

TEST_F(DriveManagerTest, FixedVolumesAtOnceOthersThroughTheirProbes) {
  Start({{u"/", dkFixed},
         {u"/media/usb", dkRemovable, true},
         {u"/media/empty", dkRemovable, false},
         {u"/media/cd", dkOther, true},
         {u"/home", dkFixed}});
  TOXCDriveManager::EnsureMonitor();
  // Fixed volumes are listed while the monitor is made, so no callback hears of them.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/", "/home"}));
  EXPECT_TRUE(Notices.empty());

  ASSERT_TRUE(PumpUntil([] { return Listed().size() == 4; })) << ::testing::PrintToString(Listed());
  ASSERT_TRUE(WaitUntil([this] { return Source->Probes.load() == 3; }));
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/", "/home", "/media/cd", "/media/usb"}));
  std::vector<std::string> H = Heard();
  std::sort(H.begin(), H.end());
  EXPECT_EQ(H, (std::vector<std::string>{"+/media/cd", "+/media/usb"}));
  for (std::thread::id Id : NoticeThreads)
    EXPECT_EQ(Id, std::this_thread::get_id());  // results are applied on the main thread
  for (std::thread::id Id : Source->ProbeThreads)
    EXPECT_NE(Id, std::this_thread::get_id());  // probes run on workers

  // The empty drive, never listed, arrives with its medium.
  Send(DBT_DEVICEARRIVAL, {u"/media/empty"});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/", "/home", "/media/cd", "/media/empty", "/media/usb"}));
  EXPECT_EQ(Heard().back(), "+/media/empty");
}

TEST_F(DriveManagerTest, GetInfoMakesTheMonitorAndCopiesTheListedRecord) {
  Start({{u"/", dkFixed, true, true, u"System"}, {u"/media/usb", dkRemovable, false}});
  TOXCDriveInfo Info;
  EXPECT_TRUE(TOXCDriveManager::GetInfo(u"/home/me/a.mp3", Info));
  EXPECT_NE(TOXCDriveManager::Monitor(), nullptr);
  EXPECT_EQ(U8(Info.Path), "/");
  EXPECT_EQ(Info.Kind, dkFixed);
  EXPECT_EQ(Info.Serial, TOXCDriveInfo::NoSerial);

  // A followed volume that is not listed gives a fresh record of its own root.
  EXPECT_FALSE(TOXCDriveManager::GetInfo(u"/media/usb/a.mp3", Info));
  EXPECT_EQ(U8(Info.Path), "/media/usb");
  EXPECT_EQ(Info.Kind, dkUnknown);

  // A name made through the manager is kept with the listed drive, serial included.
  EXPECT_EQ(TOXCDriveManager::GetDisplayName(u"/etc/passwd"), u"System (/)");
  Source->SetLabel(u"/", u"Renamed");
  EXPECT_EQ(TOXCDriveManager::GetDisplayName(u"/etc/passwd"), u"System (/)");
  EXPECT_TRUE(TOXCDriveManager::GetInfo(u"/", Info));
  EXPECT_EQ(U8(Info.DisplayName), "System (/)");
  EXPECT_EQ(Info.Serial, 0x1234ABCDu);
}

// ---------------------------------------------------------------------------------------------
// Changes

TEST_F(DriveManagerTest, ChangedListsOnceAndNotifiesEveryChange) {
  Start({{u"/", dkFixed}, {u"/media/usb", dkRemovable, false}});
  TOXCDriveManager::EnsureMonitor();
  PumpUntil([this] { return Source->Probes.load() == 1; });
  Notices.clear();

  // Two arrivals of the same drive leave one record; both are heard.
  Send(DBT_DEVICEARRIVAL, {u"/media/usb"});
  Send(DBT_DEVICEARRIVAL, {u"/media/usb/"});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/", "/media/usb"}));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"+/media/usb", "+/media/usb"}));
  EXPECT_EQ(Notices[0].Drive.Serial, TOXCDriveInfo::NoSerial);  // an arrival brings a fresh record
  EXPECT_TRUE(Notices[0].Drive.DisplayName.empty());

  // A removal hears the stored record, with the name it was given.
  EXPECT_EQ(TOXCDriveManager::GetDisplayName(u"/media/usb"), u"Drive (/media/usb)");
  Send(DBT_DEVICEREMOVECOMPLETE, {u"/media/usb"});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/"}));
  EXPECT_EQ(Heard().back(), "-/media/usb");
  EXPECT_EQ(U8(Notices.back().Drive.DisplayName), "Drive (/media/usb)");

  // Removing a drive that is not listed still tells, with a fresh record of its own root; the
  // drive that holds that path stays.
  Send(DBT_DEVICEREMOVECOMPLETE, {u"/media/never-seen"});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/"}));
  EXPECT_EQ(Heard().back(), "-/media/never-seen");
  EXPECT_EQ(Notices.back().Drive.Serial, TOXCDriveInfo::NoSerial);
  EXPECT_EQ(TOXCDriveManager::NormalizePath(u"/media/never-seen/x"), u"/");

  // A letter drive too.
  Send(DBT_DEVICEREMOVECOMPLETE, {}, 1u << 6);
  EXPECT_EQ(Heard().back(), "-G:\\");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/"}));
}

TEST_F(DriveManagerTest, MessagesThatChangeNothing) {
  Start({{u"/", dkFixed}});
  TOXCDriveManager::EnsureMonitor();
  Send(DBT_DEVICEARRIVAL, {u"/mnt/share"}, 1u << 25, DBTF_NET);  // a network volume
  Send(0x0007 /* DBT_DEVNODES_CHANGED */, {u"/mnt/other"});
  DEV_BROADCAST_HDR Port{sizeof(DEV_BROADCAST_HDR), 3 /* DBT_DEVTYP_PORT */, 0};
  SendMessageW(TOXCDriveManager::Monitor()->Handle(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
               reinterpret_cast<LPARAM>(&Port));
  // A record as short as Windows' header alone is no volume record.
  DEV_BROADCAST_HDR Short{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
  SendMessageW(TOXCDriveManager::Monitor()->Handle(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
               reinterpret_cast<LPARAM>(&Short));
  SendMessageW(TOXCDriveManager::Monitor()->Handle(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/"}));
  EXPECT_TRUE(Notices.empty());
}

TEST_F(DriveManagerTest, OneMessageReportsEveryVolumeItNames) {
  Start({{u"/", dkFixed}});
  TOXCDriveManager::EnsureMonitor();
  // Windows sets one bit per drive letter; every letter counts, not only the highest.
  Send(DBT_DEVICEARRIVAL, {u"/media/a", u"/media/b"}, (1u << 3) | (1u << 4));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"+D:\\", "+E:\\", "+/media/a", "+/media/b"}));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/", "/media/a", "/media/b", "D:\\", "E:\\"}));
  Send(DBT_DEVICEREMOVECOMPLETE, {u"/media/a", u"/media/b"}, 1u << 3);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/", "E:\\"}));
  EXPECT_EQ(DEV_BROADCAST_VOLUME().Header.dbch_size, sizeof(DEV_BROADCAST_VOLUME));
  EXPECT_TRUE(TOXCDriveMonitor::DrivesFromVolumeMessage(nullptr).empty());
}

TEST_F(DriveManagerTest, TheWatcherPostsWhatCameAndWent) {
  Start({{u"/", dkFixed}, {u"/media/old", dkFixed}}, true);
  TOXCDriveManager::EnsureMonitor();
  ASSERT_EQ(Listed(), (std::vector<std::string>{"/", "/media/old"}));

  // Two volumes in one change, one gone.
  Source->Change({{u"/", dkFixed}, {u"/media/a", dkRemovable}, {u"/media/b", dkRemovable}});
  ASSERT_TRUE(PumpUntil([] { return Listed().size() == 3 && Listed()[1] == "/media/a"; }))
      << ::testing::PrintToString(Listed());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/", "/media/a", "/media/b"}));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"-/media/old", "+/media/a", "+/media/b"}));

  // Another device mounted on the same root: removed, then listed again.
  Notices.clear();
  TFakeSource::TVolume Other{u"/media/a", dkRemovable};
  Other.Device = u"/dev/other";
  Source->Change({{u"/", dkFixed}, Other, {u"/media/b", dkRemovable}});
  ASSERT_TRUE(PumpUntil([this] { return Notices.size() == 2; }));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"-/media/a", "+/media/a"}));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/", "/media/a", "/media/b"}));

  // A path on a volume that went away lies on the root again.
  Source->Change({{u"/", dkFixed}});
  ASSERT_TRUE(PumpUntil([] { return Listed().size() == 1; }));
  EXPECT_EQ(TOXCDriveManager::NormalizePath(u"/media/b/song.mp3"), u"/");
}

TEST_F(DriveManagerTest, AFailingCallbackKeepsTheOtherVolumesReported) {
  Start({{u"/", dkFixed}});
  TOXCDriveManager::EnsureMonitor();
  std::vector<std::string> Errors;
  TOXCDriveMonitor::SetExceptionHandler([&Errors](std::exception_ptr E) {
    try {
      std::rethrow_exception(E);
    } catch (const Exception& X) {
      Errors.push_back(U8(X.Message()));
    }
  });
  TOXCDriveManager::AddCallback(TOXCDriveManager::TCallback([](const TOXCDriveInfo& D, Boolean) {
    if (D.Path == u"/media/bad") throw EInvalidOperation(u"bad volume");
  }));
  Send(DBT_DEVICEARRIVAL, {u"/media/bad", u"/media/good"});
  EXPECT_EQ(Errors, (std::vector<std::string>{"bad volume"}));
  // The failing callback was registered last, so it ran first and the test's one missed the bad
  // volume; the good one is heard all the same.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"+/media/good"}));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"/", "/media/bad", "/media/good"}));
}

// ---------------------------------------------------------------------------------------------
// Display names

TEST_F(DriveManagerTest, DisplayNames) {
  const TTempFolder Folder("oxc-drives");
  const fs::path& Dir = Folder.Path();
  fs::create_directories(Dir / "backup");
  fs::create_directories(Dir / "silent");
  fs::create_directories(Dir / "plain");
  fs::create_directories(Dir / "empty-label");
  std::ofstream(Dir / "backup" / "autorun.inf") << "[autorun]\r\nopen=setup.exe\r\nLabel=Backup\r\n";
  std::ofstream(Dir / "silent" / "autorun.inf") << "[Autorun]\r\nLabel=Hidden\r\n";
  std::ofstream(Dir / "empty-label" / "autorun.inf") << "[Autorun]\r\nIcon=x.ico\r\n";
  const UnicodeString D = U16(Dir.string());
  TFakeSource::TVolume Labelled{D + u"/plain", dkRemovable, true, true, u"Music"};
  TFakeSource::TVolume Silent{D + u"/silent", dkRemovable, true, false};  // cannot be asked
  Start({{D + u"/backup", dkRemovable}, Silent, Labelled, {D + u"/empty-label", dkRemovable}});

  struct TCase {
    UnicodeString Root;
    const char16_t* Default;
    std::string Name;
  } Cases[] = {
      {D + u"/backup", u"", "Backup (" + U8(D) + "/backup)"},      // from autorun.inf
      {D + u"/plain", u"Ignored", "Music (" + U8(D) + "/plain)"},  // the volume's own label wins
      {D + u"/silent", u"",
       "Drive (" + U8(D) + "/silent)"},  // autorun.inf is read only for a volume that answers
      {D + u"/empty-label", u"Stick", "Stick (" + U8(D) + "/empty-label)"},
      {D + u"/empty-label", u"", "Drive (" + U8(D) + "/empty-label)"},
      {u"E:\\", u"", "Drive (E:\\)"},
  };
  for (const TCase& C : Cases) {
    TOXCDriveInfo Info = TOXCDriveInfo::Create(C.Root);
    EXPECT_EQ(U8(Info.GetDisplayName(C.Default)), C.Name);
    // Kept once made.
    EXPECT_EQ(U8(Info.GetDisplayName(u"Other")), C.Name);
  }
  TOXCDriveInfo Backup = TOXCDriveInfo::Create(D + u"/backup");
  Backup.GetVolumeLabel();
  EXPECT_EQ(Backup.Serial, 0x1234ABCDu);
}

// ---------------------------------------------------------------------------------------------
// Shutdown

// The module ends while a probe, done with its medium, waits for the main thread to list it;
// that main thread is the one ending the module and serves nothing in between. With the real
// order of the program's end the dispatcher goes first.
TEST_F(DriveManagerTest, ShutdownEndsWhileAProbeWaitsForTheMainThread) {
  for (const Boolean DispatcherFirst : {false, true}) {
    SCOPED_TRACE(DispatcherFirst ? "dispatcher first" : "drive manager alone");
    Start({{u"/", dkFixed}, {u"/media/slow", dkRemovable, true}});
    TOXCDriveManager::EnsureMonitor();
    ASSERT_TRUE(WaitUntil([this] { return Source->Probes.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into its wait
    {
      TWatchdog Guard("drive manager shutdown");
      if (DispatcherFirst) FinalizeThreadingPool();
      FinalizeDriveManager();
    }
    EXPECT_TRUE(Notices.empty());
    // Nothing of the ended monitor is left to run.
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(Notices.empty());
    InitializeDriveManager();
    EXPECT_EQ(TOXCDriveManager::Monitor(), nullptr);
  }
}

}  // namespace
