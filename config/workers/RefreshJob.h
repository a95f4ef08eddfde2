// What the Testing page hands to a worker thread, and the payloads the worker hands back with its
// messages. A worker owns its job; every payload belongs to the message that carries it.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/unique.h"

namespace peekora::conf {

// Peekora's own rendering of a file by the handler `handler`, at the panels' size; empty when
// the handler gives no picture. Runs on the worker's thread.
using DirectRenderer = std::function<UniqueHBitmap(const std::wstring& path, const CLSID& handler)>;

struct RefreshJob {
    QObject* owner = nullptr;  // receives the messages; outlives the worker (the page joins it)
    std::vector<std::wstring> files;
    uint64_t folderCount = 0;
    bool cachedMode = false;   // fetch the cached picture before regenerating
    bool forceUpdate = false;  // regenerate even where a thumbnail exists
    std::map<std::wstring, CLSID> extensionHandlers;  // lower-case extension with its dot
    int32_t thumbnailSize = 0;
    // The refresh worker lets the system cache rest after every `pauseEvery` processed files for
    // `pauseMilliseconds` (a Stop ends the rest early).
    uint64_t pauseEvery = 500;
    int pauseMilliseconds = 5000;
    // System vs. PK: each file whose handler picture is not already Peekora's (no picture, or an
    // extension outside `associatedExtensions`) is also rendered by `renderDirect` with the
    // handler `extensionHandlers` names for it.
    bool directRendering = false;
    std::vector<std::wstring> associatedExtensions;
    DirectRenderer renderDirect;
};

// One processed file: its path and the pictures the worker obtained (each may be empty). The
// worker owns its copies of the pictures; the page takes them over.
struct ProgressRecord {
    std::wstring path;
    UniqueHBitmap newPicture;
    UniqueHBitmap cachedPicture;
    UniqueHBitmap directPicture;  // System vs. PK: Peekora's own rendering, when one was made
};

struct SummaryRecord {
    uint64_t files = 0;    // thumbnails really made (or files written)
    uint64_t folders = 0;  // folders walked
    QString elapsed;       // FormatElapsed's text
    std::vector<std::wstring> refused;  // outputs not written because something else is at the name
};

}  // namespace peekora::conf
