// Container sniffing for nameless video streams: the first bytes of the stream decide a
// format hint such as "video.mkv", which then stands in for the file name.
#pragma once

#include <string>

#include "platform/objidl.h"

// Reads at most the first 16 bytes of `stream` and returns the hint ("video.unk" when no
// signature matches or the stream cannot be read). The stream is always left at offset 0.
std::wstring GuessVideoLocation(IStream* stream);
