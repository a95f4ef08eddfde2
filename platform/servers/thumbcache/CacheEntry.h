// One thumbnail in the freedesktop cache: what makes a stored PNG valid for a file, and how a new
// one is stored.
#pragma once

#include <cstdint>
#include <string>

#include "CacheLocation.h"
#include "platform/picture.h"
#include "pngfile/PngFile.h"

namespace thumbcache {

// A file as the cache knows it.
struct SourceFile {
    std::string path;   // absolute native path
    std::string uri;    // FileUri(path)
    int64_t mtime = 0;  // modification time, whole seconds
    uint64_t size = 0;  // bytes
};

// Fills `source` from the file at the absolute native `path` (following links, as a reader of
// the file does). False with errno set when it cannot be inspected.
bool DescribeSource(const std::string& path, SourceFile* source);

// A stored picture larger than this is not read (the largest folder holds 1024 x 1024).
constexpr uint64_t kMaxEntryPixels = 2048 * 2048;

// root/<folder>/<md5 of the URI>.png
std::string EntryPath(const std::string& root, const SizeFolder& folder, const std::string& uri);

// True when the PNG's keys describe `source` as it is now: its Thumb::URI is the source's URI, its
// Thumb::MTime the source's modification time and its Thumb::Size, when present, the source's size.
bool IsEntryOf(const PngContents& contents, const SourceFile& source);

// The stored picture when the PNG at `entryPath` is a thumbnail of `source` as it is now
// (IsEntryOf). Anything else is a miss: no file, a symbolic link, a damaged or oversized PNG, a
// missing or different key.
bool ReadEntry(const std::string& entryPath, const SourceFile& source, peekora::Picture* picture);

// The folder `relative` ("large", "fail/peekora") of the cache at `root`, as a path with no link
// in it from the folder that holds the cache down: that folder is resolved once (a cache or home
// folder that is a link is the user's own arrangement), while the cache folder and each folder
// below it must be a real folder of this user. With `create`, missing folders are made with mode
// 0700. Empty, with `error` said, when a link or anything else stands in the way.
std::string CacheFolder(const std::string& root, const std::string& relative, bool create, std::string* error);

// Stores the picture as the source's thumbnail in `folder` below `root`, with Thumb::URI,
// Thumb::MTime, Thumb::Size and Software, mode 0600, through a temporary file renamed over the
// entry, in the folder CacheFolder gives: a link in place of the cache folder or the size folder
// is refused (kRefused), as is a symbolic link or anything but a regular file at the entry's name.
PngWrite WriteEntry(const std::string& root, const SizeFolder& folder, const SourceFile& source,
                    const peekora::Picture& picture, std::string* error);

// Where this program records a file whose handler made no thumbnail of it (each program keeps
// its failures in its own folder below fail/).
constexpr const char* kFailFolder = "fail/peekora";
// root/fail/peekora/<md5 of the URI>.png
std::string FailEntryPath(const std::string& root, const std::string& uri);
// Records the failure as a 1x1 transparent PNG with the keys and rules of WriteEntry.
PngWrite WriteFailEntry(const std::string& root, const SourceFile& source, std::string* error);
// Removes the source's failure record, through folders CacheFolder accepts only.
void RemoveFailEntry(const std::string& root, const SourceFile& source);

}  // namespace thumbcache
