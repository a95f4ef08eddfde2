// mkdtemp makes the folder with mode 0700, so no other user can place or swap the output file.
//
// The removal walks the tree the program left with a single open folder: it removes what it can
// in the folder it is in, enters the first subfolder that is not empty (giving the owner's rights
// back to a folder the program took them from), and climbs back through ".." once a folder is
// done, checking that ".." is the folder it came from by its device and inode. Memory stays at one
// device/inode pair per level, however deep the program nested its folders, and every name is
// resolved relative to an open folder with O_NOFOLLOW, so no symbolic link is ever followed: a
// link is removed as a link. A folder that cannot be emptied is passed over and kept.
#include "PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace peekora::thumbnailers {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

bool IdOf(int fd, FolderId* id) {
    struct stat facts {};
    if (fstat(fd, &facts) != 0) return false;
    *id = {facts.st_dev, facts.st_ino};
    return true;
}

// The owner's rights on a folder, so that it can be listed, entered and emptied.
void RestoreRights(int fd) {
    struct stat facts {};
    if (fstat(fd, &facts) == 0 && (facts.st_mode & S_IRWXU) != S_IRWXU) fchmod(fd, facts.st_mode | S_IRWXU);
}

// Opens the subfolder `name` of `parent` without following a link, giving it the owner's rights
// first when the program took away the right to read it.
int OpenSubfolder(int parent, const char* name) {
    int fd = openat(parent, name, kFolderFlags);
    if (fd < 0 && errno == EACCES && fchmodat(parent, name, S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0) {
        fd = openat(parent, name, kFolderFlags);
    }
    return fd;
}

// Removes the entry `name` of `folder` if it can: a file or link at once, an empty folder as such.
// A folder that is not empty is left for the walk to enter (true in *enter).
void RemoveEntry(int folder, const char* name, bool* removed, bool* enter) {
    *removed = *enter = false;
    if (unlinkat(folder, name, 0) == 0) {
        *removed = true;
        return;
    }
    struct stat facts {};
    if (fstatat(folder, name, &facts, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(facts.st_mode)) return;
    if (unlinkat(folder, name, AT_REMOVEDIR) == 0) {
        *removed = true;
        return;
    }
    *enter = errno == ENOTEMPTY || errno == EEXIST;
}

// Removes everything inside the open folder `top` (the descriptor is taken over and closed).
void EmptyTree(int top) {
    std::vector<FolderId> above;   // the folders from `top` down to the current one's parent
    std::vector<FolderId> passed;  // folders that could not be emptied: not entered again
    int current = top;
    RestoreRights(current);
    while (current >= 0) {
        DIR* listing = fdopendir(current);
        if (listing == nullptr) {
            close(current);
            return;
        }
        // Passes over the folder until one removes nothing more; the first folder that needs
        // emptying first is entered instead.
        int child = -1;
        for (bool progress = true; progress && child < 0;) {
            progress = false;
            rewinddir(listing);
            while (const dirent* entry = readdir(listing)) {
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                bool removed = false, enter = false;
                RemoveEntry(dirfd(listing), name, &removed, &enter);
                progress = progress || removed;
                if (!enter) continue;
                const int fd = OpenSubfolder(dirfd(listing), name);
                FolderId id{};
                if (fd < 0 || !IdOf(fd, &id) || std::find(passed.begin(), passed.end(), id) != passed.end()) {
                    if (fd >= 0) close(fd);
                    continue;
                }
                child = fd;
                break;
            }
        }
        FolderId here{};
        const bool known = IdOf(dirfd(listing), &here);
        if (child >= 0 && known) {
            above.push_back(here);
            closedir(listing);
            current = child;
            RestoreRights(current);
            continue;
        }
        if (child >= 0) close(child);
        if (above.empty() || !known) {
            closedir(listing);
            return;
        }
        // Done here (emptied or not): back to the parent, which must be the folder left before.
        // A folder that is not empty now is not entered again; the parent's next pass removes the
        // emptied one.
        const int parent = openat(dirfd(listing), "..", kFolderFlags);
        rewinddir(listing);
        for (const dirent* entry; (entry = readdir(listing)) != nullptr;) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                passed.push_back(here);
                break;
            }
        }
        closedir(listing);
        FolderId parentId{};
        if (parent < 0 || !IdOf(parent, &parentId) || parentId != above.back()) {
            if (parent >= 0) close(parent);
            return;
        }
        above.pop_back();
        current = parent;
    }
}

}  // namespace

PrivateFolder::PrivateFolder() {
    const char* base = getenv("TMPDIR");
    std::string pattern = (base != nullptr && base[0] == '/') ? base : "/tmp";
    pattern += "/peekora-thumbnailer-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = std::move(pattern);
}

PrivateFolder::~PrivateFolder() {
    if (path_.empty()) return;
    int top = open(path_.c_str(), kFolderFlags);
    if (top < 0 && errno == EACCES && chmod(path_.c_str(), S_IRWXU) == 0) top = open(path_.c_str(), kFolderFlags);
    if (top >= 0) EmptyTree(top);
    rmdir(path_.c_str());
}

}  // namespace peekora::thumbnailers
