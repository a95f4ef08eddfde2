// File-backed stream for thumbnail requests.
#include "FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "platform/fileapi.h"

namespace peekora {
namespace {

// Converts a POSIX timestamp, keeping its nanoseconds, into the FILETIME form that Stat reports.
FILETIME ToFileTime(const struct timespec& t) {
    return Int64ToFileTime(UnixTimeToFileTime(t.tv_sec, t.tv_nsec));
}

}  // namespace

// The caller owns the returned stream. With reportName false the name stays empty, so Stat never
// reports one.
FileStream* FileStream::Open(const std::wstring& path, bool reportName, int* error) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
    int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    struct stat st {};
    // A failed fstat leaves st zeroed, which is not a directory, so that case reports EINVAL. A
    // directory reports EISDIR, and a FIFO, socket or device reports EINVAL.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return nullptr;
    }
    // Clears O_NONBLOCK again so that later reads of the regular file are ordinary reads.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::wstring name = reportName ? path : std::wstring();
    // The nothrow form turns an allocation failure into ENOMEM instead of an exception. The
    // descriptor is then closed here, since no object owns it.
    auto* stream = new (std::nothrow) FileStream(fd, std::move(name));
    if (!stream) {
        ::close(fd);
        *error = ENOMEM;
    }
    return stream;
}

FileStream::~FileStream() {
    ::close(fd_);
}

// Reads with pread at position_, so the descriptor's own offset is never used and Seek only moves
// position_. Short reads are looped, EINTR is retried, and end of file stops early: a 100-byte
// file read at 90 for 20 bytes yields 10 bytes and S_FALSE.
HRESULT FileStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    ULONG total = 0;
    while (total < cb) {
        ssize_t n = ::pread(fd_, static_cast<char*>(pv) + total, cb - total, position_);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (pcbRead) *pcbRead = total;
            return STG_E_ACCESSDENIED;
        }
        if (n == 0) break;
        total += static_cast<ULONG>(n);
        position_ += n;
    }
    if (pcbRead) *pcbRead = total;
    return total == cb ? S_OK : S_FALSE;
}

HRESULT FileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
    int64_t base;
    switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = position_;
            break;
        case STREAM_SEEK_END: {
            struct stat st {};
            if (fstat(fd_, &st) != 0) return STG_E_ACCESSDENIED;
            base = st.st_size;
            break;
        }
        default:
            return STG_E_INVALIDFUNCTION;
    }
    int64_t target;
    // Rejects a sum that overflows int64 or lands before the start. A position past the end is
    // allowed, and later reads then give 0 bytes. Example: STREAM_SEEK_END on a 1000-byte file
    // with move -200 gives 800.
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
    position_ = target;
    if (newPosition) newPosition->QuadPart = static_cast<ULONGLONG>(position_);
    return S_OK;
}

HRESULT FileStream::Stat(STATSTG* stat, DWORD statFlag) {
    if (!stat) return STG_E_INVALIDPOINTER;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return STG_E_ACCESSDENIED;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(st.st_size);
    stat->mtime = ToFileTime(st.st_mtim);
    stat->atime = ToFileTime(st.st_atim);
    // The birth time where the file system keeps one, else the change time, as the runtime's
    // own file attributes report it.
    stat->ctime = ToFileTime(st.st_ctim);
    struct statx sx {};
    // An empty path with AT_EMPTY_PATH asks about the open descriptor itself. The mask check
    // covers file systems that keep no birth time, which leave the ctime set above.
    if (statx(fd_, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        stat->ctime = Int64ToFileTime(UnixTimeToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec));
    stat->grfMode = STGM_READ;
    if (!name_.empty() && !(statFlag & STATFLAG_NONAME)) {
        // Counts the terminator, so the copy below ends the name; the caller frees the name with
        // CoTaskMemFree.
        size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
        stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!stat->pwcsName) return STG_E_INSUFFICIENTMEMORY;
        std::memcpy(stat->pwcsName, name_.c_str(), bytes);
    }
    return S_OK;
}

}  // namespace peekora
