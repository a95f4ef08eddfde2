// The system version from the environment, and module handles and file names.
#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
}  // namespace peekora_test
