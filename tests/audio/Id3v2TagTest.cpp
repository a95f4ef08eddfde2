// The ID3v2 tag reader over byte-built tags: the picture frames of each version, undone
// unsynchronisation and compression, the front-cover preference, and lengths that lie.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "Id3v2Tag.h"
#include "Id3v2Tags.h"

namespace peekora_test {
namespace {

// A "JPEG" whose bytes need unsynchronisation (FF E0, FF FF, FF 00) and tell pictures apart.
Bytes Jpeg(uint8_t mark) {
    // The mark sits in the middle and at the end, so pictures built with different marks never
    // compare equal, and the FF pairs give Unsynchronise zeros to insert and the reader zeros to
    // remove.
    return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, mark, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xD9, mark};
}
// These bytes are what the kind test below expects to read as a PNG.
const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

// Turns the reader's bool and out parameter into an optional so the cases can compare in one step.
std::optional<EmbeddedPicture> Find(const Bytes& tag) {
    EmbeddedPicture picture;
    if (!FindId3v2Picture(tag.data(), tag.size(), &picture)) return std::nullopt;
    return picture;
}

// Every picture here uses the default picture type 3, so each case also expects `front`.
TEST(Id3v2Tag, PictureFramesOfEachVersionAndEncoding) {
    const Bytes jpeg = Jpeg(1);
    const Bytes body = ApicBody(jpeg);
    // Encoding byte 1, MIME, its zero, type 3, then the description: a BOM, 'a' with its high zero
    // byte, and a two-byte zero end; a reader that stopped at the first zero byte would begin the
    // data two bytes early and miss the PNG.
    const Bytes utf16Description =
        Cat({Bytes{1}, Text("image/png"), Bytes{0}, Bytes{3}, Bytes{0xFF, 0xFE, 'a', 0, 0, 0}, kPng});
    struct Case {
        const char* name;
        Bytes tag;
        Bytes expected;
    };
    // The 2.3 extended header size counts the six bytes after it, while the 2.4 one is syncsafe
    // and counts itself (4 + 2 = 6); flag 0x40 announces it, and flag 0x10 announces a footer that
    // lies outside the tag size.
    const Case cases[] = {
        {"2.2 PIC", Id3Tag(2, PicFrame2(jpeg)), jpeg},
        {"2.3 APIC behind a text frame", Id3Tag(3, Cat({Frame3("TIT2", Text("\0Song")), Frame3("APIC", body)})), jpeg},
        {"2.4 APIC with a syncsafe size", Id3Tag(4, Frame4("APIC", ApicBody(Cat({jpeg, Bytes(200, 7)})))),
         Cat({jpeg, Bytes(200, 7)})},
        // A frame of 216 bytes has a size byte with its top bit set: written plainly, as some
        // writers do, it is not syncsafe and is read as a plain number.
        {"2.4 APIC with a plain size", Id3Tag(4, Frame3("APIC", ApicBody(Cat({kPng, Bytes(200, 1)})))),
         Cat({kPng, Bytes(200, 1)})},
        // A plain size of 300 (00 00 01 2C) is syncsafe-looking but reads as 172 that way; the
        // plain reading is the one that lands on the next frame.
        {"2.4 APIC with a plain size that looks syncsafe",
         Id3Tag(4, Cat({Frame3("APIC", ApicBody(Cat({jpeg, Bytes(300 - 18 - jpeg.size(), 3)}))),
                        Frame4("TIT2", Text("\0Song"))})),
         Cat({jpeg, Bytes(300 - 18 - jpeg.size(), 3)})},
        {"UTF-16 description", Id3Tag(3, Frame3("APIC", utf16Description)), kPng},
        {"padding after the frame", Id3Tag(3, Cat({Frame3("APIC", body), Bytes(64, 0)})), jpeg},
        {"extended header 2.3", Id3Tag(3, Cat({Be32(6), Bytes(6, 0), Frame3("APIC", body)}), 0x40), jpeg},
        {"extended header 2.4", Id3Tag(4, Cat({SyncSafe32(6), Bytes{1, 0}, Frame4("APIC", body)}), 0x40), jpeg},
        {"footer flag 2.4", Cat({Id3Tag(4, Frame4("APIC", body), 0x10), Text("3DI"), Bytes(7, 0)}), jpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = Find(c.tag);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->bytes, c.expected);
        // Each tag holds a single picture of type 3.
        EXPECT_TRUE(picture->front);
    }
}

TEST(Id3v2Tag, UnsynchronisedAndCompressedFrames) {
    const Bytes jpeg = Jpeg(2);
    const Bytes body = ApicBody(jpeg);
    // A zlib stream made by compress(), the form a compressed frame body takes.
    const Bytes deflated = Deflate(body);
    // The inflated length written ahead of the compressed bytes: a plain 32-bit number in 2.3, a
    // syncsafe data length in 2.4.
    const auto size = static_cast<uint32_t>(body.size());
    struct Case {
        const char* name;
        Bytes tag;
        bool found;
    };
    // Frame flags used here: 2.3 0x0080 compressed, 0x0020 grouped (group byte after the length),
    // 0x0040 encrypted (method byte first); 2.4 0x0001 data length, 0x0002 unsynchronised, 0x0008
    // compressed; tag flag 0x80 unsynchronises the whole tag. Every declared inflated size must
    // match what zlib actually produces.
    const Case cases[] = {
        {"2.2 whole tag unsynchronised", Id3Tag(2, Unsynchronise(PicFrame2(jpeg)), 0x80), true},
        {"2.3 whole tag unsynchronised", Id3Tag(3, Unsynchronise(Frame3("APIC", body)), 0x80), true},
        {"2.4 frame unsynchronised with a data length",
         Id3Tag(4, Frame4("APIC", Cat({SyncSafe32(size), Unsynchronise(body)}), 0x0003)), true},
        {"2.4 tag flag unsynchronises every frame", Id3Tag(4, Frame4("APIC", Unsynchronise(body)), 0x80), true},
        {"2.3 compressed", Id3Tag(3, Frame3("APIC", Cat({Be32(size), deflated}), 0x0080)), true},
        {"2.3 compressed and grouped", Id3Tag(3, Frame3("APIC", Cat({Be32(size), Bytes{9}, deflated}), 0x00A0)), true},
        {"2.4 compressed with a data length", Id3Tag(4, Frame4("APIC", Cat({SyncSafe32(size), deflated}), 0x0009)),
         true},
        {"2.4 compressed and unsynchronised",
         Id3Tag(4, Frame4("APIC", Cat({SyncSafe32(size), Unsynchronise(deflated)}), 0x000B)), true},
        {"2.4 compressed without a data length", Id3Tag(4, Frame4("APIC", deflated, 0x0008)), false},
        {"inflated size declared too small", Id3Tag(3, Frame3("APIC", Cat({Be32(size - 1), deflated}), 0x0080)), false},
        {"inflated size beyond what zlib can make", Id3Tag(3, Frame3("APIC", Cat({Be32(1u << 30), deflated}), 0x0080)),
         false},
        {"inflated size of zero", Id3Tag(3, Frame3("APIC", Cat({Be32(0), deflated}), 0x0080)), false},
        {"compressed data cut short",
         Id3Tag(3, Frame3("APIC", Cat({Be32(size), Bytes(deflated.begin(), deflated.end() - 6)}), 0x0080)), false},
        {"compressed data that is no zlib stream", Id3Tag(3, Frame3("APIC", Cat({Be32(size), body}), 0x0080)), false},
        {"encrypted", Id3Tag(3, Frame3("APIC", Cat({Bytes{1}, body}), 0x0040)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = Find(c.tag);
        // Found and not-found cases share one check, so a picture where none is expected also
        // fails.
        ASSERT_EQ(picture.has_value(), c.found);
        if (c.found) {
            // Whatever route the bytes took, the picture must come back as the original JPEG.
            EXPECT_EQ(picture->bytes, jpeg);
        }
    }
}

// A tag of many small frames that each inflate into a large body that is no picture, then a good
// picture of 2 MiB: all the frames of a file together inflate no more than the budget (the good
// picture comes too late), and a request whose time is up stops the walk.
TEST(Id3v2Tag, CompressedFramesShareOneBudgetAndStopWithTheTime) {
    // 16 MiB of zeros deflates to very little, so six such frames make a small tag that inflates
    // to a lot.
    const Bytes noise = ApicBody(Bytes(16 * 1024 * 1024, 0));  // 16 MiB: under the limit of one picture
    const Bytes goodPicture = Cat({Jpeg(5), Bytes(2 * 1024 * 1024, 5)});
    const Bytes good = ApicBody(goodPicture);
    const auto compressed = [](const Bytes& body) {
        return Frame3("APIC", Cat({Be32(static_cast<uint32_t>(body.size())), Deflate(body)}), 0x0080);
    };
    Bytes frames;
    // Six noise frames come first; each inflates into a body with no picture data, so the walk
    // moves on and keeps spending budget.
    for (int i = 0; i < 6; ++i) frames = Cat({frames, compressed(noise)});
    const Bytes tag = Id3Tag(3, Cat({frames, compressed(good)}));

    EmbeddedPicture picture;
    // A default budget; after the walk its inflateBytes is under one inflate step, so the checks
    // read it as what is left of the allowance.
    Id3v2Budget budget;
    EXPECT_FALSE(FindId3v2Picture(tag.data(), tag.size(), &picture, &budget));
    EXPECT_LT(budget.inflateBytes, kId3v2InflateStep);
    Id3v2Budget unlimited;
    unlimited.inflateBytes = SIZE_MAX;
    // With no limit the same tag gives the good picture, so the failure above came from the budget
    // and not from the tag.
    ASSERT_TRUE(FindId3v2Picture(tag.data(), tag.size(), &picture, &unlimited));
    EXPECT_EQ(picture.bytes, goodPicture);

    // One noise frame before the good one, well within the default budget, so only the time check
    // can stop this walk.
    const Bytes plain = Id3Tag(3, Cat({compressed(noise), compressed(good)}));
    int looks = 0;
    Id3v2Budget timed;
    // The callback reports time up from its fourth call onward, which comes while the first noise
    // frame is still inflating.
    timed.outOfTime = [&looks] { return ++looks > 3; };
    EXPECT_FALSE(FindId3v2Picture(plain.data(), plain.size(), &picture, &timed));
    EXPECT_GT(timed.inflateBytes, kMaxId3v2InflatedBytes - noise.size());  // the first frame was not inflated whole
    // Reusing the same budget with time never up finds the picture, so the earlier failure came
    // from the time check alone.
    timed.outOfTime = [] { return false; };
    EXPECT_TRUE(FindId3v2Picture(plain.data(), plain.size(), &picture, &timed));
}

TEST(Id3v2Tag, FrontCoverIsPreferredElseTheFirstPicture) {
    // The second argument is the picture type: 4 for the back cover, 3 for the front, 0 for
    // another kind.
    const Bytes back = ApicBody(Jpeg(4), 4);
    const Bytes front = ApicBody(Jpeg(3), 3);
    const Bytes other = ApicBody(Jpeg(0), 0);
    struct Case {
        const char* name;
        Bytes frames;
        uint8_t mark;
        bool front;
    };
    const Case cases[] = {
        {"front behind the back", Cat({Frame3("APIC", back), Frame3("APIC", front)}), 3, true},
        {"no front: the first", Cat({Frame3("APIC", other), Frame3("APIC", back)}), 0, false},
        {"a link before the picture",
         Cat({Frame3("APIC", ApicBody(Text("http://x/a.jpg"), 3, "-->")), Frame3("APIC", back)}), 4, false},
        {"noise before the picture", Cat({Frame3("APIC", ApicBody(Bytes(40, 0x42))), Frame3("APIC", back)}), 4, false},
    };
    // A picture of type 3 wins even when it comes later; without one the first picture wins; a
    // "-->" link entry or data that is no picture is skipped rather than taken as the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = Find(Id3Tag(3, c.frames));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->bytes, Jpeg(c.mark));
        EXPECT_EQ(picture->front, c.front);
    }
}

TEST(Id3v2Tag, DamagedTagsGiveNoPicture) {
    const Bytes good = Id3Tag(3, Frame3("APIC", ApicBody(Jpeg(5))));
    Bytes notSyncSafe = good;
    // Bytes 6 to 9 of the tag header hold the syncsafe tag size, and a top bit set in byte 9
    // breaks that form.
    notSyncSafe[9] |= 0x80;
    Bytes sizeBeyond = good;
    // Raising byte 8 declares a tag far longer than the bytes given.
    sizeBeyond[8] = 0x7F;
    struct Case {
        const char* name;
        Bytes tag;
    };
    const Case cases[] = {
        {"empty", {}},
        {"header only", Bytes(good.begin(), good.begin() + 10)},
        {"cut in the picture", Bytes(good.begin(), good.end() - 3)},
        {"tag size that is not syncsafe", notSyncSafe},
        {"tag size beyond the bytes", sizeBeyond},
        {"version 5", Cat({Text("ID3"), Bytes{5}, Bytes(good.begin() + 4, good.end())})},
        {"frame size beyond the tag", Id3Tag(3, Frame3("APIC", ApicBody(Jpeg(5)), 0, 0x7FFFFFF0))},
        {"frame size one past the tag", Id3Tag(3, Frame3("APIC", ApicBody(Jpeg(5)), 0, 35))},
        {"extended header beyond the tag", Id3Tag(3, Cat({Be32(0x10000), Frame3("APIC", ApicBody(Jpeg(5)))}), 0x40)},
        {"2.2 compressed tag", Id3Tag(2, PicFrame2(Jpeg(5)), 0x40)},
        {"MIME type without its end", Id3Tag(3, Frame3("APIC", Cat({Bytes{0}, Text("image/jpeg")})))},
        {"description without its end",
         Id3Tag(3, Frame3("APIC", Cat({Bytes{1}, Text("x"), Bytes{0, 3, 'a', 0, 'b'}})))},
        {"text encoding 4", Id3Tag(3, Frame3("APIC", Cat({Bytes{4}, Text("image/jpeg"), Bytes{0, 3, 0}, Jpeg(5)})))},
        {"picture without data", Id3Tag(3, Frame3("APIC", ApicBody({})))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is damaged in a single way, and any single damage must yield no picture rather
        // than a partial one.
        EXPECT_FALSE(Find(c.tag));
    }
}

// ReadId3v2Picture reads the tags lying one after another at the start of a stream, then stops at
// the audio.
TEST(Id3v2Tag, TagsInARowAtTheStreamsStart) {
    const Bytes back = Id3Tag(3, Frame3("APIC", ApicBody(Jpeg(4), 4)));
    // Flag 0x10 declares a footer; the case with several tags appends the footer bytes after this
    // tag.
    const Bytes front = Id3Tag(4, Frame4("APIC", ApicBody(Jpeg(3), 3)), 0x10);
    const Bytes footer = Cat({Text("3DI"), Bytes(7, 0)});
    const Bytes audio = {0xFF, 0xFB, 0x90, 0x00, 1, 2, 3};
    struct Case {
        const char* name;
        Bytes file;
        std::optional<uint8_t> mark;
    };
    const Case cases[] = {
        {"one tag before audio", Cat({back, audio}), 4},
        {"the second tag's front cover wins", Cat({back, front, footer, audio}), 3},
        {"a tag that is the whole file", front, 3},
        {"no tag", audio, std::nullopt},
        {"tag cut short", Bytes(back.begin(), back.end() - 1), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmbeddedPicture picture;
        const ComPtr<IStream> stream = MemoryStream(c.file);
        // The return value must say whether a picture was found, matching whether the case has a
        // mark.
        ASSERT_EQ(ReadId3v2Picture(stream.Get(), &picture), c.mark.has_value());
        if (c.mark) {
            EXPECT_EQ(picture.bytes, Jpeg(*c.mark));
        }
    }
}

// PictureKindOf tells the kind from the leading bytes alone; inputs too short for a kind's
// signature or header give None.
TEST(EmbeddedPicture, KindFromTheFirstBytes) {
    struct Case {
        const char* name;
        Bytes bytes;
        PictureKind kind;
    };
    const Case cases[] = {
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xDB}, PictureKind::Jpeg},
        {"PNG", kPng, PictureKind::Png},
        {"GIF", Text("GIF89a..."), PictureKind::Gif},
        {"BMP", Cat({Text("BM"), Bytes(30, 0)}), PictureKind::Bmp},
        {"BMP too short for its header", Text("BM.."), PictureKind::None},
        {"TIFF little-endian", Text(std::string("II*\0", 4)), PictureKind::Tiff},
        {"TIFF big-endian", Text(std::string("MM\0*", 4)), PictureKind::Tiff},
        {"WebP", Cat({Text("RIFF"), Le32(100), Text("WEBPVP8 ")}), PictureKind::Webp},
        {"RIFF WAVE", Cat({Text("RIFF"), Le32(100), Text("WAVEfmt ")}), PictureKind::None},
        {"JPEG cut to two bytes", {0xFF, 0xD8}, PictureKind::None},
        {"text", Text("cover.jpg"), PictureKind::None},
        {"nothing", {}, PictureKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A RIFF container counts as WebP only when its form type says so; a WAVE form gives None.
        EXPECT_EQ(PictureKindOf(c.bytes.data(), c.bytes.size()), c.kind);
    }
}

}  // namespace
}  // namespace peekora_test
