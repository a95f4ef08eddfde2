// Expanding a movie file into its tags. The stated file length only bounds the expansion (never
// sizes an allocation beyond what the stream really yields), and a stream that ends early keeps
// what it gave, so a cut movie still shows its first frames.
#include "SwfFile.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "SwfLimits.h"

namespace swf {
namespace {

constexpr size_t kHeadBytes = 8;
constexpr size_t kLzmaHeadBytes = 17;  // signature, version, length, packed length, 5 property bytes
constexpr size_t kChunk = 256 * 1024;

// Output that grows in chunks up to a cap.
struct GrowingOutput {
    std::vector<uint8_t>& bytes;
    size_t cap;
    size_t used = 0;

    // Room for at least one more byte; false at the cap.
    bool MakeRoom() {
        if (used < bytes.size()) return true;
        if (bytes.size() >= cap) return false;
        bytes.resize(std::min(cap, bytes.size() + std::max(kChunk, bytes.size())));
        return true;
    }
};

// True when the zlib stream reached its end; false when it stopped early (the output is kept).
bool Inflate(std::span<const uint8_t> input, size_t cap, std::vector<uint8_t>& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    GrowingOutput output{out, cap};
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(std::min<size_t>(input.size(), UINT32_MAX));
    int status = Z_OK;
    while (status == Z_OK && output.MakeRoom()) {
        stream.next_out = out.data() + output.used;
        stream.avail_out = static_cast<uInt>(out.size() - output.used);
        const uInt before = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        output.used += before - stream.avail_out;
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // input ended before the stream did
    }
    inflateEnd(&stream);
    out.resize(output.used);
    return status == Z_STREAM_END;
}

// The LZMA stream of a "ZWS" movie: the five property bytes at 12..16, the data from 17 on. The
// decoder is given the classic LZMA head (properties and the expanded size) in front of it.
bool Unlzma(std::span<const uint8_t> file, uint64_t expandedSize, size_t cap, std::vector<uint8_t>& out) {
    if (file.size() < kLzmaHeadBytes) return false;
    uint8_t head[13];
    std::memcpy(head, file.data() + 12, 5);
    for (int i = 0; i < 8; ++i) head[5 + i] = static_cast<uint8_t>(expandedSize >> (8 * i));
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&stream, uint64_t{128} << 20) != LZMA_OK) return false;
    GrowingOutput output{out, cap};
    lzma_ret status = LZMA_OK;
    const std::span<const uint8_t> inputs[2] = {std::span<const uint8_t>(head, sizeof head),
                                                file.subspan(kLzmaHeadBytes)};
    for (const auto& input : inputs) {
        stream.next_in = input.data();
        stream.avail_in = input.size();
        while (status == LZMA_OK && stream.avail_in > 0 && output.MakeRoom()) {
            stream.next_out = out.data() + output.used;
            stream.avail_out = out.size() - output.used;
            const size_t before = stream.avail_out;
            status = lzma_code(&stream, LZMA_RUN);
            output.used += before - stream.avail_out;
        }
        if (status != LZMA_OK) break;
    }
    lzma_end(&stream);
    out.resize(output.used);
    return status == LZMA_STREAM_END;
}

}  // namespace

Rect ReadRect(BitReader& bits) {
    const int size = static_cast<int>(bits.Bits(5));
    Rect rect;
    rect.xMin = bits.SignedBits(size);
    rect.xMax = bits.SignedBits(size);
    rect.yMin = bits.SignedBits(size);
    rect.yMax = bits.SignedBits(size);
    bits.Align();
    return rect;
}

namespace {

// Expands a movie whose signature was checked; `plain` receives a plain movie's bytes.
std::optional<MovieFile> Decode(std::span<const uint8_t> file, std::vector<uint8_t>* plain) {
    MovieFile movie;
    const char kind = static_cast<char>(file[0]);
    movie.version = file[3];
    const uint32_t statedLength = file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t{file[7]} << 24);
    const size_t statedBody = statedLength > kHeadBytes ? statedLength - kHeadBytes : 0;
    const size_t cap = std::min(statedBody, kMaxMovieBytes);
    bool complete = true;
    if (kind == 'F') {
        if (plain != nullptr) {
            movie.storage = std::move(*plain);
            movie.storage.resize(std::min(movie.storage.size(), kMaxMovieBytes + kHeadBytes));
        } else {
            const size_t take = std::min(file.size(), kMaxMovieBytes + kHeadBytes);
            movie.storage.assign(file.begin(), file.begin() + take);
        }
        movie.bodyOffset = kHeadBytes;
    } else if (kind == 'C') {
        complete = Inflate(file.subspan(kHeadBytes), cap, movie.storage);
    } else {
        complete = Unlzma(file, statedBody, cap, movie.storage);
    }
    movie.truncated = !complete;

    BitReader bits(movie.Body());
    movie.stage = ReadRect(bits);
    movie.frameRate = bits.U16() / 256.0;
    movie.headerFrameCount = bits.U16();
    if (bits.Failed()) return std::nullopt;
    movie.tagsOffset = bits.Position();
    return movie;
}

bool IsMovie(std::span<const uint8_t> file) {
    return file.size() >= kHeadBytes && file[1] == 'W' && file[2] == 'S' &&
           (file[0] == 'F' || file[0] == 'C' || file[0] == 'Z');
}

}  // namespace

std::optional<MovieFile> DecodeMovieFile(std::span<const uint8_t> file) {
    if (!IsMovie(file)) return std::nullopt;
    return Decode(file, nullptr);
}

std::optional<MovieFile> DecodeMovieFile(std::vector<uint8_t>&& file) {
    if (!IsMovie(file)) return std::nullopt;
    return Decode(file, &file);
}

}  // namespace swf
