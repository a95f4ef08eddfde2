// Folder helpers shared by the runtime's facilities (not part of the public interface).
#pragma once

#include <string>

namespace peekora {
// Creates `path` and every missing parent folder; true when the folder exists afterwards.
bool MakeDirectories(const std::string& path);
}  // namespace peekora
