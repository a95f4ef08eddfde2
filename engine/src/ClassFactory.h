// The class factory of a handler library: makes the library's one handler class.
#pragma once

#include <atomic>

#include "platform/com.h"

class ClassFactory final : public IClassFactory {
public:
    ClassFactory();  // refCount 1; counts in the module's object count

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL lock) override;

private:
    ~ClassFactory();
    std::atomic<int32_t> refCount{1};
};
