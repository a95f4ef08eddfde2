/*
 * Runs the cache fill in two phases on the worker thread. First the roots are walked one by one
 * into the job's file list, with a scanning message before and after each root carrying the
 * running file count. Then the filled job is handed to RefreshCacheWorker. processingStop is
 * checked between roots and after the scan; a stop reports the files found, with none processed,
 * instead of starting the refresh.
 */
#include "FillCacheWorker.h"

#include "EnumerateFolder.h"
#include "ExtensionRules.h"
#include "RefreshCacheWorker.h"
#include "StopFlags.h"
#include "WorkerMessages.h"

namespace peekora::conf {
namespace {

void PostScanning(QObject* owner, const std::wstring& root, uint64_t found) {
    auto scanning = std::make_unique<WorkerMessage>(WorkerMessageKind::FillCacheScanning);
    scanning->path = root;
    scanning->first = found;
    PostWorkerMessage(owner, std::move(scanning));
}

}  // namespace

void FillCacheWorker(std::unique_ptr<RefreshJob> job, std::vector<std::wstring> roots,
                     std::vector<std::wstring> videoSet) {
    QObject* owner = job->owner;
    // The lambda holds videoSet by reference, which holds because it never outlives this call's
    // by-value parameter. A path without a dot gives an empty extension and is refused before the
    // set lookup.
    const AcceptsFileFn isVideo = [&videoSet](const std::wstring& path) {
        const std::wstring extension = LowerExtension(path);
        return !extension.empty() && ContainsExtension(videoSet, extension);
    };
    for (const std::wstring& root : roots) {
        if (processingStop) break;
        PostScanning(owner, root, job->files.size());
        // Recursive and one file system: mounted file systems below a root are not entered, and
        // folderCount grows by every subfolder walked.
        EnumerateFolder(isVideo, job->files, job->folderCount, root, true, true);
        PostScanning(owner, root, job->files.size());
    }
    auto finished = std::make_unique<WorkerMessage>(WorkerMessageKind::FillCacheScanFinished);
    finished->first = job->files.size();
    PostWorkerMessage(owner, std::move(finished));
    if (processingStop) {
        // Stopped while scanning: what was found is reported, nothing was processed.
        return PostRefreshEnd(owner, true, job->files.size(), 0, nullptr);
    }
    RefreshCacheWorker(std::move(job));
}

}  // namespace peekora::conf
