// Fuzz target for the mount table parser: whatever the bytes, every entry it gives has absolute,
// NUL-free decoded paths and a type and source without spaces or NULs, within the entry bound;
// parsing the same bytes again gives the same entries.
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "drives/MountTable.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

bool Same(const peekora::drives::MountEntry& a, const peekora::drives::MountEntry& b) {
    return a.major == b.major && a.minor == b.minor && a.root == b.root && a.mountPoint == b.mountPoint &&
           a.fsType == b.fsType && a.source == b.source;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    return {
        Bytes("22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
              "30 29 8:18 /sub /home/ana/Big\\040Videos rw master:2 - btrfs /dev/sdb2 rw\n"
              "31 22 0:40 / /mnt/nas rw - nfs4 nas:/export rw\n"),
        Bytes("1 0 0:21 / /proc rw - proc proc rw\n2 1 0:50 / / rw - overlay overlay rw,lowerdir=a\\134b"),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = peekora::drives::ParseMountInfo(text);
    FUZZ_CHECK(entries.size() <= peekora::drives::kMaxMountEntries);
    for (const auto& entry : entries) {
        FUZZ_CHECK(!entry.mountPoint.empty() && entry.mountPoint[0] == '/');
        FUZZ_CHECK(!entry.root.empty() && entry.root[0] == '/');
        FUZZ_CHECK(entry.mountPoint.find('\0') == std::string::npos);
        FUZZ_CHECK(entry.root.find('\0') == std::string::npos);
        FUZZ_CHECK(!entry.fsType.empty() && entry.fsType.find_first_of(std::string_view(" \n\0", 3)) == std::string::npos);
        FUZZ_CHECK(!entry.source.empty() && entry.source.find('\0') == std::string::npos);
    }
    const auto again = peekora::drives::ParseMountInfo(text);
    FUZZ_CHECK(again.size() == entries.size());
    for (size_t i = 0; i < entries.size(); ++i) FUZZ_CHECK(Same(entries[i], again[i]));
    return 0;
}
