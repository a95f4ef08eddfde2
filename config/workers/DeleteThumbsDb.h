// Clearing the per-folder thumbnail stores of systems before version 6: every regular file named
// exactly "Thumbs.db" in a folder (and its subfolders when recursive) is deleted. Symbolic links
// are never followed, neither into folders nor to files: only what lies inside the tree goes.
#pragma once

#include <string>

namespace peekora::conf {

struct ThumbsDbClearing {
    bool complete = true;
    std::wstring failedPath;  // the store that could not be deleted, when not complete
    int error = 0;            // its errno
    unsigned deleted = 0;
};

// Stops at the first store that cannot be deleted.
ThumbsDbClearing DeleteThumbsDb(const std::wstring& folder, bool recursive);

}  // namespace peekora::conf
