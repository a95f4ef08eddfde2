// A read-only IStream over a file, as the shell hands one to a thumbnail handler: its Stat
// reports the file's name (unless made nameless), size and times.
#pragma once

#include <string>

#include "platform/readonlystream.h"

namespace peekora {

class FileStream final : public ReadOnlyStream<FileStream> {
public:
    // Opens `path` (a platform or POSIX path) for reading; the name reported is `path` as given.
    // Null when it is not a readable regular file; `error` then holds the errno value.
    static FileStream* Open(const std::wstring& path, bool reportName, int* error);

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT Stat(STATSTG* stat, DWORD statFlag) override;

private:
    FileStream(int fd, std::wstring name) : fd_(fd), name_(std::move(name)) {}
    ~FileStream() override;

    int fd_;
    std::wstring name_;  // empty: Stat reports no name
    int64_t position_ = 0;
};

}  // namespace peekora
