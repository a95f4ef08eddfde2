// The Testing page: its size box, its modes, drops arriving as a file manager sends them (a
// text/uri-list) on the target zone and the picture panels, the summaries, the refresh through the
// desktop's thumbnail cache with Peekora's direct rendering off the page's thread, the clearing of
// the caches after a question, and a language switch during a job.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

#include "ConfTestSupport.h"
#include "FormatAssociator.h"
#include "ImageStoreSupport.h"
#include "app/CPeekoraConfDlg.h"
#include "engine/Identifiers.h"
#include "pages/CTabTest.h"
#include "peekora_test/HandlerRegistration.h"
#include "peekora_test/MediaFixtures.h"
#include "platform/fileapi.h"
#include "platform/gdi.h"
#include "workers/RefreshCacheWorker.h"
#include "workers/StopFlags.h"
#include "workers/WorkerMessages.h"

namespace peekora_test {
namespace {

namespace fs = std::filesystem;
using peekora::conf::CTabTest;

constexpr int kSizeBox = 1082;
constexpr int kTargetZone = 1065;
constexpr int kLeftFrame = 1073;
constexpr int kRightFrame = 1074;
constexpr int kLeftPanel = 1049;
constexpr int kRightPanel = 1063;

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
    // Drops `paths` on the control `target` as a file manager does, as file: addresses. Answers
    // whether the control accepted the drag as it entered.
    bool Drop(const std::vector<std::string>& paths, const QList<QUrl>& extra = {}, int target = kTargetZone) {
        QMimeData data;
        QList<QUrl> urls = extra;
        for (const auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
        data.setUrls(urls);
        QWidget* zone = page_->Item(target);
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
        associated_ = CopySharedMedia("testsrc2-320x240-10fps-2s.mkv", clips_, "associated.mkv");
        unassociated_ = CopySharedMedia("testsrc2-320x240-10fps-2s.mp4", clips_, "unassociated.mp4");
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
        // The walk runs on a worker: the page is busy until its report is handled here.
        EXPECT_TRUE(old.IsBusy());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (old.IsBusy() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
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
        CopySharedMedia("testsrc2-160x120-10fps-1s.mkv", top_, "top.mkv");
        fs::create_directories(top_ + "/sub");
        CopySharedMedia("testsrc2-160x120-10fps-1s.mkv", top_ + "/sub", "inner.mkv");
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

// The panels' tooltips say "Drop files and folders here": their frames and pictures take a drop as
// the target zone does.
TEST_F(OutputDropTest, PicturePanelsTakeDropsAsTheTargetZoneDoes) {
    for (int target : {kLeftFrame, kRightFrame, kLeftPanel, kRightPanel}) {
        SCOPED_TRACE(target);
        fs::remove(top_ + "/top.mkv.png");
        boxes_.clear();
        EXPECT_TRUE(Drop({top_ + "/top.mkv"}, {}, target));
        ASSERT_TRUE(WaitUntilIdle());
        EXPECT_TRUE(fs::exists(top_ + "/top.mkv.png"));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_TRUE(LastBoxText().starts_with("Successfully processed 0 folders.\nProcessed 1 file.")) << LastBoxText();
    }
}

// A language switch re-creates the pages. While a job runs it asks first: No keeps the job and the
// language, and the job ends with its own summary; Yes stops the job and shows its stop box before
// the pages are made again in the new language. The job is never dropped unseen.
TEST_F(OutputDropTest, LanguageSwitchDuringAJobAsksAndReportsTheJob) {
    struct Case {
        bool answer;
        const char* jobBox;
        const char* firstTab;
    } const cases[] = {
        {false, "Successfully processed 0 folders.\nProcessed 1 file.", "&Settings"},
        {true, "Live testing successfully stopped.", "&Paramètres"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        peekora::conf::CPeekoraConfDlg window(ShippedLocation());
        window.Create(nullptr);
        CTabTest& testing = window.Testing();
        testing.RefreshExtensions();  // as showing the page does
        ASSERT_EQ(testing.CurrentMode(), CTabTest::kOutputToFile);
        boxes_.clear();
        // The page stays busy until it has handled the job's last message, which needs this thread.
        testing.TargetZone()->Drop({QString::fromStdString(top_ + "/top.mkv")});
        ASSERT_TRUE(testing.IsBusy());
        answer_ = c.answer;
        EXPECT_EQ(window.SelectLanguage(QStringLiteral("Fran"), false), c.answer);
        ASSERT_GE(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].kind, peekora::conf::BoxKind::Question);
        EXPECT_TRUE(boxes_[0].text.startsWith(QStringLiteral("A job of the Testing and Cache page is still running.")))
            << boxes_[0].text.toStdString();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (window.Testing().IsBusy() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_EQ(boxes_.size(), 2u);
        const QString report = boxes_[1].text;
        if (c.answer) {
            // Stopped; or, where the one file was done before the stop came, ended: either way the
            // job's own box is shown before the switch.
            EXPECT_TRUE(report.startsWith(QString::fromUtf8(c.jobBox)) ||
                        report.startsWith(QStringLiteral("Successfully processed 0 folders.\nProcessed 1 file.")))
                << report.toStdString();
        } else {
            EXPECT_TRUE(report.startsWith(QString::fromUtf8(c.jobBox))) << report.toStdString();
            EXPECT_TRUE(fs::exists(top_ + "/top.mkv.png"));
        }
        EXPECT_EQ(window.Tabs()->tabText(0), QString::fromUtf8(c.firstTab));
        fs::remove(top_ + "/top.mkv.png");
        // The language is process-wide: the next test starts in English again.
        answer_ = true;
        window.SelectLanguage(QStringLiteral("English"), false);
    }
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

// Peekora's direct rendering of a file may take a whole request budget: it runs on the job's worker,
// and the page's thread goes on handling events while it runs.
TEST_F(RefreshDropTest, SystemVsPeekoraRendersOnTheWorkerWhileThePageHandlesEvents) {
    class Probe : public QObject {
    public:
        std::atomic<bool> handled{false};

    protected:
        bool event(QEvent* event) override {
            if (event->type() != QEvent::User) return QObject::event(event);
            handled = true;
            return true;
        }
    } probe;
    const std::thread::id pageThread = std::this_thread::get_id();
    std::atomic<bool> renderedOnWorker{false};
    std::atomic<bool> pageAnsweredMeanwhile{false};
    page_->SetDirectRenderer([&](const std::wstring& path, const CLSID& handler) {
        if (std::this_thread::get_id() != pageThread) {
            renderedOnWorker = true;
            // A deliberately slow rendering: it holds the job until the page's thread has handled an
            // event posted now (bounded, so a page thread that never answers fails the test).
            QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
            for (int i = 0; i < 12000 && !probe.handled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pageAnsweredMeanwhile = probe.handled.load();
        }
        return peekora::conf::RenderWithHandler(path, handler);
    });
    page_->SelectMode(CTabTest::kSystemVsPeekora);
    Drop({unassociated_});
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(renderedOnWorker);
    EXPECT_TRUE(pageAnsweredMeanwhile);
    EXPECT_NE(page_->RightPicture(), rightDefault_);  // the worker's rendering reaches the panel
}

// Clear Thumbnail Cache over a private freedesktop cache and second-level cache file: three
// pictures in normal/, one in large/, a folder with one record in fail/, and the cache file.
class ClearCacheTest : public TestingPageTest {
protected:
    void SetUp() override {
        TestingPageTest::SetUp();
        setenv("XDG_CACHE_HOME", root_.Folder("cache").c_str(), 1);
        thumbs_ = root_.Folder("cache/thumbnails");
        for (const char* name : {"normal", "large", "x-large", "xx-large", "fail/peekora"}) {
            fs::create_directories(thumbs_ + "/" + name);
        }
        for (const char* name : {"normal/a.png", "normal/b.png", "normal/c.png", "large/d.png", "fail/peekora/e.png"}) {
            std::ofstream(thumbs_ + "/" + name) << "png";
        }
        secondLevel_ = peekora::NativePath(peekora::kCachePath);
        fs::create_directories(fs::path(secondLevel_).parent_path());
        std::ofstream(secondLevel_) << "cache";
    }
    void TearDown() override {
        TestingPageTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
    }
    // Clicks Clear Thumbnail Cache, answers the question with `answer` and waits for the end.
    void Clear(bool answer) {
        answer_ = answer;
        page_->ClearCache();
        // The count runs on a worker: nothing is asked before the page hears from it.
        EXPECT_TRUE(boxes_.empty());
        EXPECT_TRUE(page_->IsBusy());
        ASSERT_TRUE(WaitUntilIdle());
    }
    // The entries below the five cleared folders, as a file manager's listing finds them.
    uint64_t EntriesLeft() const {
        uint64_t count = 0;
        for (const char* name : {"normal", "large", "x-large", "xx-large", "fail"}) {
            for (auto it = fs::recursive_directory_iterator(thumbs_ + "/" + name);
                 it != fs::recursive_directory_iterator(); ++it) {
                ++count;
            }
        }
        return count;
    }
    std::string thumbs_, secondLevel_;
};

TEST_F(ClearCacheTest, AsksWithTheCountAndThePlacesAndNoKeepsEverything) {
    Clear(false);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, peekora::conf::BoxKind::Question);
    const std::string text = LastBoxText();
    EXPECT_TRUE(text.starts_with("Clear the thumbnail cache?\n\nEntries to remove: 7, in:\n")) << text;
    for (const char* name : {"normal", "large", "x-large", "xx-large", "fail"}) {
        EXPECT_NE(text.find(thumbs_ + "/" + name + "\n"), std::string::npos) << name << "\n" << text;
    }
    EXPECT_NE(text.find(secondLevel_), std::string::npos) << text;
    EXPECT_EQ(EntriesLeft(), 6u);
    EXPECT_TRUE(fs::exists(secondLevel_));
}

TEST_F(ClearCacheTest, YesClearsBothCachesOnAWorkerAndSaysSo) {
    answer_ = true;
    page_->ClearCache();
    // Only the count's message is delivered: answering Yes starts the clearing on a worker, and
    // its outcome waits for the page's next turn of the event loop.
    const QEvent::Type surveyed = peekora::conf::RegisteredMessage(peekora::conf::WorkerMessageKind::CacheSurveyed);
    for (int i = 0; i < 6000 && boxes_.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCoreApplication::sendPostedEvents(page_.get(), surveyed);
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(page_->IsBusy());
    ASSERT_TRUE(WaitUntilIdle());
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].kind, peekora::conf::BoxKind::Success);
    EXPECT_EQ(LastBoxText(), "Thumbnail cache cleared successfully.");
    for (const char* name : {"normal", "large", "fail"}) {
        EXPECT_TRUE(fs::is_directory(thumbs_ + "/" + name)) << name;
        EXPECT_TRUE(fs::is_empty(thumbs_ + "/" + name)) << name;
    }
    EXPECT_FALSE(fs::exists(secondLevel_));
}

// What the clearing could not remove is counted and explained, never reported as a clearing
// still running.
TEST_F(ClearCacheTest, WhatIsLeftIsCountedWithItsReason) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
        const char* reason;
        bool needsUser;  // permissions do not bind the superuser
    } const cases[] = {
        {"folders nested deeper than the cleaner goes",
         [this] {
             std::string deep = thumbs_ + "/normal";
             for (int i = 0; i < 135; ++i) deep += "/d";
             fs::create_directories(deep);
         },
         [] {}, "an unexpected file system error", false},
        {"a folder its user may not change",
         [this] {
             fs::create_directories(thumbs_ + "/large/locked");
             std::ofstream(thumbs_ + "/large/locked/f.png") << "png";
             fs::permissions(thumbs_ + "/large/locked", fs::perms::owner_read | fs::perms::owner_exec);
         },
         [this] { fs::permissions(thumbs_ + "/large/locked", fs::perms::owner_all); }, "permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsUser && geteuid() == 0) continue;
        c.arrange();
        boxes_.clear();
        Clear(true);
        const uint64_t left = EntriesLeft();
        c.undo();
        ASSERT_GT(left, 0u);
        ASSERT_EQ(boxes_.size(), 2u);
        EXPECT_EQ(boxes_[1].kind, peekora::conf::BoxKind::Error);
        EXPECT_EQ(LastBoxText(), "The thumbnail cache was not cleared completely.\n\nEntries that could not be removed: " +
                                     std::to_string(left) + "\nReason: " + c.reason);
    }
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

}  // namespace
}  // namespace peekora_test
