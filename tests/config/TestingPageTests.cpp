// The Testing page: its size box, its modes, drops arriving as a file manager sends them (a
// text/uri-list), the summaries, and the refresh through the desktop's thumbnail cache.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ConfTestSupport.h"
#include "ImageStoreSupport.h"
#include "FormatAssociator.h"
#include "engine/Identifiers.h"
#include "pages/CTabTest.h"
#include "peekora_test/HandlerRegistration.h"
#include "peekora_test/MediaFixtures.h"
#include "platform/gdi.h"
#include "workers/StopFlags.h"

namespace peekora_test {
namespace {

namespace fs = std::filesystem;
using peekora::conf::CTabTest;

constexpr int kSizeBox = 1082;
constexpr int kTargetZone = 1065;

class TestingPageTest : public ConfTest {
protected:
    void SetUp() override {
        ConfTest::SetUp();
        page_ = std::make_unique<CTabTest>(nullptr, peekora::conf::SystemVersion{6, 1});
        ASSERT_TRUE(page_->Create(nullptr));
        page_->RefreshExtensions();
    }
    void TearDown() override {
        page_.reset();
        ConfTest::TearDown();
        EXPECT_EQ(peekora::LiveBitmapCount(), 0);
    }
    // Drops `paths` on the target zone as a file manager does, as file: addresses. Answers whether
    // the zone accepted the drag as it entered.
    bool Drop(const std::vector<std::string>& paths, const QList<QUrl>& extra = {}) {
        QMimeData data;
        QList<QUrl> urls = extra;
        for (const auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
        data.setUrls(urls);
        QWidget* zone = page_->Item(kTargetZone);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &drop);
        return enter.isAccepted();
    }
    // Handles the page's messages until its job has ended.
    bool WaitUntilIdle(int seconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (page_->IsBusy() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return !page_->IsBusy();
    }
    void TypeSize(const QString& text) {
        QLineEdit* edit = page_->ItemAs<QComboBox>(kSizeBox)->lineEdit();
        // What typing does: the text changes, then the box hears of the edit.
        edit->setText(text);
        emit edit->textEdited(text);
        emit edit->editingFinished();
    }
    std::string LastBoxText() const { return boxes_.empty() ? "" : boxes_.back().text.toStdString(); }
    // ReelThumb associated with .mkv, and a clip of each: one associated, one not. The version is
    // named: the process keeps the first one it reads for every later test.
    void MakeClips(peekora::conf::SystemVersion version = {6, 1}) {
        ASSERT_EQ(RegisterHandlerLibrary(REELTHUMB_LIBRARY), S_OK);
        ASSERT_EQ(peekora::conf::FormatAssociator(peekora::conf::VideoFamily(), version).Associate(L".mkv"), S_OK);
        page_->RefreshExtensions();
        clips_ = root_.Folder("clips");
        const char* args = "-f lavfi -i testsrc2=s=320x240:r=10:d=2 -pix_fmt yuv420p";
        associated_ = MakeMediaFixture(clips_, "associated.mkv", args);
        unassociated_ = MakeMediaFixture(clips_, "unassociated.mp4", args);
    }

    // Drops one file in mode 0 and waits for the summary of one updated file.
    void DropOneInCachedMode(const std::string& path) {
        page_->SelectMode(CTabTest::kCachedVsGenerated);
        Drop({path});
        ASSERT_TRUE(WaitUntilIdle());
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_TRUE(
            LastBoxText().starts_with("Successfully processed 0 folders.\nThe shell updated thumbnails for 1 file."))
            << LastBoxText();
    }

    std::unique_ptr<CTabTest> page_;
    std::string clips_, associated_, unassociated_;
};

TEST_F(TestingPageTest, SizeBoxKeepsDigitsOnlyAndClampsWhenLeft) {
    page_->SelectMode(CTabTest::kOutputToFile);
    struct Case {
        const char* typed;
        const char* shown;
        DWORD stored;
    } const cases[] = {{"7", "32", 32}, {"999", "256", 256}, {"1a2b8", "128", 128}, {"abc", "32", 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeSize(QString::fromLatin1(c.typed));
        EXPECT_EQ(page_->ItemAs<QComboBox>(kSizeBox)->currentText().toStdString(), c.shown);
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            EXPECT_EQ(ReadViewDword(peekora::kConfigurationKey, L"ThumbnailSize", view), c.stored);
        }
    }
}

TEST_F(TestingPageTest, ModesStoreTheirNumberAndCaptionThePanels) {
    struct Case {
        CTabTest::Mode mode;
        const char* left;
        const char* right;
        bool sizeShown;
    } const cases[] = {
        {CTabTest::kSystemVsPeekora, "System Rendering", "Peekora Rendering", false},
        {CTabTest::kCachedVsGenerated, "Cached Thumbnail", "Generated Thumbnail", false},
        {CTabTest::kOutputToFile, "Output to File", "Output to File", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        page_->ItemAs<QRadioButton>(1070 + c.mode)->click();
        EXPECT_EQ(ReadViewDword(peekora::kConfigurationKey, L"TestingMode", KEY_WOW64_64KEY), DWORD(c.mode));
        EXPECT_EQ(page_->ItemAs<QGroupBox>(1073)->title().toStdString(), c.left);
        EXPECT_EQ(page_->ItemAs<QGroupBox>(1074)->title().toStdString(), c.right);
        EXPECT_EQ(!page_->Item(kSizeBox)->isHidden(), c.sizeShown);
    }
    // A new page starts in the stored mode (the last one chosen, not the default).
    CTabTest again(nullptr, peekora::conf::SystemVersion{6, 1});
    ASSERT_TRUE(again.Create(nullptr));
    EXPECT_EQ(again.CurrentMode(), CTabTest::kOutputToFile);
}

// Before version 6 Clear Thumbnail Cache deletes the Thumbs.db stores of the folder picked, and of
// its subfolders when Recursive is checked, and says so.
TEST_F(TestingPageTest, ClearingBeforeVersionSixDeletesTheFoldersStoresAndSaysSo) {
    CTabTest old(nullptr, peekora::conf::SystemVersion{5, 1});
    ASSERT_TRUE(old.Create(nullptr));
    for (bool recursive : {false, true}) {
        SCOPED_TRACE(recursive);
        const std::string tree = root_.Folder(recursive ? "recursive" : "flat");
        root_.Folder(std::string(recursive ? "recursive" : "flat") + "/sub");
        std::ofstream(tree + "/Thumbs.db") << "x";
        std::ofstream(tree + "/sub/Thumbs.db") << "x";
        auto* box = old.ItemAs<QAbstractButton>(1056);
        if (box->isChecked() != recursive) box->click();
        boxes_.clear();
        old.ClearThumbsDb(QString::fromStdString(tree));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].kind, peekora::conf::BoxKind::Success);
        EXPECT_EQ(LastBoxText(), "Thumbnail cache cleared successfully.");
        EXPECT_FALSE(fs::exists(tree + "/Thumbs.db"));
        EXPECT_EQ(fs::exists(tree + "/sub/Thumbs.db"), !recursive);
    }
}

class OutputDropTest : public TestingPageTest {
protected:
    void SetUp() override {
        TestingPageTest::SetUp();
        ASSERT_EQ(RegisterHandlerLibrary(REELTHUMB_LIBRARY), S_OK);
        top_ = root_.Folder("drop");
        MakeMediaFixture(top_, "top.mkv", "-f lavfi -i testsrc2=s=160x120:r=10:d=1 -pix_fmt yuv420p");
        fs::create_directories(top_ + "/sub");
        MakeMediaFixture(top_ + "/sub", "inner.mkv", "-f lavfi -i testsrc2=s=160x120:r=10:d=1 -pix_fmt yuv420p");
        std::ofstream(top_ + "/readme.txt") << "not media";
        page_->SelectMode(CTabTest::kOutputToFile);
        TypeSize(QStringLiteral("64"));
    }
    void SetRecursive(bool on) {
        auto* box = page_->ItemAs<QAbstractButton>(1057);
        if (box->isChecked() != on) box->click();
    }
    std::string top_;
};

TEST_F(OutputDropTest, FlatFolderDropCountsOneFolderAndItsOwnFilesOnly) {
    SetRecursive(false);
    Drop({top_});
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(fs::exists(top_ + "/top.mkv.png"));
    EXPECT_FALSE(fs::exists(top_ + "/sub/inner.mkv.png"));
    EXPECT_FALSE(fs::exists(top_ + "/readme.txt.png"));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, peekora::conf::BoxKind::Success);
    EXPECT_TRUE(LastBoxText().starts_with("Successfully processed 1 folder.\nProcessed 1 file.\n\nTotal thumbnail "
                                          "generation time: "))
        << LastBoxText();
}

TEST_F(OutputDropTest, RecursiveDropCountsSubfoldersAndSaysSo) {
    SetRecursive(true);
    Drop({top_});
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(fs::exists(top_ + "/sub/inner.mkv.png"));
    EXPECT_TRUE(LastBoxText().starts_with("Successfully processed 2 folders and subfolders.\nProcessed 2 files."))
        << LastBoxText();
}

TEST_F(OutputDropTest, FilesOnlyDropCountsNoFolderAndIgnoresOtherAddresses) {
    Drop({top_ + "/top.mkv", top_ + "/readme.txt"}, {QUrl(QStringLiteral("https://example.org/remote.mkv"))});
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(LastBoxText().starts_with("Successfully processed 0 folders.\nProcessed 1 file.")) << LastBoxText();
}

TEST_F(OutputDropTest, DropWhileBusyIsIgnored) {
    // The first drop's job keeps the page busy until its summary; the second drop arrives meanwhile.
    EXPECT_TRUE(Drop({top_ + "/top.mkv"}));
    ASSERT_TRUE(page_->IsBusy());
    EXPECT_FALSE(Drop({top_ + "/sub/inner.mkv"})) << "the drag is refused as it enters";
    ASSERT_TRUE(WaitUntilIdle());
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes_.size(), 1u) << LastBoxText();
    EXPECT_TRUE(LastBoxText().starts_with("Successfully processed 0 folders.\nProcessed 1 file.")) << LastBoxText();
    EXPECT_TRUE(fs::exists(top_ + "/top.mkv.png"));
    EXPECT_FALSE(fs::exists(top_ + "/sub/inner.mkv.png"));
}

