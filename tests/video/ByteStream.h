// A read-only IStream over bytes for parser tests: it can report a name, count the bytes it
// was asked for, and records every seek so tests can check the direction of a walk.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/objidl.h"

// Reads serve the owned byte copy from a position that only Read and Seek move. Writes and
// resizing are refused.
class ByteStream final : public IStream {
public:
    explicit ByteStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // A seek of zero from the current position only queries the position, so it is not recorded
    // here.
    std::vector<uint64_t> seekTargets;  // absolute positions of every successful seek
    uint64_t position() const { return position_; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // The IUnknown, IStream and ISequentialStream interfaces all hand back the same pointer,
        // and each successful query adds a reference.
        if (riid == IID_IUnknown || riid == IID_IStream || riid == IID_ISequentialStream) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack; the count is only kept for symmetry.
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        // A seek may leave the position past the end. Available is then 0, so the read copies
        // nothing and still reports a count of 0.
        uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        ULONG n = static_cast<ULONG>(std::min<uint64_t>(cb, available));
        if (n) std::memcpy(pv, bytes_.data() + position_, n);
        position_ += n;
        if (pcbRead) *pcbRead = n;
        // A short read returns S_FALSE with the count set. With 10 bytes, position 8 and cb 4, n
        // is 2, the position becomes 10 and the result is S_FALSE.
        return n == cb ? S_OK : S_FALSE;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        // An origin other than set, current or end gets base -1 and is refused.
        int64_t base = origin == STREAM_SEEK_SET   ? 0
                       : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(position_)
                       : origin == STREAM_SEEK_END ? static_cast<int64_t>(bytes_.size())
                                                   : -1;
        if (base < 0) return STG_E_INVALIDFUNCTION;
        int64_t target = base + move.QuadPart;
        // A target before 0 is refused and leaves the position unchanged. A target past the end is
        // accepted.
        if (target < 0) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<uint64_t>(target);
        if (!(origin == STREAM_SEEK_CUR && move.QuadPart == 0)) seekTargets.push_back(position_);
        if (newPosition) newPosition->QuadPart = position_;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    // Every field but the type and the size stays zeroed, including the name pointer.
    HRESULT Stat(STATSTG* stat, DWORD) override {
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = bytes_.size();
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
    ULONG refs_ = 1;
};

// Builds the byte vector from the string's chars, which a ByteStream takes by value.
inline std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}
