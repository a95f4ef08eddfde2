// Registration of the workers' message types.
#include "WorkerMessages.h"

#include <QCoreApplication>
#include <array>

namespace peekora::conf {
namespace {

// Names in the enum's order: a kind's value indexes this table and the registered types alike.
constexpr std::array<const char*, kWorkerMessageKinds> kNames = {
    "WM_REFRESHCACHE_PROCESS", "WM_REFRESHCACHE_PROGRESS", "WM_REFRESHCACHE_STOPPED",
    "WM_REFRESHCACHE_SUCCEEDED", "WM_REFRESHCACHE_ERROR", "WM_FILLCACHE_SCANNING",
    "WM_FILLCACHE_SCANFINISHED", "WM_OUTPUTFILE_PROGRESS", "WM_OUTPUTFILE_FINISHED",
    "WM_FOLDERWALK_FINISHED", "WM_CACHE_SURVEYED", "WM_CACHE_PURGED",
    "WM_THUMBSDB_CLEARED",
};

// Registered on first use, all at once, so the types are fixed before any worker runs.
const std::array<QEvent::Type, kNames.size()>& Types() {
    // A function-local static, so the first caller on any thread registers every type once and
    // later callers wait for it.
    static const std::array<QEvent::Type, kNames.size()> types = [] {
        std::array<QEvent::Type, kNames.size()> registered{};
        for (auto& type : registered) type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }();
    return types;
}

}  // namespace

QEvent::Type RegisteredMessage(WorkerMessageKind kind) {
    // `kind` must be one of the enum's values.
    return Types()[static_cast<size_t>(kind)];
}

const char* MessageName(WorkerMessageKind kind) {
    return kNames[static_cast<size_t>(kind)];
}

std::optional<WorkerMessageKind> WorkerMessageKindOf(const QEvent* event) {
    const auto& types = Types();
    for (size_t i = 0; i < types.size(); ++i) {
        // A linear search over the registered types; an event of any other type gives nothing.
        if (event->type() == types[i]) return static_cast<WorkerMessageKind>(i);
    }
    return std::nullopt;
}

void PostWorkerMessage(QObject* owner, std::unique_ptr<WorkerMessage> message) {
    // With no owner, the message is freed as `message` goes out of scope.
    if (owner == nullptr) return;
    // release hands ownership to Qt's event queue, which deletes the event after delivery.
    QCoreApplication::postEvent(owner, message.release());
}

void PostRefreshError(QObject* owner, int stringNumber, std::optional<std::pair<uint64_t, uint64_t>> counts) {
    auto message = std::make_unique<WorkerMessage>(WorkerMessageKind::RefreshCacheError);
    // The string number travels in `first`; `counts` stays empty unless the caller passes it.
    message->first = static_cast<uint64_t>(stringNumber);
    message->counts = counts;
    PostWorkerMessage(owner, std::move(message));
}

void PostRefreshEnd(QObject* owner, bool stopped, uint64_t jobFiles, uint64_t processed,
                    std::unique_ptr<SummaryRecord> summary) {
    // After a Stop the summary is not sent and is freed here; the Stopped message carries only the
    // two counts.
    if (stopped) {
        auto message = std::make_unique<WorkerMessage>(WorkerMessageKind::RefreshCacheStopped);
        message->first = jobFiles;
        message->second = processed;
        return PostWorkerMessage(owner, std::move(message));
    }
    auto message = std::make_unique<WorkerMessage>(WorkerMessageKind::RefreshCacheSucceeded);
    message->summary = std::move(summary);
    PostWorkerMessage(owner, std::move(message));
}

}  // namespace peekora::conf
