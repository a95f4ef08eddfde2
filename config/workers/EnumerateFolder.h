// The folder walk of a drop (and of the cache fill): the files of a folder that the page accepts,
// with its subfolders when recursive. It runs on a worker thread, walks with WalkFolderTree (so it
// never enters a symbolic link to a folder, the folder given included), and stops after the entry
// at which `enumerationStop` is seen set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace peekora::conf {

using AcceptsFileFn = std::function<bool(const std::wstring& path)>;

// Appends the accepted files of `folder` (full paths) to `files`; every subfolder walked adds 1
// to `folderCount` (the folder itself is counted by the caller, as a dropped item). Within a
// folder entries come in the order the file system lists them, each folder's files before its
// subfolders' files. A folder that cannot be read is skipped.
// With `oneFileSystem`, a subfolder on another mounted file system than `folder` is not entered
// (that file system is walked as a drive of its own when it qualifies).
void EnumerateFolder(const AcceptsFileFn& accepts, std::vector<std::wstring>& files, uint64_t& folderCount,
                     const std::wstring& folder, bool recursive, bool oneFileSystem = false);

// The lower-cased extension of a path with its dot: from its last "." to the end, only A to Z
// lower-cased; empty when the path has no "." (a "." in a folder name counts: such a path gives an
// extension with a "/" in it, which no set holds).
std::wstring LowerExtension(const std::wstring& path);

}  // namespace peekora::conf
