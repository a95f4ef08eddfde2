// A desktop thumbnailer entry: the key file that names a program, how to call it and the MIME
// types it makes thumbnails of.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peekora::thumbnailers {

// Entry files larger than this are refused unread.
constexpr size_t kMaxEntryFileBytes = 64 * 1024;

struct ThumbnailerEntry {
    std::string tryExec;                 // may be empty
    std::string exec;                    // the command line, string escapes already resolved
    std::vector<std::string> mimeTypes;  // as listed, empty items dropped
};

// The [Thumbnailer Entry] group of a key file (freedesktop desktop-entry syntax). Keys of other
// groups, comments and localised keys are ignored. Nothing when the group or its Exec is missing,
// a line is longer than 16 KiB, or a line is neither a comment, a group header nor a key.
std::optional<ThumbnailerEntry> ParseThumbnailerEntry(std::string_view bytes);

// A key file's string value with its escapes resolved: \s \n \t \r \\ become their characters,
// any other backslash pair is kept as it is (the Exec quoting reads those).
std::string UnescapeKeyFileValue(std::string_view value);

}  // namespace peekora::thumbnailers
