// The APEv2 tag reader over byte-built files: items, binary pictures and attachments, the
// tag checks with their log lines, and items whose sizes lie.
#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <optional>

#include "ApeTag.h"
#include "ByteStreams.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace peekora_test {
namespace {

// One APE item as the builder writes it; declaredSize, when set, is written in place of the
// value's real length, so the reader meets a size that does not match the bytes.
struct Item {
    std::string key;
    Bytes value;
    bool binary = false;
    std::optional<uint32_t> declaredSize;  // a lying value size
};

Item TextItem(const std::string& key, const std::string& value, std::optional<uint32_t> declared = {}) {
    return Item{key, Text(value), false, declared};
}
// A binary value is the file name, a zero byte, then the data: for "c.jpg" and 16 data bytes that
// is 6 + 16 = 22 value bytes.
Item BinaryItem(const std::string& key, const std::string& fileName, const Bytes& data,
                std::optional<uint32_t> declared = {}) {
    return Item{key, Cat({Text(fileName), Bytes{0}, data}), true, declared};
}

// Item layout: value size and flags as little-endian 32-bit words (flags 2 for binary, 0 for
// text), the key, its terminating zero, then the value; a "Cover" item with 22 value bytes takes 8
// + 6 + 22 = 36 bytes.
Bytes ItemBytes(const Item& item) {
    return Cat({Le32(item.declaredSize.value_or(static_cast<uint32_t>(item.value.size()))), Le32(item.binary ? 2u : 0u),
                Text(item.key), Bytes{0}, item.value});
}

// Unset tagSize and itemCount are filled in from the items by TaggedFile; flags bit 29 is the one
// the refusal test expects to be read as the header flag.
struct Footer {
    uint32_t version = 2000;
    std::optional<uint32_t> tagSize;
    std::optional<uint32_t> itemCount;
    uint32_t flags = 0;
};

// Audio bytes, the items, then the footer.
Bytes TaggedFile(const std::vector<Item>& items, const Footer& footer = {}) {
    Bytes body;
    for (const Item& item : items) body = Cat({body, ItemBytes(item)});
    // By default the tag size covers the items plus the 32-byte footer, so 36 bytes of items give
    // 68.
    const uint32_t tagSize = footer.tagSize.value_or(static_cast<uint32_t>(body.size() + 32));
    const uint32_t count = footer.itemCount.value_or(static_cast<uint32_t>(items.size()));
    // "OFR " and 300 filler bytes put the items at offset 304; the footer is 8 magic bytes, four
    // 32-bit fields and 8 zero bytes, 32 in all, and it ends the file.
    return Cat({Text("OFR "), Bytes(300, 0x55), body, Text("APETAGEX"), Le32(footer.version), Le32(tagSize),
                Le32(count), Le32(footer.flags), Bytes(8, 0)});
}

// FFmpeg's log messages, captured for the test that runs.
std::vector<std::string> logLines;
// Each formatted message is cut to at most 1023 characters and kept with its trailing newline,
// which is why the expected lines end in a newline.
void CaptureLog(void*, int, const char* format, va_list args) {
    char line[1024];
    vsnprintf(line, sizeof(line), format, args);
    logLines.push_back(line);
}

// A demuxer context that was never opened, reading the bytes through its own I/O context.
class TagContext {
public:
    // The 4096-byte buffer goes to a read-only I/O context that calls Read and Seek on this
    // object; the custom-I/O flag marks pb as owned here, so the destructor frees it itself.
    explicit TagContext(Bytes bytes) : bytes_(std::move(bytes)) {
        auto* buffer = static_cast<uint8_t*>(av_malloc(4096));
        io_ = avio_alloc_context(buffer, 4096, 0, this, &Read, nullptr, &Seek);
        context_ = avformat_alloc_context();
        context_->pb = io_;
        context_->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    ~TagContext() {
        avformat_free_context(context_);
        // The buffer is taken from the I/O context rather than from the constructor's pointer,
        // because the context may replace its buffer while reading.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    AVFormatContext* get() const { return context_; }

private:
    // Copies at most size bytes from the current position and reports end of file once nothing is
    // left.
    static int Read(void* opaque, uint8_t* buffer, int size) {
        auto* self = static_cast<TagContext*>(opaque);
        const size_t left = self->bytes_.size() - self->position_;
        if (left == 0) return AVERROR_EOF;
        const size_t n = std::min(left, static_cast<size_t>(size));
        std::memcpy(buffer, self->bytes_.data() + self->position_, n);
        self->position_ += n;
        return static_cast<int>(n);
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<TagContext*>(opaque);
        // AVSEEK_FORCE is only a hint, so it is dropped before the mode is compared.
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE) return static_cast<int64_t>(self->bytes_.size());
        // SEEK_SET and any other mode count from 0; for example, SEEK_END with offset -32 on a
        // 400-byte file lands at 368.
        const int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(self->position_)
                             : whence == SEEK_END ? static_cast<int64_t>(self->bytes_.size())
                                                  : 0;
        const int64_t target = base + offset;
        // Positions outside 0..size are refused and leave the position unchanged; a position
        // exactly at the end is allowed.
        if (target < 0 || target > static_cast<int64_t>(self->bytes_.size())) return AVERROR(EINVAL);
        self->position_ = static_cast<size_t>(target);
        return target;
    }

    Bytes bytes_;
    size_t position_ = 0;
    AVIOContext* io_ = nullptr;
    AVFormatContext* context_ = nullptr;
};

class ApeTagTest : public ::testing::Test {
protected:
    // The log callback is global, so each test starts with an empty log, and TearDown puts the
    // default back for the tests that follow.
    void SetUp() override {
        logLines.clear();
        av_log_set_callback(CaptureLog);
    }
    void TearDown() override { av_log_set_callback(av_log_default_callback); }

