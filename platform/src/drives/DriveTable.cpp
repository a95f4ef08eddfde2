// Which mounted file systems are drives and of what kind.
//
// - Network file systems (nfs, cifs/smb, afs, ceph, glusterfs, 9p and virtiofs host shares, the
//   fuse network types such as sshfs, rclone, s3fs, davfs2) are remote.
// - Optical media (iso9660, udf, a /dev/sr* or /dev/scd* source) are CD-ROM drives.
// - tmpfs and ramfs are RAM disks, except the system's own scratch space below /dev, /proc,
//   /sys and /run (shared memory, lock and runtime folders), which no user thinks of as a drive.
// - Any other file system on a block device (a /dev/... source, or zfs) is fixed, or removable
//   when the device's sysfs "removable" flag is set (for a partition, the flag of its disk).
// - Everything else is a pseudo file system and left out: proc, sysfs, cgroup, devtmpfs, devpts,
//   overlay/aufs layers, squashfs/erofs package images (snaps), and unknown types without a
//   device. The exception is an overlay mounted at "/": it is a container's root, the only view
//   of its system disk a program in the container has, so it is listed as fixed; the overlays the
//   host sees (one per container, under the container engine's folder) are views of layers that
//   already lie on a listed disk and stay out.
// - One file system seen at several places (bind mounts, repeated mounts) is listed once: a mount
//   is a duplicate when another mount of the same device shows a folder that contains its own
//   (the same root field listed earlier, or an ancestor of it). Disjoint subfolder binds of a
//   device whose whole tree is not mounted (a container's volumes) are each listed.
#include "drives/DriveTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "drives/MountTable.h"
#include "platform/drives.h"

extern "C" void SetLastError(DWORD error);

