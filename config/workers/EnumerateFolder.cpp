#include "EnumerateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "FolderListing.h"
#include "StopFlags.h"
#include "engine/ExtensionCase.h"
#include "platform/fileapi.h"

namespace peekora::conf {
namespace {

// The kind of an entry without following a symbolic link.
enum class EntryKind { File, Folder, Other };

EntryKind KindOf(int folderFd, const dirent* entry) {
    switch (entry->d_type) {
        case DT_REG:
            return EntryKind::File;
        case DT_DIR:
            return EntryKind::Folder;
        case DT_UNKNOWN:
            break;
        default:
            return EntryKind::Other;  // links, devices, pipes, sockets
    }
    struct stat st {};
    if (fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    return EntryKind::Other;
}

// A symbolic link to a file is accepted like the file (the shell shows its thumbnail); a link to a
// folder is never entered.
bool IsLinkToFile(int folderFd, const char* name) {
    struct stat st {};
    return fstatat(folderFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void EnumerateFolder(const AcceptsFileFn& accepts, std::vector<std::wstring>& files, uint64_t& folderCount,
                     const std::wstring& folder, bool recursive, bool oneFileSystem) {
    std::vector<std::string> pending{NativePath(folder)};
    struct stat top {};
    if (oneFileSystem && stat(pending.front().c_str(), &top) != 0) return;
    while (!pending.empty() && !enumerationStop) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        const FolderListing dir = OpenFolderListing(current);
        if (!dir) continue;
        const std::string prefix = FolderPrefix(current);
        std::vector<std::string> subfolders;
        while (const dirent* entry = readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const EntryKind kind = KindOf(dirfd(dir.get()), entry);
            if (kind == EntryKind::Folder) {
                struct stat st {};
                const bool elsewhere = oneFileSystem &&
                                       (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                                        st.st_dev != top.st_dev);
                if (recursive && !elsewhere) subfolders.push_back(prefix + name);
            } else if (kind == EntryKind::File || IsLinkToFile(dirfd(dir.get()), entry->d_name)) {
                std::wstring path = FromUtf8(prefix + name);
                if (accepts(path)) files.push_back(std::move(path));
            }
            if (enumerationStop) return;
        }
        folderCount += subfolders.size();
        // Pushed in reverse, so subfolders are walked in the order they were listed.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.push_back(std::move(*it));
    }
}

std::wstring LowerExtension(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return {};
    return FoldExtension(std::wstring_view(path).substr(dot));
}

}  // namespace peekora::conf
