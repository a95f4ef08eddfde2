// The output workers: one thumbnail request per file and a PNG file written beside it. A file
// whose handler fails is skipped; a name taken by a symbolic link or anything but a regular file
// is left alone and reported in the summary.
#include "OutputWorker.h"

#include "EnumerateFolder.h"
#include "FormatElapsed.h"
#include "ImageExtractor.h"
#include "StopFlags.h"
#include "WorkerApartment.h"
#include "WorkerMessages.h"
#include "platform/fileapi.h"
#include "pngfile/PngFile.h"
#include "resources/Resource.h"
#include "shellclient/ThumbnailRequest.h"

namespace peekora::conf {
namespace {

// Before version 6 an output name must fit the shell's 260 characters.
constexpr size_t kMaxExtractPath = 256;

// The bitmap of one file, or null when the file is to be skipped.
using ThumbnailSource = UniqueHBitmap (*)(const RefreshJob& job, const std::wstring& path);

UniqueHBitmap FromJobHandler(const RefreshJob& job, const std::wstring& path) {
    const auto handler = job.extensionHandlers.find(LowerExtension(path));
    if (handler == job.extensionHandlers.end()) return {};
    HBITMAP bitmap = nullptr;
    if (FAILED(RequestThumbnail(handler->second, RequestProtocol::Item, path, static_cast<UINT>(job.thumbnailSize),
                                &bitmap))) {
        return {};
    }
    return UniqueHBitmap(bitmap);
}

UniqueHBitmap FromImageExtractor(const RefreshJob& job, const std::wstring& path) {
    if (path.size() >= kMaxExtractPath) return {};
    return ExtractImage(path, job.thumbnailSize).bitmap;
}

// Items are made by SHCreateItemFromParsingName, which systems before version 6 lack; the image
// extractor reaches files through their folders instead.
void RunOutput(std::unique_ptr<RefreshJob> job, ThumbnailSource source, bool needsShellItems) {
    const int64_t frequency = PerformanceFrequency();
    const int64_t start = PerformanceCounter();
    QObject* owner = job->owner;
    const WorkerApartment apartment;
    if (!apartment.Joined() || (needsShellItems && !ShellItemFactory::Load())) {
        return PostRefreshError(owner, resource::text::kUnexpectedError);
    }

    auto summary = std::make_unique<SummaryRecord>();
    for (const std::wstring& path : job->files) {
        if (UniqueHBitmap bitmap = source(*job, path)) {
            std::string reason;
            switch (WriteBitmapPng(bitmap.Get(), NativePath(path + L".png"), &reason)) {
                case PngWrite::kWritten: {
                    ++summary->files;
                    auto progress = std::make_unique<WorkerMessage>(WorkerMessageKind::OutputFileProgress);
                    progress->path = path;
                    PostWorkerMessage(owner, std::move(progress));
                    break;
                }
                case PngWrite::kRefused:
                    summary->refused.push_back(path + L".png");
                    break;
                case PngWrite::kFailed:
                    break;
            }
        }
        if (processingStop) break;
    }
    summary->folders = job->folderCount;
    summary->elapsed = FormatElapsed(start, frequency);
    auto finished = std::make_unique<WorkerMessage>(WorkerMessageKind::OutputFileFinished);
    finished->summary = std::move(summary);
    PostWorkerMessage(owner, std::move(finished));
}

}  // namespace

void OutputWorker(std::unique_ptr<RefreshJob> job) {
    RunOutput(std::move(job), &FromJobHandler, true);
}

void OutputExtractWorker(std::unique_ptr<RefreshJob> job) {
    RunOutput(std::move(job), &FromImageExtractor, false);
}

}  // namespace peekora::conf
