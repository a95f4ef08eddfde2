// Where the desktop keeps its data and its programs: the XDG data folders and the PATH search.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace peekora::thumbnailers {

// $XDG_DATA_HOME (default ~/.local/share) then each folder of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), most important first; relative and empty items are left out,
// and a folder named twice counts once, where it first appears.
std::vector<std::string> DataFolders();

// The program a command names: an absolute path is taken as it is (a relative one with
// a slash never counts), a plain name is looked up in
// the folders of $PATH (default /usr/local/bin:/usr/bin:/bin). Only a regular file the user may
// execute counts. Nothing when none is found.
std::optional<std::string> FindProgram(const std::string& command);

}  // namespace peekora::thumbnailers
