// Scaling of decoded pictures to the thumbnail size in BGRA, through FFmpeg's cached scaler.
#pragma once

#include <cstdint>

#include "platform/ffmpeg_owners.h"

// Replaces `scaler` with a context from the decoded picture's own size and format to
// width x height BGRA with the swscale flags; reuses it when nothing changed. A caught fault
// or a format the scaler refuses leaves `scaler` empty.
void GetScaler(peekora::ScalerPtr& scaler, const AVFrame* decoded, int32_t width, int32_t height, int32_t flags);

// Scales every row of the decoded picture into the destination; true when rows came out.
bool ScaleFrame(SwsContext* scaler, const AVFrame* decoded, AVFrame* destination);
