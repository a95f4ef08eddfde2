// A read-only IStream over a file, as the shell hands one to a thumbnail handler: its Stat
// reports the file's name (unless made nameless), size and times.
#pragma once

#include <atomic>
#include <string>

#include "platform/objidl.h"

class FileStream final : public IStream {
public:
    // Opens `path` (a native path) for reading. Null when it is not a readable regular file;
    // `error` then holds the errno value.
    static FileStream* Open(const std::string& path, bool reportName, int* error);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER newSize) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) override;
    HRESULT Stat(STATSTG* stat, DWORD statFlag) override;
    HRESULT Clone(IStream** clone) override;

private:
    FileStream(int fd, std::wstring name) : fd_(fd), name_(std::move(name)) {}
    ~FileStream();

    std::atomic<ULONG> refCount_{1};
    int fd_;
    std::wstring name_;  // empty: Stat reports no name
    int64_t position_ = 0;
};
