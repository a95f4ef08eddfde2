// Owners of runtime handles: one move-only template that closes its handle once, with one alias
// per kind of handle the system holds (registry keys, GDI objects and DCs, files, task memory,
// loaded libraries).
#pragma once

#include <utility>

#include "platform/com.h"
#include "platform/gdi.h"
#include "platform/handles.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"

namespace peekora {

template <typename T>
constexpr T NullHandle() {
    return T{};
}

// `Close` is called with the handle when it is neither null nor `Invalid()`, the value a
// failed call gives (null for most kinds, INVALID_HANDLE_VALUE for files).
template <typename T, auto Close, auto Invalid = NullHandle<T>>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(T handle) : handle_(handle) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    T Get() const { return handle_; }
    bool IsValid() const { return handle_ != T{} && handle_ != Invalid(); }
    explicit operator bool() const { return IsValid(); }
    // Gives the handle up without closing it.
    T Release() { return std::exchange(handle_, Invalid()); }
    void Reset(T handle = Invalid()) {
        const T old = std::exchange(handle_, handle);
        if (old != T{} && old != Invalid()) Close(old);
    }
    // For out parameters (RegOpenKeyExW, CreateDIBSection's result): closes what is held and
    // returns the slot.
    T* Put() {
        Reset();
        return &handle_;
    }

private:
    T handle_ = Invalid();
};

namespace detail {
inline void CloseKey(HKEY key) { RegCloseKey(key); }
inline void CloseGdiObject(HGDIOBJ object) { DeleteObject(object); }
inline void CloseBitmap(HBITMAP bitmap) { DeleteObject(bitmap); }
inline void CloseDc(HDC dc) { DeleteDC(dc); }
inline void CloseFile(HANDLE file) { CloseHandle(file); }
inline void FreeTaskMemory(void* memory) { CoTaskMemFree(memory); }
inline void FreeModule(HMODULE module) { FreeLibrary(module); }
inline HANDLE InvalidFile() { return INVALID_HANDLE_VALUE; }
}  // namespace detail

using UniqueHKey = UniqueHandle<HKEY, detail::CloseKey>;
using UniqueHGdiObj = UniqueHandle<HGDIOBJ, detail::CloseGdiObject>;
using UniqueHBitmap = UniqueHandle<HBITMAP, detail::CloseBitmap>;
using UniqueHDC = UniqueHandle<HDC, detail::CloseDc>;
// CreateFileW fails with INVALID_HANDLE_VALUE, not null.
using UniqueFile = UniqueHandle<HANDLE, detail::CloseFile, detail::InvalidFile>;
using UniqueCoTaskMem = UniqueHandle<void*, detail::FreeTaskMemory>;
// A library loaded with LoadLibraryW.
using UniqueHModule = UniqueHandle<HMODULE, detail::FreeModule>;

}  // namespace peekora
