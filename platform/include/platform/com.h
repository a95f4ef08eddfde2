// COM basics: IUnknown, IClassFactory, task memory, apartments, in-process activation.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <utility>

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

extern "C" {
PEEKORA_API extern const IID IID_IUnknown;       // {00000000-0000-0000-C000-000000000046}
PEEKORA_API extern const IID IID_IClassFactory;  // {00000001-0000-0000-C000-000000000046}
}

// Activation contexts and apartment flags.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = 0x17;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;

// Registry form of a GUID: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters.
constexpr int GUID_STRING_CHARS = 39;  // with the terminating zero

extern "C" {
PEEKORA_API void* CoTaskMemAlloc(SIZE_T cb);
PEEKORA_API void* CoTaskMemRealloc(void* pv, SIZE_T cb);
PEEKORA_API void CoTaskMemFree(void* pv);

// Counts per thread; S_FALSE when the thread was already initialised.
PEEKORA_API HRESULT CoInitializeEx(void* reserved, DWORD coinit);
PEEKORA_API void CoUninitialize();

// Only in-process servers: HKCR\CLSID\{clsid}\InprocServer32 names the shared library.
// Each library is loaded once per process and stays until CoFreeUnusedLibraries finds
// DllCanUnloadNow answering S_OK.
PEEKORA_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
PEEKORA_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** ppv);
PEEKORA_API void CoFreeUnusedLibraries();

// Writes the registry form with braces and upper-case hex; returns the characters written
// including the terminator, or 0 when the buffer is too small.
PEEKORA_API int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int chars);
// Parses the registry form (braces required, either case). E_INVALIDARG on bad text.
PEEKORA_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
PEEKORA_API HRESULT IIDFromString(LPCOLESTR text, IID* iid);
}

// Library-side helpers (not platform calls).
namespace peekora {
// Number of in-process server libraries currently loaded by CoCreateInstance.
PEEKORA_API int LoadedServerCount();
// Registry form as a std::wstring.
PEEKORA_API std::wstring GuidToString(REFGUID guid);
}  // namespace peekora

// A reference to a COM interface. Adopting a reference the caller already owns (Adopt, Attach)
// and adding one of its own (Copy) are different, explicit calls; there is no constructor from
// a raw pointer that would leave the choice unsaid.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(const ComPtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    // Takes over a reference the caller already owns.
    static ComPtr Adopt(T* p) {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own.
    static ComPtr Copy(T* p) {
        ComPtr r;
        r.p_ = p;
        if (p) p->AddRef();
        return r;
    }
    void Attach(T* p) {
        Reset();
        p_ = p;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases what is held and returns the slot.
    T** ReleaseAndGetAddressOf() {
        Reset();
        return &p_;
    }
    void** ReleaseAndGetVoidAddress() { return reinterpret_cast<void**>(ReleaseAndGetAddressOf()); }

    template <typename U>
    HRESULT As(REFIID iid, ComPtr<U>* out) const {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(iid, out->ReleaseAndGetVoidAddress());
    }

private:
    T* p_ = nullptr;
};
