// Fuzz target for the ASF header reader: the input as a header in memory and as the start of a
// stream. A picture found is never empty, lies within the input and begins like a picture, and
// the stream gives what the header in memory gives.
#include "AsfHeaders.h"
#include "AsfPicture.h"
#include "FuzzTarget.h"
#include "platform/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    EmbeddedPicture picture;
    const bool found = FindAsfPicture(data, size, &picture);
    if (found) {
        FUZZ_CHECK(!picture.bytes.empty() && picture.bytes.size() <= size);
        FUZZ_CHECK(PictureKindOf(picture.bytes.data(), picture.bytes.size()) != PictureKind::None);
    }
    IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
    if (!stream) return 0;
    EmbeddedPicture streamed;
    const bool streamFound = ReadAsfPicture(stream, &streamed);
    // The stream reads exactly the header object, which is all the reader in memory looks at.
    FUZZ_CHECK(streamFound == found);
    if (found) FUZZ_CHECK(streamed.bytes == picture.bytes && streamed.front == picture.front);
    stream->Release();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using namespace peekora_test;
    using namespace peekora_test::asf;
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0xFF, 0xD9};
    const Attribute back{"WM/Picture", 1, PictureValue(jpeg, 4)};
    const Attribute front{"WM/Picture", 1, PictureValue(jpeg, 3, "image/png")};
    return {
        Header({ContentDescription({{"Title", 0, Wide("x")}, back, front})}),
        Header({ContentDescription({back}), HeaderExtension(Metadata(kMetadataLibrary, {front}))}),
        Cat({Header({HeaderExtension(Cat({Metadata(kMetadata, {back}), Metadata(kMetadataLibrary, {front})}))}),
             Object(kData, Bytes(50, 0))}),
    };
}
