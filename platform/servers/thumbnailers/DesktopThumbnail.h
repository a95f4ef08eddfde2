// The desktop's thumbnail of a local file: its MIME type from its name, the desktop thumbnailer
// entry for that type, the program run under a time limit, and the picture it wrote as a bitmap.
#pragma once

#include <chrono>
#include <string>

#include "platform/gdi.h"

namespace peekora::thumbnailers {

// How long a thumbnailer program may run: $PEEKORA_THUMBNAILER_TIMEOUT seconds (fractions allowed,
// more than 0 and at most 3600), else 10 seconds.
std::chrono::milliseconds ThumbnailerTimeLimit();

// S_OK with a new bottom-up 32-bit bitmap whose longer side is at most `edge` (a smaller picture
// keeps its size), colours with straight alpha composed as the handlers compose them.
// Failures leave *bitmap null:
//   E_INVALIDARG                     edge 0, or a path that is not absolute
//   HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)  the file is missing or not a regular file
//   WTS_E_FAILEDEXTRACTION           no MIME type or no usable entry for it, a program that could
//                                    not start, failed or wrote no picture this codec reads
//   WTS_E_EXTRACTIONTIMEDOUT         the program was still running at the time limit (killed)
HRESULT MakeDesktopThumbnail(const std::string& path, UINT edge, HBITMAP* bitmap);

}  // namespace peekora::thumbnailers
