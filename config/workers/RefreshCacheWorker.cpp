// The refresh worker: three requests per file to the system thumbnail cache (the cached picture,
// a 256-pixel regeneration that stores the thumbnail, the new picture) and a look whether the
// thumbnail was stored, Peekora's own rendering where the page compares it, a rest for the cache
// every few hundred files, and the summary.
#include "RefreshCacheWorker.h"

#include <chrono>
#include <optional>
#include <thread>

#include "EnumerateFolder.h"
#include "ExtensionRules.h"
#include "ForceUpdateScope.h"
#include "FormatElapsed.h"
#include "StopFlags.h"
#include "SystemVersion.h"
#include "WorkerApartment.h"
#include "WorkerMessages.h"
#include "platform/thumbcache.h"
#include "resources/Resource.h"
#include "shellclient/ThumbnailRequest.h"

namespace peekora::conf {
namespace {

constexpr UINT kDisplaySize = 96;
constexpr UINT kStoredSize = 256;

struct RequestFlags {
    WTS_FLAGS cached;
    WTS_FLAGS extract;
    WTS_FLAGS fresh;
};

RequestFlags FlagsFor(bool forceUpdate, const SystemVersion& version) {
    const WTS_FLAGS extract = forceUpdate ? WTS_FORCEEXTRACTION : WTS_EXTRACT;
    if (version.EightOrLater()) return {WTS_INCACHEONLY | WTS_SCALETOREQUESTEDSIZE, extract, WTS_SCALETOREQUESTEDSIZE};
    return {WTS_INCACHEONLY, extract, extract};
}

ComPtr<IThumbnailCache> CreateThumbnailCache() {
    ComPtr<IThumbnailCache> cache;
    if (FAILED(CoCreateInstance(CLSID_LocalThumbnailCache, nullptr, CLSCTX_INPROC_SERVER, IID_IThumbnailCache,
                                cache.ReleaseAndGetVoidAddress()))) {
        return {};
    }
    return cache;
}

// The cache's picture taken over as the worker's own bitmap (the shared bitmap gives it up).
UniqueHBitmap TakePicture(ISharedBitmap* shared) {
    if (shared == nullptr) return {};
    HBITMAP bitmap = nullptr;
    if (FAILED(shared->Detach(&bitmap))) return {};
    return UniqueHBitmap(bitmap);
}

UniqueHBitmap Request(IThumbnailCache* cache, IShellItem* item, UINT size, WTS_FLAGS flags, HRESULT* result = nullptr) {
    ComPtr<ISharedBitmap> shared;
    const HRESULT hr = cache->GetThumbnail(item, size, flags, shared.ReleaseAndGetAddressOf(), nullptr, nullptr);
    if (result != nullptr) *result = hr;
    return SUCCEEDED(hr) ? TakePicture(shared.Get()) : UniqueHBitmap();
}

// Whether the cache now holds a valid thumbnail of the item at the stored size. An extraction is
// answered even when the cache could not store its picture (a link, a pipe or a folder at the
// entry's name); only a stored picture is an updated thumbnail.
bool HeldAtStoredSize(IThumbnailCache* cache, IShellItem* item) {
    return SUCCEEDED(cache->GetThumbnail(item, kStoredSize, WTS_INCACHEONLY, nullptr, nullptr, nullptr));
}

// Waits `milliseconds`, ending early when Stop is pressed.
void RestUnlessStopped(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!processingStop && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// System vs. PK: the handler's own picture of a file whose cache picture is not already
// Peekora's. Rendered here, off the page's thread: one request may take the whole request budget.
UniqueHBitmap DirectPicture(const RefreshJob& job, const std::wstring& path, bool haveSystemPicture) {
    const std::wstring extension = LowerExtension(path);
    if (haveSystemPicture && !extension.empty() && ContainsExtension(job.associatedExtensions, extension)) return {};
    const auto handler = job.extensionHandlers.find(extension);
    if (handler == job.extensionHandlers.end()) return {};
    return job.renderDirect ? job.renderDirect(path, handler->second) : RenderWithHandler(path, handler->second);
}

}  // namespace

UniqueHBitmap RenderWithHandler(const std::wstring& path, const CLSID& handler) {
    HBITMAP bitmap = nullptr;
    if (FAILED(RequestThumbnail(handler, RequestProtocol::Item, path, kDisplaySize, &bitmap))) return {};
    return UniqueHBitmap(bitmap);
}

void RefreshCacheWorker(std::unique_ptr<RefreshJob> job) {
    const int64_t frequency = PerformanceFrequency();
    const int64_t start = PerformanceCounter();
    QObject* owner = job->owner;

    auto apartment = std::make_unique<WorkerApartment>();
    if (!apartment->Joined()) return PostRefreshError(owner, resource::text::kUnexpectedError);
    ComPtr<IThumbnailCache> cache = CreateThumbnailCache();
    if (!cache) return PostRefreshError(owner, resource::text::kCannotInvokeCache);
    const ShellItemFactory makeItem = ShellItemFactory::Load();
    if (!makeItem) return PostRefreshError(owner, resource::text::kUnexpectedError);

    std::optional<ForceUpdateScope> forceUpdate(std::in_place, job->forceUpdate);
    const RequestFlags flags = FlagsFor(job->forceUpdate, SystemVersion::Read());
    uint64_t processed = 0;
    uint64_t made = 0;
    bool cacheLost = false;
    for (const std::wstring& path : job->files) {
        ComPtr<IShellItem> item = makeItem(path);
        if (!item) continue;  // not counted: the pause counts processed files only

        auto announce = std::make_unique<WorkerMessage>(WorkerMessageKind::RefreshCacheProcess);
        announce->path = path;
        PostWorkerMessage(owner, std::move(announce));

        auto record = std::make_unique<ProgressRecord>();
        record->path = path;
        if (job->cachedMode) record->cachedPicture = Request(cache.Get(), item.Get(), kDisplaySize, flags.cached);
        const HRESULT stored = cache->GetThumbnail(item.Get(), kStoredSize, flags.extract, nullptr, nullptr, nullptr);
        // The picture just stored answers the display request: forcing a second extraction of
        // the same file would only repeat the work.
        const WTS_FLAGS fresh = SUCCEEDED(stored) ? flags.fresh & ~WTS_FORCEEXTRACTION : flags.fresh;
        HRESULT shown = E_FAIL;
        record->newPicture = Request(cache.Get(), item.Get(), kDisplaySize, fresh, &shown);
        if (SUCCEEDED(stored) && SUCCEEDED(shown) && record->newPicture && HeldAtStoredSize(cache.Get(), item.Get())) {
            ++made;
        }
        if (job->directRendering) record->directPicture = DirectPicture(*job, path, record->newPicture.Get() != nullptr);
        ++processed;
        auto progress = std::make_unique<WorkerMessage>(WorkerMessageKind::RefreshCacheProgress);
        progress->progress = std::move(record);
        PostWorkerMessage(owner, std::move(progress));

        if (processingStop) break;
        if (job->pauseEvery != 0 && processed % job->pauseEvery == 0) {
            // The system cache gets a rest: released with the apartment, then made again.
            cache = {};
            apartment.reset();
            RestUnlessStopped(job->pauseMilliseconds);
            if (processingStop) break;
            apartment = std::make_unique<WorkerApartment>();
            if (apartment->Joined()) cache = CreateThumbnailCache();
            if (!cache) {
                cacheLost = true;
                break;
            }
        }
    }

    if (!job->files.empty()) SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    // The switch is back to 0 before the page hears that the job ended.
    forceUpdate.reset();
    const uint64_t jobFiles = job->files.size();
    if (cacheLost) {
        return PostRefreshError(owner, resource::text::kCannotInvokeCache, std::make_pair(jobFiles, processed));
    }
    auto summary = std::make_unique<SummaryRecord>();
    summary->files = made;
    summary->folders = job->folderCount;
    summary->elapsed = FormatElapsed(start, frequency);
    PostRefreshEnd(owner, processingStop, jobFiles, processed, std::move(summary));
}

}  // namespace peekora::conf
