/*
 * Opens folders for listing through a descriptor taken with O_DIRECTORY and O_NOFOLLOW, and builds
 * the slash-ended prefixes that entry names are appended to.
 */
#include "FolderListing.h"

#include <fcntl.h>
#include <unistd.h>

namespace peekora::conf {

FolderListing OpenFolderListing(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    FolderListing dir(fdopendir(fd));
    // When fdopendir fails, no DIR owns the descriptor, so it is closed here; on success,
    // FolderCloser's closedir releases it.
    if (!dir) close(fd);
    return dir;
}

std::string FolderPrefix(const std::string& path) {
    return !path.empty() && path.back() == '/' ? path : path + "/";
}

}  // namespace peekora::conf
