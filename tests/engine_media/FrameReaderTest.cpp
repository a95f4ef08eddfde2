// The reading loop on generated clips: dark pictures rejected until the retry bound is spent,
// cover and still pictures taken at once, the end of the input, other streams skipped, the
// handler's orientation applied, and no bitmap left behind.
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "engine/FrameImage.h"
#include "engine/QualityGate.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace peekora_test {
namespace {

class FrameReaderTest : public MediaTest {
protected:
    // One second of black, then one second of a bright test pattern, 10 pictures a second.
    std::string DarkThenBright() {
        return Fixture(
            "dark-then-bright.mp4",
            "-filter_complex 'color=c=black:size=64x48:rate=10:duration=1[a];"
            "testsrc2=size=64x48:rate=10:duration=1[b];[a][b]concat=n=2:v=1:a=0' -c:v libx264 -pix_fmt yuv420p");
    }
    static ProviderPtr GateProvider(int32_t maxRetryCount) {
        auto provider = MakeProvider();
        provider->frameMode = true;
        provider->settings.MaxRetryCount = maxRetryCount;
        provider->settings.Entropy = false;
        provider->settings.LuminanceLowerLimit = 0.05;
        provider->settings.LuminanceUpperLimit = 0.95;
        return provider;
    }
};

double BitmapLuminance(HBITMAP bitmap) {
    BITMAP info{};
    GetObjectW(bitmap, sizeof(info), &info);
    FrameImage image;
    image.bitmapBits = static_cast<uint8_t*>(info.bmBits);
    image.bitmapWidth = info.bmWidth;
    image.bitmapHeight = info.bmHeight;
    return MeasureLuminance(image);
}

// Each case opens a fresh input, so counting starts at the first of the ten black pictures. With
// 50 retries all ten are rejected and the eleventh, the first bright one, is taken: 10 rejections.
// With 3 the fourth dark picture is taken after three rejections. A retry count of 0 or -1, frame
// mode off, or luminance off each take the first dark picture with no rejection.
TEST_F(FrameReaderTest, DarkPicturesAreRejectedUntilTheRetryBoundIsSpent) {
    const std::string clip = DarkThenBright();
    struct Case {
        const char* name;
        int32_t maxRetryCount;
        bool frameMode, luminance;
        int32_t expectedRejects;
        bool expectDark;
    } cases[] = {
        {"the first bright picture passes", 50, true, true, 10, false},
        {"the fourth dark picture is taken after three rejections", 3, true, true, 3, true},
        {"no retries: the gate never rejects", 0, true, true, 0, true},
        {"negative retries: the gate never rejects", -1, true, true, 0, true},
        {"cover or still picture: never judged", 50, false, true, 0, true},
        {"both tests off", 50, true, false, 0, true},
    };
    // Counted before the loop so the check after it shows that every bitmap handed out was deleted
    // again.
    const int before = peekora::LiveBitmapCount();
    for (const Case& c : cases) {
        OpenedInput opened(clip, kMediaVideo);
        ASSERT_GE(opened.Open(), 0) << c.name;
        auto provider = GateProvider(c.maxRetryCount);
        // Overrides the frame mode that GateProvider switched on, so the cover-or-still case goes
        // unjudged.
        provider->frameMode = c.frameMode;
        provider->settings.Luminance = c.luminance;
        provider->CountRejection();  // reset when the loop starts
        HBITMAP bitmap = nullptr;
        bool faulted = true;
        // A non-negative result is a success, and it must come with a bitmap and with the fault
        // flag cleared from its starting value of true.
        EXPECT_GE(opened.input->ReadThumbnail(*provider, 256, &bitmap, &faulted, false), 0) << c.name;
        EXPECT_FALSE(faulted);
        ASSERT_NE(bitmap, nullptr) << c.name;
        EXPECT_EQ(provider->RejectCount(), c.expectedRejects) << c.name;
        // 0.05 is the lower luminance limit set by GateProvider, so a taken black picture measures
        // below it and a bright one does not.
        EXPECT_EQ(BitmapLuminance(bitmap) < 0.05, c.expectDark) << c.name;
        DeleteObject(bitmap);
    }
    EXPECT_EQ(peekora::LiveBitmapCount(), before);
}

// Ten black pictures against a budget of 50 retries: the budget is never spent, so the loop runs
// out of input, returns AVERROR_EOF and hands back no bitmap.
TEST_F(FrameReaderTest, AClipWithoutAPassingPictureEndsWithEndOfFile) {
    const std::string clip =
        Fixture("dark.mp4", "-f lavfi -i color=c=black:size=64x48:rate=10:duration=1 -c:v libx264 -pix_fmt yuv420p");
    OpenedInput opened(clip, kMediaVideo);
    ASSERT_GE(opened.Open(), 0);
    auto provider = GateProvider(50);
    const int before = peekora::LiveBitmapCount();
    HBITMAP bitmap = nullptr;
    bool faulted = true;
    EXPECT_EQ(opened.input->ReadThumbnail(*provider, 256, &bitmap, &faulted, false), AVERROR_EOF);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_FALSE(faulted);
    EXPECT_EQ(provider->RejectCount(), 10);  // every picture was judged, those the decoder held last too
    EXPECT_EQ(peekora::LiveBitmapCount(), before);
    // The debug log shows that the black pictures were measured at zero, and that the success
    // message never appeared.
    EXPECT_NE(root.DebugOutput().find("Luminance = 0.000000"), std::string::npos);
    EXPECT_EQ(root.DebugOutput().find("Got the selected thumbnail"), std::string::npos);
}

// The audio is mapped first, so the video stream is not stream 0, and the loop has to pass over
// audio packets to reach the selected stream.
TEST_F(FrameReaderTest, PacketsOfOtherStreamsAreSkippedAndOrientationIsApplied) {
    const std::string clip = Fixture("with-sound.mkv",
                                     "-f lavfi -i sine=duration=2 -f lavfi -i testsrc2=size=160x90:rate=10:duration=2 "
                                     "-map 0:a -map 1:v -c:a flac -c:v mpeg4");
    OpenedInput opened(clip, kMediaVideo);
    ASSERT_GE(opened.Open(), 0);
    EXPECT_EQ(opened.input->SelectedStream()->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
    auto provider = MakeProvider();
    provider->frameMode = true;
    // The swapped width and height expected below show that this orientation value turns the
    // picture a quarter turn.
    provider->orientation = 6;
    HBITMAP bitmap = nullptr;
    // A null fault pointer is accepted when the caller does not want the flag.
    ASSERT_GE(opened.input->ReadThumbnail(*provider, 256, &bitmap, nullptr, false), 0);
    BITMAP info{};
    GetObjectW(bitmap, sizeof(info), &info);
    EXPECT_EQ(info.bmWidth, 90);  // 160 x 90 turned clockwise
    EXPECT_EQ(info.bmHeight, 160);
    DeleteObject(bitmap);
    EXPECT_NE(root.DebugOutput().find("Got the selected thumbnail"), std::string::npos);
}

TEST_F(FrameReaderTest, ANewLoopGoesOnFromWhereTheLastOneStopped) {
    const std::string clip = DarkThenBright();
    OpenedInput opened(clip, kMediaVideo);
    ASSERT_GE(opened.Open(), 0);
    // With no retries every picture is taken. Each call with true as the last argument continues
    // the reading, and the loop stops at the first negative result.
    auto provider = GateProvider(0);  // take every picture
    int taken = 0;
    for (;;) {
        HBITMAP bitmap = nullptr;
        if (opened.input->ReadThumbnail(*provider, 64, &bitmap, nullptr, true) < 0) break;
        ASSERT_NE(bitmap, nullptr);
        DeleteObject(bitmap);
        ++taken;
    }
    // The clip built by DarkThenBright holds 10 black and 10 bright pictures, 20 in all.
    EXPECT_EQ(taken, 20);  // every picture exactly once, none lost between loops
    // After a seek back to the start the first picture is a key frame again.
    ASSERT_GE(opened.input->Seek(0), 0);
    HBITMAP bitmap = nullptr;
    EXPECT_GE(opened.input->ReadThumbnail(*provider, 64, &bitmap, nullptr, false), 0);
    EXPECT_NE(bitmap, nullptr);
    DeleteObject(bitmap);
}

// A WAV tone with no picture selects an audio stream, so the reading loop must refuse it.
TEST_F(FrameReaderTest, AnInputWithoutAnOpenDecoderIsRefused) {
    const std::string tone = SharedMedia("sine-1s.wav");
    OpenedInput opened(tone, kMediaAudio);
    ASSERT_GE(opened.Open(), 0);  // an audio stream is selected, nothing to decode
    auto provider = MakeProvider();
    // A non-null placeholder, never a real handle, is used so the test can see that the refused
    // call clears the output to nullptr.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    EXPECT_LT(opened.input->ReadThumbnail(*provider, 64, &bitmap, nullptr, false), 0);
    EXPECT_EQ(bitmap, nullptr);
}

}  // namespace
}  // namespace peekora_test
