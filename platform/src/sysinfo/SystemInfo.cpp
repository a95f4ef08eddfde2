// System version and modules: the version comes from $PEEKORA_WINDOWS_VERSION, modules are the
// shared objects of the process, named by their load address, loaded and freed with dlopen/dlclose.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "platform/fileapi.h"
#include "platform/sysinfo.h"

namespace {

// The platform's pseudo handle of the calling thread.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// A span of processor time in 100 ns units, as the platform counts thread times.
FILETIME FileTimeOfInterval(const timeval& span) {
    return peekora::Int64ToFileTime(int64_t{span.tv_sec} * 10000000 + int64_t{span.tv_usec} * 10);
}

struct Version {
    DWORD major;
    DWORD minor;
};

// "major.minor" with small decimal numbers; anything else is not a version.
bool ParseVersion(const char* text, Version* version) {
    if (!text) return false;
    char* end = nullptr;
    const unsigned long major = std::strtoul(text, &end, 10);
    if (end == text || *end != '.' || major > 99 || text[0] < '0' || text[0] > '9') return false;
    const char* minorText = end + 1;
    const unsigned long minor = std::strtoul(minorText, &end, 10);
    if (end == minorText || *end != '\0' || minor > 99 || minorText[0] < '0' || minorText[0] > '9') return false;
    *version = {static_cast<DWORD>(major), static_cast<DWORD>(minor)};
    return true;
}

DWORD BuildNumberOf(const Version& v) {
    struct Known {
        DWORD major, minor, build;
    };
    static constexpr Known kKnown[] = {{5, 1, 2600}, {5, 2, 3790}, {6, 0, 6002},  {6, 1, 7601},
                                       {6, 2, 9200}, {6, 3, 9600}, {10, 0, 19045}};
    for (const auto& k : kKnown) {
        if (k.major == v.major && k.minor == v.minor) return k.build;
    }
    return 0;
}

struct ModuleSearch {
    // In: the base address wanted, or a file name to match. Out: base and path of the module.
    uintptr_t base = 0;
    const char* name = nullptr;
    uintptr_t foundBase = 0;
    std::string path;
    bool found = false;
    bool program = false;  // the module found is the program itself
};

// The address where an object's first loaded segment is mapped, as dladdr's dli_fbase reports.
uintptr_t MapStart(const dl_phdr_info* info) {
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest) {
            lowest = info->dlpi_phdr[i].p_vaddr;
        }
    }
    if (lowest == UINTPTR_MAX) lowest = 0;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return (info->dlpi_addr + lowest) & ~(page - 1);
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string LowerAscii(std::string s) {
    for (auto& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// "ReelThumb.dll", "libReelThumb.so" and "ReelThumb.so" all name the library ReelThumb.
std::string Stem(std::string fileName) {
    fileName = LowerAscii(fileName);
    if (const size_t slash = fileName.find_last_of("/\\"); slash != std::string::npos) fileName.erase(0, slash + 1);
    if (const size_t dot = fileName.find('.'); dot != std::string::npos) fileName.erase(dot);
    if (fileName.rfind("lib", 0) == 0 && fileName.size() > 3) fileName.erase(0, 3);
    return fileName;
}

int VisitModule(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    const uintptr_t start = MapStart(info);
    const bool program = !info->dlpi_name || !*info->dlpi_name;
    std::string path = program ? ExecutablePath() : std::string(info->dlpi_name);
    bool match = false;
    if (search->name) {
        match = !path.empty() && Stem(path) == Stem(search->name);
    } else {
        match = start == search->base;
    }
    if (!match) return 0;
    search->found = true;
    search->foundBase = start;
    search->path = std::move(path);
    search->program = program;
    return 1;
}

// The load address of the object a dynamic-linker handle names; 0 when it is not found.
uintptr_t BaseOfHandle(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return 0;
    struct Wanted {
        ElfW(Addr) address;
        const char* name;
        uintptr_t base;
    } wanted{map->l_addr, map->l_name ? map->l_name : "", 0};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* w = static_cast<Wanted*>(data);
            const char* name = info->dlpi_name ? info->dlpi_name : "";
            if (info->dlpi_addr != w->address || std::strcmp(name, w->name) != 0) return 0;
            w->base = MapStart(info);
            return 1;
        },
        &wanted);
    return wanted.base;
}

