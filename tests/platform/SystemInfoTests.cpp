// The system version from the environment, module handles and file names, and loading and
// freeing libraries.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "peekora_test/TempRoot.h"
#include "platform/fileapi.h"
#include "platform/sysinfo.h"
#include "platform/unique.h"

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

TEST(Modules, LibrariesAreLoadedFoundAndFreedByReference) {
    TempRoot root;
    root.CaptureDebugOutput();
    const std::wstring path = peekora::FromUtf8(PEEKORA_TEST_SERVER);
    HMODULE mapped = nullptr;
    ASSERT_FALSE(GetModuleHandleExW(0, path.c_str(), &mapped)) << "loaded before the test";
    {
        const peekora::UniqueHModule library(LoadLibraryW(path.c_str()));
        ASSERT_TRUE(library);
        // The module is the load address that the other module calls know.
        ASSERT_TRUE(GetModuleHandleExW(0, path.c_str(), &mapped));
        EXPECT_EQ(mapped, library.Get());
        const FARPROC entry = GetProcAddress(library.Get(), "DllGetClassObject");
        ASSERT_NE(entry, nullptr);
        HMODULE owner = nullptr;
        ASSERT_TRUE(
            GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(entry), &owner));
        EXPECT_EQ(owner, library.Get());
        EXPECT_EQ(GetProcAddress(library.Get(), "NoSuchExport"), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

        // A second load shares the library; freeing it leaves the first reference in place.
        const HMODULE again = LoadLibraryW(path.c_str());
        EXPECT_EQ(again, library.Get());
        EXPECT_TRUE(FreeLibrary(again));
        EXPECT_NE(GetProcAddress(library.Get(), "DllGetClassObject"), nullptr);
    }
    // The owner dropped the last reference: the library has left the process, once.
    EXPECT_FALSE(GetModuleHandleExW(0, path.c_str(), &mapped));
    const std::string file = PEEKORA_TEST_SERVER;
    EXPECT_EQ(root.DebugOutput(), "test server attach " + file + "\ntest server detach " + file + "\n");

    EXPECT_EQ(LoadLibraryW(L"/no/such/library.so"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    int onTheStack = 0;
    const auto nowhere = reinterpret_cast<HMODULE>(&onTheStack);
    EXPECT_EQ(GetProcAddress(nowhere, "DllGetClassObject"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FreeLibrary(nowhere));
    EXPECT_FALSE(FreeLibrary(nullptr));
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

// Sleeping spends no processor time: a limit of 300 ms has not passed after 400 ms asleep, and
// passes once the thread has worked for 300 ms. Its wall-clock backstop is set far out so that
// only the processor time can end it, however busy the machine is; a backstop of its own ends a
// limit whose thread only waits.
TEST(ThreadTimes, ALimitCountsWorkNotWaiting) {
    using std::chrono::milliseconds;
    const peekora::ThreadTimeLimit limit(milliseconds(300), std::chrono::hours(1));
    usleep(400 * 1000);
    EXPECT_FALSE(limit.Passed());
    const auto start = peekora::ThreadProcessorTime();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!limit.Passed() && std::chrono::steady_clock::now() < giveUp) SpendProcessorTime(milliseconds(5));
    EXPECT_TRUE(limit.Passed());
    EXPECT_GE(peekora::ThreadProcessorTime() - start, milliseconds(250));

    const peekora::ThreadTimeLimit waiting(std::chrono::hours(1), milliseconds(100));
    usleep(200 * 1000);
    EXPECT_TRUE(waiting.Passed());
    EXPECT_TRUE(peekora::ThreadTimeLimit(milliseconds(0)).Passed());
}

// A thread kept from the processor by a busy neighbour on its one processor, at the lowest
// priority (as thumbnail services run thumbnailers), works little in a long wall time: that
// waiting is not the waiting for input the backstop is for, so the limit has not passed.
TEST(ThreadTimes, WaitingForAProcessorDoesNotCountTowardsTheBackstop) {
    if (peekora::ThreadProcessorWait() == std::chrono::nanoseconds{}) GTEST_SKIP() << "no scheduler statistics here";
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    std::atomic<bool> stop{false};
    std::thread neighbour([&] {
        sched_setaffinity(0, sizeof one, &one);
        volatile uint64_t sink = 0;
        while (!stop) sink = sink + 1;
    });
    bool passed = true;
    std::chrono::nanoseconds waited{};
    std::thread starved([&] {
        sched_setaffinity(0, sizeof one, &one);
        setpriority(PRIO_PROCESS, 0, 19);  // this thread only
        const auto before = peekora::ThreadProcessorWait();
        const peekora::ThreadTimeLimit limit(std::chrono::hours(1), std::chrono::milliseconds(200));
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
        while (std::chrono::steady_clock::now() < end) SpendProcessorTime(std::chrono::microseconds(100));
        passed = limit.Passed();
        waited = peekora::ThreadProcessorWait() - before;
    });
    starved.join();
    stop = true;
    neighbour.join();
    // The test means something only where the thread really waited for the processor.
    ASSERT_GT(waited, std::chrono::milliseconds(600));
    EXPECT_FALSE(passed);
}

}  // namespace
}  // namespace peekora_test
