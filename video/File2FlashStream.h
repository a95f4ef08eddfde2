// The stream a movie is handed to the Flash control through: two 4-byte reads give the control
// its mark (0x55665566) and the movie's length, every later read passes to the file's stream,
// and the first of those also yields the movie's size in twips from the header it carries.
// Reference-counted like any stream given to a COM object; only Read does anything.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/com.h"
#include "platform/streamobject.h"

class File2FlashStream final : public peekora::StreamObject<File2FlashStream> {
public:
    // Over a file's stream, which is read from its start, reporting `length` as the movie's
    // length.
    static ComPtr<File2FlashStream> Create(ComPtr<IStream> inner, uint32_t length);
    // From a file path: only the header of the file's first 1024 bytes (the stream reads nothing).
    static ComPtr<File2FlashStream> FromPath(const std::wstring& path);
    // The stream's size from Stat, or from a seek to its end where Stat is not offered (the
    // position is put back to the start); the low 32 bits, 0 when neither answers.
    static uint32_t StreamLength(IStream* stream);

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;

    bool Compressed() const { return compressed_; }
    int32_t MovieWidth() const { return movieWidth_; }
    int32_t MovieHeight() const { return movieHeight_; }
    int32_t ReadState() const { return readState_; }

    // Reads the movie size from a file's first bytes (only those given): "FWS" takes the RECT at
    // byte 8, "CWS" inflates from byte 8 with one call into 24 bytes first, "ZWS" decodes its
    // LZMA stream (from byte 12) into 24 bytes first. The size stays 0 x 0 when the bytes do not
    // hold a whole RECT.
    void ParseHeader(std::span<const uint8_t> bytes);

private:
    File2FlashStream() = default;
    ~File2FlashStream() override = default;

    ComPtr<IStream> inner_;
    uint32_t reportedLength_ = 0;
    int32_t readState_ = 0;
    bool compressed_ = false;
    int32_t movieWidth_ = 0;
    int32_t movieHeight_ = 0;
};
