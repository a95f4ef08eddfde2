// Guarded calls into swscale.
#include "Scaler.h"

#include "FaultGuard.h"

void GetScaler(peekora::ScalerPtr& scaler, const AVFrame* decoded, int32_t width, int32_t height, int32_t flags) {
    SwsContext* result = nullptr;
    // The cached lookup frees the previous context itself when it cannot reuse it.
    SwsContext* previous = scaler.release();
    const bool completed = Guarded(L"Access Violation exception while calling sws_getCachedContext.", [&] {
        result =
            sws_getCachedContext(previous, decoded->width, decoded->height, static_cast<AVPixelFormat>(decoded->format),
                                 width, height, AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
    });
    // After a fault the old context may be half freed; it is abandoned rather than touched.
    scaler.reset(completed ? result : nullptr);
}

bool ScaleFrame(SwsContext* scaler, const AVFrame* decoded, AVFrame* destination) {
    if (!scaler) return false;
    int rows = 0;
    const bool completed = Guarded(L"Access Violation exception while calling sws_scale.", [&] {
        rows = sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, destination->data,
                         destination->linesize);
    });
    return completed && rows > 0;
}
