// Reading a whole file of bounded size: data files of the desktop and the pictures thumbnailer
// programs write, none of which may make the host read without end.
#pragma once

#include <cstddef>
#include <string>

namespace peekora::thumbnailers {

enum class FollowLinks { Yes, No };

// The bytes of a regular file of at most `maxBytes`; false for a missing file, a file of another
// kind (a folder, a device, a pipe), a larger file, or a read error. With FollowLinks::No a
// symbolic link is refused too.
bool ReadBoundedFile(const std::string& path, size_t maxBytes, std::string* bytes,
                     FollowLinks follow = FollowLinks::Yes);

}  // namespace peekora::thumbnailers
