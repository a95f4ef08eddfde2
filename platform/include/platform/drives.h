// Drives: the file systems mounted on this machine, as the platform lists its logical drives.
// Linux: the drives are the mount points of /proc/self/mountinfo (or of the file that
// $PEEKORA_MOUNTINFO names, for tests), each listed once (bind mounts and repeated mounts of one
// file system appear under their first mount point; a bind of a subfolder is left out when a
// wider view of the same file system is mounted too), pseudo file systems (proc, sysfs, cgroup,
// devtmpfs, overlay layers of containers, ...) left out. A root is a mount path, not a letter;
// a file system mounted inside another is its own root. $PEEKORA_SYSFS names the sysfs root
// (default /sys) where a device's removable flag is read. The table is read on every call.
#pragma once

#include "platform/wintypes.h"

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

extern "C" {
// One bit per listed drive, in the order of GetLogicalDriveStringsW (at most 32); 0 without any.
PEEKORA_API DWORD GetLogicalDrives();
// The drives' roots, each ending in its terminator, and one more terminator after the last.
// Returns the characters written without the final terminator, or the size needed (with it) when
// `size` is too small (ERROR_INSUFFICIENT_BUFFER, nothing written), or 0 on failure (no readable
// mount table; a null buffer with a large enough size is ERROR_INVALID_PARAMETER).
PEEKORA_API DWORD GetLogicalDriveStringsW(DWORD size, LPWSTR buffer);
// The kind of the file system mounted at `root` (a listed mount path): DRIVE_FIXED for a local
// block device, DRIVE_REMOTE for network file systems (nfs, cifs/smb, sshfs and other network
// fuse types), DRIVE_REMOVABLE for a device whose sysfs "removable" flag is set, DRIVE_CDROM for
// optical drives (iso9660, udf, /dev/sr*), DRIVE_RAMDISK for tmpfs and ramfs; DRIVE_NO_ROOT_DIR
// when no listed file system is mounted there (a null or empty root among them), DRIVE_UNKNOWN when
// the mount table cannot be read. A trailing slash is tolerated.
PEEKORA_API UINT GetDriveTypeW(LPCWSTR root);
}
