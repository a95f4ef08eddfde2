// In-process activation: the class's library is named by HKCR\CLSID\{clsid}\InprocServer32.
#include <string>
#include <vector>

#include "com/ServerLibraries.h"
#include "platform/com.h"
#include "platform/fileapi.h"
#include "platform/registry.h"

namespace {

// The default value of the class's InprocServer32 key, as a native path.
HRESULT ServerPath(REFCLSID clsid, std::string* path) {
    const std::wstring subKey = L"CLSID\\" + peekora::GuidToString(clsid) + L"\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return REGDB_E_CLASSNOTREG;
    }
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
    std::vector<wchar_t> text;
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        text.assign(size / sizeof(wchar_t) + 1, L'\0');
        rc = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
    } else if (rc == ERROR_SUCCESS) {
        rc = ERROR_BADKEY;
    }
    RegCloseKey(key);
    // The stored string may or may not carry its terminator; the buffer has one past the data.
    if (rc != ERROR_SUCCESS || text.empty() || text[0] == L'\0') return REGDB_E_CLASSNOTREG;
    *path = peekora::NativePath(std::wstring(text.data()));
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