namespace peekora::drives {
namespace {

constexpr std::string_view kRemoteTypes[] = {
    "nfs",        "nfs4",         "cifs",         "smb3",          "smbfs",          "smb2",
    "ncpfs",      "afs",          "coda",         "ceph",          "glusterfs",      "lustre",
    "gpfs",       "beegfs",       "9p",           "virtiofs",      "vboxsf",         "davfs",
    "fuse.sshfs", "fuse.rclone",  "fuse.s3fs",    "fuse.davfs2",   "fuse.glusterfs", "fuse.ceph-fuse",
    "fuse.curlftpfs", "fuse.smbnetfs", "fuse.goofys", "fuse.gcsfuse", "fuse.juicefs", "fuse.cifs",
};
constexpr std::string_view kOpticalTypes[] = {"iso9660", "udf"};
constexpr std::string_view kRamTypes[] = {"tmpfs", "ramfs"};
// Types that never hold a drive even when their source names a device.
constexpr std::string_view kPseudoTypes[] = {
    "proc",     "sysfs",      "cgroup",   "cgroup2",  "devtmpfs",    "devpts",   "mqueue",
    "debugfs",  "tracefs",    "securityfs", "pstore", "bpf",         "configfs", "fusectl",
    "hugetlbfs", "autofs",    "binfmt_misc", "efivarfs", "selinuxfs", "nsfs",    "rpc_pipefs",
    "nfsd",     "overlay",    "aufs",     "squashfs", "erofs",       "fuse.gvfsd-fuse", "fuse.portal",
    "fuse.lxcfs", "swap",
};
// Local file systems whose source is not a device path.
constexpr std::string_view kDevicelessLocalTypes[] = {"zfs"};

template <size_t N>
bool Contains(const std::string_view (&list)[N], std::string_view value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// `path` is `folder` or lies below it.
bool IsWithin(std::string_view path, std::string_view folder) {
    if (folder == "/") return true;
    return StartsWith(path, folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string SysfsRoot() {
    const char* value = std::getenv("PEEKORA_SYSFS");
    return value && *value ? value : "/sys";
}

// "1", "0" or nothing (-1) from a small sysfs flag file.
int ReadFlag(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[8] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    return text[0] == '1' ? 1 : text[0] == '0' ? 0 : -1;
}

// The removable flag of a block device, by its number; a partition has none of its own and
// takes its disk's (sysfs puts the partition's folder inside the disk's). When the number is
// not a block device (btrfs reports an anonymous one), the device named by the source is asked.
bool IsRemovable(const MountEntry& entry) {
    const std::string sysfs = SysfsRoot();
    std::string folders[2] = {sysfs + "/dev/block/" + std::to_string(entry.major) + ":" + std::to_string(entry.minor)};
    if (StartsWith(entry.source, "/dev/") && entry.source.find('/', 5) == std::string::npos) {
        folders[1] = sysfs + "/class/block/" + entry.source.substr(5);
    }
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        int flag = ReadFlag(folder + "/removable");
        if (flag < 0 && access((folder + "/partition").c_str(), F_OK) == 0) flag = ReadFlag(folder + "/../removable");
        if (flag >= 0) return flag == 1;
    }
    return false;
}

// The drive type of an entry, or 0 when it is no drive.
UINT Classify(const MountEntry& entry) {
    const std::string_view type = entry.fsType;
    const std::string_view source = entry.source;
    if (type == "overlay" && entry.mountPoint == "/") return DRIVE_FIXED;
    if (Contains(kPseudoTypes, type)) return 0;
    if (Contains(kRemoteTypes, type)) return DRIVE_REMOTE;
    if (Contains(kOpticalTypes, type) || StartsWith(source, "/dev/sr") || StartsWith(source, "/dev/scd")) {
        return DRIVE_CDROM;
    }
    if (Contains(kRamTypes, type)) {
        for (const std::string_view system : {"/dev", "/proc", "/sys", "/run"}) {
            if (IsWithin(entry.mountPoint, system)) return 0;
        }
        return DRIVE_RAMDISK;
    }
    if (StartsWith(source, "/dev/")) return IsRemovable(entry) ? DRIVE_REMOVABLE : DRIVE_FIXED;
    if (Contains(kDevicelessLocalTypes, type)) return DRIVE_FIXED;
    return 0;
}

bool ReadMountTable(std::string* text) {
    const char* fixture = std::getenv("PEEKORA_MOUNTINFO");
    const char* path = fixture && *fixture ? fixture : "/proc/self/mountinfo";
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return false;
    }
    // One byte past the bound tells a table that is too long from one that just fits.
    text->resize(kMaxMountTableBytes + 1);
    size_t size = 0;
    while (size < text->size()) {
        const ssize_t n = read(fd, text->data() + size, text->size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += static_cast<size_t>(n);
    }
    close(fd);
    text->resize(size);
    return true;
}

}  // namespace

bool ListDrives(std::vector<Drive>* drives) {
    drives->clear();
    std::string text;
    if (!ReadMountTable(&text)) return false;
    const std::vector<MountEntry> entries = ParseMountInfo(text);
    std::vector<UINT> types(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) types[i] = Classify(entries[i]);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!types[i]) continue;
        const MountEntry& entry = entries[i];
        bool duplicate = false;
        for (size_t j = 0; j < entries.size() && !duplicate; ++j) {
            const MountEntry& other = entries[j];
            if (j == i || !types[j] || other.major != entry.major || other.minor != entry.minor) continue;
            if (other.root == entry.root) {
                duplicate = j < i;
            } else {
                duplicate = IsWithin(entry.root, other.root);
            }
        }
        if (duplicate) continue;
        // A file system mounted over another at the same place hides it: one root, the later kind.
        auto same = std::find_if(drives->begin(), drives->end(),
                                 [&](const Drive& drive) { return drive.root == entry.mountPoint; });
        if (same != drives->end()) {
            same->type = types[i];
        } else {
            drives->push_back({entry.mountPoint, types[i]});
        }
    }
    return true;
}

}  // namespace peekora::drives
