// Shell change notifications. Linux has no shell to tell, so each one is counted and written as
// a line to $PEEKORA_ROOT/shell-changes.log, where tests and tools can see what was announced.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "base/Directories.h"
#include "platform/fileapi.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"

namespace {

std::atomic<int> gNotifications{0};
std::atomic<int> gSettingChanges{0};

// Appends one line to $PEEKORA_ROOT/shell-changes.log, in one write so that concurrent processes
// append whole lines.
void Record(const std::string& line) {
    const std::string root = peekora::MachineRoot();
    if (!peekora::MakeDirectories(root)) return;
    const int fd = open((root + "/shell-changes.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

std::string ItemText(UINT flags, LPCVOID item) {
    if (!item) return "-";
    if ((flags & 0xFF) == SHCNF_PATHW) return peekora::ToUtf8(static_cast<LPCWSTR>(item));
    return "(item)";  // an item id list: nothing readable to record
}

}  // namespace

extern "C" void SHChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2) {
    ++gNotifications;
    try {
        char head[64];
        std::snprintf(head, sizeof head, "event=0x%08X flags=0x%04X", static_cast<unsigned>(eventId), flags);
        Record(std::string(head) + " item1=" + ItemText(flags, item1) + " item2=" + ItemText(flags, item2) + "\n");
    } catch (...) {
    }
}

extern "C" BOOL SystemParametersInfoW(UINT action, UINT, void*, UINT winIni) {
    // Only the icon reload is a setting the system uses; it changes nothing here but is announced.
    if (action != SPI_SETICONS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ++gSettingChanges;
    try {
        char line[64];
        std::snprintf(line, sizeof line, "setting=SPI_SETICONS winini=0x%02X\n", winIni);
        Record(line);
    } catch (...) {
    }
    return TRUE;
}

namespace peekora {

int ShellChangeNotifyCount() {
    return gNotifications.load();
}

int SettingChangeCount() {
    return gSettingChanges.load();
}

}  // namespace peekora
