// Opening inputs made with the ffmpeg tool: stream choice for each kind, cover pictures, GIFs,
// reduced-resolution decoding, seeking, failed opens, faults, and the refusal of nested opens.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>

#include "platform/ffmpeg_owners.h"
#include "FlacPicture.h"
#include "MediaTestSupport.h"
#include "peekora_test/DeliberateFault.h"
#include "platform/streamobject.h"
#include "engine/FileExtension.h"

extern "C" {
#include <libavutil/base64.h>
}

namespace peekora_test {
namespace {

// Shared media: a two-second 320 x 240 H.264 clip at 25 pictures a second, and a red 40 x 20 PNG
// that serves as the cover in several fixtures.
class MediaInputTest : public MediaTest {
protected:
    std::string Clip() { return SharedMedia("testsrc2-320x240-25fps-2s-h264.mp4"); }
    std::string CoverPng() { return SharedMedia("red-40x20.png"); }
};

TEST_F(MediaInputTest, VideoInputSelectsTheBestVideoStreamAndOpensItsDecoder) {
    OpenedInput opened(Clip(), kMediaVideo);
    // The source was reset with success before any open is tried.
    ASSERT_EQ(opened.reset, 0);
    EXPECT_GE(opened.Open(), 0);
    EXPECT_TRUE(opened.frameMode);
    EXPECT_EQ(opened.input->SelectedType(), AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(opened.input->SelectedStream(), nullptr);
    EXPECT_EQ(opened.input->SelectedStream()->codecpar->codec_id, AV_CODEC_ID_H264);
    ASSERT_NE(opened.input->CodecContext(), nullptr);
    EXPECT_TRUE(avcodec_is_open(opened.input->CodecContext()));
    // The test expects the decoder to be opened with a single thread.
    EXPECT_EQ(opened.input->CodecContext()->thread_count, 1);
}

TEST(FileExtension, IsTheFileNamesTextAfterItsLastDotInLowerCase) {
    struct Case {
        const wchar_t* location;
        const wchar_t* extension;
    };
    const Case cases[] = {
        {L"/photos/Holiday.2019.JPEG", L"jpeg"},
        {L"C:\\Clips\\Clip.Mp4", L"mp4"},
        {L"audio.flac", L"flac"},
        {L"noextension", L""},
        {L"trailing.", L""},
        {L"/media/v1.0/clip", L""},
        {L"C:\\v1.0\\clip", L""},
    };
    auto provider = MakeProvider();
    for (const Case& c : cases) {
        EXPECT_EQ(FileExtension(c.location), c.extension) << c.location;
        // The provider's LocationExtension is fed the same locations and must agree with the free
        // FileExtension function for each one.
        provider->location = c.location;  // the handler object's routes follow the same rule
        EXPECT_EQ(provider->LocationExtension(), c.extension) << c.location;
    }
}

// The Matroska file holds an MPEG-4 video and a PNG attachment. Open(true) picks the attached
// picture stream and turns frame mode off, while Open(false) picks the video and keeps frame mode
// on.
TEST_F(MediaInputTest, CoverArtSwitchDecidesBetweenCoverAndVideo) {
    const std::string cover = CoverPng();
    const std::string movie =
        Fixture("movie.mkv", "-f lavfi -i testsrc2=size=160x120:rate=10:duration=1 -c:v mpeg4 -attach '" + cover +
                                 "' -metadata:s:t mimetype=image/png");
    {
        OpenedInput opened(movie, kMediaVideo);
        EXPECT_GE(opened.Open(true), 0);
        EXPECT_FALSE(opened.frameMode);
        ASSERT_NE(opened.input->SelectedStream(), nullptr);
        EXPECT_TRUE(opened.input->SelectedStream()->disposition & AV_DISPOSITION_ATTACHED_PIC);
        EXPECT_EQ(opened.input->SelectedStream()->codecpar->codec_id, AV_CODEC_ID_PNG);
    }
    {
        OpenedInput opened(movie, kMediaVideo);
        EXPECT_GE(opened.Open(false), 0);
        EXPECT_TRUE(opened.frameMode);
        EXPECT_EQ(opened.input->SelectedStream()->codecpar->codec_id, AV_CODEC_ID_MPEG4);
    }
}

// An MP3 with a PNG stream marked as an attached picture: with the audio kind, a video-type stream
// is selected, and frame mode is off.
TEST_F(MediaInputTest, AudioWithAttachedPictureSelectsThePicture) {
    const std::string cover = CoverPng();
    const std::string song = Fixture("song.mp3", "-f lavfi -i sine=duration=1 -i '" + cover +
                                                     "' -map 0:a -map 1:v -c:v png -disposition:v attached_pic");
    OpenedInput opened(song, kMediaAudio);
    EXPECT_GE(opened.Open(), 0);
    EXPECT_FALSE(opened.frameMode);
    EXPECT_EQ(opened.input->SelectedType(), AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(opened.input->SelectedStream()->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);

    // The picture is decoded by the reading loop: a red 40 x 20 bitmap.
    auto provider = MakeProvider();
    // The input's frame mode is copied, so the cover picture is taken without being judged.
    provider->frameMode = opened.frameMode;
    HBITMAP bitmap = nullptr;
    bool faulted = true;
    EXPECT_GE(opened.input->ReadThumbnail(*provider, 256, &bitmap, &faulted, false), 0);
    EXPECT_FALSE(faulted);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    GetObjectW(bitmap, sizeof(info), &info);
    EXPECT_EQ(info.bmWidth, 40);
    EXPECT_EQ(info.bmHeight, 20);
    // The pixels of a 32-bit DIB are stored blue, green, red, so byte 2 is the red channel and
    // byte 1 the green.
    const uint8_t* pixel = static_cast<const uint8_t*>(info.bmBits);
    EXPECT_GT(pixel[2], 200);  // red
    EXPECT_LT(pixel[1], 50);
    DeleteObject(bitmap);
}

// A FLAC picture block holding `picture` as a PNG.
std::vector<uint8_t> PictureBlock(const std::vector<uint8_t>& picture, uint32_t mimeLength = 9) {
    // The block is laid out as picture type, MIME length, MIME bytes, description length, four
    // zero fields, data length and data, each number being a big-endian 32-bit value. With the
    // default length of 9 the header takes 4 + 4 + 9 + 4 + 16 + 4 = 41 bytes, so a 3-byte picture
    // gives a 44-byte block.
    std::vector<uint8_t> block;
    auto put32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) block.push_back(static_cast<uint8_t>(v >> shift));
    };
    put32(3);  // front cover
    // The length written may differ from the bytes that follow, so a test can build a block whose
    // MIME length is wrong. With 0, no MIME bytes are written at all.
    put32(mimeLength);
    const std::string mime = "image/png";
    // std::min keeps a declared length above 9 from reading past the end of "image/png".
    block.insert(block.end(), mime.begin(), mime.begin() + std::min<size_t>(mimeLength, mime.size()));
    put32(0);  // no description
    for (int i = 0; i < 4; ++i) put32(0);
    put32(static_cast<uint32_t>(picture.size()));
    block.insert(block.end(), picture.begin(), picture.end());
    return block;
}

std::string Base64(const std::vector<uint8_t>& bytes) {
    // AV_BASE64_SIZE counts the terminating NUL as well, so the string is trimmed to the encoded
    // text after encoding.
    std::string text(AV_BASE64_SIZE(bytes.size()), '\0');
    av_base64_encode(text.data(), static_cast<int>(text.size()), bytes.data(), static_cast<int>(bytes.size()));
    text.resize(strlen(text.c_str()));
    return text;
}

// The WAV file carries no picture comment at first. The test then writes each case's value into
// the selected stream's metadata and checks the result. E_UNEXPECTED stands for no usable block,
// while E_NOTIMPL stands for a well-formed block whose bytes do not decode as a picture.
TEST_F(MediaInputTest, AudioCommentPictureIsFoundInTheStreamMetadata) {
    const std::string tone = SharedMedia("sine-1s.wav");
    const std::vector<uint8_t> png = ReadFileBytes(CoverPng());
    const std::vector<uint8_t> block = PictureBlock(png);
    OpenedInput opened(tone, kMediaAudio);
    EXPECT_GE(opened.Open(), 0);
    EXPECT_FALSE(opened.frameMode);
    EXPECT_EQ(opened.input->SelectedType(), AVMEDIA_TYPE_AUDIO);
    HBITMAP bitmap = nullptr;
    EXPECT_EQ(opened.input->ExtractCoverPicture(256, &bitmap), E_UNEXPECTED);  // no comment yet

    AVDictionary** metadata = &opened.input->SelectedStream()->metadata;
    struct Case {
        const char* name;
        std::string value;
        HRESULT expected;
    } cases[] = {
        {"a PNG picture", Base64(block), S_OK},
        {"MIME length 0", Base64(PictureBlock(png, 0)), E_UNEXPECTED},
        {"not Base64", "@@@@not base64@@@@", E_UNEXPECTED},
        {"cut short", Base64(std::vector<uint8_t>(block.begin(), block.begin() + 40)), E_UNEXPECTED},
        {"picture bytes that are no picture", Base64(PictureBlock(std::vector<uint8_t>(64, 0x42))), E_NOTIMPL},
    };
    const int before = peekora::LiveBitmapCount();
    for (const Case& c : cases) {
        // With flags 0, av_dict_set replaces the earlier value under the same key, so each case
        // sees only its own text.
        av_dict_set(metadata, "metadata_block_picture", c.value.c_str(), 0);  // the key's case does not matter
        bitmap = nullptr;
        EXPECT_EQ(opened.input->ExtractCoverPicture(256, &bitmap), c.expected) << c.name;
        if (c.expected == S_OK) {
            ASSERT_NE(bitmap, nullptr);
            BITMAP info{};
            GetObjectW(bitmap, sizeof(info), &info);
            // The 2:1 picture is scaled until its longer edge reaches the requested 256, giving
            // 256 x 128.
            EXPECT_EQ(info.bmWidth, 256);  // 40 x 20 enlarged to the edge
            EXPECT_EQ(info.bmHeight, 128);
            DeleteObject(bitmap);
        } else {
            EXPECT_EQ(bitmap, nullptr) << c.name;
        }
    }
    // No bitmap is left behind, whether the case succeeded or failed.
    EXPECT_EQ(peekora::LiveBitmapCount(), before);
}

TEST_F(MediaInputTest, FlacPictureBlockLengthsMustFit) {
    const std::vector<uint8_t> picture = {1, 2, 3};
    std::vector<uint8_t> good = PictureBlock(picture);
    FlacPictureData found;
    ASSERT_TRUE(ReadFlacPicture(good.data(), good.size(), &found));
    EXPECT_EQ(found.size, 3u);
    // The result points into the given block rather than at a copy: with a 44-byte block, the data
    // pointer lands on the last 3 bytes.
    EXPECT_EQ(found.data, good.data() + good.size() - 3);

    // Overwrites four bytes at `offset` with `value` in big-endian order. at() throws if the
    // offset falls outside the block.
    auto patched = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> block = good;
        for (int i = 0; i < 4; ++i) block.at(offset + i) = static_cast<uint8_t>(value >> (24 - 8 * i));
        return block;
    };
    // In the 44-byte block the data length sits at 44 - 3 - 4 = 37, which is 4 + 4 + 9 + 4 + 16.
    const size_t dataLengthAt = good.size() - 3 - 4;
    // The description length is patched at 4 + 4 + 9 = 17, just after the MIME bytes. The last two
    // cases are a block cut off inside its header and an empty block.
    const std::vector<uint8_t> bad[] = {
        patched(4, 0),                   // no MIME type
        patched(4, 0xFFFFFFFF),          // MIME type longer than the block
        patched(4 + 4 + 9, 0xFFFFFFF0),  // description longer than the block
        patched(dataLengthAt, 0),        // no picture
        patched(dataLengthAt, 4),        // picture longer than what remains
        std::vector<uint8_t>(good.begin(), good.begin() + 20),
        {},
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_FALSE(ReadFlacPicture(bad[i].data(), bad[i].size(), &found)) << "case " << i;
    }
}

// An attachment stream is added by hand to an empty demuxer context, so the cover bytes come only
// from its extradata.
TEST_F(MediaInputTest, AttachmentBytesGoToThePictureCodec) {
    const std::vector<uint8_t> png = ReadFileBytes(CoverPng());
    MediaSource source(nullptr);
    ASSERT_EQ(ResetInput(source), 0);
    AVStream* stream = avformat_new_stream(source.FormatContext(), nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    MediaInput input(source, L"font.mkv", kMediaAudio);
    input.SelectUndecodedStream(0, AVMEDIA_TYPE_ATTACHMENT);
    HBITMAP bitmap = nullptr;
    EXPECT_EQ(input.ExtractCoverPicture(256, &bitmap), E_UNEXPECTED);  // no bytes at all

    // The buffer is allocated with FFmpeg's input padding and zeroed, which FFmpeg expects of
    // extradata, even though extradata_size counts only the PNG bytes.
    stream->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(png.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(stream->codecpar->extradata, png.data(), png.size());
    stream->codecpar->extradata_size = static_cast<int>(png.size());
    EXPECT_EQ(input.ExtractCoverPicture(64, &bitmap), S_OK);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    GetObjectW(bitmap, sizeof(info), &info);
    // At a requested edge of 64, the 40 x 20 picture becomes 64 x 32.
    EXPECT_EQ(info.bmWidth, 64);
    EXPECT_EQ(info.bmHeight, 32);
    DeleteObject(bitmap);

    memset(stream->codecpar->extradata, 0x17, png.size());  // no picture any more
    EXPECT_EQ(input.ExtractCoverPicture(64, &bitmap), E_NOTIMPL);
    EXPECT_EQ(bitmap, nullptr);
    // Once the stream is marked as video, ExtractCoverPicture refuses it and leaves the picture to
    // the reading loop.
    input.SelectUndecodedStream(0, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(input.ExtractCoverPicture(64, &bitmap), E_UNEXPECTED);  // decoded by the reader instead
}

// An animated GIF opened as an image: stream 0 is used with the GIF decoder, and frame mode is
// off.
TEST_F(MediaInputTest, GifFallsBackToStreamZeroAndTheGifDecoder) {
    const std::string gif = Fixture("anim.gif", "-f lavfi -i testsrc2=size=64x48:rate=5:duration=1");
    OpenedInput opened(gif, kMediaImage);
    EXPECT_GE(opened.Open(), 0);
    EXPECT_FALSE(opened.frameMode);  // still pictures are never judged
    EXPECT_EQ(opened.input->StreamIndex(), 0);
    ASSERT_NE(opened.input->CodecContext(), nullptr);
    EXPECT_EQ(opened.input->CodecContext()->codec_id, AV_CODEC_ID_GIF);
}

TEST_F(MediaInputTest, LargeJpegDecodesAtReducedResolutionThatStillCoversTheThumbnail) {
    const std::string photo = Fixture("photo.jpg", "-f lavfi -i testsrc2=size=1024x768 -frames:v 1");
    OpenedInput opened(photo, kMediaImage);
    // The reduced resolution is allowed before Open, so it is in place when the decoder is opened.
    opened.input->AllowReducedResolution(3, 256);
    ASSERT_GE(opened.Open(), 0);
    // lowres 2 quarters each side of 1024 x 768, giving 256 x 192, which still covers the
    // requested 256. The next step, 128 x 96, would fall short.
    EXPECT_EQ(opened.input->CodecContext()->lowres, 2);  // 256 x 192 decoded; 128 x 96 would be too small

    auto provider = MakeProvider();
    HBITMAP bitmap = nullptr;
    ASSERT_GE(opened.input->ReadThumbnail(*provider, 256, &bitmap, nullptr, true), 0);
    EXPECT_EQ(opened.input->DecodedFrame()->width, 256);
    BITMAP info{};
    GetObjectW(bitmap, sizeof(info), &info);
    EXPECT_EQ(info.bmWidth, 256);  // sized from the stream's full picture
    EXPECT_EQ(info.bmHeight, 192);
    DeleteObject(bitmap);
}

// The clip lasts two seconds, so a fraction of 0.5 should land near one second. A huge fraction,
// NaN, an unknown or zero duration, and a rescale that overflows must each fail.
TEST_F(MediaInputTest, SeekToFractionNeedsAUsableDuration) {
    OpenedInput opened(Clip(), kMediaVideo);
    ASSERT_GE(opened.Open(), 0);
    int64_t timestamp = -1;
    EXPECT_GE(opened.input->SeekToFraction(0.5, &timestamp), 0);
    const AVRational timeBase = opened.input->SelectedStream()->time_base;
    // The timestamp is in the stream's time base and is turned into seconds here for comparison.
    EXPECT_NEAR(static_cast<double>(timestamp) * timeBase.num / timeBase.den, 1.0, 0.1);

    EXPECT_LT(opened.input->SeekToFraction(1e300, &timestamp), 0);
    EXPECT_LT(opened.input->SeekToFraction(std::numeric_limits<double>::quiet_NaN(), &timestamp), 0);
    opened.input->FormatContext()->duration = AV_NOPTS_VALUE;
    EXPECT_LT(opened.input->SeekToFraction(0.5, &timestamp), 0);
    opened.input->FormatContext()->duration = 0;
    EXPECT_LT(opened.input->SeekToFraction(0.5, &timestamp), 0);
    opened.input->FormatContext()->duration = INT64_MAX;  // rescaling overflows
    opened.input->SelectedStream()->time_base = {1, INT32_MAX};
    EXPECT_LT(opened.input->SeekToFraction(0.5, &timestamp), 0);
}

// A file no demuxer recognises, a missing file, an empty name and a source without a stream must
// all fail to open. A failed open leaves no format context behind and still lets the source be
// reset.
TEST_F(MediaInputTest, FailedOpensLeaveNoDemuxerAndTheSourceCanBeReset) {
    const std::string junk = root.File("junk.xyz");
    WriteFileBytes(junk, std::vector<uint8_t>(4096, 0x5A));
    OpenedInput opened(junk, kMediaVideo);
    EXPECT_LT(opened.Open(), 0);
    EXPECT_EQ(opened.source.FormatContext(), nullptr);
    ASSERT_NE(opened.source.IoContext(), nullptr);  // the source's own, freed by the next reset
    EXPECT_EQ(ResetInput(opened.source), 0);

    OpenedInput missing(root.File("missing.mp4"), kMediaVideo);
    EXPECT_LT(missing.Open(), 0);
    EXPECT_EQ(missing.source.FormatContext(), nullptr);

    OpenedInput unnamed(junk, kMediaVideo);
    unnamed.input = std::make_unique<MediaInput>(unnamed.source, L"", kMediaVideo);
    // With an empty location, Open returns exactly -1.
    EXPECT_EQ(unnamed.Open(), -1);

    MediaSource none(nullptr);  // a source whose reset failed
    MediaInput orphan(none, L"clip.mp4", kMediaVideo);
    bool frameMode = false;
    EXPECT_LT(orphan.Open(true, frameMode), 0);
}

// Reads the names of files opened in a watched folder since the last call.
std::set<std::string> OpenedNames(int watch) {
    std::set<std::string> names;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = read(watch, buffer, sizeof(buffer));
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0) names.insert(event->name);
            // Each record is an inotify_event header followed by `len` bytes of name, so the walk
            // advances by both. Records with len 0 carry no name and are skipped.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return names;
}

// A playlist and a concat list each name segment.ts, which lies in the same watched folder. The
// input may open the list itself, but it must never open the segment, and if the open succeeds,
// reading must fail without a bitmap.
TEST_F(MediaInputTest, FileContentCannotMakeTheInputOpenOtherFiles) {
    const std::string folder = root.Folder("nested");
    MakeMediaFixture(folder, "segment.ts",
                                   "-f lavfi -i testsrc2=size=64x48:rate=10:duration=1 -c:v mpeg2video");
    struct Case {
        const char* name;
        const char* content;
    } cases[] = {
        {"list.m3u8",
         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\nsegment.ts\n"
         "#EXT-X-ENDLIST\n"},
        {"list.ffconcat", "ffconcat version 1.0\nfile 'segment.ts'\n"},
    };
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
    for (const Case& c : cases) {
        const std::string path = folder + "/" + c.name;
        // Writing the list fires an open event of its own, which the OpenedNames call that follows
        // drains away.
        std::ofstream(path) << c.content;
        OpenedNames(watch);
        {
            // The inner scope closes the input before the events are read, so every open it made
            // has been queued by then.
            OpenedInput opened(path, kMediaVideo);
            const int32_t result = opened.Open();
            if (result >= 0) {
                auto provider = MakeProvider();
                HBITMAP bitmap = nullptr;
                EXPECT_LT(opened.input->ReadThumbnail(*provider, 64, &bitmap, nullptr, true), 0) << c.name;
                EXPECT_EQ(bitmap, nullptr);
            }
        }
        const std::set<std::string> opened = OpenedNames(watch);
        EXPECT_EQ(opened.count(c.name), 1u) << c.name;  // the watch sees our own open
        EXPECT_EQ(opened.count("segment.ts"), 0u) << c.name;
    }
    close(watch);
}

// The deliberate fault of the stream below.
PEEKORA_DELIBERATE_FAULT void WriteThrough(int* pointer) {
    int* volatile target = pointer;  // kept, so the store through a null pointer is not optimised out
    *target = 1;
}

// A stream over a file whose reads write through a null pointer while it is armed.
class FaultingStream final : public peekora::StreamObject<FaultingStream> {
public:
    // Takes over the reference to `inner` and releases it when destroyed.
    FaultingStream(IStream* inner, bool armed) : inner_(inner), armed(armed) {}
    ~FaultingStream() override { inner_->Release(); }
    HRESULT Read(void* pv, ULONG cb, ULONG* read) override {
        // `target` is a static null pointer, so an armed read faults before it reaches the inner
        // stream.
        if (armed) WriteThrough(target);
        return inner_->Read(pv, cb, read);
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        return inner_->Seek(move, origin, position);
    }

    static inline int* volatile target = nullptr;

private:
    IStream* inner_;

public:
    // Public, so a test can arm the stream after it has opened without a fault.
    bool armed;
};

// The stream is armed from the start, so the demuxer's first read faults inside
// avformat_open_input. Open must return -1 and log the call in which the fault happened.
TEST_F(MediaInputTest, FaultWhileOpeningFailsTheOpenWithItsMessage) {
    const std::string clip = Clip();
    MediaSource source(ComPtr<IStream>::Adopt(new FaultingStream(CreateFile2ShellStream(peekora::FromUtf8(clip)), true)));
    ASSERT_EQ(ResetInput(source), 0);
    MediaInput input(source, peekora::FromUtf8(clip), kMediaVideo);
    bool frameMode = false;
    AbandonedByFault abandoned;
    EXPECT_EQ(input.Open(true, frameMode), -1);
    EXPECT_NE(root.DebugOutput().find("Access Violation exception while calling avformat_open_input."),
              std::string::npos);
}

// The stream is armed only after a clean open, so the fault hits av_read_frame in the reading
// loop. The loop must end with -1, raise the fault flag, and leave no bitmap.
TEST_F(MediaInputTest, FaultWhileReadingEndsTheLoopAsFaulted) {
    const std::string clip = Clip();
    auto* stream = new FaultingStream(CreateFile2ShellStream(peekora::FromUtf8(clip)), false);
    MediaSource source(ComPtr<IStream>::Adopt(stream));
    ASSERT_EQ(ResetInput(source), 0);
    MediaInput input(source, peekora::FromUtf8(clip), kMediaVideo);
    bool frameMode = false;
    ASSERT_GE(input.Open(true, frameMode), 0);
    stream->armed = true;  // the next read of the demuxer faults
    auto provider = MakeProvider();
    provider->frameMode = true;
    // Reject every picture so that the loop reads on until the fault.
    provider->settings.Entropy = false;
    // A retry bound of 1000 cannot be spent within this short clip, so the loop keeps reading
    // until the armed fault ends it.
    provider->settings.MaxRetryCount = 1000;
    provider->settings.LuminanceLowerLimit = 2.0;
    HBITMAP bitmap = nullptr;
    bool faulted = false;
    const int before = peekora::LiveBitmapCount();
    {
        AbandonedByFault abandoned;
        EXPECT_EQ(input.ReadThumbnail(*provider, 64, &bitmap, &faulted, false), -1);
    }
    EXPECT_TRUE(faulted);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(peekora::LiveBitmapCount(), before);
    EXPECT_NE(root.DebugOutput().find("Access Violation exception while calling av_read_frame."), std::string::npos);
}

}  // namespace
}  // namespace peekora_test
