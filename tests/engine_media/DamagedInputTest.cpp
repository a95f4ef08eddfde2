// Damaged files fail their request cleanly: seeded corruptions and truncations of generated
// clips are opened and read to the end without a crash or a leaked bitmap.
#include <gtest/gtest.h>

#include <random>

#include "MediaTestSupport.h"

namespace peekora_test {
namespace {

class DamagedInputTest : public MediaTest {};

TEST_F(DamagedInputTest, CorruptedAndTruncatedFilesFailOrGiveAPicture) {
    struct Source {
        const char* name;
        const char* args;
        MediaKind kind;
    } sources[] = {
        {"clip.mp4", "-f lavfi -i testsrc2=size=96x64:rate=10:duration=1 -c:v libx264 -pix_fmt yuv420p", kMediaVideo},
        {"clip.mkv", "-f lavfi -i testsrc2=size=96x64:rate=10:duration=1 -c:v mpeg4", kMediaVideo},
        {"anim.gif", "-f lavfi -i testsrc2=size=64x48:rate=5:duration=1", kMediaImage},
        {"photo.jpg", "-f lavfi -i testsrc2=size=128x96 -frames:v 1", kMediaImage},
        // Sized by their first decode rather than at the open.
        {"picture.png", "-f lavfi -i testsrc2=size=96x64 -frames:v 1", kMediaImage},
        {"picture.tif", "-f lavfi -i testsrc2=size=96x64 -frames:v 1", kMediaImage},
    };
    std::mt19937 random(2024);
    const int before = peekora::LiveBitmapCount();
    for (const Source& source : sources) {
        const std::vector<uint8_t> original = ReadFileBytes(Fixture(source.name, source.args));
        ASSERT_GT(original.size(), 64u) << source.name;
        int read = 0;  // variants that opened and reached the reading loop
        for (int variant = 0; variant < 12; ++variant) {
            std::vector<uint8_t> damaged = original;
            if (variant % 3 == 2) {
                damaged.resize(random() % damaged.size());  // cut short
            } else {
                const int flips = variant % 3 == 0 ? 8 : 200;
                for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
            }
            const std::string path = root.File(std::string("damaged-") + source.name);
            WriteFileBytes(path, damaged);
            OpenedInput opened(path, source.kind);
            if (opened.Open() < 0) continue;
            ++read;
            auto provider = MakeProvider();
            provider->frameMode = opened.frameMode;
            HBITMAP bitmap = nullptr;
            bool faulted = false;
            const int32_t result = opened.input->ReadThumbnail(*provider, 64, &bitmap, &faulted, true);
            EXPECT_EQ(result >= 0, bitmap != nullptr) << source.name << " variant " << variant;
            if (bitmap) DeleteObject(bitmap);
        }
        EXPECT_GE(read, 1) << source.name << ": no damaged variant got past the open";
    }
    EXPECT_EQ(peekora::LiveBitmapCount(), before);
}

}  // namespace
}  // namespace peekora_test
