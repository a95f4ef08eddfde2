// Fuzz target for the audio handler's parsers of file bytes: format sniffing, the WavPack
// block search and the APEv2 tag reader with its cover choice, all over the same input. Sniffing
// leaves the stream at its start, the block search leaves it at a "wvpk" inside the search window
// (or at the start), the tag reader makes nothing larger than the input, and the cover chosen is
// one of its streams' bytes and begins like a picture.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ApeTag.h"
#include "AudioSniffer.h"
#include "EmbeddedPicture.h"
#include "FuzzTarget.h"
#include "WavPackStub.h"
#include "platform/shell.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// A read cursor over the fuzz input; Read and Seek keep `position` between 0 and `size`.
struct Memory {
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// Copies as much as is left up to `wanted`, and returns AVERROR_EOF once nothing is left, the form
// avio expects for the end of data.
int Read(void* opaque, uint8_t* buffer, int wanted) {
    auto* m = static_cast<Memory*>(opaque);
    const size_t n = std::min(m->size - m->position, static_cast<size_t>(wanted));
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buffer, m->data + m->position, n);
    m->position += n;
    return static_cast<int>(n);
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(opaque);
    // AVSEEK_FORCE is a hint that can come with any whence; it is cleared so the comparisons below
    // match.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(m->size);
    const int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(m->position)
                         : whence == SEEK_END ? static_cast<int64_t>(m->size)
                                              : 0;
    // A target before 0 or past the end is refused and the position is kept; a whence other than
    // SEEK_CUR or SEEK_END counts from 0.
    if (base + offset < 0 || base + offset > static_cast<int64_t>(m->size)) return AVERROR(EINVAL);
    m->position = static_cast<size_t>(base + offset);
    return base + offset;
}

// A zero move from the current position reports the offset; `at` starts as all ones, so a failed
// Seek shows as a value that no check can match.
uint64_t Position(IStream* stream) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at;
    at.QuadPart = ~0ull;
    stream->Seek(zero, STREAM_SEEK_CUR, &at);
    return at.QuadPart;
}

void SearchStream(const uint8_t* data, size_t size) {
    IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
    if (!stream) return;
    const std::wstring hint = GuessAudioLocation(stream);
    // Comparing with rfind at position 0 checks only the prefix: every hint must be "audio." plus
    // something.
    FUZZ_CHECK(hint.rfind(L"audio.", 0) == 0);
    FUZZ_CHECK(Position(stream) == 0);
    // The block search must agree with a plain search of the window.
    const size_t window = std::min(size, static_cast<size_t>(kWavPackSearchLimit));
    static constexpr uint8_t kMagic[] = {'w', 'v', 'p', 'k'};
    const uint8_t* first = std::search(data, data + window, std::begin(kMagic), std::end(kMagic));
    // std::search matches only whole sequences inside [data, data + window), so a magic that
    // crosses the window's end does not count, which is the rule the block search keeps.
    const int64_t expected = first == data + window ? 0 : first - data;
    const int64_t block = SkipToWavPackBlock(stream);
    FUZZ_CHECK(block == expected);
    // The stream must be left at the returned offset, 0 when no block is found.
    FUZZ_CHECK(static_cast<uint64_t>(block) == Position(stream));
    stream->Release();
}

