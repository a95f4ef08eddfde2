// The drives of this machine: the mount table's entries classified and de-duplicated.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace peekora::drives {

struct Drive {
    std::string root;  // the mount point, UTF-8 bytes as the kernel has them
    UINT type;         // DRIVE_FIXED, DRIVE_REMOTE, DRIVE_REMOVABLE, DRIVE_CDROM or DRIVE_RAMDISK
};

// The listed drives, in mount table order. False (with the last error set) when the table cannot
// be read.
bool ListDrives(std::vector<Drive>* drives);

}  // namespace peekora::drives
