// How every handler's processing runs and ends: the start line, the subclass's MakeThumbnail
// hook, then the bitmap handed out or the failure logged and E_NOTIMPL.
#include "engine/Log.h"
#include "engine/RequestBudget.h"
#include "engine/ThumbnailProvider.h"

extern "C" {
#include <libavutil/error.h>
}

HRESULT ThumbnailProvider::ProcessThumbnail(HBITMAP* bitmap) {
    if (!bitmap) return E_POINTER;
    *bitmap = nullptr;
    ProcessingResult result = ProcessingResult::Faulted();
    try {
        LogMessage(L"Start processing %ls. Size = %d", location.c_str(), static_cast<int>(edge));
        // Nothing to read: the object was only given a path, or its request is over.
        if (source && source->Stream()) {
            source->StartBudget(RequestBudget());  // the request's time runs from here
            ApplyDebugSetting(debugEnabled.load(std::memory_order_relaxed));  // FFmpeg's log joins ours
            result = MakeThumbnail(bitmap);
        }
    } catch (...) {
        result = ProcessingResult::Faulted();
    }
    return FinishProcessing(result, bitmap);
}

HRESULT ThumbnailProvider::FinishProcessing(ProcessingResult result, HBITMAP* bitmap) {
    const bool succeeded = result.kind == ProcessingResult::Kind::HResult ? SUCCEEDED(result.code) : result.code >= 0;
    if (succeeded && *bitmap) {
        LogMessage(L"Processing succeeded");
        return S_OK;
    }
    if (*bitmap) {
        DeleteObject(*bitmap);
        *bitmap = nullptr;
    }
    if (succeeded) result = ProcessingResult::Faulted();
    if (result.kind == ProcessingResult::Kind::Ffmpeg && debugEnabled) {
        char text[1000];
        if (av_strerror(result.code, text, sizeof text) == 0) LogMessageA("%s", text);
    }
    LogMessage(failedFormat_, static_cast<int>(result.code));
    return E_NOTIMPL;
}
