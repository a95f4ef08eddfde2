// Fuzz target for the ID3v2 tag reader: the input as a tag in memory and as the start of a
// stream. A picture found is never empty, never above the size limit, and always begins like a
// picture; without compression it is never larger than the input.
#include <cstring>

#include "FuzzTarget.h"
#include "Id3v2Tag.h"
#include "Id3v2Tags.h"
#include "platform/shell.h"

namespace {

void CheckPicture(const EmbeddedPicture& picture, size_t inputSize, bool mayInflate) {
    FUZZ_CHECK(!picture.bytes.empty());
    FUZZ_CHECK(picture.bytes.size() <= kMaxEmbeddedPictureBytes);
    FUZZ_CHECK(PictureKindOf(picture.bytes.data(), picture.bytes.size()) != PictureKind::None);
    if (!mayInflate) FUZZ_CHECK(picture.bytes.size() <= inputSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    // Only frames with a compression flag can hold more than the input: a tag without one bounds
    // the picture by its own size.
    const bool mayInflate = size > 10 && data[3] >= 3;
    EmbeddedPicture picture;
    if (FindId3v2Picture(data, size, &picture)) CheckPicture(picture, size, mayInflate);

    IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
    if (!stream) return 0;
    EmbeddedPicture streamed;
    if (ReadId3v2Picture(stream, &streamed)) CheckPicture(streamed, size, true);
    // A stream that is one tag gives what the tag in memory gives.
    if (picture.front) FUZZ_CHECK(streamed.front && streamed.bytes == picture.bytes);
    stream->Release();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using namespace peekora_test;
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0xFF, 0xFF, 0x00, 0xFF, 0xD9};
    const Bytes body = ApicBody(jpeg);
    const auto size = static_cast<uint32_t>(body.size());
    return {
        Id3Tag(2, PicFrame2(jpeg)),
        Id3Tag(3, Cat({Frame3("TIT2", Text("\0Song")), Frame3("APIC", ApicBody(jpeg, 4)), Frame3("APIC", body)})),
        Id3Tag(3, Unsynchronise(Frame3("APIC", body)), 0x80),
        Id3Tag(3, Frame3("APIC", Cat({Be32(size), Deflate(body)}), 0x0080)),
        Id3Tag(4, Frame4("APIC", Cat({SyncSafe32(size), Unsynchronise(Deflate(body))}), 0x000B)),
        Id3Tag(4, Cat({SyncSafe32(6), Bytes{1, 0}, Frame4("APIC", body)}), 0x40),
        Cat({Id3Tag(3, Frame3("APIC", ApicBody(jpeg, 0))), Id3Tag(4, Frame4("APIC", body), 0x10), Text("3DI"),
             Bytes(7, 0), Bytes{0xFF, 0xFB, 0x90, 0x00}}),
    };
}
