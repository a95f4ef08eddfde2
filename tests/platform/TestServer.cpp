// A tiny in-process server for the activation tests: one class whose objects answer IPersist
// with their class id, a module count raised by objects and LockServer, and the two exports
// that activation and unloading use.
#include <atomic>
#include <new>
#include <string>

#include "platform/debugapi.h"
#include "platform/objidl.h"
#include "platform/sysinfo.h"

namespace {

// {5D4C3B2A-1908-4F7E-8D6C-5B4A39281706}
constexpr CLSID kClsid = {0x5D4C3B2A, 0x1908, 0x4F7E, {0x8D, 0x6C, 0x5B, 0x4A, 0x39, 0x28, 0x17, 0x06}};

std::atomic<long> gModuleCount{0};

class Thing final : public IPersist {
public:
    Thing() { ++gModuleCount; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IPersist) {
            *ppv = static_cast<IPersist*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = kClsid;
        return S_OK;
    }

private:
    ~Thing() { --gModuleCount; }
    std::atomic<ULONG> refs_{1};
};

class Factory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is static: its references do not keep the module.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* thing = new (std::nothrow) Thing;
        if (!thing) return E_OUTOFMEMORY;
        const HRESULT hr = thing->QueryInterface(riid, ppv);
        thing->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        lock ? ++gModuleCount : --gModuleCount;
        return S_OK;
    }
};

Factory gFactory;

// Announces load and unload on the debugger output, with the module's file as the runtime finds it.
BOOL TestDllMain(HMODULE module, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
    wchar_t file[1024] = L"?";
    if (module) GetModuleFileNameW(module, file, 1024);
    std::wstring line = reason == DLL_PROCESS_ATTACH ? L"test server attach " : L"test server detach ";
    OutputDebugStringW((line + file).c_str());
    return TRUE;
}

}  // namespace

PEEKORA_DLL_ENTRY_POINT(TestDllMain)

extern "C" PEEKORA_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return gFactory.QueryInterface(riid, ppv);
}

extern "C" PEEKORA_API HRESULT DllCanUnloadNow() {
    return gModuleCount.load() == 0 ? S_OK : S_FALSE;
}
