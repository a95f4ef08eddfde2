// The owner of one POSIX file descriptor (file, folder, process): closed once, when the owner goes.
// For the tools and servers that work with the file system beside the platform calls.
#pragma once

#include <unistd.h>

namespace peekora {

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

}  // namespace peekora
