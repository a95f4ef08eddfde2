// The class factory: creation by new (std::nothrow), QueryInterface, then one Release, so that a
// failed query destroys the new object again.
#include "ClassFactory.h"

#include "ComGuard.h"
#include "engine/ComServer.h"
#include "engine/ThumbnailProvider.h"

ClassFactory::ClassFactory() {
    ++moduleObjectCount;
}

ClassFactory::~ClassFactory() {
    --moduleObjectCount;
}

HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kInterfaces[] = {&IID_IClassFactory};
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    for (const IID* iid : kInterfaces) {
        // Any IID in the table and IUnknown alike get the IClassFactory pointer, so every query
        // for IUnknown returns the same identity.
        if (riid == *iid || riid == IID_IUnknown) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() {
    return static_cast<ULONG>(++refCount);
}

ULONG ClassFactory::Release() {
    // The value from the decrement is kept and returned because refCount must not be read again
    // once this object may have been deleted.
    const int32_t count = --refCount;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    return ComGuard(L"IClassFactory::CreateInstance", [&]() -> HRESULT {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        ThumbnailProvider* provider = ThisServer().create();
        if (provider == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = provider->QueryInterface(riid, ppv);
        // Drops the reference the new object was created with. After a successful query the caller
        // holds the only reference; after a failed one the count falls to zero and the object is
        // destroyed.
        static_cast<IThumbnailProvider*>(provider)->Release();
        return hr;
    });
}

// Locks share moduleObjectCount with live factories, so each lock counts like one more live object
// until it is unlocked.
HRESULT ClassFactory::LockServer(BOOL lock) {
    if (lock) {
        ++moduleObjectCount;
    } else {
        --moduleObjectCount;
    }
    return S_OK;
}
