// Temporary machine roots for the runtime's tests.
#include "TempRoot.h"

#include <cstdlib>
#include <filesystem>

namespace peekora::test {

TempRoot::TempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/peekora-platform-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so path_ is read from pattern
    // only after it succeeds.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary root");
    path_ = pattern;
    setenv("PEEKORA_ROOT", path_.c_str(), 1);
}

TempRoot::~TempRoot() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    unsetenv("PEEKORA_ROOT");
}

}  // namespace peekora::test