// A dynamic-linker handle of the module loaded at `module`, holding a reference of its own that
// the caller drops with dlclose; null when no module is loaded there. Nothing is loaded anew.
void* OpenLoadedModule(HMODULE module) {
    if (!module) return nullptr;
    ModuleSearch search;
    search.base = reinterpret_cast<uintptr_t>(module);
    dl_iterate_phdr(VisitModule, &search);
    if (!search.found) return nullptr;
    return dlopen(search.program ? nullptr : search.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

// The dynamic linker's reason for the calling thread's last failed LoadLibraryW.
thread_local std::string lastLoadFailure;

}  // namespace

extern "C" {

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Version version{6, 1};
    ParseVersion(std::getenv("PEEKORA_WINDOWS_VERSION"), &version);
    info->dwMajorVersion = version.major;
    info->dwMinorVersion = version.minor;
    info->dwBuildNumber = BuildNumberOf(version);
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

// Linux: the handle is the module's load address; no reference is taken (PIN and
// UNCHANGED_REFCOUNT change nothing). Without FROM_ADDRESS, a null name is the program and
// a name matches a loaded library by its stem ("X.dll" finds libX.so).
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        Dl_info info{};
        if (!name || dladdr(reinterpret_cast<const void*>(name), &info) == 0 || !info.dli_fbase) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        *module = static_cast<HMODULE>(info.dli_fbase);
        return TRUE;
    }
    ModuleSearch search;
    std::string wanted;
    if (name) {
        try {
            wanted = peekora::ToUtf8(name);
        } catch (...) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        search.name = wanted.c_str();
    }
    if (!name) {
        // The program is the first object the dynamic linker reports.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                *static_cast<uintptr_t*>(data) = MapStart(info);
                return 1;
            },
            &search.foundBase);
        search.found = search.foundBase != 0;
    } else {
        dl_iterate_phdr(VisitModule, &search);
    }
    if (!search.found) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    *module = reinterpret_cast<HMODULE>(search.foundBase);
    return TRUE;
}

// Linux: dlopen with RTLD_NOW | RTLD_LOCAL (every symbol bound at once, none offered to later
// libraries); a C:\ path is mapped to its file, and a bare name is searched by the dynamic linker.
// The handle is the library's load address, as GetModuleHandleExW gives it.
HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path;
    try {
        path = peekora::NativePath(fileName);
        lastLoadFailure.clear();
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            lastLoadFailure = reason ? reason : path + ": cannot be loaded";
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        const uintptr_t base = BaseOfHandle(handle);
        if (base == 0) {
            dlclose(handle);
            lastLoadFailure = path + ": the dynamic linker reports no load address";
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        return reinterpret_cast<HMODULE>(base);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Linux: the symbol is looked up in the module and the libraries it depends on.
FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* handle = OpenLoadedModule(module);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* address = dlsym(handle, name);
    dlclose(handle);
    if (!address) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module) {
    void* handle = OpenLoadedModule(module);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    dlclose(handle);  // the reference OpenLoadedModule took
    if (dlclose(handle) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Linux: the path is the shared object's file as loaded (files below the C: drive are given
// as "C:\..." paths).
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD chars) {
    std::wstring path;
    try {
        std::string native;
        if (!module) {
            native = ExecutablePath();
        } else {
            ModuleSearch search;
            search.base = reinterpret_cast<uintptr_t>(module);
            dl_iterate_phdr(VisitModule, &search);
            if (search.found) native = search.path;
        }
        if (native.empty()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        if (native[0] != '/') {
            if (char* resolved = realpath(native.c_str(), nullptr)) {
                native = resolved;
                std::free(resolved);
            }
        }
        path = peekora::PlatformPath(native);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (!buffer || chars == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= chars) {
        std::wmemcpy(buffer, path.data(), chars - 1);
        buffer[chars - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return chars;
    }
    std::wmemcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

BOOL DisableThreadLibraryCalls(HMODULE) {
    return TRUE;
}

HANDLE GetCurrentThread() {
    return kCurrentThread;
}

BOOL GetThreadTimes(HANDLE thread, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user) {
    rusage usage{};
    if (thread != kCurrentThread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (getrusage(RUSAGE_THREAD, &usage) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    for (FILETIME* zero : {creation, exit})
        if (zero) *zero = FILETIME{};
    if (kernel) *kernel = FileTimeOfInterval(usage.ru_stime);
    if (user) *user = FileTimeOfInterval(usage.ru_utime);
    return TRUE;
}

}  // extern "C"

namespace peekora {

std::chrono::nanoseconds ThreadProcessorWait() {
    // The scheduler's record of the thread: time on a processor, time waiting on a run queue and
    // time slices, in nanoseconds, on one line.
    const int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char line[128];
    const ssize_t size = read(fd, line, sizeof line - 1);
    close(fd);
    if (size <= 0) return {};
    line[size] = '\0';
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(line, "%llu %llu", &running, &waiting) != 2) return {};
    return std::chrono::nanoseconds(static_cast<int64_t>(waiting));
}

std::string LastLoadLibraryError() {
    return lastLoadFailure;
}

bool PlatformExportPresent(const char* name) {
    struct Introduced {
        const char* name;
        Version since;
    };
    static constexpr Introduced kIntroduced[] = {{"SHCreateItemFromParsingName", {6, 0}}};
    if (!name) return false;
    Version version{6, 1};
    ParseVersion(std::getenv("PEEKORA_WINDOWS_VERSION"), &version);
    for (const Introduced& call : kIntroduced) {
        if (std::strcmp(call.name, name) != 0) continue;
        return version.major > call.since.major ||
               (version.major == call.since.major && version.minor >= call.since.minor);
    }
    return true;
}

}  // namespace peekora
