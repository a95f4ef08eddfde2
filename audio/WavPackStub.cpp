// Search for the first WavPack block header behind a program stub.
#include "WavPackStub.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "StreamReader.h"

namespace {

constexpr ULONG kBlockSize = 64 * 1024;
constexpr uint8_t kMagic[4] = {'w', 'v', 'p', 'k'};

const uint8_t* FindMagic(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i + 4 <= count; ++i) {
        const void* w = std::memchr(bytes + i, 'w', count - i);
        if (!w) return nullptr;
        i = static_cast<const uint8_t*>(w) - bytes;
        if (i + 4 <= count && std::memcmp(bytes + i, kMagic, 4) == 0) return bytes + i;
    }
    return nullptr;
}

}  // namespace

int64_t SkipToWavPackBlock(IStream* stream) {
    if (!stream) return 0;
    StreamReader reader(stream);
    uint64_t start = 0;
    if (!reader.Position(&start)) return 0;

    // The window keeps the last three bytes of the previous block in front of the next one,
    // so a header split between two reads is still found.
    std::vector<uint8_t> window(kBlockSize + 3);
    size_t kept = 0;
    int64_t scanned = 0;  // bytes of the stream consumed so far
    while (scanned < kWavPackSearchLimit) {
        const ULONG wanted = static_cast<ULONG>(std::min<int64_t>(kBlockSize, kWavPackSearchLimit - scanned));
        const ULONG read = reader.ReadSome(window.data() + kept, wanted);
        if (read == 0) break;
        const size_t available = kept + read;
        const uint8_t* found = FindMagic(window.data(), available);
        if (found) {
            const int64_t offset =
                static_cast<int64_t>(start) + scanned - static_cast<int64_t>(kept) + (found - window.data());
            if (reader.Seek(offset, STREAM_SEEK_SET)) return offset;
            break;
        }
        scanned += read;
        if (read < wanted) break;  // end of the stream
        kept = std::min<size_t>(3, available);
        std::memmove(window.data(), window.data() + available - kept, kept);
    }
    reader.Rewind();
    return 0;
}
