#include "DeleteThumbsDb.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "FolderListing.h"
#include "platform/fileapi.h"

namespace peekora::conf {
ThumbsDbClearing DeleteThumbsDb(const std::wstring& folder, bool recursive) {
    ThumbsDbClearing result;
    std::vector<std::string> pending{NativePath(folder)};
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        const FolderListing dir = OpenFolderListing(current);
        if (!dir) continue;
        const std::string prefix = FolderPrefix(current);
        while (const dirent* entry = readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            if (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                if (recursive) pending.push_back(prefix + name);
            } else if (S_ISREG(st.st_mode) && name == "Thumbs.db") {
                if (unlinkat(dirfd(dir.get()), entry->d_name, 0) != 0) {
                    result.complete = false;
                    result.failedPath = FromUtf8(prefix + name);
                    result.error = errno;
                    return result;
                }
                ++result.deleted;
            }
        }
    }
    return result;
}

}  // namespace peekora::conf
