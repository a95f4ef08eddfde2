// The logical drive calls over fixture mount tables and a fixture sysfs tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/fileapi.h"

namespace peekora_test {
namespace {

namespace fs = std::filesystem;

// A laptop with a second disk, network shares, a USB stick, a CD, RAM disks, nested mounts,
// a bind duplicate, a path with a space and the usual pseudo file systems.
constexpr const char* kMachine =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
    "24 22 0:22 / /sys rw,nosuid - sysfs sysfs rw\n"
    "25 22 0:5 / /dev rw,nosuid - devtmpfs udev rw,size=8g\n"
    "26 25 0:23 / /dev/shm rw - tmpfs tmpfs rw\n"
    "27 24 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "28 22 0:24 / /run rw - tmpfs tmpfs rw\n"
    "29 22 8:17 / /home rw shared:5 - xfs /dev/sdb1 rw\n"
    "30 29 8:18 / /home/ana/Big\\040Videos rw - btrfs /dev/sdb2 rw\n"
    "31 22 0:40 / /mnt/nas rw - nfs4 nas:/export rw\n"
    "32 22 0:41 / /mnt/share rw - cifs //srv/share rw\n"
    "33 22 0:42 / /mnt/remote rw - fuse.sshfs ana@host:/ rw\n"
    "34 22 8:33 / /media/ana/STICK rw - vfat /dev/sdc1 rw\n"
    "35 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "36 22 0:43 / /tmp rw - tmpfs tmpfs rw\n"
    "37 22 8:17 / /srv/home-again rw - xfs /dev/sdb1 rw\n"
    "38 22 8:17 /ana/Music /srv/music rw - xfs /dev/sdb1 rw\n"
    "39 22 0:50 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw,lowerdir=x\n"
    "40 22 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n";

const std::vector<std::string> kMachineRoots = {
    "/",           "/home",     "/home/ana/Big Videos", "/mnt/nas", "/mnt/share", "/mnt/remote",
    "/media/ana/STICK", "/media/cdrom", "/tmp",
};

class Drives : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/peekora-drives-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        table_ = folder_ / "mountinfo";
        setenv("PEEKORA_MOUNTINFO", table_.c_str(), 1);
        setenv("PEEKORA_SYSFS", (folder_ / "sys").c_str(), 1);
        // sysfs as the kernel lays it out: dev/block/M:m links to the device's folder, and a
        // partition's folder (with a "partition" file, no "removable") lies inside its disk's.
        AddBlockDevice("sda", "", "8:0", false);
        AddBlockDevice("sda", "sda2", "8:2", false);
        AddBlockDevice("sdb", "sdb1", "8:17", false);
        AddBlockDevice("sdb", "sdb2", "8:18", false);
        AddBlockDevice("sdc", "sdc1", "8:33", true);
    }
    void TearDown() override {
        unsetenv("PEEKORA_MOUNTINFO");
        unsetenv("PEEKORA_SYSFS");
        fs::remove_all(folder_);
    }

    void AddBlockDevice(const std::string& disk, const std::string& partition, const std::string& number,
                        bool removable) {
        const fs::path diskFolder = folder_ / "sys/devices/pci0/block" / disk;
        fs::create_directories(diskFolder);
        std::ofstream(diskFolder / "removable") << (removable ? "1\n" : "0\n");
        fs::path device = diskFolder;
        if (!partition.empty()) {
            device = diskFolder / partition;
            fs::create_directories(device);
            std::ofstream(device / "partition") << "1\n";
        }
        fs::create_directories(folder_ / "sys/dev/block");
        fs::create_directory_symlink(fs::relative(device, folder_ / "sys/dev/block"),
                                     folder_ / "sys/dev/block" / number);
        fs::create_directories(folder_ / "sys/class/block");
        fs::create_directory_symlink(fs::relative(device, folder_ / "sys/class/block"),
                                     folder_ / "sys/class/block" / device.filename());
    }

    void WriteTable(const std::string& text) { std::ofstream(table_, std::ios::binary) << text; }

    static std::vector<std::string> Roots() {
        const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
        if (needed == 0) return {};
        std::vector<wchar_t> buffer(needed);
        const DWORD written = GetLogicalDriveStringsW(needed, buffer.data());
        EXPECT_EQ(written, needed - 1);
        std::vector<std::string> roots;
        for (size_t i = 0; i < written; i += wcslen(&buffer[i]) + 1) roots.push_back(peekora::ToUtf8(&buffer[i]));
        EXPECT_EQ(buffer[written], L'\0');
        return roots;
    }

    fs::path folder_;
    fs::path table_;
};

TEST_F(Drives, ListsEachFileSystemOnceAndLeavesPseudoOnesOut) {
    WriteTable(kMachine);
    EXPECT_EQ(Roots(), kMachineRoots);
    EXPECT_EQ(GetLogicalDrives(), (DWORD{1} << kMachineRoots.size()) - 1);
}

