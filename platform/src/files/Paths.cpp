// The machine root and the mapping between platform paths ("C:\...") and native paths.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>

#include "platform/fileapi.h"

namespace peekora {
namespace {

// Trailing '/' characters are removed, but a lone "/" is kept so that the root stays a path. For
// example, "/home/u//" becomes "/home/u" and "/" stays "/". An empty string stays empty.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Only ASCII letters are accepted, so the later lowering and cast to char in NativePath produce a
// single byte that matches the letter.
bool IsAsciiLetter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

}  // namespace

// The environment is read on every call, so NativePath and PlatformPath both follow a changed
// variable at once.
std::string MachineRoot() {
    // A non-empty PEEKORA_ROOT is used as it is, with no "/peekora" added.
    if (const char* root = std::getenv("PEEKORA_ROOT"); root && *root) return WithoutTrailingSlashes(root);
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        data = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // An unset or empty HOME falls back to "/tmp". For example, HOME=/home/u with no
        // XDG_DATA_HOME gives "/home/u/.local/share/peekora".
        data = std::string(home && *home ? home : "/tmp") + "/.local/share";
    }
    return WithoutTrailingSlashes(data) + "/peekora";
}

std::string SystemRoot() {
    // Unlike MachineRoot, a PEEKORA_MACHINE_ROOT that is set but empty is honoured and yields ""
    // (no system root); only an unset variable falls through to the library location.
    if (const char* root = std::getenv("PEEKORA_MACHINE_ROOT")) return *root ? WithoutTrailingSlashes(root) : "";
    // The installation's data folder, found from where this library was loaded: the relative
    // path is fixed by the install layout, so a tree installed anywhere finds its own.
    const std::string folder = RuntimeLibraryFolder();
    // An empty folder means the library file could not be found, and then the result is "" as
    // well.
    return folder.empty() ? "" : WithoutTrailingSlashes(folder + "/" + PEEKORA_SYSTEM_ROOT_FROM_LIBDIR);
}

std::string RuntimeLibraryFile() {
    Dl_info info{};
    // dladdr on the address of this very function names the shared object that holds this code,
    // not the main executable. A failure gives "".
    if (dladdr(reinterpret_cast<void*>(&RuntimeLibraryFile), &info) == 0 || info.dli_fname == nullptr) return "";
    // realpath resolves symlinks so the folder is the real install location. With a null buffer it
    // returns malloc'd memory, which is copied and then freed.
    char* resolved = realpath(info.dli_fname, nullptr);
    if (resolved == nullptr) return "";
    std::string file = resolved;
    std::free(resolved);
    return file;
}

std::string RuntimeLibraryFolder() {
    const std::string library = RuntimeLibraryFile();
    const size_t slash = library.rfind('/');
    // The max with 1 keeps "/" for a library in the root directory: "/libx.so" gives "/" rather
    // than "", and "/opt/p/lib/libx.so" gives "/opt/p/lib".
    return slash == std::string::npos ? "" : library.substr(0, std::max<size_t>(slash, 1));
}

std::string PlatformLibraryFile(const std::wstring& name) {
    static constexpr const wchar_t* kRuntimeModules[] = {L"shell32.dll", L"user32.dll", L"kernel32.dll",
                                                         L"ole32.dll", L"advapi32.dll"};
    std::wstring lower = name;
    // The name is lowered before comparison, so "KERNEL32.DLL" matches. Each listed module maps to
    // the runtime library's own file, and any other name gives "".
    for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    for (const wchar_t* module : kRuntimeModules) {
        if (lower == module) return RuntimeLibraryFile();
    }
    return "";
}

// "X:" or "X:\..." (either slash) maps to $PEEKORA_ROOT/drive_x/...; anything else is kept as it is.
std::string NativePath(const std::wstring& path) {
    // "C:foo" (no separator after the colon) is not treated as a drive path and passes through
    // unchanged.
    const bool drivePath = path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == L':' &&
                           (path.size() == 2 || path[2] == L'\\' || path[2] == L'/');
    if (!drivePath) return ToUtf8(path);
    std::string native = MachineRoot() + "/drive_";
    // The drive letter is lowered, so "C:" and "c:" map to the same "drive_c" folder.
    native.push_back(static_cast<char>(std::towlower(path[0])));
    std::wstring rest = path.substr(2);
    for (auto& c : rest) {
        if (c == L'\\') c = L'/';
    }
    // Collapse repeated separators so "C:\\a" and "C:\a" name the same file.
    std::string restUtf8 = ToUtf8(rest);
    // A '/' is skipped when native already ends in '/'. This works on bytes because 0x2F never
    // occurs inside a multibyte UTF-8 sequence, and escaped bytes are 0x80 or above. For example,
    // "C:\\a\" gives ".../drive_c/a".
    for (char c : restUtf8) {
        if (c == '/' && native.back() == '/') continue;
        native.push_back(c);
    }
    // "C:" and "C:\" both end as ".../drive_c".
    return WithoutTrailingSlashes(native);
}

std::string NativePath(LPCWSTR path) {
    // A null pointer gives an empty string.
    return path ? NativePath(std::wstring(path)) : std::string();
}

std::wstring PlatformPath(const std::string& nativePath) {
    const std::string prefix = MachineRoot() + "/drive_";
    // Exactly one lowercase letter must follow "drive_", then the end or '/'. So ".../drive_cd/x"
    // or ".../drive_C" stays a plain native path.
    if (nativePath.size() > prefix.size() && nativePath.compare(0, prefix.size(), prefix) == 0) {
        const char letter = nativePath[prefix.size()];
        const size_t after = prefix.size() + 1;
        if (letter >= 'a' && letter <= 'z' && (nativePath.size() == after || nativePath[after] == '/')) {
            std::wstring result;
            result.push_back(static_cast<wchar_t>(letter - 'a' + 'A'));
            result += L":\\";
            // The min keeps the start within bounds. ".../drive_c" gives "C:\", and
            // ".../drive_c/a/b" gives "C:\a\b".
            std::wstring rest = FromUtf8(nativePath.substr(std::min(after + 1, nativePath.size())));
            for (auto& c : rest) {
                if (c == L'/') c = L'\\';
            }
            return result + rest;
        }
    }
    // Paths outside the drive folders come back only UTF-8 decoded.
    return FromUtf8(nativePath);
}

int64_t UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds) {
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
    // FILETIME counts 100-nanosecond intervals from its own epoch, which lies
    // kSecondsFrom1601To1970 seconds before the Unix epoch. For example, (0, 0) gives
    // 116444736000000000. Nanoseconds below 100 are truncated.
    return (seconds + kSecondsFrom1601To1970) * 10'000'000LL + nanoseconds / 100;
}

}  // namespace peekora
