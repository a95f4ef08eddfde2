// The per-folder thumbnail disk cache object: IPersistFile names the folder, IShellImageStore
// reads and writes the folder's store (see platform/imagestore.h for what each call answers).
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "StoreDatabase.h"
#include "comserver/ComServer.h"
#include "platform/comobject.h"
#include "platform/imagestore.h"

namespace imagestore {

// Beyond the interface's own contract:
// - Calls out of order (Open before Load, entries before Open, Open while open) are E_UNEXPECTED;
//   Load while a store is open too.
// - The access bits of the Open/Create mode decide: STGM_WRITE or STGM_READWRITE allow AddEntry,
//   else it is STG_E_ACCESSDENIED. The mode arguments of AddEntry and GetEntry are not consulted.
//   An exclusive open needs write access to the file even to read (the lock is a write lock):
//   STG_E_ACCESSDENIED without it. A link or anything but a regular file beside the store at its
//   journal's name ("Thumbs.db-journal") keeps the store from opening (STG_E_ACCESSDENIED).
// - AddEntry takes a 32-bit DIB section of 1..1024 pixels each way (E_INVALIDARG otherwise) and a
//   name without '/' that is not "." or ".." (E_INVALIDARG). Names compare byte for byte.
// - What AddEntry adds becomes durable at Close, at Save, or when the last reference goes, as one
//   transaction each time; IsDirty tells whether some is pending.
// - Close with no cookie or another object's cookie is STG_E_INVALIDPARAMETER and closes nothing.
// - Save(null or the loaded folder) commits; another name is E_INVALIDARG. SaveCompleted is S_OK.
// - GetCurFile hands out the folder as Load was given it.
class ThumbnailDiskCache final : public peekora::ComObject<ThumbnailDiskCache, IPersistFile, IShellImageStore>,
                                 public peekora::CountedInServer {
public:
    static std::span<const peekora::InterfaceEntry<ThumbnailDiskCache>> Interfaces();

    // IPersist / IPersistFile
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override;
    HRESULT Load(LPCOLESTR fileName, DWORD mode) override;
    HRESULT Save(LPCOLESTR fileName, BOOL remember) override;
    HRESULT SaveCompleted(LPCOLESTR fileName) override;
    HRESULT GetCurFile(LPOLESTR* fileName) override;

    // IShellImageStore
    HRESULT Open(DWORD mode, DWORD* lock) override;
    HRESULT Create(DWORD mode, DWORD* lock) override;
    HRESULT Close(const DWORD* lock) override;
    HRESULT AddEntry(LPCWSTR name, const FILETIME* stamp, DWORD mode, HBITMAP bitmap) override;
    HRESULT GetEntry(LPCWSTR name, DWORD mode, HBITMAP* bitmap) override;
    HRESULT IsEntryInStore(LPCWSTR name, FILETIME* stamp) override;

private:
    ~ThumbnailDiskCache() override;

    using Opener = HRESULT (*)(const std::string&, StoreAccess, std::unique_ptr<StoreDatabase>*);
    HRESULT OpenWith(Opener opener, DWORD mode, DWORD* lock);

    std::mutex mutex_;
    std::wstring givenFolder_;  // as Load had it
    std::string folder_;        // native path; empty until Load
    std::unique_ptr<StoreDatabase> store_;
    DWORD lock_ = 0;
};

}  // namespace imagestore
