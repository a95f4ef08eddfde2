// The tests' read-only IStream over bytes: Stat reports an optional name, the size and two times
// (as the shell's streams of files do; SHCreateMemStream reports no name), and the stream counts
// its Read calls and records where every seek went, so that tests can check how a parser walks.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/fileapi.h"
#include "platform/readonlystream.h"

namespace peekora_test {

class ByteStream final : public peekora::ReadOnlyStream<ByteStream> {
public:
    // A new stream; Stat reports `name` (none when empty), the byte count and the two times
    // (FILETIME counts).
    static ComPtr<ByteStream> Make(std::vector<uint8_t> bytes, std::wstring name = {}, int64_t creationTime = 0,
                                   int64_t modificationTime = 0) {
        return ComPtr<ByteStream>::Adopt(
            new ByteStream(std::move(bytes), std::move(name), creationTime, modificationTime));
    }
    // A nameless stream over the characters of `bytes`.
    static ComPtr<ByteStream> FromString(const std::string& bytes) {
        return Make(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    // The file's bytes, its platform path as the name, and its times from the file system.
    static ComPtr<ByteStream> FromFile(const std::wstring& path, std::vector<uint8_t> bytes) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        return Make(std::move(bytes), path, peekora::FileTimeToInt64(data.ftCreationTime),
                    peekora::FileTimeToInt64(data.ftLastWriteTime));
    }

    int reads = 0;                      // Read calls so far
    std::vector<uint64_t> seekTargets;  // absolute positions of every successful move
    uint64_t position() const { return position_; }

    HRESULT Read(void* pv, ULONG cb, ULONG* read) override {
        ++reads;
        const uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        const auto n = static_cast<ULONG>(std::min<uint64_t>(cb, available));
        if (n > 0) std::memcpy(pv, bytes_.data() + position_, n);
        position_ += n;
        if (read != nullptr) *read = n;
        return n == cb ? S_OK : S_FALSE;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
        const int64_t base = origin == STREAM_SEEK_SET   ? 0
                             : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(position_)
                                                         : static_cast<int64_t>(bytes_.size());
        const int64_t target = base + move.QuadPart;
        if (target < 0) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<uint64_t>(target);
        // Asking where the stream stands is no move.
        if (!(origin == STREAM_SEEK_CUR && move.QuadPart == 0)) seekTargets.push_back(position_);
        if (newPosition != nullptr) newPosition->QuadPart = position_;
        return S_OK;
    }
    HRESULT Stat(STATSTG* stat, DWORD flag) override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        if (!name_.empty() && (flag & STATFLAG_NONAME) == 0) {
            const size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
            stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
            if (stat->pwcsName == nullptr) return STG_E_INSUFFICIENTMEMORY;
            std::memcpy(stat->pwcsName, name_.c_str(), bytes);
        }
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = bytes_.size();
        stat->ctime = peekora::Int64ToFileTime(creationTime_);
        stat->mtime = peekora::Int64ToFileTime(modificationTime_);
        stat->atime = stat->mtime;
        return S_OK;
    }

private:
    ByteStream(std::vector<uint8_t> bytes, std::wstring name, int64_t creationTime, int64_t modificationTime)
        : bytes_(std::move(bytes)),
          name_(std::move(name)),
          creationTime_(creationTime),
          modificationTime_(modificationTime) {}
    ~ByteStream() override = default;

    std::vector<uint8_t> bytes_;
    std::wstring name_;
    int64_t creationTime_;
    int64_t modificationTime_;
    uint64_t position_ = 0;
};

}  // namespace peekora_test
