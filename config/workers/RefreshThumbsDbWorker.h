// The worker that replaces each file's picture in its folder's image store (Thumbs.db) with one
// freshly made by the file's image extractor (systems before version 6).
#pragma once

#include <memory>

#include "RefreshJob.h"

namespace peekora::conf {

// Runs the job on the calling thread and posts WM_REFRESHCACHE_PROCESS and _PROGRESS per file,
// then _STOPPED, _SUCCEEDED or _ERROR. Only entries a store already holds are replaced; a file
// whose folder has no store, or whose store has no entry for it, is reported without pictures.
// A store that is there but cannot be opened ends the job with resource::text::kCannotInvokeCache.
void RefreshThumbsDbWorker(std::unique_ptr<RefreshJob> job);

}  // namespace peekora::conf
