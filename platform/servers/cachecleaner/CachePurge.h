// Emptying the freedesktop thumbnail cache without ever following a symbolic link.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace cachecleaner {

// The folders of the cache that a purge empties: the four size folders and the failure records.
constexpr const char* kPurgedFolders[] = {"normal", "large", "x-large", "xx-large", "fail"};

struct PurgeResult {
    std::vector<std::string> notRemoved;  // "path: reason" for each entry left behind
    HRESULT result = S_OK;                // S_OK when everything went
};

// Removes every entry below the purged folders of `cacheRoot` (the thumbnails folder) and keeps
// the folders themselves, with mode 0700. Walks with an explicit stack of open folders, each
// opened relative to its parent with O_NOFOLLOW, and removes with unlinkat, so a symbolic link is
// removed as a link and its target is never touched; a purged folder that is itself a link (or
// not a folder) is not entered. A missing cache or folder is nothing to do. What stays behind is
// listed; the result is then HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) when permissions kept an
// entry, else E_FAIL. A cache root that is a link is not entered either (E_FAIL).
PurgeResult PurgeCache(const std::string& cacheRoot);

// The bytes of the regular files below the purged folders (links not followed, not counted).
ULONGLONG CacheSpaceUsed(const std::string& cacheRoot);

}  // namespace cachecleaner
