// The tool's one folder walk, under the Testing page's drops and cache fill, the clearing of the
// Thumbs.db stores and the format pages' folder scan. It keeps the folders still to walk on an
// explicit stack of paths, so a deep tree costs no call stack, and holds one folder open at a
// time, closed by its owner whatever the visitor does (throwing included). Every folder is opened
// without following a symbolic link: a link to a folder is never entered, nor a folder replaced
// by a link after it was listed.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace peekora::conf {

// What an entry is, without following a symbolic link. Unknown: it could not be looked at (it
// went away, or no permission).
enum class EntryKind { File, Folder, Link, Other, Unknown };

struct FolderEntry {
    int folderFd;               // the open folder listing the entry, for the *at calls
    const std::string& prefix;  // that folder's path with one trailing slash
    const char* name;
    EntryKind kind;

    std::string Path() const { return prefix + name; }
};

// What the entry is once symbolic links are followed: a link to a file is File, a dangling link
// Unknown.
EntryKind FollowedKind(const FolderEntry& entry);

enum class WalkStep {
    Next,   // go on with the next entry
    Enter,  // walk this subfolder too; for an entry that is no folder (a link to one) the same as Next
    Stop,   // end the walk
};
using FolderVisitor = std::function<WalkStep(const FolderEntry& entry)>;

// Calls `visit` for every entry of `folder` but "." and "..", in the order the file system lists
// them, then walks the subfolders it answered Enter for, depth first and in the order they were
// listed: a folder's entries all come before those of its subfolders. A folder that cannot be
// opened (`folder` itself included, also when it is a link) is skipped. `stop`, when given, is
// polled before every folder and every entry. Returns false when the walk was stopped.
bool WalkFolderTree(const std::string& folder, const FolderVisitor& visit, const std::atomic<bool>* stop = nullptr);

}  // namespace peekora::conf
