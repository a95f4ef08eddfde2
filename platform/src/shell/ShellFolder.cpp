// File-system folders: the image extractor of an item, and the calls that reach a folder from a
// path (SHParseDisplayName, SHBindToParent, ILFree).
#include "shell/ShellFolder.h"

#include <sys/stat.h>

#include <new>

#include "platform/fileapi.h"
#include "platform/unique.h"
#include "shell/ItemIdList.h"

namespace peekora::shell {
namespace {

// The extension of a name with its dot, or empty when the name has none.
std::wstring ExtensionOf(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos || dot == 0 ? std::wstring() : name.substr(dot);
}

// The extractor class registered for a file name; E_NOINTERFACE when there is none (a file type
// that keeps the system's own pictures names the system's extractor class there).
HRESULT ExtractorClassOf(const std::wstring& name, CLSID* clsid) {
    wchar_t key[40] = {};
    StringFromGUID2(IID_IExtractImage, key, 40);
    const ShellExLookup lookup = FindShellExHandler(ExtensionOf(name), key);
    if (lookup.registryError != ERROR_SUCCESS) return HRESULT_FROM_WIN32(lookup.registryError);
    if (!lookup.found) return E_NOINTERFACE;
    *clsid = lookup.handler;
    return S_OK;
}

}  // namespace

std::span<const InterfaceEntry<ShellFolder>> ShellFolder::Interfaces() {
    static constexpr InterfaceEntry<ShellFolder> kTable[] = {{&IID_IShellFolder, CastTo<ShellFolder, IShellFolder>}};
    return kTable;
}

HRESULT ShellFolder::GetUIObjectOf(HWND, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid, UINT*, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (count != 1 || !items || !items[0]) return E_INVALIDARG;
    if (riid != IID_IExtractImage && riid != IID_IExtractImage2) return E_NOINTERFACE;
    try {
        const std::wstring name = ItemText(reinterpret_cast<const BYTE*>(items[0]));
        if (name.empty()) return E_INVALIDARG;
        CLSID clsid{};
        if (HRESULT hr = ExtractorClassOf(name, &clsid); FAILED(hr)) return hr;
        ComPtr<IPersistFile> extractor;
        if (HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                                          extractor.ReleaseAndGetVoidAddress());
            FAILED(hr)) {
            return hr;
        }
        const std::wstring path = folder_ + name;
        if (HRESULT hr = extractor->Load(path.c_str(), STGM_READ); FAILED(hr)) return hr;
        return extractor->QueryInterface(riid, ppv);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace peekora::shell

extern "C" HRESULT SHParseDisplayName(LPCWSTR name, IBindCtx*, PIDLIST_ABSOLUTE* pidl, SFGAOF, SFGAOF* sfgaoOut) {
    if (sfgaoOut) *sfgaoOut = 0;
    if (!pidl) return E_POINTER;
    *pidl = nullptr;
    if (!name || !*name) return E_INVALIDARG;
    try {
        struct stat st {};
        if (stat(peekora::NativePath(name).c_str(), &st) != 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        return peekora::shell::MakeItemIdList(name, pidl);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

extern "C" HRESULT SHBindToParent(PCIDLIST_ABSOLUTE pidl, REFIID riid, void** ppv, PCUITEMID_CHILD* last) {
    if (last) *last = nullptr;
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!pidl) return E_INVALIDARG;
    const auto* first = reinterpret_cast<const BYTE*>(pidl);
    const BYTE* child = peekora::shell::NextItem(first);
    // A list of exactly two items: a folder and a name in it.
    if (!child || !peekora::shell::NextItem(child) || peekora::shell::NextItem(peekora::shell::NextItem(child))) {
        return E_INVALIDARG;
    }
    try {
        auto folder = ComPtr<peekora::shell::ShellFolder>::Adopt(
            new peekora::shell::ShellFolder(peekora::shell::ItemText(first)));
        if (HRESULT hr = folder->QueryInterface(riid, ppv); FAILED(hr)) return hr;
        if (last) *last = reinterpret_cast<PCUITEMID_CHILD>(child);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

extern "C" void ILFree(PIDLIST_ABSOLUTE pidl) {
    CoTaskMemFree(pidl);
}
