/*
 * Collects a folder's accepted files by driving WalkFolderTree with one visitor. A folder is
 * entered only when recursive and, with oneFileSystem, only when it sits on the root's device. Any
 * other entry whose followed kind is a file goes through the accepts callback into the caller's
 * vector. The root is stat'ed once before the walk, so its device number is ready for every folder
 * check. LowerExtension gives the key that the callers' extension sets are compared against.
 */
#include "EnumerateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "FolderWalk.h"
#include "StopFlags.h"
#include "engine/ExtensionCase.h"
#include "platform/fileapi.h"

namespace peekora::conf {
namespace {

// Looks at the entry itself through the listing's descriptor, without following a link; an entry
// that cannot be looked at counts as off the device and is not entered.
bool OnDevice(const FolderEntry& entry, dev_t device) {
    struct stat st {};
    return fstatat(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device;
}

}  // namespace

void EnumerateFolder(const AcceptsFileFn& accepts, std::vector<std::wstring>& files, uint64_t& folderCount,
                     const std::wstring& folder, bool recursive, bool oneFileSystem) {
    const std::string root = NativePath(folder);
    struct stat top {};
    // Without oneFileSystem, top stays zeroed and is never read. With it, an unreadable root ends
    // the call before any walk and adds nothing.
    if (oneFileSystem && stat(root.c_str(), &top) != 0) return;
    WalkFolderTree(
        root,
        [&](const FolderEntry& entry) {
            if (entry.kind == EntryKind::Folder) {
                if (!recursive || (oneFileSystem && !OnDevice(entry, top.st_dev))) return WalkStep::Next;
                ++folderCount;
                return WalkStep::Enter;
            }
            // A symbolic link to a file is accepted like the file (the shell shows its thumbnail).
            if (FollowedKind(entry) == EntryKind::File) {
                std::wstring path = FromUtf8(entry.Path());
                if (accepts(path)) files.push_back(std::move(path));
            }
            return WalkStep::Next;
        },
        &enumerationStop);
}

std::wstring LowerExtension(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    // Example: "clip.MP4" gives a dot at 4 and passes ".MP4" to FoldExtension; "README" has no dot
    // and gives an empty string.
    if (dot == std::wstring::npos) return {};
    return FoldExtension(std::wstring_view(path).substr(dot));
}

}  // namespace peekora::conf
