// mkdtemp makes the folder with mode 0700, so no other user can place or swap the output file.
// The removal does not follow symbolic links the program may have left; it first gives back the
// owner's rights on folders the program took them from, so that their contents can go too.
#include "PrivateFolder.h"

#include <stdlib.h>

#include <filesystem>

namespace peekora::thumbnailers {
namespace {

void RestoreFolderRights(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::directory_iterator item(folder, error), end; !error && item != end; item.increment(error)) {
        if (item->is_directory(error) && !item->is_symlink(error)) RestoreFolderRights(item->path());
    }
}

}  // namespace

PrivateFolder::PrivateFolder() {
    const char* base = getenv("TMPDIR");
    std::string pattern = (base != nullptr && base[0] == '/') ? base : "/tmp";
    pattern += "/peekora-thumbnailer-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = std::move(pattern);
}

PrivateFolder::~PrivateFolder() {
    if (path_.empty()) return;
    RestoreFolderRights(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace peekora::thumbnailers
