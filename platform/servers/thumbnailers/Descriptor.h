// The owner of one POSIX file descriptor: closed once, when the owner goes.
#pragma once

#include <unistd.h>

namespace peekora::thumbnailers {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace peekora::thumbnailers
