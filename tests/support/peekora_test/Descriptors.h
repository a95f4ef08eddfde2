// The number of descriptors this process has open, for tests that check a request closes what it
// opened (before and after must be equal).
#pragma once

#include <filesystem>

namespace peekora_test {

inline int OpenDescriptorCount() {
    int count = 0;
    std::error_code error;
    // The iterator's own descriptor is counted in every call alike.
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
         entry.increment(error)) {
        ++count;
    }
    return error ? -1 : count;
}

}  // namespace peekora_test
