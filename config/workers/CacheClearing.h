// Clear Thumbnail Cache on version 6 and later: what a clearing would remove (counted before the
// user is asked) and the clearing itself, both on a worker thread. The desktop's freedesktop cache
// is emptied by the system cache's cleaner (reached through COM); Peekora's own second-level cache
// file is removed beside it, so the handlers make their thumbnails anew too.
#pragma once

#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

namespace peekora::conf {

// The folders the cleaner empties below the thumbnail folder (it keeps the folders themselves).
inline constexpr const char* kClearedCacheFolders[] = {"normal", "large", "x-large", "xx-large", "fail"};

struct CacheSurvey {
    // Files, links and subfolders below the cleared folders (a cleared folder that is a link is
    // not entered, as the cleaner does not enter it), plus the second-level cache file.
    uint64_t entries = 0;
    // Every place a clearing empties, as native paths: the cleared folders, then the cache file.
    std::vector<std::wstring> places;
};

// $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails when that variable is unset or relative.
std::string DesktopThumbnailFolder();
// Counts what a clearing would remove now.
CacheSurvey SurveyThumbnailCaches();

// Posts WM_CACHE_SURVEYED with SurveyThumbnailCaches' answer to `owner`.
void SurveyCacheWorker(QObject* owner);
// Clears both caches, counts what is left and posts WM_CACHE_PURGED: nothing left and no
// failure gives outcome 0; a purge already running elsewhere in the process, or a cleaner that
// cannot be created, give their string numbers (resource::text::kClearingStillRunning,
// kCannotInvokeCache); anything else gives the reason of what was left.
void PurgeCacheWorker(QObject* owner);

}  // namespace peekora::conf
