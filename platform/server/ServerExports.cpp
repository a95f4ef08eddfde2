// The entry point and the four exports of a server library, written once for all of them; the
// library's description says which classes it serves and what it adds.
#include <new>

#include "ClassFactory.h"
#include "ServerRegistration.h"
#include "comserver/ComServer.h"
#include "comserver/ExceptionBarrier.h"
#include "platform/sysinfo.h"

namespace {

// Null until process attach. DllRegisterServer passes it on so that the registered InprocServer32
// path is this library's own.
HMODULE thisModule = nullptr;

// Stores the module on process attach and turns off thread attach and detach calls. It then hands
// every reason it receives to the description's optional entryPoint, after the module is stored.
// It always returns TRUE, so loading never fails here.
BOOL DllMain(HMODULE module, DWORD reason, void* /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = module;
        DisableThreadLibraryCalls(module);
    }
    if (const auto entryPoint = peekora::ThisComServer().entryPoint) entryPoint(module, reason);
    return TRUE;
}

}  // namespace

PEEKORA_DLL_ENTRY_POINT(DllMain)

HMODULE peekora::ThisServerModule() {
    return thisModule;
}

bool peekora::ServesClass(const ComServerDescription& server, REFCLSID clsid) {
    if (clsid == server.classId) return true;
    for (const CLSID& more : server.moreClassIds) {
        if (clsid == more) return true;
    }
    return false;
}

extern "C" {

// Clears *ppv before any other check, so a caller sees null on every failure. Only the
// description's classId and moreClassIds are answered.
PEEKORA_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    const peekora::ComServerDescription& server = peekora::ThisComServer();
    return peekora::CatchExceptions(L"DllGetClassObject", server.reportException, [&]() -> HRESULT {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (!peekora::ServesClass(server, clsid)) return CLASS_E_CLASSNOTAVAILABLE;
        auto* factory = new (std::nothrow) peekora::ClassFactory();
        if (factory == nullptr) return E_OUTOFMEMORY;
        // The Release follows the query whatever it returned, so a failed query destroys the new
        // factory again. A successful one leaves the caller holding it.
        const HRESULT hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    });
}

// Counts objects, factories and server locks together. Any positive count keeps the library
// loaded; zero or less answers S_OK.
PEEKORA_API HRESULT DllCanUnloadNow() {
    return moduleObjectCount.load() > 0 ? S_FALSE : S_OK;
}

PEEKORA_API HRESULT DllRegisterServer() {
    const peekora::ComServerDescription& server = peekora::ThisComServer();
    return peekora::CatchExceptions(L"DllRegisterServer", server.reportException, [&]() -> HRESULT {
        const HRESULT hr = peekora::RegisterServerClass(thisModule);
        // registerMore runs only when every class key was written. Its result then becomes the
        // export's result.
        if (FAILED(hr) || server.registerMore == nullptr) return hr;
        return server.registerMore();
    });
}

PEEKORA_API HRESULT DllUnregisterServer() {
    const peekora::ComServerDescription& server = peekora::ThisComServer();
    return peekora::CatchExceptions(L"DllUnregisterServer", server.reportException, [&]() -> HRESULT {
        const HRESULT hr = peekora::UnregisterServerClass();
        // unregisterMore is skipped when removing a class key failed, so that failure is what the
        // caller sees.
        if (FAILED(hr) || server.unregisterMore == nullptr) return hr;
        return server.unregisterMore();
    });
}

}  // extern "C"
