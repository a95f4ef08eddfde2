#include "DeleteThumbsDb.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FolderWalk.h"
#include "platform/fileapi.h"

namespace peekora::conf {

ThumbsDbClearing DeleteThumbsDb(const std::wstring& folder, bool recursive) {
    ThumbsDbClearing result;
    WalkFolderTree(NativePath(folder), [&](const FolderEntry& entry) {
        if (entry.kind == EntryKind::Folder) return recursive ? WalkStep::Enter : WalkStep::Next;
        // Only a regular file of exactly that name: a link is not followed to a store elsewhere.
        if (entry.kind != EntryKind::File || std::strcmp(entry.name, "Thumbs.db") != 0) return WalkStep::Next;
        if (unlinkat(entry.folderFd, entry.name, 0) != 0) {
            result.complete = false;
            result.error = errno;
            result.failedPath = FromUtf8(entry.Path());
            return WalkStep::Stop;
        }
        ++result.deleted;
        return WalkStep::Next;
    });
    return result;
}

}  // namespace peekora::conf
