// Several processes writing the registry at once lose no write.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "peekora_test/TempRoot.h"
#include "platform/registry.h"

extern char** environ;

namespace peekora_test {
namespace {

// Starts the helper program named by PEEKORA_REGISTRY_WRITER with the count and prefix as its
// arguments, and hands on this process's environment so the writer uses the same PEEKORA_ROOT. It
// returns -1 when posix_spawn fails, and the caller's ASSERT_GT stops the test on that.
pid_t StartWriter(const char* count, const char* prefix) {
    char* argv[] = {const_cast<char*>(PEEKORA_REGISTRY_WRITER), const_cast<char*>(count), const_cast<char*>(prefix),
                    nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, PEEKORA_REGISTRY_WRITER, nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

// Gives the child's exit code. It gives -1 when waitpid fails or the child did not exit normally,
// for example when a signal killed it, so a crashed writer never passes as a 0.
int WaitFor(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RegistryConcurrencyTest : public RootTest {};

// Each writer is passed "300", which must match kCount, because the check below looks for every
// index from 0 to kCount-1 under both prefixes.
TEST_F(RegistryConcurrencyTest, TwoWritingProcessesLoseNoWrite) {
    constexpr int kCount = 300;
    // This process reads while the others write.
    const pid_t a = StartWriter("300", "a");
    const pid_t b = StartWriter("300", "b");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Reads made while the writers run may come before Software\Race exists, so
    // ERROR_FILE_NOT_FOUND is accepted; any other error, such as a busy or locked result, fails
    // the test.
    for (int i = 0; i < 100; ++i) {
        HKEY key = nullptr;
        const LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Race", 0, KEY_READ, &key);
        ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
        // The handle stays null when the open fails, so it is closed only after a successful open.
        if (key) RegCloseKey(key);
    }
    EXPECT_EQ(WaitFor(a), 0);
    EXPECT_EQ(WaitFor(b), 0);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Race", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Every name from a0 to a299 and from b0 to b299 must exist and hold its own index; a missing
    // name shows that a write was lost between the two processes.
    for (const wchar_t* prefix : {L"a", L"b"}) {
        for (int i = 0; i < kCount; ++i) {
            const std::wstring name = prefix + std::to_wstring(i);
            // The starting value matches no index from 0 to 299, so a query that succeeds without
            // filling the buffer still fails the comparison.
            DWORD value = 0xFFFFFFFF;
            DWORD size = sizeof value;
            ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                      ERROR_SUCCESS)
                << "lost value " << i;
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
    }
    DWORD subkeys = 0;
    // Counts subkeys by asking for index 0, 1, 2, … and stops at the first index that does not
    // succeed.
    for (;; ++subkeys) {
        wchar_t name[32];
        DWORD chars = 32;
        if (RegEnumKeyExW(key, subkeys, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    }
    // Expects 2 * 300 / 10 = 60 subkeys across both writers, one for every tenth value each of
    // them writes.
    EXPECT_EQ(subkeys, 2u * kCount / 10);
    RegCloseKey(key);
}

// Each thread works under its own key T0 to T3 and counts failures only in its own slot of
// failures, so the threads share nothing but the registry itself.
TEST_F(RegistryConcurrencyTest, ThreadsShareTheConnectionSafely) {
    constexpr int kThreads = 4;
    constexpr int kValues = 50;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kValues; ++i) {
                HKEY key = nullptr;
                const std::wstring path = L"Software\\Threads\\T" + std::to_wstring(t);
                if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr) != ERROR_SUCCESS) {
                    ++failures[t];
                    continue;
                }
                // The value is unique across threads: thread 2, value 5 gives 2005. A read that
                // returned another thread's write would therefore not match.
                const DWORD value = static_cast<DWORD>(t * 1000 + i);
                const std::wstring name = L"V" + std::to_wstring(i);
                DWORD back = 0;
                DWORD size = sizeof back;
                // Each value is written and then read back at once; a wrong value counts as a
                // failure just as an error code does.
                if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) !=
                        ERROR_SUCCESS ||
                    RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size) !=
                        ERROR_SUCCESS ||
                    back != value) {
                    ++failures[t];
                }
                RegCloseKey(key);
            }
        });
    }
    // The threads are joined before failures is read, so every count is final.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// The handle is opened before the fork and used on both sides of it, with the child writing and
// the parent reading.
TEST_F(RegistryConcurrencyTest, ForkedChildUsesItsOwnConnection) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Fork", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const DWORD value = 7;
        const LONG rc = RegSetValueExW(key, L"FromChild", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
        // _exit skips atexit handlers and static destructors, so the child ends without running
        // the test framework's exit work in this copy of the process.
        _exit(rc == ERROR_SUCCESS ? 0 : 1);
    }
    EXPECT_EQ(WaitFor(child), 0);
    // The parent's connection still works and sees the child's write.
    DWORD value = 0;
    DWORD size = sizeof value;
    // The parent reads through the same handle only after the child has exited, so the value must
    // come from the child's committed write.
    EXPECT_EQ(RegQueryValueExW(key, L"FromChild", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    RegCloseKey(key);
}

}  // namespace
}  // namespace peekora_test