TEST_F(OutputDropTest, StopDuringTheJobReportsWhatWasWritten) {
    for (int i = 0; i < 6; ++i) fs::copy_file(top_ + "/top.mkv", top_ + "/copy" + std::to_string(i) + ".mkv");
    Drop({top_});
    page_->Stop();
    ASSERT_TRUE(WaitUntilIdle());
    ASSERT_EQ(boxes_.size(), 1u);
    // Either the walk or the output job noticed the Stop; neither wrote all seven.
    int written = 0;
    for (const auto& entry : fs::directory_iterator(top_)) written += entry.path().extension() == ".png" ? 1 : 0;
    EXPECT_LT(written, 7);
    EXPECT_FALSE(page_->IsBusy());
}

TEST_F(OutputDropTest, SizeZeroAsksForASizeAndStartsNothing) {
    page_->ItemAs<QComboBox>(kSizeBox)->setCurrentText(QString());
    Drop({top_ + "/top.mkv"});
    ASSERT_TRUE(WaitUntilIdle());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, peekora::conf::BoxKind::Information);
    EXPECT_EQ(LastBoxText(), "Please, select a size before dropping files.");
    EXPECT_FALSE(fs::exists(top_ + "/top.mkv.png"));
}

// Modes 0 and 1 through the runtime's thumbnail cache, over a private freedesktop cache.
class RefreshDropTest : public TestingPageTest {
protected:
    void SetUp() override {
        TestingPageTest::SetUp();
        cacheHome_ = root_.Folder("cache");
        setenv("XDG_CACHE_HOME", cacheHome_.c_str(), 1);
        MakeClips();
        leftDefault_ = page_->LeftPicture();
        rightDefault_ = page_->RightPicture();
    }
    void TearDown() override {
        TestingPageTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
    }
    std::string Gio(const std::string& file) {
        const std::string command =
            "XDG_CACHE_HOME='" + cacheHome_ + "' gio info -a thumbnail::is-valid '" + file + "' 2>&1";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
            pclose(pipe);
        }
        return out;
    }
    std::string cacheHome_;
    QImage leftDefault_, rightDefault_;
};

