// The file-name extensions of still pictures FFmpeg decodes, with their decoders: a binary tag
// item whose file name ends in one of them holds a picture.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

// The decoder for the extension after the name's last ".", compared without regard to case;
// AV_CODEC_ID_NONE when the name has no such extension.
AVCodecID PictureCodecForFileName(const char* name);
