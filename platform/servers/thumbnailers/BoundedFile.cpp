// A whole-file read that checks the file's kind and size on the open descriptor, and stops at the
// limit even when the file grows while it is read.
#include "BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor.h"

namespace peekora::thumbnailers {

bool ReadBoundedFile(const std::string& path, size_t maxBytes, std::string* bytes, FollowLinks follow) {
    bytes->clear();
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow == FollowLinks::No ? O_NOFOLLOW : 0);
    const peekora::Descriptor file(open(path.c_str(), flags));
    if (file.Get() < 0) return false;
    struct stat facts {};
    if (fstat(file.Get(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
    if (facts.st_size < 0 || static_cast<uint64_t>(facts.st_size) > maxBytes) return false;
    bytes->resize(static_cast<size_t>(facts.st_size));
    size_t filled = 0;
    // One byte beyond the stated size tells a file that grew past the limit.
    char probe = 0;
    for (;;) {
        char* target = filled < bytes->size() ? bytes->data() + filled : &probe;
        const size_t room = filled < bytes->size() ? bytes->size() - filled : 1;
        const ssize_t got = read(file.Get(), target, room);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        if (target == &probe) return false;  // longer than it was when it was measured
        filled += static_cast<size_t>(got);
    }
    bytes->resize(filled);
    return true;
}

}  // namespace peekora::thumbnailers
