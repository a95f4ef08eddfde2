// The memory stream: reads and writes at a position that may pass the end (writing there fills
// the gap with zeros), with a size limit so that no caller can make it allocate without bound.
#include "shell/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/shell.h"

namespace peekora::shell {

// The stream owns a copy of the bytes; a null pointer or a zero size gives an empty stream, with
// the position at 0.
MemoryStream::MemoryStream(const BYTE* data, UINT size) {
    if (data && size) data_.assign(data, data + size);
}

HRESULT MemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pcbRead) *pcbRead = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    // Seek and SetSize can leave position_ at or past the end, so `available` is 0 there and the
    // read copies nothing instead of reading out of range.
    const uint64_t available = position_ < data_.size() ? data_.size() - position_ : 0;
    const auto n = static_cast<ULONG>(std::min<uint64_t>(cb, available));
    if (n) std::memcpy(pv, data_.data() + position_, n);
    position_ += n;
    if (pcbRead) *pcbRead = n;
    // A short read, such as cb 10 with 4 bytes left, copies 4, moves the position by 4 and returns
    // S_FALSE.
    return n == cb ? S_OK : S_FALSE;
}

HRESULT MemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    // position_ stays at or below kMaxSize (2^31) and cb is below 2^32, so this sum cannot
    // overflow.
    const uint64_t end = position_ + cb;
    if (end > kMaxSize) return STG_E_INSUFFICIENTMEMORY;
    try {
        // Growing zero-fills the gap: with size 4, position 10 and cb 2, the size becomes 12 and
        // bytes 4 to 9 are zero.
        if (end > data_.size()) data_.resize(end);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    // memcpy may not be given a null pointer even for zero bytes, and data() of an empty vector
    // can be null.
    if (cb) std::memcpy(data_.data() + position_, pv, cb);
    position_ = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
}

HRESULT MemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
    int64_t base = 0;
    switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<int64_t>(position_);
            break;
        case STREAM_SEEK_END:
            base = static_cast<int64_t>(data_.size());
            break;
        default:
            return STG_E_INVALIDFUNCTION;
    }
    // Both terms are below 2^63 in magnitude only if checked: refuse overflow and negatives.
    int64_t target = 0;
    // With position 10, SEEK_CUR and a move of -20, the target is -10, so the call fails and the
    // position stays 10.
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0 ||
        static_cast<uint64_t>(target) > kMaxSize) {
        return STG_E_INVALIDFUNCTION;
    }
    position_ = static_cast<uint64_t>(target);
    if (newPosition) newPosition->QuadPart = position_;
    return S_OK;
}

HRESULT MemoryStream::SetSize(ULARGE_INTEGER newSize) {
    if (newSize.QuadPart > kMaxSize) return STG_E_INSUFFICIENTMEMORY;
    try {
        // Shrinking below position_ leaves the position past the end, where reads return nothing
        // and writes zero-fill up to it.
        data_.resize(newSize.QuadPart);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

HRESULT MemoryStream::CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) {
    if (read) read->QuadPart = 0;
    if (written) written->QuadPart = 0;
    if (!target) return STG_E_INVALIDPOINTER;
    const uint64_t available = position_ < data_.size() ? data_.size() - position_ : 0;
    uint64_t remaining = std::min<uint64_t>(cb.QuadPart, available);
    uint64_t copied = 0;
    uint64_t stored = 0;
    while (remaining > 0) {
        // Chunks of at most 2^30 bytes each fit a ULONG; a stream of at most 2^31 bytes needs no
        // more than two.
        const auto chunk = static_cast<ULONG>(std::min<uint64_t>(remaining, 1u << 30));
        ULONG n = 0;
        const HRESULT hr = target->Write(data_.data() + position_ + copied, chunk, &n);
        // `copied` counts the bytes handed to the target and `stored` counts what it reports
        // written, so the two differ when the target takes fewer.
        copied += chunk;
        stored += n;
        remaining -= chunk;
        if (FAILED(hr)) {
            // A failed chunk still counts as read, so the position moves past it.
            position_ += copied;
            if (read) read->QuadPart = copied;
            if (written) written->QuadPart = stored;
            return hr;
        }
    }
    position_ += copied;
    if (read) read->QuadPart = copied;
    if (written) written->QuadPart = stored;
    return S_OK;
}

// Writes go straight to data_, so there is nothing to commit or revert.
HRESULT MemoryStream::Commit(DWORD) {
    return S_OK;
}

HRESULT MemoryStream::Revert() {
    return S_OK;
}

HRESULT MemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

HRESULT MemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

HRESULT MemoryStream::Stat(STATSTG* stat, DWORD statFlag) {
    if (!stat) return STG_E_INVALIDPOINTER;
    // Only the STATFLAG_NONAME and STATFLAG_NOOPEN bits are accepted.
    if (statFlag > (STATFLAG_NONAME | STATFLAG_NOOPEN)) return STG_E_INVALIDFLAG;
    // Zeroing leaves the times, clsid and other unset fields at zero.
    std::memset(stat, 0, sizeof *stat);
    stat->pwcsName = nullptr;  // a memory stream has no name
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = data_.size();
    stat->grfMode = STGM_READWRITE;
    return S_OK;
}

HRESULT MemoryStream::Clone(IStream** clone) {
    if (clone) *clone = nullptr;
    return E_NOTIMPL;
}

}  // namespace peekora::shell

// A null `data` with a nonzero size gives an empty stream, and a failed allocation in the copy
// gives null instead of an exception.
extern "C" IStream* SHCreateMemStream(const BYTE* data, UINT size) {
    try {
        return new peekora::shell::MemoryStream(data, data ? size : 0);
    } catch (...) {
        return nullptr;
    }
}
