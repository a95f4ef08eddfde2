// In-process activation: the class's library is named by HKCR\CLSID\{clsid}\InprocServer32, or,
// for a class the platform provides itself, is its stand-in server beside the runtime.
#include <optional>
#include <string>

#include "com/ServerLibraries.h"
#include "com/SystemClasses.h"
#include "platform/com.h"
#include "platform/fileapi.h"
#include "platform/registry.h"

namespace {

// The default value of the class's InprocServer32 key, as a native path.
HRESULT ServerPath(REFCLSID clsid, std::string* path) {
    const std::wstring subKey = L"CLSID\\" + peekora::GuidToString(clsid) + L"\\InprocServer32";
    const std::optional<std::wstring> text = peekora::ReadRegistryString(HKEY_CLASSES_ROOT, subKey, nullptr);
    // The path ends at its first terminator, whether or not the stored string carries one.
    if (!text || text->empty() || (*text)[0] == L'\0') {
        if (std::optional<std::string> system = peekora::com::SystemClassLibrary(clsid)) {
            *path = std::move(*system);
            return S_OK;
        }
        return REGDB_E_CLASSNOTREG;
    }
    *path = peekora::NativePath(std::wstring(text->c_str()));
    return S_OK;
}

}  // namespace

extern "C" {

// Only CLSCTX_INPROC_SERVER is served; other contexts find no class.
// Linux: a thread need not have called CoInitializeEx first.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    try {
        std::string path;
        if (HRESULT hr = ServerPath(clsid, &path); FAILED(hr)) return hr;
        return peekora::com::ServerLibraries::Instance().GetClassObject(path, clsid, riid, ppv);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    if (!factory) return E_UNEXPECTED;
    hr = factory->CreateInstance(outer, riid, ppv);
    factory->Release();
    return hr;
}

void CoFreeUnusedLibraries() {
    peekora::com::ServerLibraries::Instance().FreeUnused();
}

}  // extern "C"

namespace peekora {

int LoadedServerCount() {
    return com::ServerLibraries::Instance().Count();
}

}  // namespace peekora
