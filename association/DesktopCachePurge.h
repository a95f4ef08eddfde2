// Removing the desktop's saved thumbnails of some MIME types, so that the file manager asks its
// thumbnailer again: the freedesktop cache's size folders and its failure records.
#pragma once

#include <set>
#include <string>

namespace peekora::conf {

// The Thumb::URI of a freedesktop thumbnail (its tEXt chunks before the picture data), read with
// bounded work; empty when the file is no PNG or has none.
std::string ThumbnailSourceUri(const std::string& path);

// Removes every entry below `cacheFolder` (normal, large, x-large, xx-large and each fail/ folder)
// whose source is a local file with an extension of one of `mimeTypes`, as the thumbnail services
// saved it. Entries of other programs (another Software) and of other files are left alone.
// The number removed.
int PurgeDesktopThumbnails(const std::string& cacheFolder, const std::set<std::string>& mimeTypes);

}  // namespace peekora::conf
