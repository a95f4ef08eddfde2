// Decoded pictures that start neutral grey rather than with whatever memory they are given.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

// A decoder's get_buffer2: FFmpeg's own buffers, filled with the middle value of every component
// (mid grey with neutral colour) for planar or packed formats of 8-bit components without alpha;
// other layouts are left as allocated. A decoder that stops early then leaves grey behind, not
// the green that zero bytes mean in YUV.
int GetNeutralPictureBuffer(AVCodecContext* context, AVFrame* frame, int flags);
