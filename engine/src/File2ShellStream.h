// A read-only IStream over a regular file, with the states of a buffered input file stream:
// end-of-file (cleared as soon as a read reaches it), failed (the open failed or a seek went
// wrong; never left) and bad (an unrecoverable read error).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

#include "platform/objidl.h"

class File2ShellStream final : public IStream {
public:
    // A path that cannot be opened, or that names anything but a regular file (a FIFO, a
    // device, a folder), gives a stream in the failed state.
    explicit File2ShellStream(const std::wstring& path);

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
    ~File2ShellStream();
    File2ShellStream(const File2ShellStream&) = delete;
    File2ShellStream& operator=(const File2ShellStream&) = delete;

    HRESULT StateResult();

    std::atomic<ULONG> refCount_{1};
    int fd_ = -1;
    int64_t position_ = 0;
    bool endOfFile_ = false;
    bool failed_ = false;
    bool bad_ = false;
};
