// The ASF header reader over byte-built headers: WM/Picture in each object that holds it, the
// front-cover preference, and lengths and counts that lie.
#include <gtest/gtest.h>

#include <optional>

#include "AsfHeaders.h"
#include "AsfPicture.h"

namespace peekora_test {
namespace {

using namespace asf;

// The mark byte is the only byte that varies, so comparing bytes tells which picture was chosen.
Bytes Jpeg(uint8_t mark) {
    return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, mark, 0xFF, 0xD9};
}

// Turns a false result into nullopt so that cases can assert on presence.
std::optional<EmbeddedPicture> Find(const Bytes& header) {
    EmbeddedPicture picture;
    if (!FindAsfPicture(header.data(), header.size(), &picture)) return std::nullopt;
    return picture;
}

TEST(AsfPicture, PicturesInEachObjectAndTheFrontCoverFirst) {
    // The mark equals the picture type byte, 3 for the front and 4 for the back, so the expected
    // mark names the chosen picture.
    const Attribute title{"Title", 0, Wide("Song")};
    const Attribute front{"WM/Picture", 1, PictureValue(Jpeg(3), 3)};
    const Attribute back{"WM/Picture", 1, PictureValue(Jpeg(4), 4)};
    struct Case {
        const char* name;
        Bytes header;
        uint8_t mark;
        bool front;
    };
    // Without a type-3 picture the first usable one wins; a value that is not a byte array
    // (attribute type 0) or whose bytes are noise is passed over, while an unknown MIME type still
    // counts.
    const Case cases[] = {
        {"content description", Header({ContentDescription({title, front})}), 3, true},
        {"metadata library", Header({HeaderExtension(Metadata(kMetadataLibrary, {title, front}))}), 3, true},
        {"metadata", Header({HeaderExtension(Metadata(kMetadata, {front}))}), 3, true},
        {"back in the description, front in the library",
         Header({ContentDescription({back}), HeaderExtension(Metadata(kMetadataLibrary, {front}))}), 3, true},
        {"no front: the first", Header({ContentDescription({back, {"WM/Picture", 1, PictureValue(Jpeg(0), 0)}})}), 4,
         false},
        {"a MIME type nobody knows", Header({ContentDescription({{"WM/Picture", 1, PictureValue(Jpeg(3), 3, "x/y")}})}),
         3, true},
        {"noise, then a picture",
         Header({ContentDescription({{"WM/Picture", 1, PictureValue(Bytes(30, 0x42))}, back})}), 4, false},
        {"a picture that is not a byte array, then one that is",
         Header({ContentDescription({{"WM/Picture", 0, PictureValue(Jpeg(3))}, back})}), 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = Find(c.header);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->bytes, Jpeg(c.mark));
        EXPECT_EQ(picture->front, c.front);
    }
}

TEST(AsfPicture, LyingLengthsAndCountsGiveNoPicture) {
    // The header's 16-byte GUID puts its size at offset 16, and its 30-byte head (GUID, size,
    // count, two bytes) puts the first child's size at 30 + 16.
    const Bytes good = Header({ContentDescription({{"WM/Picture", 1, PictureValue(Jpeg(3))}})});
    Bytes headerSizeBeyond = good;
    headerSizeBeyond[16] += 1;
    Bytes objectSizeBeyond = good;
    objectSizeBeyond[30 + 16] += 1;
    Bytes objectSizeSmall = good;
    // 10 is smaller than the 24 bytes of an object's own GUID and size.
    objectSizeSmall[30 + 16] = 10;
    Bytes extensionDataBeyond =
        Header({HeaderExtension(Metadata(kMetadata, {{"WM/Picture", 1, PictureValue(Jpeg(3))}}))});
    // After the 24-byte extension object head come a 16-byte GUID and a 16-bit field, so the
    // 32-bit data size starts at 30 + 24 + 18.
    extensionDataBeyond[30 + 24 + 18] += 1;
    struct Case {
        const char* name;
        Bytes header;
    };
    // The MIME case declares 9 bytes, but its UTF-16 text stops after three bytes with no zero
    // unit; WM/Pictures differs from the attribute name only by its last letter.
    const Case cases[] = {
        {"empty", {}},
        {"not a header object", Cat({kData, Bytes(40, 0)})},
        {"header cut short", Bytes(good.begin(), good.end() - 1)},
        {"header size beyond the bytes", headerSizeBeyond},
        {"object size beyond the header", objectSizeBeyond},
        {"object size below its own header", objectSizeSmall},
        {"extension data beyond its object", extensionDataBeyond},
        {"object count of zero", Header({ContentDescription({{"WM/Picture", 1, PictureValue(Jpeg(3))}})}, 0)},
        {"picture size beyond its value",
         Header({ContentDescription({{"WM/Picture", 1, PictureValue(Jpeg(3), 3, "image/jpeg", 10)}})})},
        {"picture size near 4 GiB",
         Header({HeaderExtension(
             Metadata(kMetadataLibrary, {{"WM/Picture", 1, PictureValue(Jpeg(3), 3, "image/jpeg", 0xFFFFFFF0)}}))})},
        {"picture size of zero",
         Header({ContentDescription({{"WM/Picture", 1, PictureValue(Jpeg(3), 3, "image/jpeg", 0)}})})},
        {"MIME type without its end",
         Header({ContentDescription({{"WM/Picture", 1, Cat({Bytes{3}, Le32(9), Bytes{'i', 0, 'm'}})}})})},
        {"another attribute only", Header({ContentDescription({{"WM/Pictures", 1, PictureValue(Jpeg(3))}})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Find(c.header));
    }
}

TEST(AsfPicture, ReadFromTheStreamsStart) {
    const Bytes header = Header({ContentDescription({{"WM/Picture", 1, PictureValue(Jpeg(3))}})});
    struct Case {
        const char* name;
        Bytes file;
        bool found;
    };
    const Case cases[] = {
        {"header and data", Cat({header, Object(kData, Bytes(100, 0))}), true},
        {"header only", header, true},
        {"header cut short", Bytes(header.begin(), header.end() - 4), false},
        {"header behind other bytes", Cat({Bytes(4, 0), header}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmbeddedPicture picture;
        // The header must begin at the stream's first byte and be whole: cutting four bytes from
        // its end or putting four bytes before it gives no picture.
        const ComPtr<IStream> stream = MemoryStream(c.file);
        EXPECT_EQ(ReadAsfPicture(stream.Get(), &picture), c.found);
    }
}

}  // namespace
}  // namespace peekora_test
