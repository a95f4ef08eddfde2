// A folder of the user's own below $TMPDIR (default /tmp) for one thumbnailer run, removed with
// everything in it when the object goes.
#pragma once

#include <string>

namespace peekora::thumbnailers {

class PrivateFolder {
public:
    PrivateFolder();  // Path() is empty when the folder could not be made
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace peekora::thumbnailers
