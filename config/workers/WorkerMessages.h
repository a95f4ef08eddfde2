// The messages a worker posts to the page that owns its job, registered by name once per process
// as Qt event types. Each message owns its payload, so a message that is never handled (its
// receiver went away) frees it too.
#pragma once

#include <QEvent>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "RefreshJob.h"

namespace peekora::conf {

enum class WorkerMessageKind {
    RefreshCacheProcess,    // path: the file about to be processed
    RefreshCacheProgress,   // progress: the file just processed with its pictures
    RefreshCacheStopped,    // first: files in the job; second: files processed
    RefreshCacheSucceeded,  // summary
    RefreshCacheError,      // first: string number of the error text; counts, when the job got going
    FillCacheScanning,      // path: the drive; first: files found so far
    FillCacheScanFinished,  // first: files found
    OutputFileProgress,     // path: the file just written
    OutputFileFinished,     // summary
    FolderWalkFinished,     // files, first: folders walked (the drop's walk, before the job)
    CacheSurveyed,          // first: entries the clearing would remove; files: the places it clears
    CachePurged,            // first: entries left; second: string number of the outcome (0: all went)
    ThumbsDbCleared,        // second: errno of the first store that stayed (0: all went); path: that store
};
inline constexpr int kWorkerMessageKinds = static_cast<int>(WorkerMessageKind::ThumbsDbCleared) + 1;

// The Qt event type registered for a message's name ("WM_REFRESHCACHE_PROGRESS", ...).
QEvent::Type RegisteredMessage(WorkerMessageKind kind);
const char* MessageName(WorkerMessageKind kind);

class WorkerMessage : public QEvent {
public:
    explicit WorkerMessage(WorkerMessageKind kind) : QEvent(RegisteredMessage(kind)), kind(kind) {}

    const WorkerMessageKind kind;
    std::wstring path;
    uint64_t first = 0;
    uint64_t second = 0;
    std::unique_ptr<ProgressRecord> progress;
    std::unique_ptr<SummaryRecord> summary;
    // An error that ends a job that had begun: files in the job and files processed.
    std::optional<std::pair<uint64_t, uint64_t>> counts;
    std::vector<std::wstring> files;
};

// The message kind of an event, or nothing for any other event.
std::optional<WorkerMessageKind> WorkerMessageKindOf(const QEvent* event);

// Posts `message` to `owner` (thread-safe; Qt takes the message over).
void PostWorkerMessage(QObject* owner, std::unique_ptr<WorkerMessage> message);

// The refresh workers' endings: WM_REFRESHCACHE_ERROR with a string number (and, for a job that
// had begun, its files and processed counts); and WM_REFRESHCACHE_STOPPED (the job's files and
// those processed) after a Stop, else WM_REFRESHCACHE_SUCCEEDED with the summary.
void PostRefreshError(QObject* owner, int stringNumber, std::optional<std::pair<uint64_t, uint64_t>> counts = {});
void PostRefreshEnd(QObject* owner, bool stopped, uint64_t jobFiles, uint64_t processed,
                    std::unique_ptr<SummaryRecord> summary);

}  // namespace peekora::conf
