// Delayed imports, on a library of the test's own that the program does not name as needed: the
// library is loaded by the first call, not before; the first call of each function reaches it with
// every argument intact (integer and vector registers, the stack, a variadic call's vectors); and
// threads that make a function's first call at once all get its answer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "DelayedTestLibrary.h"

namespace peekora_test {
namespace {

bool LibraryLoaded() {
    void* handle = dlopen(PEEKORA_DELAYED_TEST_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

TEST(DelayedImportsTest, TheLibraryLoadsAtTheFirstCall) {
    EXPECT_FALSE(LibraryLoaded());
    EXPECT_EQ(DelayedTwice(21), 42);
    EXPECT_TRUE(LibraryLoaded());
    EXPECT_EQ(DelayedTwice(-4), -8);  // through the filled slot
}

TEST(DelayedImportsTest, AFirstCallKeepsEveryArgument) {
    EXPECT_EQ(DelayedSumIntegers(1, 2, 3, 4, 5, 6, 7), 7654321);
    EXPECT_DOUBLE_EQ(DelayedSumDoubles(1, 1, 1, 1, 1, 1, 1, 1, 2, 0.5), 81.0);
    char text[64];
    EXPECT_EQ(DelayedFormat(text, sizeof text, "%d %s %.2f %.1f %.1f %ld", 7, "seven", 7.25, -1.5, 3.0, 70000000000L),
              33);
    EXPECT_STREQ(text, "7 seven 7.25 -1.5 3.0 70000000000");
}

TEST(DelayedImportsTest, ThreadsMakingTheFirstCallAtOnceAllGetTheAnswer) {
    std::atomic<bool> go{false};
    std::vector<int> answers(8, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            answers[i] = DelayedTwice(i + 100);
        });
    }
    go.store(true);
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(answers[i], 2 * (i + 100)) << i;
}

}  // namespace
}  // namespace peekora_test