void ReadTag(const uint8_t* data, size_t size) {
    Memory memory{data, size};
    auto* buffer = static_cast<uint8_t*>(av_malloc(4096));
    // The write flag is 0 and no write callback is given, so the buffer is only ever read through
    // Read and Seek.
    AVIOContext* io = avio_alloc_context(buffer, 4096, 0, &memory, Read, nullptr, Seek);
    AVFormatContext* context = avformat_alloc_context();
    context->pb = io;
    // With AVFMT_FLAG_CUSTOM_IO, freeing the context leaves pb alone; io->buffer is freed through
    // io because avio may have replaced the buffer it was given.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int64_t start = ReadApeTag(context);
    FUZZ_CHECK(start >= 0);
    if (start > 0 || context->nb_streams > 0 || context->metadata)
        FUZZ_CHECK(size >= 32 && start <= int64_t(size) - 32);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        // No picture or extradata made from the tag may be larger than the input it came from.
        FUZZ_CHECK(static_cast<size_t>(stream->attached_pic.size) <= size);
        FUZZ_CHECK(static_cast<size_t>(stream->codecpar->extradata_size) <= size);
    }
    ApeCover cover;
    if (FindApeCover(context, &cover)) {
        FUZZ_CHECK(cover.size > 0 && cover.size <= size);
        FUZZ_CHECK(PictureKindOf(cover.data, cover.size) != PictureKind::None);
        bool ownsBytes = false;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            ownsBytes =
                ownsBytes || cover.data == stream->codecpar->extradata || cover.data == stream->attached_pic.data;
        }
        FUZZ_CHECK(ownsBytes);
    }
    avformat_free_context(context);
    av_freep(&io->buffer);
    avio_context_free(&io);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initialiser runs once per process, so FFmpeg logging is silenced before the first
    // input.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    // Inputs over 4 MiB are skipped.
    if (size > (1u << 22)) return 0;
    SearchStream(data, size);
    // Both routes read the same bytes: SearchStream through an IStream, ReadTag through a custom
    // avio context.
    ReadTag(data, size);
    return 0;
}

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}
void Append(Bytes& out, const std::string& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// Value length, then flags (2 for binary, 0 for text), both little-endian, then the key, a zero,
// and the value.
Bytes Item(const std::string& key, const Bytes& value, bool binary) {
    Bytes item = Le32(static_cast<uint32_t>(value.size()));
    Append(item, Le32(binary ? 2u : 0u));
    Append(item, key);
    item.push_back(0);
    Append(item, value);
    return item;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    // A binary cover value starts with a file name and a zero; the bytes after them are what the
    // cover check sniffs.
    Bytes picture = {'c', 'o', 'v', 'e', 'r', '.', 'j', 'p', 'g', 0, 0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
    Bytes other = {'n', 'o', 't', 'e', 's', 0, 'a', 'b', 'c'};
    Bytes items = Item("Title", {'T', 'o', 'n', 'e'}, false);
    Append(items, Item("Cover Art (Front)", picture, true));
    Append(items, Item("Notes", other, true));
    Append(items, Item("Cover Art (Back)", {'b', 0, 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}, true));
    Bytes tagged = {'O', 'F', 'R', ' ', 0, 0, 0, 0};
    Append(tagged, items);
    Append(tagged, std::string("APETAGEX"));
    // The tag size counts the items plus the 32 bytes of this footer (8 + 4 + 4 + 4 + 4 + 8); the
    // item count 4 matches the four items appended.
    Append(tagged, Le32(2000));
    Append(tagged, Le32(static_cast<uint32_t>(items.size() + 32)));
    Append(tagged, Le32(4));
    Append(tagged, Le32(0));
    Append(tagged, Bytes(8, 0));

    // "wvpk" lands at offset 3,002 after a run of lone 'w' bytes, inside the search window.
    Bytes stubbed = {'M', 'Z'};
    Append(stubbed, Bytes(3000, 'w'));
    Append(stubbed, std::string("wvpk"));
    Append(stubbed, Bytes(40, 0));

    Bytes id3 = {'I', 'D', '3', 3, 0, 0x10, 0, 0, 0, 4, 0, 0, 0, 0};
    Append(id3, Bytes(10, 0));
    Append(id3, std::string("fLaC"));

    Bytes ogg = {'O', 'g', 'g', 'S'};
    Append(ogg, Bytes(24, 0));
    Append(ogg, std::string("OpusHead"));

    Bytes form = {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'C'};
    Bytes asf = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    Bytes m4a = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'M', '4', 'A', ' '};
    // Besides the tag and stub seeds, the remaining seeds are short container starts for the
    // sniffer to tell apart.
    return {tagged, stubbed, id3, ogg, form, asf, m4a, {0xFF, 0xFB, 0x90, 0x00}};
}
