// Files and folders. Platform paths "C:\..." map below $PEEKORA_ROOT/drive_c (backslashes
// become slashes); POSIX paths pass through unchanged.
#pragma once

#include "platform/handles.h"

#include <string>

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;  // Linux: the birth time when the file system keeps one, else the change time
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

struct SECURITY_ATTRIBUTES;

extern "C" {
// ERROR_ALREADY_EXISTS when the folder is there, ERROR_PATH_NOT_FOUND without its parent.
PEEKORA_API BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES* security);
PEEKORA_API BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, void* info);
PEEKORA_API DWORD GetFileAttributesW(LPCWSTR path);

// Only what the system needs: read access to an existing file (OPEN_EXISTING).
PEEKORA_API HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                               DWORD disposition, DWORD flags, HANDLE templateFile);
PEEKORA_API BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
PEEKORA_API BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
PEEKORA_API BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
}

namespace peekora {
// $PEEKORA_ROOT, by default ${XDG_DATA_HOME:-$HOME/.local/share}/peekora (UTF-8, no trailing slash).
PEEKORA_API std::string MachineRoot();
// The installation's machine-wide root, holding a registry every user reads after their own:
// $PEEKORA_MACHINE_ROOT when set (empty: none), else share/peekora of the installed tree this
// runtime library belongs to. Nothing here ever writes to it but an explicit system-wide setup.
PEEKORA_API std::string SystemRoot();
// The folder this runtime library was loaded from (resolved), where the handler libraries lie
// beside it, in the build tree as in an installed tree; empty when it cannot be told.
PEEKORA_API std::string RuntimeLibraryFolder();
// The runtime library's own file (resolved); empty when it cannot be told.
PEEKORA_API std::string RuntimeLibraryFile();
// The file that loading a platform system library by name gives ("shell32.dll", "user32.dll",
// ... in any letter case): this runtime library, which exports the calls the system looks up in
// them. Empty for any other name.
PEEKORA_API std::string PlatformLibraryFile(const std::wstring& name);
// The native (UTF-8) path of a platform path, for SQLite, FFmpeg and the C library.
PEEKORA_API std::string NativePath(LPCWSTR path);
PEEKORA_API std::string NativePath(const std::wstring& path);
// The platform path of a native path: below the C: drive it becomes "C:\...", else it is kept.
PEEKORA_API std::wstring PlatformPath(const std::string& nativePath);

// UTF-8 <-> wide text. A byte that is not part of valid UTF-8 (file names are bytes) becomes
// U+DC00 + byte and turns back into that byte, so any native path survives the round trip.
PEEKORA_API std::string ToUtf8(const std::wstring& text);
PEEKORA_API std::string ToUtf8(LPCWSTR text);
PEEKORA_API std::wstring FromUtf8(const std::string& text);
// UTF-16 code units <-> wide text (for the registry and stored data). Always valid UTF-16:
// lone surrogates, those byte escapes among them, become U+FFFD.
PEEKORA_API std::u16string ToUtf16(const std::wstring& text);
PEEKORA_API std::wstring FromUtf16(const std::u16string& text);

// Unix seconds and nanoseconds -> FILETIME count.
PEEKORA_API int64_t UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds);
}  // namespace peekora