    bool Logged(const std::string& line) const {
        for (const std::string& l : logLines)
            if (l == line) return true;
        return false;
    }
};

// Returns nullptr for an absent key, which EXPECT_STREQ treats as a missing string.
const char* Metadata(AVDictionary* dictionary, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
    return entry ? entry->value : nullptr;
}

TEST_F(ApeTagTest, ReadsTextItemsPicturesAndAttachments) {
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5};
    const Bytes other = Text("plain bytes");
    const Bytes file = TaggedFile({
        TextItem("Title", "A Song"),
        BinaryItem("Cover Art (Front)", "FRONT.JPG", jpeg),
        BinaryItem("Notes", "liner.txt", other),
        BinaryItem("Cover Art (Back)", "back.png", Text("\x89PNG")),
    });
    TagContext context(file);
    const int64_t itemsSize = static_cast<int64_t>(file.size()) - 304 - 32;
    // The expected start is 32 bytes before the first item, where an APE header would sit: 304 -
    // 32 = 272 here.
    EXPECT_EQ(ReadApeTag(context.get()), static_cast<int64_t>(file.size()) - itemsSize - 32 - 32);

    AVFormatContext* s = context.get();
    EXPECT_STREQ(Metadata(s->metadata, "Title"), "A Song");
    // The text item only becomes container metadata; each of the three binary items becomes a
    // stream, in tag order.
    ASSERT_EQ(s->nb_streams, 3u);

    const AVStream* picture = s->streams[0];
    EXPECT_EQ(picture->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(picture->codecpar->codec_id, AV_CODEC_ID_MJPEG);  // upper-case extension counts
    EXPECT_TRUE(picture->disposition & AV_DISPOSITION_ATTACHED_PIC);
    ASSERT_EQ(picture->attached_pic.size, static_cast<int>(jpeg.size()));
    EXPECT_EQ(Bytes(picture->attached_pic.data, picture->attached_pic.data + jpeg.size()), jpeg);
    EXPECT_EQ(picture->attached_pic.stream_index, 0);
    EXPECT_TRUE(picture->attached_pic.flags & AV_PKT_FLAG_KEY);
    EXPECT_STREQ(Metadata(picture->metadata, "Cover Art (Front)"), "FRONT.JPG");

    const AVStream* attachment = s->streams[1];
    EXPECT_EQ(attachment->codecpar->codec_type, AVMEDIA_TYPE_ATTACHMENT);
    ASSERT_EQ(attachment->codecpar->extradata_size, static_cast<int>(other.size()));
    EXPECT_EQ(Bytes(attachment->codecpar->extradata, attachment->codecpar->extradata + other.size()), other);
    // The copied bytes must be followed by zeroed padding, as FFmpeg expects of extradata.
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i)
        EXPECT_EQ(attachment->codecpar->extradata[other.size() + i], 0) << "padding byte " << i;

