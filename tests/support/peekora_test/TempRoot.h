// A private machine root for one test: $PEEKORA_ROOT points at a new temporary folder for the
// object's lifetime; the folder is removed afterwards and the former value restored.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace peekora_test {

class TempRoot {
public:
    TempRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "peekora-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
        if (const char* old = getenv("PEEKORA_ROOT")) previousRoot_ = old;
        if (const char* old = getenv("PEEKORA_DEBUG_OUTPUT")) previousDebug_ = old;
        setenv("PEEKORA_ROOT", path_.c_str(), 1);
        unsetenv("PEEKORA_DEBUG_OUTPUT");
    }
    ~TempRoot() {
        Restore("PEEKORA_ROOT", previousRoot_);
        Restore("PEEKORA_DEBUG_OUTPUT", previousDebug_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& Path() const { return path_; }
    // A path inside the root (made of the given relative parts).
    std::string File(const std::string& relative) const { return path_ + "/" + relative; }
    // A folder inside the root, created when missing.
    std::string Folder(const std::string& relative) const {
        std::filesystem::create_directories(File(relative));
        return File(relative);
    }

    // Sends the debugger output stream to a file of this root from now on.
    void CaptureDebugOutput() { setenv("PEEKORA_DEBUG_OUTPUT", File("debug-output.txt").c_str(), 1); }
    // What the debugger output stream received so far (empty when nothing).
    std::string DebugOutput() const {
        std::ifstream in(File("debug-output.txt"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    std::string path_;
    std::optional<std::string> previousRoot_;
    std::optional<std::string> previousDebug_;
};

// A fixture that gives every test its own machine root.
class RootTest : public ::testing::Test {
protected:
    TempRoot root_;
};

}  // namespace peekora_test
