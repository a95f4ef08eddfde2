// A read-write IStream over bytes it owns, as SHCreateMemStream hands out.
#pragma once

#include <vector>

#include "platform/streamobject.h"

namespace peekora::shell {

class MemoryStream final : public StreamObject<MemoryStream> {
public:
    // Streams larger than this are refused (SetSize, Write and Seek past it fail).
    static constexpr uint64_t kMaxSize = uint64_t{1} << 31;

    MemoryStream(const BYTE* data, UINT size);

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER newSize) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) override;
    HRESULT Stat(STATSTG* stat, DWORD statFlag) override;
    HRESULT Clone(IStream** clone) override;

private:
    ~MemoryStream() override = default;

    std::vector<BYTE> data_;
    uint64_t position_ = 0;
};

}  // namespace peekora::shell
