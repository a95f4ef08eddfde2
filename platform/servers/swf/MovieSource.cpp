// Reading a movie's bytes. Nothing is sized by what the movie says of itself: the buffer grows
// with what really arrives, and stops at the movie size limit.
#include "MovieSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "SwfLimits.h"
#include "platform/fileapi.h"

namespace swf {
namespace {

constexpr size_t kPiece = 256 * 1024;

// Reads pieces with `read` (bytes asked -> bytes got, or -1) until `limit` bytes, the end, or
// the load time.
template <typename ReadPiece>
bool ReadPieces(size_t limit, std::vector<uint8_t>* bytes, ReadPiece read) {
    const Deadline deadline(kLoadTime);
    bytes->clear();
    // Room for what is expected, so the bytes are not moved as they arrive (only address space
    // until they are written).
    bytes->reserve(limit);
    while (bytes->size() < limit) {
        if (deadline.Passed()) return false;
        const size_t want = std::min(kPiece, limit - bytes->size());
        const size_t at = bytes->size();
        bytes->resize(at + want);
        const long got = read(bytes->data() + at, want);
        if (got < 0) return false;
        bytes->resize(at + static_cast<size_t>(got));
        if (got == 0) break;
    }
    return true;
}

// Closes a descriptor on every path.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

HRESULT ReadMovieStream(IStream* stream, std::vector<uint8_t>* bytes) {
    if (stream == nullptr) return E_POINTER;
    uint8_t head[8] = {};
    ULONG got = 0;
    if (FAILED(stream->Read(head, 4, &got)) || got != 4) return E_FAIL;
    if (FAILED(stream->Read(head + 4, 4, &got)) || got != 4) return E_FAIL;
    const uint32_t mark = head[0] | (head[1] << 8) | (head[2] << 16) | (uint32_t{head[3]} << 24);
    const uint32_t length = head[4] | (head[5] << 8) | (head[6] << 16) | (uint32_t{head[7]} << 24);
    if (mark != kStreamMark || length == 0) return E_FAIL;
    const bool read = ReadPieces(std::min<size_t>(length, kMaxMovieBytes), bytes, [&](uint8_t* to, size_t want) {
        ULONG count = 0;
        const HRESULT hr = stream->Read(to, static_cast<ULONG>(want), &count);
        return FAILED(hr) ? -1L : static_cast<long>(std::min<ULONG>(count, static_cast<ULONG>(want)));
    });
    return read && !bytes->empty() ? S_OK : E_FAIL;
}

HRESULT ReadMovieFile(const std::wstring& path, std::vector<uint8_t>* bytes) {
    if (path.empty() || path.find(L"://") != std::wstring::npos) return E_INVALIDARG;
    const std::string native = peekora::NativePath(path);
    // Non-blocking, so that a pipe or device given by name never holds the open.
    FileDescriptor file{open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    struct stat status {};
    if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    const size_t expected = static_cast<size_t>(std::clamp<off_t>(status.st_size, 0, kMaxMovieBytes));
    const bool read = ReadPieces(expected, bytes, [&](uint8_t* to, size_t want) {
        const ssize_t count = ::read(file.fd, to, want);
        return count < 0 ? -1L : static_cast<long>(count);
    });
    return read && !bytes->empty() ? S_OK : E_FAIL;
}

}  // namespace swf
