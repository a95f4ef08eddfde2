// Streams and persistence: ISequentialStream, IStream with STATSTG, IPersist, IPersistFile.
#pragma once

#include "platform/com.h"

// Declares the stream and file-persistence interfaces, with the enums and mode bits their calls
// take. A caller moves bytes through ISequentialStream's Read and Write, positions with
// IStream::Seek using a STREAM_SEEK origin, and asks Stat for a STATSTG whose `type` holds a STGTY
// value. With STATFLAG_NONAME, Stat leaves `pwcsName` unset, so nothing needs freeing.
// IPersistFile::Load takes a path and a mode built from the STGM bits.
enum STGTY : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STATFLAG : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };

// The access values 0, 1 and 2 are choices, not bits. Because STGM_READ is 0, `mode & STGM_READ`
// is always false; compare the low bits instead. Sharing and creation are separate bits ORed in:
// STGM_READ | STGM_SHARE_DENY_WRITE is 0x20.
constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x40;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x20;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
constexpr DWORD STGM_CREATE = 0x1000;

struct STATSTG {
    LPOLESTR pwcsName;  // allocated with CoTaskMemAlloc; the caller frees it
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

struct ISequentialStream : IUnknown {
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

struct IStream : ISequentialStream {
    // `move` is signed and counts from the STREAM_SEEK origin: -4 from STREAM_SEEK_END on a
    // 10-byte stream gives 6. `newPosition` receives the resulting offset when given.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD statFlag) = 0;
    virtual HRESULT Clone(IStream** clone) = 0;
};

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IPersistFile : IPersist {
    virtual HRESULT IsDirty() = 0;
    // `mode` takes the STGM bits above. imagestore.h's disk cache, for one, treats STGM_CREATE as
    // leave to load a folder that holds no store yet.
    virtual HRESULT Load(LPCOLESTR fileName, DWORD mode) = 0;
    virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;
    virtual HRESULT SaveCompleted(LPCOLESTR fileName) = 0;
    virtual HRESULT GetCurFile(LPOLESTR* fileName) = 0;
};

extern "C" {
PEEKORA_API extern const IID IID_ISequentialStream;  // {0C733A30-2A1C-11CE-ADE5-00AA0044773D}
PEEKORA_API extern const IID IID_IStream;            // {0000000C-0000-0000-C000-000000000046}
PEEKORA_API extern const IID IID_IPersist;           // {0000010C-0000-0000-C000-000000000046}
PEEKORA_API extern const IID IID_IPersistFile;       // {0000010B-0000-0000-C000-000000000046}
}
