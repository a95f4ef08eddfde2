// What one request may spend: its deadline ends the open and the reading loop with their log
// line, still pictures and stream probing read a bounded number of bytes however long the file
// is, and no picture above the pixel limit is decoded, not even by stream probing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "MediaTestSupport.h"
#include "engine/RequestBudget.h"

extern "C" {
#include <libavutil/error.h>
}

namespace peekora_test {
namespace {

using namespace std::chrono_literals;

class RequestBudgetTest : public MediaTest {
protected:
    // `path` grown to `bytes` with a zero tail: sparse, so it costs no disk.
    std::string WithZeroTail(const std::string& path, int64_t bytes) {
        const std::string grown = path + ".tail" + std::filesystem::path(path).extension().string();
        std::filesystem::copy_file(path, grown, std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(truncate(grown.c_str(), bytes), 0);
        return grown;
    }

    // A one-second Matroska clip of the lavfi `source`, grown to 1 GiB with zeros and opened
    // with time to spare: bytes are measured here, not time.
    std::unique_ptr<OpenedInput> OpenWithGigabyteTail(const std::string& name, const std::string& source) {
        const std::string options =
            (source.find('=') == std::string::npos ? "=" : ":") + std::string("size=160x120:rate=25");
        const std::string clip = Fixture(name, "-f lavfi -i " + source + options + " -t 1 -pix_fmt yuv420p");
        auto opened =
            std::make_unique<OpenedInput>(WithZeroTail(clip, int64_t{1} << 30), kMediaVideo, peekora::FromUtf8(name));
        opened->source.StartBudget(RequestBudget(60s));
        EXPECT_GE(opened->Open(), 0);
        return opened;
    }

    // A handler object whose quality gate takes every picture, or with `rejectAll` none.
    static ProviderPtr Provider(bool frameMode, bool rejectAll = false) {
        auto provider = MakeProvider();
        provider->frameMode = frameMode;
        provider->settings.Entropy = false;
        provider->settings.Luminance = rejectAll;
        provider->settings.LuminanceLowerLimit = 2.0;  // no picture is that bright
        provider->settings.MaxRetryCount = 100000;
        return provider;
    }

    // Reads one thumbnail from an opened input; the loop's result.
    static int32_t ReadOne(OpenedInput& opened, TestProvider& provider) {
        HBITMAP bitmap = nullptr;
        bool faulted = false;
        const int32_t result = opened.input->ReadThumbnail(provider, 64, &bitmap, &faulted, true);
        EXPECT_EQ(result >= 0, bitmap != nullptr);
        EXPECT_FALSE(faulted);
        if (bitmap) DeleteObject(bitmap);
        return result;
    }

    // Opens and reads one thumbnail as a handler would; the loop's result.
    int32_t Thumbnail(OpenedInput& opened, bool frameMode = true) {
        const int32_t open = opened.Open();
        if (open < 0) return open;
        return ReadOne(opened, *Provider(frameMode && opened.frameMode));
    }
};

TEST_F(RequestBudgetTest, ThePassedDeadlineEndsTheOpenAndTheReadingLoopWithOneLogLine) {
    const std::string clip = Fixture("clip.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25 -t 2 -pix_fmt yuv420p");

    OpenedInput late(clip, kMediaVideo);
    late.source.StartBudget(RequestBudget(0ms));
    EXPECT_LT(late.Open(), 0);

    OpenedInput opened(clip, kMediaVideo);
    ASSERT_GE(opened.Open(), 0);
    opened.source.StartBudget(RequestBudget(0ms));  // the time runs out after the open
    auto provider = MakeProvider();
    provider->frameMode = true;
    HBITMAP bitmap = nullptr;
    bool faulted = false;
    EXPECT_EQ(opened.input->ReadThumbnail(*provider, 64, &bitmap, &faulted, false), AVERROR_EXIT);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_FALSE(faulted);

    const std::string log = root.DebugOutput();
    size_t lines = 0;
    for (size_t at = log.find("Time limit of 0 ms reached."); at != std::string::npos;
         at = log.find("Time limit of 0 ms reached.", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << log;  // once per request, not once per check
}

TEST_F(RequestBudgetTest, AStillPictureReadsOnePicturesWorthNotTheRestOfTheFile) {
    struct Case {
        const char* name;
        const char* args;
    } cases[] = {
        {"picture.png", "-f lavfi -i testsrc2=size=96x64 -frames:v 1"},
        {"picture.jpg", "-f lavfi -i testsrc2=size=96x64 -frames:v 1"},
        {"picture.gif", "-f lavfi -i testsrc2=size=96x64 -frames:v 1"},
        {"picture.tga", "-f lavfi -i testsrc2=size=96x64 -frames:v 1"},
    };
    constexpr int64_t kFileBytes = int64_t{256} << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string grown = WithZeroTail(Fixture(c.name, c.args), kFileBytes);
        OpenedInput opened(grown, kMediaImage, peekora::FromUtf8(Fixture(c.name, c.args)));
        opened.source.StartBudget(RequestBudget(60s));  // bytes are measured here, not time
        EXPECT_GE(Thumbnail(opened, false), 0);
        EXPECT_LE(opened.source.Budget().BytesRead(), request_budget::kStillPictureReadLimit);
    }
}

TEST_F(RequestBudgetTest, ProbingAZeroTailStopsAtTheProbeLimitAndTheVideoStillGivesItsThumbnail) {
    auto opened = OpenWithGigabyteTail("small.mkv", "testsrc2");
    EXPECT_LE(opened->source.Budget().BytesRead(), request_budget::kProbeReadLimit + (int64_t{1} << 20));
    EXPECT_GE(ReadOne(*opened, *Provider(true)), 0);
}

TEST_F(RequestBudgetTest, AReadingLoopStopsSearchingAZeroTailWithoutPictures) {
    auto opened = OpenWithGigabyteTail("dark.mkv", "color=black");
    auto provider = Provider(true, true);  // every picture is rejected: the loop reads on
    const int64_t before = opened->source.Budget().BytesRead();
    EXPECT_LT(ReadOne(*opened, *provider), 0);
    EXPECT_GT(provider->RejectCount(), 0);
    const int64_t read = opened->source.Budget().BytesRead() - before;
    EXPECT_LE(read, request_budget::kReadWithoutPictureLimit + (int64_t{1} << 20));
    // The next loop may read again: the limit belongs to one loop.
    EXPECT_EQ(opened->source.Budget().ReadAllowance(), -1);
}

TEST_F(RequestBudgetTest, NoPictureAboveThePixelLimitIsDecodedNotEvenByProbing) {
    // 8192 x 8192 is above the limit (8192 x 4608) yet tiny when encoded.
    const std::string huge = Fixture("huge.mkv", "-f lavfi -i color=black:size=8192x8192 -frames:v 1 -c:v png");
    OpenedInput opened(huge, kMediaVideo);
    EXPECT_LT(Thumbnail(opened), 0);
    EXPECT_NE(root.DebugOutput().find("8192x8192"), std::string::npos) << root.DebugOutput();

    // Just inside the limit still works.
    const std::string wide = Fixture("wide.mkv", "-f lavfi -i color=black:size=4096x2048 -frames:v 1 -c:v png");
    OpenedInput fits(wide, kMediaVideo);
    EXPECT_GE(Thumbnail(fits), 0);
}

}  // namespace
}  // namespace peekora_test
