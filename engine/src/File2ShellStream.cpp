// File2ShellStream on a POSIX file descriptor. Reads go through pread at the stream's own
// position; the end-of-file, failed and bad states decide the result codes.
#include "File2ShellStream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "platform/fileapi.h"

File2ShellStream::File2ShellStream(const std::wstring& path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; fstat then refuses
    // everything but a regular file.
    const std::string native = peekora::NativePath(path);
    fd_ = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd_);
        fd_ = -1;
    }
    failed_ = fd_ < 0;
}

File2ShellStream::~File2ShellStream() {
    if (fd_ >= 0) close(fd_);
}

// The result after a read or a move: end of file is reported once and cleared with the other
// transient state; a failed or bad stream denies access.
HRESULT File2ShellStream::StateResult() {
    if (endOfFile_) {
        endOfFile_ = false;
        return S_FALSE;
    }
    return (failed_ || bad_) ? STG_E_ACCESSDENIED : S_OK;
}

HRESULT File2ShellStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (!pcbRead) return STG_E_INVALIDPOINTER;
    *pcbRead = 0;
    if (bad_) return STG_E_INVALIDPOINTER;
    if (failed_ || cb == 0) return StateResult();
    if (!pv) return STG_E_INVALIDPOINTER;
    auto* out = static_cast<uint8_t*>(pv);
    ULONG delivered = 0;
    while (delivered < cb) {
        const ssize_t n = pread(fd_, out + delivered, cb - delivered, static_cast<off_t>(position_));
        if (n < 0) {
            if (errno == EINTR) continue;
            bad_ = true;
            break;
        }
        if (n == 0) {
            endOfFile_ = true;
            break;
        }
        delivered += static_cast<ULONG>(n);
        position_ += n;
    }
    *pcbRead = delivered;
    return StateResult();
}

HRESULT File2ShellStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
    if (origin > STREAM_SEEK_END) return E_INVALIDARG;
    if (bad_) return STG_E_INVALIDPOINTER;
    if (!failed_) {
        int64_t base = 0;
        if (origin == STREAM_SEEK_CUR) {
            base = position_;
        } else if (origin == STREAM_SEEK_END) {
            struct stat info {};
            if (fstat(fd_, &info) != 0) {
                failed_ = true;
            } else {
                base = info.st_size;
            }
        }
        const int64_t offset = move.QuadPart;
        int64_t target = 0;
        if (!failed_ && (__builtin_add_overflow(base, offset, &target) || target < 0 ||
                         target > std::numeric_limits<off_t>::max())) {
            failed_ = true;
        }
        if (!failed_) position_ = target;
    }
    if (newPosition) newPosition->QuadPart = failed_ ? ~0ull : static_cast<uint64_t>(position_);
    return StateResult();
}

IStream* CreateFile2ShellStream(const std::wstring& path) {
    try {
        return new File2ShellStream(path);
    } catch (...) {
        return nullptr;
    }
}
