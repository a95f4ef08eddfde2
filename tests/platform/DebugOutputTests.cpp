// The debugger output stream written to the file named by PEEKORA_DEBUG_OUTPUT.
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "peekora_test/TempRoot.h"
#include "platform/debugapi.h"

namespace peekora_test {
namespace {

// Points PEEKORA_DEBUG_OUTPUT at a log in the test root for each test, unsets it afterwards, and
// reads the log back as raw bytes.
class DebugOutputTest : public RootTest {
protected:
    void SetUp() override {
        path_ = root_.Path() + "/debug.log";
        setenv("PEEKORA_DEBUG_OUTPUT", path_.c_str(), 1);
    }
    void TearDown() override { unsetenv("PEEKORA_DEBUG_OUTPUT"); }
    std::string Contents() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string path_;
};

TEST_F(DebugOutputTest, OneLinePerCallAsGiven) {
    // Wide text is written as UTF-8; text already ending in a line end gets none added, other text
    // gets \n, and null pointers write nothing.
    OutputDebugStringW(L"Peekora: caf\u00e9\r\n");
    OutputDebugStringW(L"no line end");
    OutputDebugStringA("narrow\n");
    OutputDebugStringW(nullptr);
    OutputDebugStringA(nullptr);
    EXPECT_EQ(Contents(), "Peekora: caf\xc3\xa9\r\nno line end\nnarrow\n");
}

TEST_F(DebugOutputTest, ConcurrentWritersDoNotInterleave) {
    const std::wstring line(200, L'x');
    std::vector<std::thread> threads;
    // Four threads each write 50 lines of 201 characters; every line must arrive whole, giving 200
    // lines that start with a thread digit.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&line, t] {
            const std::wstring mine = std::to_wstring(t) + line;
            for (int i = 0; i < 50; ++i) OutputDebugStringW(mine.c_str());
        });
    }
    for (auto& thread : threads) thread.join();
    std::ifstream in(path_);
    int lines = 0;
    for (std::string text; std::getline(in, text); ++lines) {
        ASSERT_EQ(text.size(), 201u);
        EXPECT_EQ(text.substr(1), std::string(200, 'x'));
    }
    EXPECT_EQ(lines, 200);
}

}  // namespace
}  // namespace peekora_test
