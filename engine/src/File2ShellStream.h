// A read-only IStream over a regular file, with the states of a buffered input file stream:
// end-of-file (cleared as soon as a read reaches it), failed (the open failed or a seek went
// wrong; never left) and bad (an unrecoverable read error).
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/streamobject.h"

// Every call but Read and Seek answers E_NOTIMPL.
class File2ShellStream final : public peekora::StreamObject<File2ShellStream> {
public:
    // A path that cannot be opened, or that names anything but a regular file (a FIFO, a
    // device, a folder), gives a stream in the failed state.
    explicit File2ShellStream(const std::wstring& path);

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;

private:
    ~File2ShellStream() override;

    HRESULT StateResult();

    int fd_ = -1;
    int64_t position_ = 0;
    bool endOfFile_ = false;
    bool failed_ = false;
    bool bad_ = false;
};
