// The shell's thumbnail disk cache of systems before version 6: one image store per folder, a
// file named exactly "Thumbs.db" inside it, holding one picture per file name of the folder.
// The disk cache class is loaded with the folder (IPersistFile::Load) and then answers
// IShellImageStore for that folder's store.
#pragma once

#include "platform/gdi.h"
#include "platform/objidl.h"

// The store of the folder given to IPersistFile::Load:
// - Load(folder, mode) remembers the folder. Without STGM_CREATE in `mode` the folder must hold a
//   store (a regular file, not a link, named "Thumbs.db"): STG_E_FILENOTFOUND otherwise.
// - Open(mode, lock) opens the store; STGM_SHARE_EXCLUSIVE keeps every other opener out until
//   Close (STG_E_LOCKVIOLATION for them). A file that is no store is STG_E_INVALIDHEADER.
//   `lock` receives the cookie that Close takes.
// - Create(mode, lock) makes a new, empty store in place of any there was, opened as by Open.
// - Close(lock) writes what was added and closes; an object released while open does the same.
// - AddEntry(name, stamp, mode, bitmap) stores a copy of a 32-bit bitmap under a file name (no
//   folder part) with the file's date stamp (may be null), replacing the name's entry.
// - GetEntry(name, mode, bitmap) hands out a new bitmap (the caller deletes it); the stored
//   stamp is not returned. STG_E_FILENOTFOUND when the name has no entry.
// - IsEntryInStore(name, stamp): S_OK and the stored stamp (when `stamp` is given and the entry
//   has one; else it is zeroed) when the name has an entry, S_FALSE when not.
struct IShellImageStore : IUnknown {
    virtual HRESULT Open(DWORD mode, DWORD* lock) = 0;
    virtual HRESULT Create(DWORD mode, DWORD* lock) = 0;
    virtual HRESULT Close(const DWORD* lock) = 0;
    virtual HRESULT AddEntry(LPCWSTR name, const FILETIME* stamp, DWORD mode, HBITMAP bitmap) = 0;
    virtual HRESULT GetEntry(LPCWSTR name, DWORD mode, HBITMAP* bitmap) = 0;
    virtual HRESULT IsEntryInStore(LPCWSTR name, FILETIME* stamp) = 0;
};

extern "C" {
PEEKORA_API extern const IID IID_IShellImageStore;          // {48C8118C-B924-11D1-98D5-00C04FB687DA}
PEEKORA_API extern const CLSID CLSID_ShellThumbnailDiskCache;  // {1EBDCF80-A200-11D0-A3A4-00C04FD706EC}
}
