// An IStream over bytes whose Stat reports a name, a size and times, as the shell's streams of
// files do (SHCreateMemStream reports no name).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fileapi.h"
#include "platform/objidl.h"

namespace peekora_test {

class NamedStream final : public IStream {
public:
    // A new stream with one reference; Stat reports `name` (none when empty), the byte count and
    // the two times (FILETIME counts).
    static IStream* Create(std::vector<uint8_t> bytes, std::wstring name, int64_t creationTime,
                           int64_t modificationTime) {
        // The new stream starts with one reference, which the caller owns and must give back
        // through Release; the object is never freed any other way.
        return new NamedStream(std::move(bytes), std::move(name), creationTime, modificationTime);
    }
    // The file's bytes, its platform path as the name, and its times from the file system.
    static IStream* FromFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        // The return value is not checked: when the call fails, `data` stays zeroed, so both
        // reported times are zero.
        GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        return Create(bytes, path, peekora::FileTimeToInt64(data.ftCreationTime),
                      peekora::FileTimeToInt64(data.ftLastWriteTime));
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        // Only these three interfaces are answered, each as the same IStream pointer; a successful
        // query adds one reference.
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count from the decrement is what gets returned, so nothing reads the object after
        // `delete this`.
        const ULONG count = --refs_;
        if (count == 0) delete this;
        return count;
    }
    HRESULT Read(void* pv, ULONG cb, ULONG* read) override {
        // `position_` may lie past the end after a Seek; reading there finds nothing available.
        // Example: with 10 bytes at position 8 and `cb` 4, `n` is 2, the position becomes 10 and
        // the result is S_FALSE.
        const size_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        const size_t n = std::min<size_t>(cb, available);
        if (n > 0) std::memcpy(pv, bytes_.data() + position_, n);
        position_ += n;
        if (read != nullptr) *read = static_cast<ULONG>(n);
        return n == cb ? S_OK : S_FALSE;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        // `base` is picked before the origin is checked; an unknown origin is rejected on the next
        // line, so that `base` goes unused.
        int64_t base = origin == STREAM_SEEK_SET   ? 0
                       : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(position_)
                                                   : static_cast<int64_t>(bytes_.size());
        if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
        const int64_t target = base + move.QuadPart;
        // Targets before the start fail and leave the position as it was, while targets past the
        // end are accepted. Example: STREAM_SEEK_END with -3 on 10 bytes gives 7.
        if (target < 0) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<size_t>(target);
        if (newPosition != nullptr) newPosition->QuadPart = position_;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    // The bytes are never written, so Commit and Revert have nothing to do and simply succeed.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* stat, DWORD flag) override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        if (!name_.empty() && (flag & STATFLAG_NONAME) == 0) {
            // The name is copied with its terminator, and the caller frees it with CoTaskMemFree.
            // Example: a five-character name takes six wide characters.
            const size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
            stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
            // On this failure the rest of `stat` is still zeroed.
            if (stat->pwcsName == nullptr) return STG_E_INSUFFICIENTMEMORY;
            std::memcpy(stat->pwcsName, name_.c_str(), bytes);
        }
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = bytes_.size();
        stat->ctime = peekora::Int64ToFileTime(creationTime_);
        stat->mtime = peekora::Int64ToFileTime(modificationTime_);
        // The access time is reported as the modification time.
        stat->atime = stat->mtime;
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    // Because the constructor and destructor are private, instances only come from Create and live
    // on the heap, which `delete this` in Release requires.
    NamedStream(std::vector<uint8_t> bytes, std::wstring name, int64_t creationTime, int64_t modificationTime)
        : bytes_(std::move(bytes)),
          name_(std::move(name)),
          creationTime_(creationTime),
          modificationTime_(modificationTime) {}
    ~NamedStream() = default;

    std::atomic<ULONG> refs_{1};
    std::vector<uint8_t> bytes_;
    std::wstring name_;
    int64_t creationTime_;
    int64_t modificationTime_;
    // Only Read and Seek change this value, and it can exceed `bytes_.size()`.
    size_t position_ = 0;
};

}  // namespace peekora_test
