// The base of the system's own IStream implementations: a COM object that answers IStream and
// ISequentialStream, and E_NOTIMPL to every stream call the class does not write itself.
#pragma once

#include <span>

#include "platform/comobject.h"
#include "platform/objidl.h"

namespace peekora {

template <typename Class>
class StreamObject : public ComObject<Class, IStream> {
public:
    static std::span<const InterfaceEntry<Class>> Interfaces() {
        static constexpr InterfaceEntry<Class> kTable[] = {
            {&IID_IStream, CastTo<Class, IStream>},
            {&IID_ISequentialStream, CastTo<Class, IStream>},
        };
        return kTable;
    }

    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }
};

}  // namespace peekora
