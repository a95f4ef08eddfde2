// The worker that makes the system thumbnail cache regenerate the thumbnails of a job's files and
// hands the cached and the new picture of each file to the page (version 6 and later).
#pragma once

#include <memory>

#include "RefreshJob.h"

namespace peekora::conf {

// Runs the job on the calling thread (a worker thread) and posts its messages to the job's owner:
// WM_REFRESHCACHE_PROCESS and _PROGRESS per file, then _STOPPED, _SUCCEEDED or _ERROR. Every way
// out ends with exactly one of those three, so the page always becomes idle again.
void RefreshCacheWorker(std::unique_ptr<RefreshJob> job);

// The direct rendering the page uses: the handler asked through its shell-item protocol at the
// panels' size, in the calling thread's apartment.
UniqueHBitmap RenderWithHandler(const std::wstring& path, const CLSID& handler);

}  // namespace peekora::conf
