// Where the freedesktop thumbnail cache keeps a file's thumbnail: the file's URI as GLib writes
// it, the MD5 name made of it, and the size folder that serves a requested edge.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/wintypes.h"

namespace thumbcache {

// The folder of a request's size: normal (up to 128 pixels), large (256), x-large (512) and
// xx-large (1024); `edge` is the size of the pictures it holds.
struct SizeFolder {
    const char* name;
    UINT edge;
};
// The folder for an edge of 1 to 1024 pixels; null for 0 and above 1024.
const SizeFolder* FolderForSize(UINT size);

// A path with every byte %XX-escaped (upper-case hex) except letters, digits and
// -._~!$&'()*+,=:@/ , which is what GLib keeps in the path of a file URI (so ';' and non-ASCII
// bytes are escaped).
std::string EscapePathForUri(const std::string& path);
// Undoes EscapePathForUri (any %XX is decoded); false for a '%' without two hex digits.
bool UnescapeUriPath(const std::string& escaped, std::string* path);

// The absolute form of a native path with "." and ".." and repeated slashes resolved as text
// (symbolic links are kept, as GLib keeps them): relative paths are taken from the working folder.
std::string AbsolutePath(const std::string& path);
// "file://" + the escaped absolute path.
std::string FileUri(const std::string& absolutePath);

using Md5 = std::array<uint8_t, 16>;
Md5 Md5Of(const std::string& text);
// The cache's file name of a digest: 32 lower-case hex digits and ".png".
std::string EntryFileName(const Md5& digest);

// $XDG_CACHE_HOME/thumbnails, with $HOME/.cache when XDG_CACHE_HOME is unset, empty or relative.
// Empty when neither gives an absolute folder.
std::string ThumbnailRoot();

}  // namespace thumbcache
