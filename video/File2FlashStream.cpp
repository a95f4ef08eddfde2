// The stream's reads and the header parse. The header is parsed from the bytes the inner stream
// really delivered, however few, and a RECT that does not fit in them is left unparsed.
#include "File2FlashStream.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/MediaSource.h"

namespace {

constexpr uint32_t kMark = 0x55665566;
// FromPath reads at most this many bytes for the header.
constexpr size_t kHeaderBytes = 1024;
// A RECT needs at most 5 + 4 x 31 = 129 bits, 17 bytes, so 24 bytes hold any whole one.
constexpr size_t kRectBytes = 24;

// Goes through memcpy, so buffer needs no alignment; 0x00001234 is stored as 34 12 00 00.
void StoreLittleEndian(void* buffer, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    std::memcpy(buffer, bytes, 4);
}

// The RECT's bits, most significant first: a 5-bit size N, then Xmin, Xmax, Ymin, Ymax as N-bit
// unsigned fields. False when the bytes end first.
bool ParseRect(std::span<const uint8_t> bytes, int64_t fields[4]) {
    size_t bit = 0;
    auto take = [&](unsigned count, int64_t* value) {
        // Each take checks the remaining bits first; a first byte 0x78 yields the size N = 15 from
        // its top five bits 01111.
        if (bit + count > bytes.size() * 8) return false;
        *value = 0;
        for (unsigned i = 0; i < count; ++i, ++bit) *value = (*value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
        return true;
    };
    int64_t size = 0;
    if (!take(5, &size)) return false;
    // With N = 0 every field is 0 and no bits beyond the first five are needed.
    for (int i = 0; i < 4; ++i)
        if (!take(static_cast<unsigned>(size), &fields[i])) return false;
    return true;
}

int32_t ToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The first bytes of an LZMA movie's stream: its five property bytes sit at 12..16 and the data
// follows; the decoder is given them behind the classic head (properties, unknown size). The
// count of bytes decoded, 0 when the decoder refused them.
size_t UnlzmaHead(std::span<const uint8_t> bytes, uint8_t* out, size_t size) {
    constexpr size_t kPropertiesAt = 12, kDataAt = 17;
    // At least one data byte must follow the five property bytes.
    if (bytes.size() <= kDataAt) return 0;
    uint8_t head[13];
    std::memcpy(head, bytes.data() + kPropertiesAt, 5);
    std::memset(head + 5, 0xFF, 8);
    lzma_stream stream = LZMA_STREAM_INIT;
    // The decoder may use up to 64 MiB of memory.
    if (lzma_alone_decoder(&stream, uint64_t{64} << 20) != LZMA_OK) return 0;
    stream.next_out = out;
    stream.avail_out = size;
    lzma_ret status = LZMA_OK;
    // The head goes in first, then the data from byte 17; LZMA_OK means output is full or input
    // used up, and any status other than that or stream end yields 0.
    for (const std::span<const uint8_t> input : {std::span<const uint8_t>(head), bytes.subspan(kDataAt)}) {
        stream.next_in = input.data();
        stream.avail_in = input.size();
        status = lzma_code(&stream, LZMA_RUN);
        if (status != LZMA_OK) break;
    }
    // Counted before lzma_end, so a partly decoded RECT still reaches ParseRect.
    const size_t decoded = size - stream.avail_out;
    lzma_end(&stream);
    return status == LZMA_OK || status == LZMA_STREAM_END ? decoded : 0;
}

}  // namespace

ComPtr<File2FlashStream> File2FlashStream::Create(ComPtr<IStream> inner, uint32_t length) {
    auto stream = ComPtr<File2FlashStream>::Adopt(new (std::nothrow) File2FlashStream());
    if (!stream) return stream;
    if (inner) {
        LARGE_INTEGER start{};
        // The seek's result is ignored; a stream that cannot seek is read from wherever it stands.
        inner->Seek(start, STREAM_SEEK_SET, nullptr);
    }
    stream->inner_ = std::move(inner);
    stream->reportedLength_ = length;
    return stream;
}

ComPtr<File2FlashStream> File2FlashStream::FromPath(const std::wstring& path) {
    auto stream = ComPtr<File2FlashStream>::Adopt(new (std::nothrow) File2FlashStream());
    if (!stream) return stream;
    auto file = ComPtr<IStream>::Adopt(CreateFile2ShellStream(path));
    // A file that cannot be opened still yields a stream, with size 0 x 0.
    if (!file) return stream;
    std::vector<uint8_t> head(kHeaderBytes);
    ULONG read = 0;
    if (SUCCEEDED(file->Read(head.data(), static_cast<ULONG>(head.size()), &read))) {
        // Read may deliver fewer than 1024 bytes, so only those delivered are parsed.
        stream->ParseHeader(std::span<const uint8_t>(head.data(), std::min<size_t>(read, head.size())));
    }
    return stream;
}

uint32_t File2FlashStream::StreamLength(IStream* stream) {
    if (stream == nullptr) return 0;
    STATSTG stat{};
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) {
        // Freed in case the stream filled in a name despite STATFLAG_NONAME.
        if (stat.pwcsName != nullptr) CoTaskMemFree(stat.pwcsName);
        // Only the low part is kept: a 5 GiB stream reports 1 GiB.
        return stat.cbSize.u.LowPart;
    }
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &end))) return 0;
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return end.u.LowPart;
}

