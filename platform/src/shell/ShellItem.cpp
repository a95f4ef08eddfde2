// File-system shell items: names, parent and comparison by path.
#include "shell/ShellItem.h"

#include <sys/stat.h>

#include <cstring>
#include <cwctype>
#include <new>

#include "platform/fileapi.h"

namespace peekora::shell {
namespace {

// Copies `text` with its terminator into CoTaskMemAlloc memory, which the caller frees with
// CoTaskMemFree, as Compare does; *out is left untouched on failure.
HRESULT CopyOut(const std::wstring& text, LPWSTR* out) {
    auto* buffer = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!buffer) return E_OUTOFMEMORY;
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    *out = buffer;
    return S_OK;
}

}  // namespace

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// For "/a/b/", end drops to 4, the last separator is at 2 and the result is 3; for "/", end stays
// 1 and the result is 1; for "C:\", no separator lies before the trimmed end, so the result is 0.
size_t NameStart(const std::wstring& path) {
    size_t end = path.size();
    while (end > 1 && IsSeparator(path[end - 1])) --end;
    for (size_t i = end; i > 0; --i) {
        if (IsSeparator(path[i - 1])) return i;
    }
    return 0;
}

// The path is kept as given, separators and case included; only its existence is checked.
HRESULT ShellItem::Create(const std::wstring& path, ShellItem** item) {
    *item = nullptr;
    if (path.empty()) return E_INVALIDARG;
    struct stat st {};
    if (stat(NativePath(path).c_str(), &st) != 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *item = new (std::nothrow) ShellItem(path);
    return *item ? S_OK : E_OUTOFMEMORY;
}

std::span<const InterfaceEntry<ShellItem>> ShellItem::Interfaces() {
    static constexpr InterfaceEntry<ShellItem> kTable[] = {{&IID_IShellItem, CastTo<ShellItem, IShellItem>}};
    return kTable;
}

// Linux: no handlers can be bound to an item.
HRESULT ShellItem::BindToHandler(IBindCtx*, REFGUID, REFIID, void** ppv) {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
}

HRESULT ShellItem::GetParent(IShellItem** parent) {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    try {
        // "/a/b" gives start 3, so up is "/a/" and then "/a"; "C:\x" gives "C:\", whose separator
        // is kept.
        size_t start = NameStart(path_);
        if (start == 0) return E_FAIL;
        // Keep the separator of a root ("C:\", "/"), drop it otherwise.
        std::wstring up = path_.substr(0, start);
        if (up.size() > 1 && !(up.size() == 3 && up[1] == L':')) up.pop_back();
        // "/" is its own prefix, so it has no parent.
        if (up == path_) return E_FAIL;
        ShellItem* item = nullptr;
        // Create stats the parent again, so a parent that no longer exists gives
        // ERROR_FILE_NOT_FOUND.
        if (HRESULT hr = Create(up, &item); FAILED(hr)) return hr;
        *parent = item;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Linux: the parsing and file-system forms are the path as given; the display forms its last name.
HRESULT ShellItem::GetDisplayName(SIGDN form, LPWSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    try {
        switch (form) {
            case SIGDN_FILESYSPATH:
            case SIGDN_DESKTOPABSOLUTEPARSING:
                return CopyOut(path_, name);
            case SIGDN_NORMALDISPLAY:
            case SIGDN_PARENTRELATIVEPARSING: {
                // For "/a/b/", this gives "b/" and then "b" once the trailing separator is
                // trimmed; for "/", it gives an empty name.
                std::wstring last = path_.substr(NameStart(path_));
                while (last.size() > 1 && IsSeparator(last.back())) last.pop_back();
                return CopyOut(last, name);
            }
            default:
                return E_NOTIMPL;
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ShellItem::GetAttributes(SFGAOF, SFGAOF* attributes) {
    // No attributes are reported, so the output is cleared before the failure.
    if (attributes) *attributes = 0;
    return E_NOTIMPL;
}

// Items are equal when their paths are, ignoring case as the platform's file system does.
HRESULT ShellItem::Compare(IShellItem* other, SICHINTF, int* order) {
    if (!other || !order) return E_POINTER;
    LPWSTR otherPath = nullptr;
    // The other item's path is read through its interface, so any IShellItem that gives a
    // file-system path can be compared.
    if (HRESULT hr = other->GetDisplayName(SIGDN_FILESYSPATH, &otherPath); FAILED(hr)) return hr;
    int result = 0;
    // Walks both paths together, treating the end of path_ as a terminator, and stops at the first
    // differing lowered character or at a shared terminator. "/A/b" against "/a/B" gives 0; "/a"
    // against "/ab" meets 0 against 'b' and gives -1.
    for (size_t i = 0;; ++i) {
        const wint_t a = std::towlower(static_cast<wint_t>(i < path_.size() ? path_[i] : 0));
        const wint_t b = std::towlower(static_cast<wint_t>(otherPath[i]));
        if (a != b) {
            result = a < b ? -1 : 1;
            break;
        }
        if (a == 0) break;
    }
    CoTaskMemFree(otherPath);
    *order = result;
    return result == 0 ? S_OK : S_FALSE;
}

}  // namespace peekora::shell

extern "C" HRESULT SHCreateItemFromParsingName(LPCWSTR path, IBindCtx*, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!path) return E_INVALIDARG;
    try {
        peekora::shell::ShellItem* item = nullptr;
        if (HRESULT hr = peekora::shell::ShellItem::Create(path, &item); FAILED(hr)) return hr;
        // Create's reference is dropped after QueryInterface takes the caller's, so when
        // QueryInterface fails, that Release is the item's last reference.
        const HRESULT hr = item->QueryInterface(riid, ppv);
        item->Release();
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