    // The third binary item becomes the third stream, typed as a PNG picture.
    EXPECT_EQ(s->streams[2]->codecpar->codec_id, AV_CODEC_ID_PNG);
}

TEST_F(ApeTagTest, RefusedTagsWithTheirLogLines) {
    const std::vector<Item> items = {BinaryItem("Cover", "c.jpg", Bytes(10, 1))};
    struct Case {
        const char* name;
        Footer footer;
        const char* line;  // nullptr: refused without a message
    };
    // The sizes in these cases: 31 is one byte under the footer's 32, (16 << 20) + 33 is above 16
    // MiB, and 5000 exceeds this 366-byte file (304 + 30 item bytes + 32).
    const Case cases[] = {
        {"version 2001", {2001, {}, {}, 0}, "Unsupported tag version. (>=2000)\n"},
        {"65,537 items", {2000, {}, 65537u, 0}, "Too many tag fields (65537)\n"},
        {"header flag in the footer", {2000, {}, {}, 1u << 29}, "APE Tag is a header\n"},
        {"tag smaller than its footer", {2000, 31u, {}, 0}, "Tag size is way too big\n"},
        {"tag above 16 MiB", {2000, (16u << 20) + 33, {}, 0}, "Tag size is way too big\n"},
        {"tag larger than the file", {2000, 5000u, {}, 0}, "Invalid tag size 5000.\n"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that a line logged by an earlier case cannot satisfy Logged.
        logLines.clear();
        TagContext context(TaggedFile(items, c.footer));
        EXPECT_EQ(ReadApeTag(context.get()), 0) << c.name;
        EXPECT_EQ(context.get()->nb_streams, 0u) << c.name;
        if (c.line) {
            EXPECT_TRUE(Logged(c.line)) << c.name;
        }
    }
    // 65,536 items is still allowed: the one item there is read.
    TagContext most(TaggedFile(items, {2000, {}, 65536u, 0}));
    EXPECT_GT(ReadApeTag(most.get()), 0);
    EXPECT_EQ(most.get()->nb_streams, 1u);
}

TEST_F(ApeTagTest, NoTagAtAll) {
    // An empty file, five bytes, and 104 bytes with no footer magic: none of them holds a tag.
    for (const Bytes& bytes : {Bytes{}, Text("short"), Cat({Text("OFR "), Bytes(100, 0)})}) {
        TagContext context(bytes);
        EXPECT_EQ(ReadApeTag(context.get()), 0);
    }
}

TEST_F(ApeTagTest, BadItemsStopTheLoopAndKeepWhatWasRead) {
    const Item good = BinaryItem("Cover", "c.jpg", Bytes(16, 7));
    const std::string longKey(1100, 'K');
    struct Case {
        const char* name;
        Item bad;
        const char* line;
    };
    // Each bad Big item holds 14 value bytes ("b.jpg", its zero, 8 data bytes), so 14 + 1000
    // declares 1000 more than are there; the control byte ends the key early, so the log shows
    // only 'Ke'.
    const Case cases[] = {
        {"value size beyond the tag", BinaryItem("Big", "b.jpg", Bytes(8, 1), 0x7FFFFFF0u), nullptr},
        {"value size just past the tag", BinaryItem("Big", "b.jpg", Bytes(8, 1), 14u + 1000u), nullptr},
        {"value size of all ones", TextItem("Huge", "x", 0xFFFFFFFFu), nullptr},
        {"key with a control byte", TextItem("Ke\x01y", "x"), "Invalid APE tag key 'Ke'.\n"},
        {"key longer than its buffer", TextItem(longKey, "x"), nullptr},
        {"file name longer than its buffer", BinaryItem("Cover", std::string(2000, 'n') + ".jpg", Bytes(4, 1)),
         nullptr},
    };
    for (const Case& c : cases) {
        logLines.clear();
        // good, bad, good: the loop stops at the bad item; the first picture stays.
        TagContext context(TaggedFile({good, c.bad, good}));
        // Only the first good item, the one with 16 data bytes, may be left as a stream.
        EXPECT_GT(ReadApeTag(context.get()), 0) << c.name;
        ASSERT_EQ(context.get()->nb_streams, 1u) << c.name;
        EXPECT_EQ(context.get()->streams[0]->attached_pic.size, 16) << c.name;
        if (c.line) {
            EXPECT_TRUE(Logged(c.line)) << c.name;
        }
    }
}

TEST_F(ApeTagTest, ItemCountBeyondTheItemsEndsAtTheRegion) {
    // The footer promises 40 items but holds one: reading stops at the region's end.
    TagContext context(TaggedFile({BinaryItem("Cover", "c.jpg", Bytes(16, 7))}, {2000, {}, 40u, 0}));
    EXPECT_GT(ReadApeTag(context.get()), 0);
    EXPECT_EQ(context.get()->nb_streams, 1u);
}

TEST_F(ApeTagTest, BinaryItemWithoutBytesIsSkipped) {
    // The empty binary item is skipped with a log line, and reading goes on to the text item after
    // it.
    TagContext context(TaggedFile({BinaryItem("Empty", "nothing.jpg", {}), TextItem("Album", "X")}));
    EXPECT_GT(ReadApeTag(context.get()), 0);
    EXPECT_EQ(context.get()->nb_streams, 0u);
    EXPECT_TRUE(Logged("Skipping binary tag 'Empty'.\n"));
    EXPECT_STREQ(Metadata(context.get()->metadata, "Album"), "X");
}

TEST_F(ApeTagTest, TagBeforeAnId3v1Tag) {
    // 128 bytes in all: TAG followed by 125 spaces.
    const Bytes id3v1 = Cat({Text("TAG"), Bytes(125, 0x20)});
    const Bytes tagged = TaggedFile({BinaryItem("Cover Art (Front)", "c.jpg", Bytes(16, 7))});
    struct Case {
        const char* name;
        Bytes file;
        unsigned streams;
    };
    // The tag is expected only when exactly these 128 bytes beginning with TAG follow its footer;
    // other trailing bytes, or one byte more, give no tag and start 0.
    const Case cases[] = {
        {"ID3v1 after the tag", Cat({tagged, id3v1}), 1},
        {"128 bytes after the tag that are no ID3v1 tag", Cat({tagged, Bytes(128, 0x20)}), 0},
        {"ID3v1 after the tag and more bytes", Cat({tagged, Bytes(1, 0), id3v1}), 0},
        {"ID3v1 only", Cat({Text("OFR "), Bytes(300, 0), id3v1}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TagContext context(c.file);
        const int64_t start = ReadApeTag(context.get());
        EXPECT_EQ(context.get()->nb_streams, c.streams);
        // With a tag, the start is 304 - 32 = 272: the items take 8 + 18 + 22 = 48 bytes, written
        // here as 16 + 6 + 18 + 8, and the footer takes 32.
        EXPECT_EQ(start, c.streams ? static_cast<int64_t>(tagged.size()) - (16 + 6 + 18 + 8 + 32) - 32 : 0);
    }
}

TEST_F(ApeTagTest, CoverItemsAreToldByTheirFirstBytes) {
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5};
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 9, 9};
    const Bytes noise = Text("not a picture at all");
    struct Case {
        const char* name;
        std::vector<Item> items;
        Bytes expected;  // empty: no cover
        bool front;
    };
    // A front cover wins even when listed second and without an extension, the key is compared
    // without case, items that are not cover keys are passed over, and a front whose bytes are no
    // picture falls back to the next cover with front false.
    const Case cases[] = {
        {"front without an extension, behind a back cover",
         {BinaryItem("Cover Art (Back)", "back.jpg", jpeg), BinaryItem("Cover Art (Front)", "front", png)},
         png,
         true},
        {"front key in other case", {BinaryItem("cover art (front)", "c", jpeg)}, jpeg, true},
        {"no front: the first other cover item",
         {BinaryItem("Notes", "n", png), BinaryItem("Cover Art (Back)", "b", jpeg),
          BinaryItem("Cover Art (Media)", "m", png)},
         jpeg,
         false},
        {"front whose bytes are no picture",
         {BinaryItem("Cover Art (Front)", "f", noise), BinaryItem("Cover Art (Back)", "b", png)},
         png,
         false},
        {"a picture under another key only", {BinaryItem("Artwork", "a", jpeg)}, {}, false},
        {"text item named like a cover", {TextItem("Cover Art (Front)", "front.jpg")}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TagContext context(TaggedFile(c.items));
        // Every case holds a tag, so a zero start would make the cover result meaningless.
        ASSERT_GT(ReadApeTag(context.get()), 0);
        ApeCover cover;
        ASSERT_EQ(FindApeCover(context.get(), &cover), !c.expected.empty());
        if (c.expected.empty()) continue;
        EXPECT_EQ(Bytes(cover.data, cover.data + cover.size), c.expected);
        EXPECT_EQ(cover.front, c.front);
    }
}

}  // namespace
}  // namespace peekora_test
