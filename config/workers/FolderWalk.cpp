/*
 * Walks a folder tree without recursion. A stack of pending paths is popped, each folder is opened
 * through OpenFolderListing, and every entry but the dot entries is classified by KindOf and
 * passed to the visitor. The visitor's answer decides whether that entry's path is queued. The
 * stop flag is polled per folder and per entry; a set flag or a Stop answer returns false at once.
 * FollowedKind resolves a link's target through the same folder descriptor.
 */
#include "FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "FolderListing.h"

namespace peekora::conf {
namespace {

EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISLNK(mode)) return EntryKind::Link;
    return EntryKind::Other;
}

// The listing's own type when the file system gives one, else a look at the entry itself.
EntryKind KindOf(int folderFd, const dirent* entry) {
    switch (entry->d_type) {
        case DT_REG:
            return EntryKind::File;
        case DT_DIR:
            return EntryKind::Folder;
        case DT_LNK:
            return EntryKind::Link;
        case DT_UNKNOWN:
            break;
        default:
            return EntryKind::Other;  // devices, pipes, sockets
    }
    struct stat st {};
    // An entry removed between readdir and this look gives Unknown rather than a guessed kind.
    if (fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Unknown;
    return KindOfMode(st.st_mode);
}

bool IsDots(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

EntryKind FollowedKind(const FolderEntry& entry) {
    // Only Link and Unknown need a second look, since the other kinds were taken without following
    // links. Flags 0 make fstatat follow the link, so a link to a regular file gives File and a
    // dangling link Unknown.
    if (entry.kind != EntryKind::Link && entry.kind != EntryKind::Unknown) return entry.kind;
    struct stat st {};
    if (fstatat(entry.folderFd, entry.name, &st, 0) != 0) return EntryKind::Unknown;
    return KindOfMode(st.st_mode);
}

bool WalkFolderTree(const std::string& folder, const FolderVisitor& visit, const std::atomic<bool>* stop) {
    const auto stopped = [stop] { return stop != nullptr && stop->load(); };
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        if (stopped()) return false;
        // Popping from the back makes the walk depth first: the folder pushed last, the
        // first-listed subfolder, is walked next.
        const std::string current = std::move(pending.back());
        pending.pop_back();
        const FolderListing dir = OpenFolderListing(current);
        if (!dir) continue;
        const std::string prefix = FolderPrefix(current);
        std::vector<std::string> subfolders;
        while (const dirent* listed = readdir(dir.get())) {
            if (IsDots(listed->d_name)) continue;
            if (stopped()) return false;
            // The entry refers to prefix and to the dirent's name, which stay valid only until the
            // next readdir; a visitor must copy Path() to keep it.
            const FolderEntry entry{dirfd(dir.get()), prefix, listed->d_name, KindOf(dirfd(dir.get()), listed)};
            const WalkStep step = visit(entry);
            if (step == WalkStep::Stop) return false;
            // Checking the kind keeps a link to a folder out of the stack even when the visitor
            // answers Enter.
            if (step == WalkStep::Enter && entry.kind == EntryKind::Folder) subfolders.push_back(entry.Path());
        }
        // Pushed in reverse, so the subfolders are walked in the order they were listed.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.push_back(std::move(*it));
    }
    return true;
}

}  // namespace peekora::conf
