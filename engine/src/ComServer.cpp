// The four exports and the entry point of a handler library, written once for all of them;
// the library's ServerDescription row says which class it serves.
#include "engine/ComServer.h"

#include <new>

#include "ClassFactory.h"
#include "ComGuard.h"
#include "Registration.h"
#include "engine/Log.h"
#include "platform/sysinfo.h"

std::atomic<int32_t> moduleObjectCount{0};

namespace {

HMODULE thisModule = nullptr;

BOOL DllMain(HMODULE module, DWORD reason, void* /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = module;
        DisableThreadLibraryCalls(module);
    } else if (reason == DLL_PROCESS_DETACH) {
        // FFmpeg's log callback is process-wide: it must not point into a library that is gone.
        RestoreLibavLogging();
    }
    return TRUE;
}

}  // namespace

PEEKORA_DLL_ENTRY_POINT(DllMain)

extern "C" {

PEEKORA_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return ComGuard(L"DllGetClassObject", [&]() -> HRESULT {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (clsid != ThisServer().classId) return CLASS_E_CLASSNOTAVAILABLE;
        ClassFactory* factory = new (std::nothrow) ClassFactory();
        if (factory == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    });
}

PEEKORA_API HRESULT DllCanUnloadNow() {
    return moduleObjectCount.load() > 0 ? S_FALSE : S_OK;
}

PEEKORA_API HRESULT DllRegisterServer() {
    return ComGuard(L"DllRegisterServer", [] { return RegisterServer(thisModule); });
}

PEEKORA_API HRESULT DllUnregisterServer() {
    return ComGuard(L"DllUnregisterServer", [] { return UnregisterServer(thisModule); });
}

}  // extern "C"
