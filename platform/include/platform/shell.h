// Shell: items, folders and identifier lists, thumbnail handler interfaces, handler lookup, memory
// streams and change notification.
#pragma once

#include <string>

#include "platform/gdi.h"
#include "platform/objidl.h"

struct IBindCtx;
struct HWND__;
using HWND = HWND__*;

enum SIGDN : int32_t {
    SIGDN_NORMALDISPLAY = 0,
    SIGDN_PARENTRELATIVEPARSING = static_cast<int32_t>(0x80018001),
    SIGDN_DESKTOPABSOLUTEPARSING = static_cast<int32_t>(0x80028000),
    SIGDN_FILESYSPATH = static_cast<int32_t>(0x80058000),
};
using SFGAOF = ULONG;
using SICHINTF = DWORD;

struct IShellItem : IUnknown {
    virtual HRESULT BindToHandler(IBindCtx* bc, REFGUID handler, REFIID riid, void** ppv) = 0;
    virtual HRESULT GetParent(IShellItem** parent) = 0;
    // The string is allocated with CoTaskMemAlloc; the caller frees it.
    virtual HRESULT GetDisplayName(SIGDN form, LPWSTR* name) = 0;
    virtual HRESULT GetAttributes(SFGAOF mask, SFGAOF* attributes) = 0;
    virtual HRESULT Compare(IShellItem* other, SICHINTF hint, int* order) = 0;
};

struct IInitializeWithStream : IUnknown {
    virtual HRESULT Initialize(IStream* stream, DWORD mode) = 0;
};

struct IInitializeWithItem : IUnknown {
    virtual HRESULT Initialize(IShellItem* item, DWORD mode) = 0;
};

enum WTS_ALPHATYPE { WTSAT_UNKNOWN = 0, WTSAT_RGB = 1, WTSAT_ARGB = 2 };

struct IThumbnailProvider : IUnknown {
    virtual HRESULT GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) = 0;
};

constexpr DWORD IEIFLAG_ASYNC = 0x0001;
constexpr DWORD IEIFLAG_CACHE = 0x0002;
constexpr DWORD IEIFLAG_ASPECT = 0x0004;
constexpr DWORD IEIFLAG_OFFLINE = 0x0008;
constexpr DWORD IEIFLAG_SCREEN = 0x0020;
constexpr DWORD IEIFLAG_ORIGSIZE = 0x0040;
constexpr DWORD IEIFLAG_QUALITY = 0x0200;
constexpr DWORD IEIT_PRIORITY_NORMAL = 0x10000000;

struct IExtractImage : IUnknown {
    virtual HRESULT GetLocation(LPWSTR pathBuffer, DWORD chars, DWORD* priority, const SIZE* size, DWORD colorDepth,
                                DWORD* flags) = 0;
    virtual HRESULT Extract(HBITMAP* bitmap) = 0;
};

struct IExtractImage2 : IExtractImage {
    virtual HRESULT GetDateStamp(FILETIME* stamp) = 0;
};

// Item identifier lists: a run of items, each a 16-bit byte count (itself included) and its bytes,
// ended by a count of 0. Linux: an absolute list of a file-system path holds two items, the
// folder's path with its separator and the name in it, both as UTF-8; a root holds one. An item
// lies at any byte address (lengths may be odd): read the count and bytes, not the members.
struct SHITEMID {
    USHORT cb;
    BYTE abID[1];
};
struct ITEMIDLIST {
    SHITEMID mkid;
};
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using PCUITEMID_CHILD = const ITEMIDLIST*;
using PCUITEMID_CHILD_ARRAY = const PCUITEMID_CHILD*;

// A file-system folder. Linux: only GetUIObjectOf, for the image extractor of one item
// (IExtractImage or IExtractImage2). The extractor is the class named by the IExtractImage
// ShellEx key of the item's extension or of its ProgID (E_NOINTERFACE when none is); it comes
// loaded with the item's path (IPersistFile::Load, read mode).
struct IShellFolder : IUnknown {
    virtual HRESULT GetUIObjectOf(HWND owner, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid, UINT* reserved,
                                  void** ppv) = 0;
};

