// Files and folders over the C library: attributes, folder creation and read-only file handles.
#include "platform/fileapi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "base/Directories.h"

namespace {

// The object behind each file HANDLE. LookupFile checks the magic tag, and CloseHandle clears it.
struct FileObject {
    static constexpr uint32_t kMagic = 0x46494C31;  // "FIL1"
    uint32_t magic = kMagic;
    int fd = -1;
};

// The live handles. A HANDLE is dereferenced only after it is found in this set, so unknown
// pointers are refused without being read.
std::mutex gFilesMutex;
std::unordered_set<const void*> gFiles;

// Matches a letter, a colon, then either the end or a separator: "C:" and "c:\x" match, "C:x" does
// not.
bool IsDrivePath(LPCWSTR path) {
    const wchar_t c = path[0];
    return ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) && path[1] == L':' &&
           (path[2] == L'\0' || path[2] == L'\\' || path[2] == L'/');
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The platform's code for a failed path operation: a missing file in an existing folder is
// "file not found", a missing folder on the way is "path not found".
DWORD ErrorFromErrno(int error, const std::string& path) {
    switch (error) {
        case ENOENT: {
            struct stat st {};
            // With /tmp present, "/tmp/missing" gives file not found, while "/nope/x" gives path
            // not found.
            return stat(ParentOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                                 : ERROR_PATH_NOT_FOUND;
        }
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            // Any other errno, such as EACCES or EROFS, is reported as access denied.
            return ERROR_ACCESS_DENIED;
    }
}

struct FileFacts {
    bool directory = false;
    bool readOnly = false;
    uint64_t size = 0;
    int64_t created = 0;
    int64_t accessed = 0;
    int64_t written = 0;
};

int64_t ToFileTime(const statx_timestamp& t) {
    return peekora::UnixTimeToFileTime(t.tv_sec, t.tv_nsec);
}

// statx on a path (dirfd AT_FDCWD) or on an open descriptor (empty path); errno on failure.
bool ReadFacts(int dirfd, const char* path, int flags, FileFacts* facts) {
    struct statx sx {};
    // The birth time is requested, but only stx_mask tells whether the file system filled it in.
    if (statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    facts->directory = S_ISDIR(sx.stx_mode);
    // Read-only means the owner's write bit is clear, whoever the caller is.
    facts->readOnly = (sx.stx_mode & S_IWUSR) == 0;
    facts->size = sx.stx_size;
    facts->created = ToFileTime((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime);
    facts->accessed = ToFileTime(sx.stx_atime);
    facts->written = ToFileTime(sx.stx_mtime);
    return true;
}

DWORD AttributesOf(const FileFacts& facts) {
    DWORD attributes = 0;
    if (facts.directory) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (facts.readOnly) attributes |= FILE_ATTRIBUTE_READONLY;
    // NORMAL is used only when no other attribute applies.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

FileObject* LookupFile(HANDLE handle) {
    std::lock_guard lock(gFilesMutex);
    // Membership is checked under the lock before the pointer is ever dereferenced.
    if (!handle || handle == INVALID_HANDLE_VALUE || !gFiles.count(handle)) return nullptr;
    auto* file = static_cast<FileObject*>(handle);
    return file->magic == FileObject::kMagic ? file : nullptr;
}

}  // namespace

extern "C" {

// A drive path creates its drive folder below $PEEKORA_ROOT on demand.
BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES*) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    try {
        const std::string native = peekora::NativePath(path);
        if (IsDrivePath(path)) {
            std::string drive = peekora::MachineRoot() + "/drive_";
            // OR-ing with 0x20 lowers an ASCII letter: 'C' (0x43) becomes 'c' (0x63), and a
            // lowercase letter is unchanged. The drive folder and its parents are made before
            // mkdir runs.
            drive.push_back(static_cast<char>(path[0] | 0x20));
            peekora::MakeDirectories(drive);
        }
        // Only the last component is created. An existing folder gives EEXIST, reported as already
        // exists, and a missing parent gives ENOENT, reported as path not found.
        if (mkdir(native.c_str(), 0755) != 0) {
            SetLastError(ErrorFromErrno(errno, native));
            return FALSE;
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

// Linux: the creation time is the birth time when the file system keeps one, else the change time.
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, void* info) {
    // Only the standard information level is filled in.
    if (!path || !info || level != GetFileExInfoStandard) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        const std::string native = peekora::NativePath(path);
        FileFacts facts;
        if (!ReadFacts(AT_FDCWD, native.c_str(), 0, &facts)) {
            SetLastError(ErrorFromErrno(errno, native));
            return FALSE;
        }
        WIN32_FILE_ATTRIBUTE_DATA data{};
        data.dwFileAttributes = AttributesOf(facts);
        data.ftCreationTime = peekora::Int64ToFileTime(facts.created);
        data.ftLastAccessTime = peekora::Int64ToFileTime(facts.accessed);
        data.ftLastWriteTime = peekora::Int64ToFileTime(facts.written);
        // The size is split into two 32-bit halves, and a folder reports zero. For example, 5 GiB
        // (0x140000000) gives high 1 and low 0x40000000.
        data.nFileSizeHigh = facts.directory ? 0 : static_cast<DWORD>(facts.size >> 32);
        data.nFileSizeLow = facts.directory ? 0 : static_cast<DWORD>(facts.size);
        // The result is copied into the caller's untyped buffer.
        std::memcpy(info, &data, sizeof data);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

DWORD GetFileAttributesW(LPCWSTR path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Any failure answers INVALID_FILE_ATTRIBUTES, and the last error is left as
    // GetFileAttributesExW set it.
    return GetFileAttributesExW(path, GetFileExInfoStandard, &data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// Linux: only reading an existing regular file (GENERIC_READ, OPEN_EXISTING) is supported;
// sharing modes are not enforced.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD, HANDLE) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // A request that asks for write access, lacks read access or uses any other disposition is
    // refused before the path is touched.
    if (disposition != OPEN_EXISTING || (access & GENERIC_WRITE) || !(access & GENERIC_READ)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    try {
        const std::string native = peekora::NativePath(path);
        const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            SetLastError(ErrorFromErrno(errno, native));
            return INVALID_HANDLE_VALUE;
        }
        struct stat st {};
        // Folders, devices and pipes open successfully, so the type is checked on the open
        // descriptor, which is closed again when it is refused.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        auto* file = new FileObject;
        file->fd = fd;
        // If registration throws, the descriptor and object are released before rethrowing, and
        // the outer handler then reports out of memory.
        try {
            std::lock_guard lock(gFilesMutex);
            gFiles.insert(file);
        } catch (...) {
            close(fd);
            delete file;
            throw;
        }
        // The handle is the FileObject's own address.
        return file;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

// Linux: no overlapped reads.
BOOL ReadFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* read, void* overlapped) {
    // The count is zeroed first so that every failure reports zero bytes read.
    if (read) *read = 0;
    FileObject* file = LookupFile(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (overlapped || (!buffer && toRead)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    // The loop reads until the request is filled or the file ends, and retries on EINTR. Asking
    // for 100 bytes with 40 left returns TRUE with *read set to 40.
    while (total < toRead) {
        const ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + total, toRead - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (n == 0) break;  // end of file: a short read that succeeds
        total += static_cast<DWORD>(n);
    }
    if (read) *read = total;
    return TRUE;
}

BOOL GetFileTime(HANDLE handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    FileObject* file = LookupFile(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    FileFacts facts;
    // AT_EMPTY_PATH with an empty path makes statx describe the open descriptor itself.
    if (!ReadFacts(file->fd, "", AT_EMPTY_PATH, &facts)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (creation) *creation = peekora::Int64ToFileTime(facts.created);
    if (lastAccess) *lastAccess = peekora::Int64ToFileTime(facts.accessed);
    if (lastWrite) *lastWrite = peekora::Int64ToFileTime(facts.written);
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
    FileObject* file = LookupFile(handle);
    if (!file || !size) {
        // A valid handle with a null size gives invalid parameter, and an unknown handle gives
        // invalid handle.
        SetLastError(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    struct stat st {};
    if (fstat(file->fd, &st) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    size->QuadPart = st.st_size;
    return TRUE;
}

// Linux: file handles are the only kernel handles the runtime makes.
BOOL CloseHandle(HANDLE handle) {
    FileObject* file = nullptr;
    {
        std::lock_guard lock(gFilesMutex);
        // Erasing under the lock means that of two closes of the same handle, only one succeeds
        // and the other gets invalid handle.
        if (!handle || handle == INVALID_HANDLE_VALUE || gFiles.erase(handle) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        file = static_cast<FileObject*>(handle);
    }
    close(file->fd);
    // The tag is cleared before the object is freed.
    file->magic = 0;
    delete file;
    return TRUE;
}

}  // extern "C"