TEST_F(Drives, ClassifiesEachKind) {
    WriteTable(kMachine);
    struct Case {
        const wchar_t* root;
        UINT type;
    } cases[] = {
        {L"/", DRIVE_FIXED},
        {L"/home", DRIVE_FIXED},
        {L"/home/", DRIVE_FIXED},
        {L"/home/ana/Big Videos", DRIVE_FIXED},
        {L"/mnt/nas", DRIVE_REMOTE},
        {L"/mnt/share/", DRIVE_REMOTE},
        {L"/mnt/remote", DRIVE_REMOTE},
        {L"/media/ana/STICK", DRIVE_REMOVABLE},
        {L"/media/cdrom", DRIVE_CDROM},
        {L"/tmp", DRIVE_RAMDISK},
        // Left out: pseudo file systems, system scratch space, duplicate views, layers, images.
        {L"/proc", DRIVE_NO_ROOT_DIR},
        {L"/sys", DRIVE_NO_ROOT_DIR},
        {L"/dev", DRIVE_NO_ROOT_DIR},
        {L"/dev/shm", DRIVE_NO_ROOT_DIR},
        {L"/sys/fs/cgroup", DRIVE_NO_ROOT_DIR},
        {L"/run", DRIVE_NO_ROOT_DIR},
        {L"/srv/home-again", DRIVE_NO_ROOT_DIR},
        {L"/srv/music", DRIVE_NO_ROOT_DIR},
        {L"/var/lib/docker/overlay2/abc/merged", DRIVE_NO_ROOT_DIR},
        {L"/snap/core/1", DRIVE_NO_ROOT_DIR},
        // Not mount points at all.
        {L"/home/ana", DRIVE_NO_ROOT_DIR},
        {L"/home/ana/Big\\040Videos", DRIVE_NO_ROOT_DIR},
        {L"home", DRIVE_NO_ROOT_DIR},
        {L"", DRIVE_NO_ROOT_DIR},
        {nullptr, DRIVE_NO_ROOT_DIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root ? peekora::ToUtf8(c.root) : "(null)");
        EXPECT_EQ(GetDriveTypeW(c.root), c.type);
    }
}

TEST_F(Drives, BindDuplicatesKeepTheWidestViewAndDisjointBindsStay) {
    // A subfolder bind listed before the whole file system is the duplicate, not the whole one;
    // two disjoint subfolders of a device whose whole tree is not mounted (a container's volumes)
    // are both drives; the same folder bound twice appears under its first mount point.
    WriteTable(
        "1 0 0:50 / / rw - overlay overlay rw,lowerdir=a\n"
        "2 1 8:17 /ana/Music /music rw - xfs /dev/sdb1 rw\n"
        "3 1 8:17 / /data rw - xfs /dev/sdb1 rw\n"
        "4 1 8:2 /srv/videos /videos rw - ext4 /dev/sda2 rw\n"
        "5 1 8:2 /srv/photos /photos rw - ext4 /dev/sda2 rw\n"
        "6 1 8:2 /srv/videos /videos-again rw - ext4 /dev/sda2 rw\n"
        "7 1 8:2 /srv/videos/2024 /videos-2024 rw - ext4 /dev/sda2 rw\n");
    EXPECT_EQ(Roots(), (std::vector<std::string>{"/", "/data", "/videos", "/photos"}));
    // A container's root on an overlay is its system disk.
    EXPECT_EQ(GetDriveTypeW(L"/"), DRIVE_FIXED);
}

