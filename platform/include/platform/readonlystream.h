// The base of a read-only IStream over a file's bytes, as the shell hands one to a handler:
// writing and resizing are denied, committing and reverting have nothing to do, and no region
// can be locked. The class writes Read, Seek and Stat.
#pragma once

#include "platform/streamobject.h"

namespace peekora {

template <typename Class>
class ReadOnlyStream : public StreamObject<Class> {
public:
    HRESULT Write(const void*, ULONG, ULONG* written) override {
        if (written != nullptr) *written = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
};

}  // namespace peekora
