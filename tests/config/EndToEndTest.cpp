// From the Settings page to a handler: a position applied on the page reaches both registry views,
// and the video handler, asked by peekora-shell as the desktop shell asks, takes its frame there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <cstdlib>
#include <filesystem>

#include "ConfTestSupport.h"
#include "engine/Identifiers.h"
#include "pages/CTabSettings.h"
#include "peekora_test/HandlerRegistration.h"
#include "peekora_test/MediaFixtures.h"

namespace peekora_test {
namespace {

class EndToEndTest : public ConfTest {
protected:
    // Asks ReelThumb for a 64-pixel thumbnail of `clip` through peekora-shell; the colour at its centre.
    QColor ThumbnailCentre(const std::string& clip) {
        const std::string png = root_.File("thumbnail.png");
        std::filesystem::remove(png);
        const std::string command = std::string("'") + PEEKORA_SHELL_PATH + "' thumbnail -s 64 --handler video '" +
                                    clip + "' '" + png + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const QImage image(QString::fromStdString(png));
        EXPECT_FALSE(image.isNull());
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    }
    void ApplyPosition(int percent) {
        peekora::conf::CTabSettings page;
        ASSERT_TRUE(page.Create(nullptr));
        if (!page.ItemAs<QCheckBox>(1027)->isChecked()) page.ItemAs<QCheckBox>(1027)->click();
        QSlider* position = page.ItemAs<QSlider>(1019);
        position->setSliderDown(true);
        position->setSliderPosition(percent);
        position->setSliderDown(false);
        page.ItemAs<QPushButton>(1023)->click();
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].kind, peekora::conf::BoxKind::Success);
        boxes_.clear();
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            EXPECT_EQ(ReadViewDword(peekora::kEngineSettingsKey, peekora::setting::PositionSeek.name, view),
                      static_cast<DWORD>(percent));
    }
};

TEST_F(EndToEndTest, PositionAppliedOnThePageMovesTheFrameTheHandlerPicks) {
    ASSERT_EQ(RegisterHandlerLibrary(REELTHUMB_LIBRARY), S_OK);
    // Four seconds: red for the first two, blue for the last two.
    const std::string folder = root_.Folder("media");
    const std::string early = MakeMediaFixture(folder, "early.mp4",
                                               "-f lavfi -i color=c=red:s=160x120:r=10:d=2 -f lavfi -i "
                                               "color=c=blue:s=160x120:r=10:d=2 -filter_complex concat=n=2:v=1:a=0 "
                                               "-pix_fmt yuv420p");
    ASSERT_FALSE(early.empty());
    // A second copy, so the second request is not answered from the second-level cache.
    const std::string late = folder + "/late.mp4";
    std::filesystem::copy_file(early, late);

    ApplyPosition(10);
    const QColor first = ThumbnailCentre(early);
    EXPECT_GT(first.red(), 150);
    EXPECT_LT(first.blue(), 100);

    ApplyPosition(90);
    const QColor second = ThumbnailCentre(late);
    EXPECT_GT(second.blue(), 150);
    EXPECT_LT(second.red(), 100);
}

TEST_F(EndToEndTest, ScriptedApplyWritesEveryEngineValueInBothViews) {
    const std::string tool =
        std::string("QT_QPA_PLATFORM=offscreen '") + PEEKORA_CONF_DIR + "/PeekoraConf' --apply-settings";
    ASSERT_EQ(std::system((tool + " 2>/dev/null").c_str()), 0);
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        for (const auto& s : peekora::setting::kAll) {
            if (s.name == peekora::setting::ForceUpdateL2Cache.name || s.name == peekora::setting::Debug.name) continue;
            EXPECT_TRUE(ReadViewDword(peekora::kEngineSettingsKey, s.name, view))
                << QString::fromWCharArray(s.name).toStdString();
        }
    }
    EXPECT_EQ(ReadViewDword(peekora::kEngineSettingsKey, peekora::setting::PositionSeek.name, KEY_WOW64_32KEY), 25u);
    // A key that refuses writes makes the scripted Apply fail.
    ASSERT_EQ(peekora::SetKeyWritesRefused(HKEY_LOCAL_MACHINE, peekora::kEngineSettingsKey, true), ERROR_SUCCESS);
    const int status = std::system((tool + " 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
}  // namespace peekora_test
