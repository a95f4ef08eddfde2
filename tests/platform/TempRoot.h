// A temporary machine root for one test: $PEEKORA_ROOT points at a fresh folder that is
// removed, with everything in it, when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace peekora::test {

class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A test fixture that gives every test its own machine root.
class RootTest : public ::testing::Test {
protected:
    TempRoot root_;
};

}  // namespace peekora::test
