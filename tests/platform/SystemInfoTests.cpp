// The system version from the environment, and module handles and file names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>

#include "platform/fileapi.h"
#include "platform/sysinfo.h"

namespace peekora_test {
namespace {

// A function of the test program itself.
int LocalFunction() {
    return 1;
}

TEST(SystemVersion, ComesFromTheEnvironment) {
    struct Case {
        const char* text;  // null: unset
        DWORD major;
        DWORD minor;
    } cases[] = {
        {nullptr, 6, 1}, {"5.1", 5, 1}, {"6.0", 6, 0}, {"6.2", 6, 2},      {"10.0", 10, 0}, {"", 6, 1},
        {"7", 6, 1},     {"6.", 6, 1},  {"x.y", 6, 1}, {"6.1.7601", 6, 1}, {"-5.1", 6, 1},
    };
    for (const auto& c : cases) {
        if (c.text) {
            setenv("PEEKORA_WINDOWS_VERSION", c.text, 1);
        } else {
            unsetenv("PEEKORA_WINDOWS_VERSION");
        }
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(GetVersionExW(&info));
        EXPECT_EQ(info.dwMajorVersion, c.major) << (c.text ? c.text : "unset");
        EXPECT_EQ(info.dwMinorVersion, c.minor) << (c.text ? c.text : "unset");
        EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    }
    unsetenv("PEEKORA_WINDOWS_VERSION");
    OSVERSIONINFOW small{};
    small.dwOSVersionInfoSize = 8;
    EXPECT_FALSE(GetVersionExW(&small));
    EXPECT_FALSE(GetVersionExW(nullptr));
}

TEST(Modules, ProgramAndRuntimeLibrary) {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::wstring program = peekora::FromUtf8(std::string(exe, static_cast<size_t>(n)));

    wchar_t buffer[PATH_MAX];
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, PATH_MAX), program.size());
    EXPECT_EQ(std::wstring(buffer), program);

    HMODULE self = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(0, nullptr, &self));
    ASSERT_TRUE(GetModuleFileNameW(self, buffer, PATH_MAX) > 0);
    EXPECT_EQ(std::wstring(buffer), program);
    HMODULE fromAddress = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&LocalFunction),
                                   &fromAddress));
    EXPECT_EQ(fromAddress, self);

    // The runtime library is found by address and by its platform-style name.
    HMODULE runtime = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                   reinterpret_cast<LPCWSTR>(&GetModuleFileNameW), &runtime));
    EXPECT_NE(runtime, self);
    HMODULE byName = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(0, L"peekora_platform.dll", &byName));
    EXPECT_EQ(byName, runtime);
    ASSERT_TRUE(GetModuleHandleExW(0, L"C:\\Program Files\\Peekora\\PEEKORA_PLATFORM.DLL", &byName));
    EXPECT_EQ(byName, runtime);
    ASSERT_GT(GetModuleFileNameW(runtime, buffer, PATH_MAX), 0u);
    EXPECT_NE(std::wstring(buffer).find(L"libpeekora_platform.so"), std::wstring::npos);

    EXPECT_FALSE(GetModuleHandleExW(0, L"NoSuchLibrary.dll", &byName));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    int onTheStack = 0;
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&onTheStack), buffer, PATH_MAX), 0u);
    EXPECT_TRUE(DisableThreadLibraryCalls(runtime));
}

// Spins until the calling thread has spent `amount` more processor time (or a minute has passed,
// so that a broken clock fails the test instead of hanging it); the time it spent.
std::chrono::nanoseconds SpendProcessorTime(std::chrono::nanoseconds amount) {
    const auto start = peekora::ThreadProcessorTime();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    volatile uint64_t sink = 0;
    while (peekora::ThreadProcessorTime() - start < amount && std::chrono::steady_clock::now() < giveUp)
        for (int i = 0; i < 100000; ++i) sink = sink + i;
    return peekora::ThreadProcessorTime() - start;
}

TEST(ThreadTimes, CountTheCallingThreadsProcessorTimeOnly) {
    FILETIME creation{1, 1}, exit{1, 1}, kernel{}, user{};
    ASSERT_TRUE(GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user));
    EXPECT_EQ(peekora::FileTimeToInt64(creation), 0);
    EXPECT_EQ(peekora::FileTimeToInt64(exit), 0);
    const int64_t before = peekora::FileTimeToInt64(user) + peekora::FileTimeToInt64(kernel);
    EXPECT_GE(SpendProcessorTime(std::chrono::milliseconds(30)), std::chrono::milliseconds(30));
    ASSERT_TRUE(GetThreadTimes(GetCurrentThread(), nullptr, nullptr, &kernel, &user));
    EXPECT_GE(peekora::FileTimeToInt64(user) + peekora::FileTimeToInt64(kernel) - before, 30 * 10000);

    SetLastError(0);
    EXPECT_FALSE(GetThreadTimes(INVALID_HANDLE_VALUE, nullptr, nullptr, &kernel, &user));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Sleeping spends no processor time: a limit of 1 s has not passed after 1.2 s asleep (its
// wall-clock backstop is 5 s), and passes once the thread has worked for about 1 s.
TEST(ThreadTimes, ALimitCountsWorkNotWaiting) {
    const peekora::ThreadTimeLimit limit(std::chrono::milliseconds(1000));
    usleep(1200 * 1000);
    EXPECT_FALSE(limit.Passed());
    const auto start = peekora::ThreadProcessorTime();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!limit.Passed() && std::chrono::steady_clock::now() < giveUp) SpendProcessorTime(std::chrono::milliseconds(5));
    EXPECT_TRUE(limit.Passed());
    EXPECT_GE(peekora::ThreadProcessorTime() - start, std::chrono::milliseconds(800));

    const peekora::ThreadTimeLimit none(std::chrono::milliseconds(0));
    EXPECT_TRUE(none.Passed());
}

}  // namespace
}  // namespace peekora_test