HRESULT File2FlashStream::Read(void* buffer, ULONG size, ULONG* read) {
    if (buffer == nullptr) return STG_E_INVALIDPOINTER;
    // The synthetic reads answer only 4-byte requests at states 0 and 4; any other request at
    // those states passes to the inner stream and leaves the state where it is.
    if (size == 4 && (readState_ == 0 || readState_ == 4)) {
        StoreLittleEndian(buffer, readState_ == 0 ? kMark : reportedLength_);
        readState_ += 4;
        if (read != nullptr) *read = 4;
        return S_OK;
    }
    if (!inner_) return E_FAIL;
    ULONG got = 0;
    const HRESULT hr = inner_->Read(buffer, size, &got);
    // Clamped so a stream claiming more than was asked cannot widen the span parsed below.
    got = std::min(got, size);
    if (readState_ == 8) {
        ParseHeader(std::span<const uint8_t>(static_cast<const uint8_t*>(buffer), SUCCEEDED(hr) ? got : 0));
        // Moves to 9 even when the read failed, so the header is parsed from the first inner read
        // only.
        readState_ = 9;
    }
    if (read != nullptr) *read = got;
    return hr;
}

void File2FlashStream::ParseHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < 3 || bytes[1] != 'W' || bytes[2] != 'S' ||
        (bytes[0] != 'F' && bytes[0] != 'C' && bytes[0] != 'Z')) {
        return;
    }
    // Only "CWS" marks the movie compressed; "ZWS" leaves it false.
    compressed_ = bytes[0] == 'C';
    // Nine bytes are the fewest that reach past the 8-byte file header.
    if (bytes.size() <= 8) return;
    const std::span<const uint8_t> after = bytes.subspan(8);
    uint8_t rect[kRectBytes] = {};
    size_t available = 0;
    if (bytes[0] == 'F') {
        available = std::min(after.size(), kRectBytes);
        std::memcpy(rect, after.data(), available);
    } else if (bytes[0] == 'Z') {
        // The LZMA path gets the whole buffer, since its properties start at byte 12 rather than
        // 8.
        available = UnlzmaHead(bytes, rect, kRectBytes);
    } else {
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) return;
        stream.next_in = const_cast<Bytef*>(after.data());
        stream.avail_in = static_cast<uInt>(after.size());
        stream.next_out = rect;
        stream.avail_out = kRectBytes;
        // A single call; with the output capped at 24 bytes it stops once those are filled.
        const int status = inflate(&stream, Z_SYNC_FLUSH);
        available = kRectBytes - stream.avail_out;
        inflateEnd(&stream);
        // Z_BUF_ERROR, returned when no progress was possible, also leaves the size unset.
        if (status != Z_OK && status != Z_STREAM_END) return;
    }
    int64_t fields[4] = {};
    if (!ParseRect(std::span<const uint8_t>(rect, available), fields)) return;
    // Width is Xmax - Xmin and height Ymax - Ymin, in twips, saturated to the int32 range.
    movieWidth_ = ToInt32(fields[1] - fields[0]);
    movieHeight_ = ToInt32(fields[3] - fields[2]);
}
