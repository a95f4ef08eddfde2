// The APEv2 tag reader: OptimFROG files, which FFmpeg cannot demux, keep their cover picture
// in an APEv2 tag at the end of the file; the tag's binary items become streams of a demuxer
// context that is never opened. Other files' tags are read the same way when FFmpeg's routes
// give no picture (a cover item whose file name has no picture extension).
#pragma once

#include <cstddef>
#include <cstdint>

struct AVFormatContext;

// Reads the tag at the end of the context's I/O (or right before an ID3v1 tag there): text
// items become the context's metadata, binary items become streams (an attached picture when
// the item's file name has a picture extension, else an attachment holding the bytes). Returns
// the offset where a tag header would start, or 0 when there is no usable tag.
int64_t ReadApeTag(AVFormatContext* context);

// The cover picture among the streams ReadApeTag made: the item "Cover Art (Front)" first, then
// the other "Cover Art (...)" items in tag order (keys compared without case), whichever holds
// bytes that begin like a picture (told by those bytes, whatever the item's file name says).
struct ApeCover {
    const uint8_t* data = nullptr;  // the stream's bytes
    size_t size = 0;
    bool front = false;
};
bool FindApeCover(const AVFormatContext* context, ApeCover* cover);