TEST_F(RefreshDropTest, CachedVsGeneratedShowsNoCachedPictureForANewFileAndFillsTheDesktopCache) {
    ASSERT_NO_FATAL_FAILURE(DropOneInCachedMode(associated_));
    EXPECT_EQ(page_->LeftPicture(), leftDefault_);
    EXPECT_NE(page_->RightPicture(), rightDefault_);
    EXPECT_EQ(std::max(page_->RightPicture().width(), page_->RightPicture().height()), 96);
    if (std::system("command -v gio >/dev/null 2>&1") != 0) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    EXPECT_NE(Gio(associated_).find("thumbnail::is-valid: TRUE"), std::string::npos) << Gio(associated_);

    // The next drop finds the picture the first one stored.
    boxes_.clear();
    Drop({associated_});
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_NE(page_->LeftPicture(), leftDefault_);
}

TEST_F(RefreshDropTest, SystemVsPeekoraShowsOnePictureTwiceForAnAssociatedFile) {
    page_->SelectMode(CTabTest::kSystemVsPeekora);
    Drop({associated_});
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_NE(page_->LeftPicture(), leftDefault_);
    EXPECT_EQ(page_->LeftPicture(), page_->RightPicture());
}

TEST_F(RefreshDropTest, SystemVsPeekoraRendersAnUnassociatedFileThroughTheHandlerItself) {
    page_->SelectMode(CTabTest::kSystemVsPeekora);
    Drop({unassociated_});
    ASSERT_TRUE(WaitUntilIdle());
    // Nothing on the system side handles .mp4 here; Peekora's own rendering still shows.
    EXPECT_EQ(page_->LeftPicture(), leftDefault_);
    EXPECT_NE(page_->RightPicture(), rightDefault_);
}

