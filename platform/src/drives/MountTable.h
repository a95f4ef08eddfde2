// The mount table's text turned into entries: one per well-formed line of the kernel's
// mountinfo format, paths decoded, nothing classified yet.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace peekora::drives {

// Bounds of what is read and kept; a table past them is cut, never a reason to fail.
constexpr size_t kMaxMountTableBytes = 4u << 20;
constexpr size_t kMaxMountLineBytes = 64u << 10;
constexpr size_t kMaxMountEntries = 8192;

struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;        // the folder of the file system seen at the mount point ("/" for all of it)
    std::string mountPoint;  // absolute, decoded
    std::string fsType;      // as written ("ext4", "fuse.sshfs", ...)
    std::string source;      // decoded ("/dev/sda1", "server:/export", "proc", ...)
};

// Decodes the octal escapes the kernel writes for space, tab, newline and backslash (any "\ooo"
// with three octal digits). False for a malformed escape or a NUL byte.
bool DecodeMountField(std::string_view field, std::string* out);

// The entries of a mountinfo text, in table order. A damaged line (too few fields, no separator,
// a bad device number, a relative path, a bad escape, a NUL byte, longer than kMaxMountLineBytes)
// is skipped; at most kMaxMountEntries are kept, and a last line without its newline is taken as
// complete. A text longer than kMaxMountTableBytes is cut at its last whole line within the bound.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

}  // namespace peekora::drives
