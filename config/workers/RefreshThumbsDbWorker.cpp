// The Thumbs.db refresh: per file, its folder's store is opened exclusively, the file's old entry
// read (mode 0) and replaced by the extractor's new picture, and the store closed again.
#include "RefreshThumbsDbWorker.h"

#include "FormatElapsed.h"
#include "ImageExtractor.h"
#include "ShellImageStore.h"
#include "StopFlags.h"
#include "WorkerApartment.h"
#include "WorkerMessages.h"
#include "resources/Resource.h"

namespace peekora::conf {
namespace {

// The stores' system knows no longer paths.
constexpr size_t kMaxPath = 260;

// Where the file name starts: after the last separator.
size_t NameStart(const std::wstring& path) {
    // Either separator counts: for "C:\pics\a.jpg" the last one is at 7, so the name starts at 8
    // and the folder part is "C:\pics\"; a bare "a.jpg" starts at 0 with an empty folder part.
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? 0 : separator + 1;
}

// The file's entry replaced in an opened store; true when the new picture was stored.
bool ReplaceEntry(const RefreshJob& job, const std::wstring& path, const std::wstring& name,
                  CShellImageStorePtr& store, ProgressRecord* record) {
    // Only an exact S_OK means the store already holds the name; any other answer skips the file
    // before extraction, so no entry is ever added.
    if (store->IsEntryInStore(name.c_str(), nullptr) != S_OK) return false;
    if (job.cachedMode) {
        HBITMAP cached = nullptr;
        // The old picture is read before AddEntry overwrites it; when the read fails, any bitmap
        // it still handed back is freed.
        if (SUCCEEDED(store->GetEntry(name.c_str(), kExclusiveReadWrite, &cached))) {
            record->cachedPicture = UniqueHBitmap(cached);
        } else if (cached) {
            DeleteObject(cached);
        }
    }
    ExtractedImage image = ExtractImage(path, job.thumbnailSize);
    if (!image.bitmap) return false;
    const FILETIME* stamp = image.dateStamp ? &*image.dateStamp : nullptr;
    const bool stored = SUCCEEDED(store->AddEntry(name.c_str(), stamp, kExclusiveReadWrite, image.bitmap.Get()));
    // The record keeps the new picture even when AddEntry failed, so the progress message shows it
    // while the file counts as not stored.
    record->newPicture = std::move(image.bitmap);
    return stored;
}

}  // namespace

void RefreshThumbsDbWorker(std::unique_ptr<RefreshJob> job) {
    const int64_t frequency = PerformanceFrequency();
    const int64_t start = PerformanceCounter();
    QObject* owner = job->owner;

    // Declared before the disk cache, so the cache is released before the apartment's destructor
    // leaves COM.
    const WorkerApartment apartment;
    if (!apartment.Joined()) return PostRefreshError(owner, resource::text::kUnexpectedError);
    ComPtr<IPersistFile> diskCache;
    if (FAILED(CoCreateInstance(CLSID_ShellThumbnailDiskCache, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_IPersistFile, diskCache.ReleaseAndGetVoidAddress()))) {
        return PostRefreshError(owner, resource::text::kCannotInvokeCache);
    }

    uint64_t processed = 0;
    uint64_t made = 0;
    for (const std::wstring& path : job->files) {
        // Paths of kMaxPath characters or more get no messages and are not counted as processed,
        // though job->files.size() still includes them.
        if (path.size() >= kMaxPath) continue;
        auto announce = std::make_unique<WorkerMessage>(WorkerMessageKind::RefreshCacheProcess);
        announce->path = path;
        PostWorkerMessage(owner, std::move(announce));

        const size_t nameStart = NameStart(path);
        auto record = std::make_unique<ProgressRecord>();
        record->path = path;
        FolderStore opened = FolderStore::NotLoaded;
        {
            CShellImageStorePtr store;
            opened = OpenFolderStore(diskCache.Get(), path.substr(0, nameStart), &store);
            if (opened == FolderStore::Opened && ReplaceEntry(*job, path, path.substr(nameStart), store, record.get())) {
                ++made;
            }
        }
        ++processed;
        auto progress = std::make_unique<WorkerMessage>(WorkerMessageKind::RefreshCacheProgress);
        progress->progress = std::move(record);
        PostWorkerMessage(owner, std::move(progress));

        // Checked after the file's progress is posted and before the NotOpened check, so a Stop on
        // that file ends as stopped, not as an error.
        if (processingStop) break;
        // This error ends the job without PostRefreshEnd, so neither summary nor Stopped message
        // follows.
        if (opened == FolderStore::NotOpened) return PostRefreshError(owner, resource::text::kCannotInvokeCache);
    }

    auto summary = std::make_unique<SummaryRecord>();
    summary->files = made;
    summary->folders = job->folderCount;
    summary->elapsed = FormatElapsed(start, frequency);
    PostRefreshEnd(owner, processingStop, job->files.size(), processed, std::move(summary));
}

}  // namespace peekora::conf
