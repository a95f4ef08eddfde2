// A folder opened for listing without following a symbolic link, for the tool's folder walk
// (FolderWalk.h): a folder replaced by a link after it was listed is not entered.
#pragma once

#include <dirent.h>

#include <memory>
#include <string>

namespace peekora::conf {

struct FolderCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using FolderListing = std::unique_ptr<DIR, FolderCloser>;

// The open folder, or null when it is no folder (a link included) or cannot be read.
FolderListing OpenFolderListing(const std::string& path);
// `path` with one trailing slash, to put an entry's name after.
std::string FolderPrefix(const std::string& path);

}  // namespace peekora::conf
