// How a processing hook ends: the bitmap handed out, or the failure logged and E_NOTIMPL.
#include "engine/Log.h"
#include "engine/ThumbnailProvider.h"

extern "C" {
#include <libavutil/error.h>
}

HRESULT ThumbnailProvider::FinishProcessing(int32_t result, HBITMAP* bitmap, bool resultIsFfmpegCode,
                                            const wchar_t* failedFormat) {
    if (result >= 0 && *bitmap) {
        LogMessage(L"Processing succeeded");
        return S_OK;
    }
    if (*bitmap) {
        DeleteObject(*bitmap);
        *bitmap = nullptr;
    }
    if (result >= 0) result = -1;
    if (resultIsFfmpegCode && debugEnabled) {
        char text[1000];
        if (av_strerror(result, text, sizeof text) == 0) LogMessageA("%s", text);
    }
    LogMessage(failedFormat, static_cast<int>(result));
    return E_NOTIMPL;
}
