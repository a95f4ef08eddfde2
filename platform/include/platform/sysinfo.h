// System facts and modules: the version (from $PEEKORA_WINDOWS_VERSION, default "6.1"),
// loading and freeing libraries, the file of a loaded module, and library entry-point
// notifications.
#pragma once

#include <chrono>
#include <string>

#include "platform/handles.h"
#include "platform/wintypes.h"

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// A library's exported function as GetProcAddress finds it; cast it to the function's own type.
// Linux: void (*)(), the generic function type that such a cast may start from without a warning.
using FARPROC = void (*)();

extern "C" {
PEEKORA_API BOOL GetVersionExW(OSVERSIONINFOW* info);
// Linux: loads with dlopen(RTLD_NOW | RTLD_LOCAL); a C:\ path is mapped, a bare name is searched
// by the dynamic linker. The module is the library's load address, as GetModuleHandleExW gives it.
// On failure (ERROR_MOD_NOT_FOUND) peekora::LastLoadLibraryError() tells why.
PEEKORA_API HMODULE LoadLibraryW(LPCWSTR fileName);
PEEKORA_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Drops one reference that LoadLibraryW took; the library leaves the process with its last one.
PEEKORA_API BOOL FreeLibrary(HMODULE module);
// With FROM_ADDRESS, `name` is an address inside the module wanted.
PEEKORA_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);
// Null module: the program. Truncates and sets ERROR_INSUFFICIENT_BUFFER when the path does not
// fit, returning the buffer size; 0 on failure.
PEEKORA_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD chars);
// Linux has no per-thread library notifications; this records the wish and succeeds.
PEEKORA_API BOOL DisableThreadLibraryCalls(HMODULE module);
// The calling thread, as a pseudo handle that needs no closing.
PEEKORA_API HANDLE GetCurrentThread();
// The processor time a thread has spent in the kernel and in user mode, in 100 ns units. Linux:
// only the calling thread's pseudo handle is accepted (ERROR_INVALID_HANDLE otherwise); its
// creation and exit times are not kept and come back as zero. Any argument may be null.
PEEKORA_API BOOL GetThreadTimes(HANDLE thread, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user);
}

namespace peekora {
// Whether the system library of the emulated version has the call `name` that the runtime
// exports: SHCreateItemFromParsingName came with version 6.0. Programs that look calls up by name
// at run time ask this, so they see the system they run on.
PEEKORA_API bool PlatformExportPresent(const char* name);

// Why the calling thread's last LoadLibraryW failed, in the dynamic linker's words: the file or
// dependency that is missing, the symbol left unresolved, a file that is no library. Empty after a
// load that succeeded. The system keeps only a code (GetLastError); this keeps what Linux knows.
PEEKORA_API std::string LastLoadLibraryError();

// The processor time the calling thread has spent so far, kernel and user mode together.
inline std::chrono::nanoseconds ThreadProcessorTime() {
    FILETIME kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), nullptr, nullptr, &kernel, &user)) return {};
    return std::chrono::nanoseconds((FileTimeToInt64(kernel) + FileTimeToInt64(user)) * 100);
}

// How long the calling thread has waited, ready to run, for a processor so far: the time a busy
// machine or a low priority took from it, as opposed to the time it worked or waited for its input.
// Zero where the system keeps no such record.
PEEKORA_API std::chrono::nanoseconds ThreadProcessorWait();

// A limit on the processor time the calling thread spends from now on, with a wall-clock backstop
// for waits that spend none (a read that blocks). On a busy machine, or at a low priority (as
// thumbnail services run their thumbnailers), a thread gets less of the processor and its work
// takes longer in wall time without costing more; so the backstop does not count the time the
// thread waited for a processor, and work bounded this way ends late there instead of failing.
// Check it on the thread that made it.
class ThreadTimeLimit {
public:
    // The backstop is five times the processor time.
    explicit ThreadTimeLimit(std::chrono::milliseconds processorTime) : ThreadTimeLimit(processorTime, 5 * processorTime) {}
    ThreadTimeLimit(std::chrono::milliseconds processorTime, std::chrono::milliseconds wallTime)
        : processorEnd_(ThreadProcessorTime() + processorTime),
          wallEnd_(std::chrono::steady_clock::now() + wallTime),
          waitAtStart_(ThreadProcessorWait()),
          nextProcessorCheck_(std::chrono::steady_clock::now() + processorTime) {}
    // Cheap enough to ask in a loop. A thread spends at most one second of processor time, or of
    // time not waiting for a processor, per second; so the thread's records (a system call, a file)
    // are read again only once enough wall time has gone by for the rest of either to be spent.
    bool Passed() const {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextProcessorCheck_) {
            const std::chrono::nanoseconds spent = ThreadProcessorTime();
            if (spent >= processorEnd_) return true;
            nextProcessorCheck_ = now + (processorEnd_ - spent);
        }
        if (now >= nextWallCheck_) {
            // Past the backstop, the waiting for a processor is looked up and taken off.
            const auto notWaiting = now - (ThreadProcessorWait() - waitAtStart_);
            if (notWaiting >= wallEnd_) return true;
            nextWallCheck_ = now + (wallEnd_ - notWaiting);
        }
        return false;
    }

private:
    std::chrono::nanoseconds processorEnd_;
    std::chrono::steady_clock::time_point wallEnd_;
    std::chrono::nanoseconds waitAtStart_;
    mutable std::chrono::steady_clock::time_point nextProcessorCheck_;
    mutable std::chrono::steady_clock::time_point nextWallCheck_ = wallEnd_;
};
}  // namespace peekora

// A shared library's entry point: DllMain (module, DLL_PROCESS_ATTACH, null) is called when the
// library is loaded, and with DLL_PROCESS_DETACH when it is unloaded. Put this once in a library.
#define PEEKORA_DLL_ENTRY_POINT(DllMainFunction)                                              \
    __attribute__((constructor)) static void PeekoraLibraryAttach() {                         \
        HMODULE module = nullptr;                                                             \
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |                           \
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,                  \
                           reinterpret_cast<LPCWSTR>(&PeekoraLibraryAttach), &module);        \
        DllMainFunction(module, DLL_PROCESS_ATTACH, nullptr);                                 \
    }                                                                                         \
    __attribute__((destructor)) static void PeekoraLibraryDetach() {                          \
        HMODULE module = nullptr;                                                             \
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |                           \
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,                  \
                           reinterpret_cast<LPCWSTR>(&PeekoraLibraryDetach), &module);        \
        DllMainFunction(module, DLL_PROCESS_DETACH, nullptr);                                 \
    }
