// The class factory: creation by the description's create (new (std::nothrow)), QueryInterface,
// then one Release, so that a failed query destroys the new object again.
#include "ClassFactory.h"

#include "comserver/ExceptionBarrier.h"

namespace peekora {

std::span<const InterfaceEntry<ClassFactory>> ClassFactory::Interfaces() {
    static constexpr InterfaceEntry<ClassFactory> kTable[] = {
        {&IID_IClassFactory, CastTo<ClassFactory, IClassFactory>}};
    return kTable;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    const ComServerDescription& server = ThisComServer();
    return CatchExceptions(L"IClassFactory::CreateInstance", server.reportException, [&]() -> HRESULT {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        IUnknown* object = server.create != nullptr ? server.create() : nullptr;
        if (object == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    });
}

HRESULT ClassFactory::LockServer(BOOL lock) {
    if (lock) {
        ++moduleObjectCount;
    } else {
        --moduleObjectCount;
    }
    return S_OK;
}

}  // namespace peekora