TEST_F(Drives, RemovableFlagOfTheDiskItselfAndFallbacks) {
    AddBlockDevice("sdd", "", "8:48", true);   // a whole-disk file system on a removable disk
    AddBlockDevice("sde", "sde1", "8:65", false);
    WriteTable(
        "1 0 8:48 / /media/whole rw - exfat /dev/sdd rw\n"
        "2 0 0:60 / /media/btrfs rw - btrfs /dev/sdc1 rw\n"        // anonymous number: asked by name
        "3 0 8:65 / /data rw - ext4 /dev/sde1 rw\n"
        "4 0 179:1 / /media/unknown rw - ext4 /dev/mmcblk0p1 rw\n"  // no sysfs entry: not removable
        "5 0 0:61 / /media/disc rw - udf /dev/loop9 ro\n"
        "6 0 0:62 / /tank rw - zfs tank rw\n"
        "7 0 0:63 / /mnt/host rw - 9p host0 rw\n");
    struct Case {
        const wchar_t* root;
        UINT type;
    } cases[] = {
        {L"/media/whole", DRIVE_REMOVABLE}, {L"/media/btrfs", DRIVE_REMOVABLE}, {L"/data", DRIVE_FIXED},
        {L"/media/unknown", DRIVE_FIXED},   {L"/media/disc", DRIVE_CDROM},      {L"/tank", DRIVE_FIXED},
        {L"/mnt/host", DRIVE_REMOTE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(peekora::ToUtf8(c.root));
        EXPECT_EQ(GetDriveTypeW(c.root), c.type);
    }
}

TEST_F(Drives, DecodesEscapesAndSkipsDamagedLines) {
    WriteTable(
        "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "2 1 8:17 / /a\\011tab\\012line\\134slash rw - ext4 /dev/sdb1 rw\n"
        "3 1 8:18 / /bad\\04 rw - ext4 /dev/sdb2 rw\n"               // short escape
        "4 1 8:18 / /nul\\000 rw - ext4 /dev/sdb2 rw\n"              // NUL byte
        "5 1 8:18 / /no-separator rw ext4 /dev/sdb2 rw\n"
        "6 1 x:18 / /bad-device rw - ext4 /dev/sdb2 rw\n"
        "7 1 8:18 / relative rw - ext4 /dev/sdb2 rw\n"
        "8 1 8:18 / /no-type rw -\n"
        "\n"
        "garbage\n"
        "9 1 8:18 / /\\303\\251t\\351 rw - ext4 /dev/sdb2 rw");     // valid UTF-8, a stray byte, no newline
    const std::vector<std::string> roots = Roots();
    EXPECT_EQ(roots, (std::vector<std::string>{"/", "/a\ttab\nline\\slash", "/\xc3\xa9t\xe9"}));
    // The stray byte survives the wide round trip, so the root answers as listed.
    EXPECT_EQ(GetDriveTypeW(peekora::FromUtf8("/\xc3\xa9t\xe9").c_str()), DRIVE_FIXED);
}

TEST_F(Drives, OverLongTablesAreCutNotFatal) {
    // Lines past the line bound are skipped; a table past the size bound keeps its whole lines.
    std::string text = "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n";
    text += "2 1 8:17 / /" + std::string(70000, 'x') + " rw - ext4 /dev/sdb1 rw\n";
    text += "3 1 8:18 / /after-long rw - ext4 /dev/sdb2 rw\n";
    std::string filler;
    for (int i = 0; filler.size() < (5u << 20); ++i) {
        filler += "9 1 0:" + std::to_string(1000 + i) + " / /proc/p" + std::to_string(i) + " rw - proc proc rw\n";
    }
    WriteTable(text + filler + "10 1 8:33 / /past-the-end rw - ext4 /dev/sdc1 rw\n");
    EXPECT_EQ(Roots(), (std::vector<std::string>{"/", "/after-long"}));
}

TEST_F(Drives, BufferProtocolAndBits) {
    WriteTable("1 0 8:2 / / rw - ext4 /dev/sda2 rw\n2 1 8:17 / /home rw - xfs /dev/sdb1 rw\n");
    // "/\0/home\0\0": 9 characters with the final terminator.
    wchar_t buffer[16];
    wmemset(buffer, L'#', 16);
    EXPECT_EQ(GetLogicalDriveStringsW(0, nullptr), 9u);
    EXPECT_EQ(GetLogicalDriveStringsW(8, buffer), 9u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(buffer[0], L'#') << "a short buffer is not written";
    EXPECT_EQ(GetLogicalDriveStringsW(9, nullptr), 0u);
    EXPECT_EQ(GetLogicalDriveStringsW(9, buffer), 8u);
    EXPECT_EQ(std::wstring(buffer, 9), std::wstring(L"/\0/home\0\0", 9));
    EXPECT_EQ(buffer[9], L'#');
    EXPECT_EQ(GetLogicalDrives(), 0x3u);

    // More than 32 drives: every bit set, every root still listed.
    std::string many = "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n";
    for (int i = 0; i < 40; ++i) many += "2 1 0:" + std::to_string(100 + i) + " / /nfs" + std::to_string(i) + " rw - nfs s:/e rw\n";
    WriteTable(many);
    EXPECT_EQ(GetLogicalDrives(), 0xFFFFFFFFu);
    EXPECT_EQ(Roots().size(), 41u);

    // Nothing but pseudo file systems: no drives, an empty list.
    WriteTable("1 0 0:21 / /proc rw - proc proc rw\n");
    EXPECT_EQ(GetLogicalDrives(), 0u);
    EXPECT_EQ(GetLogicalDriveStringsW(16, buffer), 0u);
    EXPECT_EQ(buffer[0], L'\0');

    // No table: the calls fail.
    setenv("PEEKORA_MOUNTINFO", (folder_ / "missing").c_str(), 1);
    EXPECT_EQ(GetLogicalDrives(), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetLogicalDriveStringsW(16, buffer), 0u);
    EXPECT_EQ(GetDriveTypeW(L"/"), DRIVE_UNKNOWN);
}

TEST_F(Drives, ThisMachinesTableHasARoot) {
    unsetenv("PEEKORA_MOUNTINFO");
    unsetenv("PEEKORA_SYSFS");
    EXPECT_NE(GetLogicalDrives(), 0u);
    EXPECT_FALSE(Roots().empty());
}

}  // namespace
}  // namespace peekora_test
