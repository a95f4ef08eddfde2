// The cache fill: the video files of the chosen drives are collected on the worker thread, then
// the refresh worker has the desktop's cache make their thumbnails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RefreshJob.h"

namespace peekora::conf {

// Walks each root (recursively, never leaving its file system) for files whose lower-cased
// extension is in `videoSet`, posting WM_FILLCACHE_SCANNING before and after each root and
// WM_FILLCACHE_SCANFINISHED at the end, then runs RefreshCacheWorker on the files found. A Stop
// during the scan ends the job with WM_REFRESHCACHE_STOPPED: the files found so far, none processed.
void FillCacheWorker(std::unique_ptr<RefreshJob> job, std::vector<std::wstring> roots,
                     std::vector<std::wstring> videoSet);

}  // namespace peekora::conf
