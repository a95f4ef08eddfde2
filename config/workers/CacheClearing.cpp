// The survey and the clearing of the thumbnail caches, for the Testing page's workers.
#include "CacheClearing.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "WorkerApartment.h"
#include "WorkerMessages.h"
#include "engine/Identifiers.h"
#include "platform/emptyvolumecache.h"
#include "platform/fileapi.h"
#include "resources/Resource.h"

namespace peekora::conf {
namespace {

namespace fs = std::filesystem;

constexpr LONG kErrorBusy = 170;  // ERROR_BUSY: the cleaner already purges in this process

std::string SecondLevelCacheFile() {
    return peekora::NativePath(peekora::kCachePath);
}

// Every entry below `folder`, never through a link: the iterator does not follow links to
// folders, and a folder that is itself a link is not entered.
uint64_t CountEntries(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error))) return 0;
    uint64_t count = 0;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) ++count;
    return count;
}

bool PermissionError(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Removes the second-level cache file (a link there is removed as a link); 0 or the errno.
int RemoveSecondLevelCache() {
    if (unlink(SecondLevelCacheFile().c_str()) == 0 || errno == ENOENT) return 0;
    return errno;
}

// The cleaner's purge on this thread: its result, or the text number when it could not run.
HRESULT PurgeDesktopCache(int* failureText) {
    const WorkerApartment apartment;
    ComPtr<IEmptyVolumeCache2> cleaner;
    if (!apartment.Joined() || FAILED(CoCreateInstance(CLSID_ThumbnailCacheCleaner, nullptr, CLSCTX_INPROC_SERVER,
                                                       IID_IEmptyVolumeCache2, cleaner.ReleaseAndGetVoidAddress()))) {
        *failureText = resource::text::kCannotInvokeCache;
        return E_FAIL;
    }
    const HRESULT result = cleaner->Purge(0, nullptr);
    if (result == HRESULT_FROM_WIN32(kErrorBusy)) *failureText = resource::text::kClearingStillRunning;
    return result;
}

}  // namespace

std::string DesktopThumbnailFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/thumbnails";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/thumbnails";
    return {};
}

CacheSurvey SurveyThumbnailCaches() {
    CacheSurvey survey;
    const std::string root = DesktopThumbnailFolder();
    if (!root.empty()) {
        for (const char* name : kClearedCacheFolders) {
            const std::string folder = root + "/" + name;
            survey.entries += CountEntries(folder);
            survey.places.push_back(peekora::FromUtf8(folder));
        }
    }
    const std::string file = SecondLevelCacheFile();
    std::error_code error;
    if (fs::exists(fs::symlink_status(file, error))) ++survey.entries;
    survey.places.push_back(peekora::FromUtf8(file));
    return survey;
}

void SurveyCacheWorker(QObject* owner) {
    CacheSurvey survey = SurveyThumbnailCaches();
    auto message = std::make_unique<WorkerMessage>(WorkerMessageKind::CacheSurveyed);
    message->first = survey.entries;
    message->files = std::move(survey.places);
    PostWorkerMessage(owner, std::move(message));
}

void PurgeCacheWorker(QObject* owner) {
    int failureText = 0;
    const HRESULT purged = PurgeDesktopCache(&failureText);
    const int fileError = failureText == 0 ? RemoveSecondLevelCache() : 0;
    auto message = std::make_unique<WorkerMessage>(WorkerMessageKind::CachePurged);
    message->first = SurveyThumbnailCaches().entries;
    if (failureText != 0) {
        message->second = static_cast<uint64_t>(failureText);
    } else if (purged == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) || PermissionError(fileError)) {
        message->second = resource::text::kPermissionDenied;
    } else if (FAILED(purged) || fileError != 0 || message->first != 0) {
        message->second = resource::text::kUnexpectedFileError;
    }
    PostWorkerMessage(owner, std::move(message));
}

}  // namespace peekora::conf