// Before version 6 a drop refreshes the folders' Thumbs.db stores through the image extractors,
// and the page cannot ask a handler directly: the system has no shell items.
class OldSystemDropTest : public TestingPageTest {
protected:
    void SetUp() override {
        setenv("PEEKORA_WINDOWS_VERSION", "5.1", 1);
        TestingPageTest::SetUp();
        page_ = std::make_unique<CTabTest>(nullptr, peekora::conf::SystemVersion{5, 1});
        ASSERT_TRUE(page_->Create(nullptr));
        MakeClips({5, 1});
        StoreOldPicture(clips_, L"associated.mkv");
        leftDefault_ = page_->LeftPicture();
        rightDefault_ = page_->RightPicture();
    }
    void TearDown() override {
        TestingPageTest::TearDown();
        unsetenv("PEEKORA_WINDOWS_VERSION");
    }
    QImage leftDefault_, rightDefault_;
};

TEST_F(OldSystemDropTest, CachedVsGeneratedShowsTheStoresOldPictureBesideTheNewOne) {
    ASSERT_NO_FATAL_FAILURE(DropOneInCachedMode(associated_));
    ASSERT_EQ(page_->LeftPicture().size(), QSize(4, 4));
    EXPECT_EQ(page_->LeftPicture().pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(page_->RightPicture(), rightDefault_);
    EXPECT_EQ(std::max(page_->RightPicture().width(), page_->RightPicture().height()), 96);
}

TEST_F(OldSystemDropTest, SystemVsPeekoraHasNoDirectRenderingForAFileTheSystemCannotPicture) {
    page_->SelectMode(CTabTest::kSystemVsPeekora);
    Drop({unassociated_});
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(page_->LeftPicture(), leftDefault_);
    EXPECT_EQ(page_->RightPicture(), rightDefault_);
}

// The cache fill over a fixture mount table whose drives are folders of the test's root.
class FillCacheTest : public RefreshDropTest {
protected:
    void SetUp() override {
        RefreshDropTest::SetUp();
        std::string table;
        int id = 30;
        const auto mount = [&](const std::string& folder, const std::string& type, const std::string& source) {
            const std::string path = root_.Folder(folder);
            fs::copy_file(associated_, path + "/" + folder + ".mkv");
            ++id;
            table += std::to_string(id) + " 1 8:" + std::to_string(id) + " / " + path + " rw - " + type + " " + source +
                     " rw\n";
        };
        table += "20 1 0:5 / /proc rw - proc proc rw\n";
        mount("fixed", "ext4", "/dev/sda1");
        mount("nas", "nfs4", "server:/export");
        mount("cdrom", "iso9660", "/dev/sr0");
        mount("ram", "tmpfs", "tmpfs");
        const std::string file = root_.File("mountinfo");
        std::ofstream(file) << table;
        setenv("PEEKORA_MOUNTINFO", file.c_str(), 1);
        setenv("PEEKORA_SYSFS", root_.Folder("sys").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("PEEKORA_MOUNTINFO");
        unsetenv("PEEKORA_SYSFS");
        RefreshDropTest::TearDown();
    }
    void SetNetwork(bool on) {
        auto* box = page_->ItemAs<QAbstractButton>(1160);
        if (box->isChecked() != on) box->click();
    }
};

TEST_F(FillCacheTest, FixedDrivesAlwaysNetworkDrivesOnRequestOthersNever) {
    struct Case {
        bool network;
        const char* text;
    } const cases[] = {
        {false, "Successfully processed 1 folder.\nThe shell updated thumbnails for 1 file."},
        {true, "Successfully processed 2 folders.\nThe shell updated thumbnails for 2 files."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        SetNetwork(c.network);
        boxes_.clear();
        page_->FillCache();
        ASSERT_TRUE(WaitUntilIdle());
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_TRUE(LastBoxText().starts_with(c.text)) << LastBoxText();
    }
    // The fill shows no pictures.
    EXPECT_EQ(page_->LeftPicture(), leftDefault_);
    EXPECT_EQ(page_->RightPicture(), rightDefault_);
    // GLib's reader finds a valid thumbnail for the clips of the fixed and the network drive only.
    if (std::system("command -v gio >/dev/null 2>&1") != 0) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    for (const char* drive : {"fixed", "nas", "cdrom", "ram"}) {
        const std::string clip = root_.File(std::string(drive) + "/" + drive + ".mkv");
        const bool qualifies = std::string(drive) == "fixed" || std::string(drive) == "nas";
        EXPECT_EQ(Gio(clip).find("thumbnail::is-valid: TRUE") != std::string::npos, qualifies) << drive << Gio(clip);
    }
}

// The scan of the fixture drives may end before the Stop arrives; a Stop then ends the refresh
// after the file under way. (A Stop during the scan itself: FillWorkerTest.)
TEST_F(FillCacheTest, StopRightAfterTheStartEndsWithTheFillWording) {
    page_->FillCache();
    page_->Stop();
    ASSERT_TRUE(WaitUntilIdle());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(LastBoxText().starts_with("Cache filling up successfully stopped.\nDetected ")) << LastBoxText();
    const bool atMostOne = LastBoxText().ends_with(", processed 0 files.") ||
                           LastBoxText().ends_with(", processed 1 file.");
    EXPECT_TRUE(atMostOne) << LastBoxText();
}

TEST_F(FillCacheTest, ClearPurgesTheDesktopsCacheFolders) {
    page_->SelectMode(CTabTest::kCachedVsGenerated);
    Drop({associated_});
    ASSERT_TRUE(WaitUntilIdle());
    ASSERT_FALSE(fs::is_empty(cacheHome_ + "/thumbnails/large"));
    boxes_.clear();
    page_->ClearCache();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(LastBoxText(), "Thumbnail cache clearing successfully initiated.");
    EXPECT_TRUE(fs::is_directory(cacheHome_ + "/thumbnails/large"));
    EXPECT_TRUE(fs::is_empty(cacheHome_ + "/thumbnails/large"));
}

}  // namespace
}  // namespace peekora_test
