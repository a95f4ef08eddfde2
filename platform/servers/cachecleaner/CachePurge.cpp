// The cache purge: an explicit stack of open folders, every open relative to its parent with
// O_NOFOLLOW and every removal an unlinkat, so no path is ever resolved through a link.
#include "CachePurge.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cachecleaner {
namespace {

// Deeper trees are left (and reported) rather than holding more folders open.
constexpr size_t kMaxDepth = 128;

struct OpenFolder {
    DIR* dir;
    std::string path;  // for reports
    std::string name;  // in its parent
};

class Purger {
public:
    explicit Purger(PurgeResult* result) : result_(result) {}

    void Report(const std::string& path, int error) {
        result_->notRemoved.push_back(path + ": " + std::strerror(error));
        if (error == EACCES || error == EPERM || error == EROFS) {
            result_->result = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        } else if (result_->result == S_OK) {
            result_->result = E_FAIL;
        }
    }

    // Empties the folder open as `fd` (taken over), keeping the folder itself.
    void Empty(int fd, const std::string& path) {
        std::vector<OpenFolder> stack;
        DIR* top = fdopendir(fd);
        if (!top) {
            Report(path, errno);
            close(fd);
            return;
        }
        stack.push_back({top, path, ""});
        while (!stack.empty()) {
            OpenFolder& folder = stack.back();
            errno = 0;
            const dirent* entry = readdir(folder.dir);
            if (!entry) {
                if (errno != 0) Report(folder.path, errno);
                const std::string name = folder.name;
                const std::string folderPath = folder.path;
                closedir(folder.dir);
                stack.pop_back();
                // The purged folder itself (the bottom of the stack) stays.
                if (!stack.empty() && unlinkat(dirfd(stack.back().dir), name.c_str(), AT_REMOVEDIR) != 0) {
                    Report(folderPath, errno);
                }
                continue;
            }
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string entryPath = folder.path + "/" + name;
            const int parent = dirfd(folder.dir);
            if (unlinkat(parent, name.c_str(), 0) == 0) continue;
            if (errno != EISDIR && errno != EPERM) {
                Report(entryPath, errno);
                continue;
            }
            // A folder (unlink of a folder fails with EISDIR, or EPERM on some file systems);
            // O_NOFOLLOW keeps a link that replaced it in the meantime from being entered.
            const int error = errno;
            const int child = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                Report(entryPath, errno == ENOTDIR || errno == ELOOP ? error : errno);
                continue;
            }
            if (stack.size() >= kMaxDepth) {
                close(child);
                Report(entryPath, ENAMETOOLONG);
                continue;
            }
            DIR* dir = fdopendir(child);
            if (!dir) {
                Report(entryPath, errno);
                close(child);
                continue;
            }
            stack.push_back({dir, entryPath, name});
        }
    }

private:
    PurgeResult* result_;
};

// Adds the sizes of the regular files below the folder open as `fd` (taken over).
ULONGLONG SumFolder(int fd) {
    ULONGLONG total = 0;
    std::vector<DIR*> stack;
    if (DIR* dir = fdopendir(fd)) {
        stack.push_back(dir);
    } else {
        close(fd);
    }
    while (!stack.empty()) {
        const dirent* entry = readdir(stack.back());
        if (!entry) {
            closedir(stack.back());
            stack.pop_back();
            continue;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const int parent = dirfd(stack.back());
        struct stat info{};
        if (fstatat(parent, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode)) total += static_cast<ULONGLONG>(info.st_size);
        if (!S_ISDIR(info.st_mode) || stack.size() >= kMaxDepth) continue;
        const int child = openat(parent, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        if (DIR* dir = fdopendir(child)) {
            stack.push_back(dir);
        } else {
            close(child);
        }
    }
    return total;
}

int OpenRoot(const std::string& cacheRoot) {
    return open(cacheRoot.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

PurgeResult PurgeCache(const std::string& cacheRoot) {
    PurgeResult result;
    Purger purger(&result);
    if (cacheRoot.empty()) {
        result.result = E_FAIL;
        return result;
    }
    const int root = OpenRoot(cacheRoot);
    if (root < 0) {
        if (errno != ENOENT) purger.Report(cacheRoot, errno == ENOTDIR ? ELOOP : errno);
        return result;
    }
    for (const char* name : kPurgedFolders) {
        const std::string path = cacheRoot + "/" + name;
        const int folder = openat(root, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) {
            // Missing: nothing to purge. A link or a file: not entered, and said so.
            if (errno != ENOENT) purger.Report(path, errno == ENOTDIR ? ELOOP : errno);
            continue;
        }
        fchmod(folder, 0700);
        purger.Empty(folder, path);
    }
    close(root);
    return result;
}

ULONGLONG CacheSpaceUsed(const std::string& cacheRoot) {
    const int root = OpenRoot(cacheRoot);
    if (root < 0) return 0;
    ULONGLONG total = 0;
    for (const char* name : kPurgedFolders) {
        const int folder = openat(root, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0) total += SumFolder(folder);
    }
    close(root);
    return total;
}

}  // namespace cachecleaner
