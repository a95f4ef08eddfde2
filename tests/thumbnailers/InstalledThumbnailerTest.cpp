// The desktop's real video thumbnailer, as the system's media extractor: an MKV made by ffmpeg gets
// the picture that ffmpegthumbnailer's installed entry makes of it.
#include <algorithm>
#include <set>

#include "DesktopFixture.h"

namespace peekora_test {
namespace {

constexpr const char* kInstalledEntry = "/usr/share/thumbnailers/ffmpegthumbnailer.thumbnailer";

class InstalledThumbnailerTest : public DesktopFixture {};

TEST_F(InstalledThumbnailerTest, AnMkvGetsThePictureOfTheInstalledVideoThumbnailer) {
    if (!std::filesystem::exists(kInstalledEntry)) GTEST_SKIP() << kInstalledEntry << " is not installed";
    const ScopedEnvironment systemFolders("XDG_DATA_DIRS", "/usr/share");
    root_.CaptureDebugOutput();
    const std::string clip = CopySharedMedia("testsrc2-320x240-25fps-2s-mpeg4.mkv", files_, "clip.mkv");
    ASSERT_FALSE(clip.empty());

    for (const RequestProtocol via : {RequestProtocol::Item, RequestProtocol::Path}) {
        SCOPED_TRACE(ProtocolName(via));
        const Request request = Ask(via, clip, 128);
        ASSERT_EQ(request.hr, S_OK) << root_.DebugOutput();
        EXPECT_EQ(request.bitmap.width, 128);
        EXPECT_EQ(request.bitmap.height, 96);
        // A frame of the test pattern, not a flat picture.
        std::set<uint32_t> colours;
        for (const uint32_t pixel : request.bitmap.pixels) colours.insert(pixel & 0xFFFFFF);
        EXPECT_GT(colours.size(), 50u);
    }
    EXPECT_NE(root_.DebugOutput().find("ffmpegthumbnailer.thumbnailer"), std::string::npos) << root_.DebugOutput();
}

}  // namespace
}  // namespace peekora_test
