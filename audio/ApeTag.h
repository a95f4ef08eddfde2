// The APEv2 tag reader: OptimFROG files, which FFmpeg cannot demux, keep their cover picture
// in an APEv2 tag at the end of the file; the tag's binary items become streams of a demuxer
// context that is never opened.
#pragma once

#include <cstdint>

struct AVFormatContext;
class MediaInput;

// Reads the tag at the end of the context's I/O: text items become the context's metadata,
// binary items become streams (an attached picture when the item's file name has a picture
// extension, else an attachment holding the bytes). Returns the offset where a tag header
// would start, or 0 when there is no usable tag.
int64_t ReadApeTag(AVFormatContext* context);

// Reads one item at the I/O position; `regionEnd` is the offset where the tag's items end
// (the footer). Returns 0, or a negative value to stop reading items.
int ReadApeTagItem(AVFormatContext* context, int64_t regionEnd);

// Takes the place of MediaInput::Open for OptimFROG files: the input's first stream made
// from the tag is selected as a picture attachment. Returns 0, or -1 without a usable tag or
// without a stream made from it. `frameMode` is left as it is.
int32_t OpenApeTagOnly(MediaInput& input, bool& frameMode);