constexpr LONG SHCNE_ASSOCCHANGED = 0x08000000;
constexpr UINT SHCNF_IDLIST = 0x0000;
constexpr UINT SHCNF_PATHW = 0x0005;
constexpr UINT SHCNF_FLUSH = 0x1000;

extern "C" {
PEEKORA_API extern const IID IID_IShellItem;             // {43826D1E-E718-42EE-BC55-A1E261C37BFE}
PEEKORA_API extern const IID IID_IInitializeWithStream;  // {B824B49D-22AC-4161-AC8A-9916E8FA3F7F}
PEEKORA_API extern const IID IID_IInitializeWithItem;    // {7F73BE3F-FB79-493C-A6C7-7EE14E245841}
PEEKORA_API extern const IID IID_IThumbnailProvider;     // {E357FCCD-A995-4576-B01F-234630154E96}
PEEKORA_API extern const IID IID_IExtractImage;          // {BB2E617C-0920-11D1-9A0B-00C04FC2D6C1}
PEEKORA_API extern const IID IID_IExtractImage2;         // {953BB1EE-93B4-11D1-98A3-00C04FB687DA}
PEEKORA_API extern const IID IID_IShellFolder;           // {000214E6-0000-0000-C000-000000000046}

// A read-write stream over a copy of the bytes (data may be null for an empty stream).
// Its Stat reports no name. Returns null on failure.
PEEKORA_API IStream* SHCreateMemStream(const BYTE* data, UINT size);
// Items of the file system only: a path that does not exist fails with
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
PEEKORA_API HRESULT SHCreateItemFromParsingName(LPCWSTR path, IBindCtx* bc, REFIID riid, void** ppv);
// The identifier list of an existing file or folder (free it with ILFree); a missing one is
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), a path too long for an item
// HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE). No attributes are told (`sfgaoOut` gets 0).
PEEKORA_API HRESULT SHParseDisplayName(LPCWSTR name, IBindCtx* bc, PIDLIST_ABSOLUTE* pidl, SFGAOF sfgaoIn,
                                       SFGAOF* sfgaoOut);
// The folder holding the list's last item, and that item (pointing into `pidl`). A root has no
// parent folder here: E_INVALIDARG.
PEEKORA_API HRESULT SHBindToParent(PCIDLIST_ABSOLUTE pidl, REFIID riid, void** ppv, PCUITEMID_CHILD* last);
PEEKORA_API void ILFree(PIDLIST_ABSOLUTE pidl);
// Recorded: counted in this process and appended as a line to $PEEKORA_ROOT/shell-changes.log.
PEEKORA_API void SHChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2);

constexpr UINT SPI_SETICONS = 0x0058;
constexpr UINT SPIF_UPDATEINIFILE = 0x01;
constexpr UINT SPIF_SENDCHANGE = 0x02;
// Only SPI_SETICONS (the shell reloads its icons): recorded like SHChangeNotify, as a line
// "setting=SPI_SETICONS ..."; any other action fails with ERROR_INVALID_PARAMETER.
PEEKORA_API BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT winIni);
}

namespace peekora {
// What the shell finds as an extension's handler of one kind: the class named by
// HKCR\.ext\ShellEx\{key}, else by HKCR\<ProgID>\ShellEx\{key} where the ProgID is the default
// value of HKCR\.ext (`key` is the handler kind's identifier in braces, `extension` includes its
// dot). A missing key or value, a value that is no string and a string that is no class
// identifier all mean "none"; `registryError` then tells "nothing is associated" (ERROR_SUCCESS)
// from "the registry could not be read" (the registry call's error code).
struct ShellExLookup {
    bool found = false;
    CLSID handler{};
    LONG registryError = ERROR_SUCCESS;
};
PEEKORA_API ShellExLookup FindShellExHandler(const std::wstring& extension, const wchar_t* key);

// Notifications sent by this process since it started.
PEEKORA_API int ShellChangeNotifyCount();
// SystemParametersInfoW announcements made by this process since it started.
PEEKORA_API int SettingChangeCount();
}  // namespace peekora
