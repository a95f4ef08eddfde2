// Choosing the desktop thumbnailer for a MIME type among the entries of the data folders.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "MimeDatabase.h"

namespace peekora::thumbnailers {

struct ChosenEntry {
    std::string entryFile;               // the .thumbnailer file it came from
    std::string program;                 // the resolved program to run
    std::vector<std::string> arguments;  // the Exec arguments, field codes not yet replaced
};

// Whether an entry is this system's own thumbnailer, which never stands in for the desktop's:
// by its file name or by the program its command runs (checked under the name the command gives
// and under the name of the file a link leads to).
bool IsOwnEntry(const std::string& fileName, const std::string& program);

// The first entry, in folder order (each folder's thumbnailers/ below it) and by file name within
// a folder, that lists `mimeType` or an alias of it and whose TryExec and Exec programs are found.
// A file name seen in a more important folder hides the same name in the others, whether or not
// its entry could be used. Our own entry, unreadable or malformed files, and files above the size
// limit are passed over.
std::optional<ChosenEntry> ChooseEntry(const std::vector<std::string>& dataFolders, const MimeDatabase& mime,
                                       const std::string& mimeType);

}  // namespace peekora::thumbnailers
