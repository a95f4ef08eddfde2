// The logical drive calls over the classified mount table (read afresh on every call).
#include <algorithm>
#include <string>
#include <vector>

#include "drives/DriveTable.h"
#include "platform/drives.h"
#include "platform/fileapi.h"

extern "C" void SetLastError(DWORD error);

namespace {

// The mount path a root names: its native bytes without trailing slashes ("/" stays "/").
std::string MountPathOf(LPCWSTR root) {
    std::string path = peekora::ToUtf8(root);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

extern "C" {

// Reports one bit per listed drive, taking the lowest bits: three drives give (1 << 3) - 1 = 0x7.
// Thirty-two or more drives are clamped to all bits set, because shifting a 32-bit value by 32 is
// undefined.
DWORD GetLogicalDrives() {
    std::vector<peekora::drives::Drive> drives;
    if (!peekora::drives::ListDrives(&drives)) return 0;
    SetLastError(ERROR_SUCCESS);
    const size_t count = drives.size() < 32 ? drives.size() : 32;
    return count == 32 ? 0xFFFFFFFFu : (DWORD{1} << count) - 1;
}

DWORD GetLogicalDriveStringsW(DWORD size, LPWSTR buffer) {
    std::vector<peekora::drives::Drive> drives;
    if (!peekora::drives::ListDrives(&drives)) return 0;
    std::wstring strings;
    for (const auto& drive : drives) {
        strings += peekora::FromUtf8(drive.root);
        strings.push_back(L'\0');
    }
    // Each root carries its own terminator, and one more ends the list: roots "/" and "/home" need
    // 2 + 6 + 1 = 9 characters.
    const size_t needed = strings.size() + 1;
    if (needed > 0xFFFFFFFFu) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<DWORD>(needed);
    }
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::copy(strings.begin(), strings.end(), buffer);
    buffer[strings.size()] = L'\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(needed - 1);
}

UINT GetDriveTypeW(LPCWSTR root) {
    if (!root || !*root) return DRIVE_NO_ROOT_DIR;
    std::vector<peekora::drives::Drive> drives;
    if (!peekora::drives::ListDrives(&drives)) return DRIVE_UNKNOWN;
    // Trailing slashes are trimmed so that "/home/" matches the drive root "/home".
    const std::string path = MountPathOf(root);
    for (const auto& drive : drives) {
        if (drive.root == path) return drive.type;
    }
    return DRIVE_NO_ROOT_DIR;
}

}  // extern "C"
