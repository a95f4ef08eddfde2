// The Testing page's workers without a window: the folder walk, the elapsed-time text, the panel
// size and picture, the engine's force-update switch and the output workers writing PNG files
// beside clips.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "ConfTestSupport.h"
#include "WorkerTestSupport.h"
#include "engine/Identifiers.h"
#include "handlerkeys/RegistryHelpers.h"
#include "pages/TestPanels.h"
#include "peekora_test/Descriptors.h"
#include "peekora_test/HandlerRegistration.h"
#include "peekora_test/MediaFixtures.h"
#include "peekora_test/Pixels.h"
#include "platform/fileapi.h"
#include "platform/gdi.h"
#include "workers/EnumerateFolder.h"
#include "workers/ForceUpdateScope.h"
#include "workers/FormatElapsed.h"
#include "workers/OutputWorker.h"
#include "workers/DeleteThumbsDb.h"
#include "workers/FillCacheWorker.h"
#include "workers/FolderWalk.h"
#include "workers/RefreshCacheWorker.h"
#include "FormatAssociator.h"
#include "platform/thumbcache.h"
#include "workers/StopFlags.h"

namespace peekora_test {
namespace {

namespace fs = std::filesystem;
using peekora::conf::WorkerMessageKind;

// With 1000 as both the start and the last argument, each case's ticks read as thousandths of a
// second, and the text is minutes, seconds and hundredths. For example, 83,456 ticks is 83.456 s,
// shown as 01'23''45: the last digit is dropped, not rounded. Two hours show as 120 minutes
// because there is no hours field. 59,999 stays 00'59''99 and does not round up to a minute.
TEST(FormatElapsedTest, MinutesSecondsAndHundredthsWithoutHours) {
    struct Case {
        const char* name;
        int64_t ticks;
        const char* text;
    } const cases[] = {
        {"83.456 s", 83'456, "01'23''45"},
        {"two hours", 7'200'000, "120'00''00"},
        {"nothing", 0, "00'00''00"},
        {"just under a minute", 59'999, "00'59''99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peekora::conf::FormatElapsedBetween(1000, 1000 + c.ticks, 1000).toStdString(), c.text);
    }
}

// The longer side is scaled to 96 and the shorter side keeps the ratio. A size already within 96
// is kept. For example, 200 x 100 becomes 96 x 48 and 100 x 300 becomes 32 x 96. For 500 x 2, the
// short side works out to 0.384 and would vanish, so the case expects it to stay at 1.
TEST(FitToPanelTest, LongerSideBecomes96AndNoSideVanishes) {
    struct Case {
        const char* name;
        QSize in;
        QSize out;
    } const cases[] = {
        {"small stays", {80, 40}, {80, 40}},       {"square", {256, 256}, {96, 96}},
        {"wide", {200, 100}, {96, 48}},            {"tall", {100, 300}, {32, 96}},
        {"a thin line keeps 1", {500, 2}, {96, 1}}, {"exactly 96", {96, 20}, {96, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peekora::conf::FitToPanelSize(c.in), c.out);
    }
}

// Each entry of kRowOrders builds the same three stored rows, with a height of 3 times its sign.
// The expected top row is red only when that order puts the first stored row on top; otherwise the
// picture is flipped. Red's 0x80 alpha is compared exactly, so the conversion must keep the alpha
// rather than make it opaque.
TEST(PanelImageTest, ABitmapIsShownTopRowFirstInEitherRowOrderWithItsAlpha) {
    // A 2 x 3 bitmap whose first stored row is half-transparent red and last blue.
    constexpr QRgb kRed = 0x80FF0000, kLime = 0xFF00FF00, kBlue = 0xFF0000FF;
    // The live count taken here lets the last check prove that every bitmap made in the loop was
    // released again.
    const int bitmapsBefore = peekora::LiveBitmapCount();
    for (const RowOrder& order : kRowOrders) {
        SCOPED_TRACE(order.name);
        const peekora::UniqueHBitmap bitmap = BitmapOfStoredRows(2, 3 * order.sign, {kRed, kLime, kBlue});
        ASSERT_TRUE(bitmap);
        const QImage image = peekora::conf::ImageOfBitmap(bitmap.Get());
        ASSERT_EQ(image.size(), QSize(2, 3));
        const QRgb shown[] = {order.firstRowOnTop ? kRed : kBlue, kLime, order.firstRowOnTop ? kBlue : kRed};
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 2; ++x) EXPECT_EQ(image.pixel(x, y), shown[y]) << "x " << x << ", y " << y;
        }
    }
    // A null handle gives a null QImage and is not treated as an error.
    EXPECT_TRUE(peekora::conf::ImageOfBitmap(nullptr).isNull());
    EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore);
}

// The extension is taken from the last dot anywhere in the path, even inside a folder name, so
// "/dotted.folder/noext" gives ".folder/noext". Only A to Z are lowered: in "Ä.ÄVI" the two Latin
// letters become lower case and "Ä" stays as it is.
TEST(LowerExtensionTest, FromTheLastDotLowerCasingOnlyLatinLetters) {
    struct Case {
        const wchar_t* path;
        const wchar_t* extension;
    } const cases[] = {
        {L"/clips/A.AVI", L".avi"},
        {L"/clips/a.tar.MKV", L".mkv"},
        {L"/clips/no-extension", L""},
        {L"/dotted.folder/noext", L".folder/noext"},
        {L"/clips/Ä.ÄVI", L".Ävi"},
    };
    for (const Case& c : cases) EXPECT_EQ(peekora::conf::LowerExtension(c.path), c.extension) << c.path;
}

// The tree mixes extensions in different cases, a text file, nested folders, a dotted folder name
// and a link to "sub". enumerationStop is a flag shared across tests, so SetUp and TearDown both
// clear it; a test that sets it cannot leak it into the next one.
class FolderWalkTest : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        tree_ = root_.Folder("tree");
        for (const char* file : {"a.mkv", "b.AVI", "notes.txt", "sub/c.mp4", "sub/deeper/d.mkv", "dotted.folder/noext"}) {
            fs::create_directories(fs::path(tree_ + "/" + file).parent_path());
            std::ofstream(tree_ + "/" + file) << "x";
        }
        // If the walk followed this link, sub/c.mp4 and sub/deeper/d.mkv would be reported a
        // second time, under link-to-sub.
        fs::create_directory_symlink(tree_ + "/sub", tree_ + "/link-to-sub");
        peekora::conf::enumerationStop = false;
    }
    void TearDown() override {
        peekora::conf::enumerationStop = false;
        RootTest::TearDown();
    }
    // The filter accepts .mkv, .avi and .mp4 after lower-casing, so b.AVI passes and notes.txt
    // does not. The open descriptors are counted before and after the walk to catch a folder
    // handle left open. The results are made relative to the tree and sorted, so the checks do not
    // depend on the walk's order.
    std::vector<std::string> Walk(bool recursive, uint64_t* folders) {
        std::vector<std::wstring> files;
        const peekora::conf::AcceptsFileFn accepts = [](const std::wstring& path) {
            const std::wstring e = peekora::conf::LowerExtension(path);
            return e == L".mkv" || e == L".avi" || e == L".mp4";
        };
        const int descriptors = OpenDescriptorCount();
        peekora::conf::EnumerateFolder(accepts, files, *folders, peekora::FromUtf8(tree_), recursive);
        EXPECT_EQ(OpenDescriptorCount(), descriptors) << "the walk left a folder open";
        std::vector<std::string> names;
        for (const auto& f : files) names.push_back(fs::relative(peekora::ToUtf8(f), tree_).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string tree_;
};

TEST_F(FolderWalkTest, FlatWalkTakesOnlyTheFolderItself) {
    uint64_t folders = 0;
    // A flat walk lists only the top level and counts no folders, even though three subfolders
    // exist.
    EXPECT_EQ(Walk(false, &folders), (std::vector<std::string>{"a.mkv", "b.AVI"}));
    EXPECT_EQ(folders, 0u);
}

// The count is 3 and not 4, because link-to-sub is neither counted nor entered.
TEST_F(FolderWalkTest, RecursiveWalkCountsSubfoldersAndNeverEntersALinkedFolder) {
    uint64_t folders = 0;
    // d.mkv once: the link to "sub" is not walked a second time.
    EXPECT_EQ(Walk(true, &folders), (std::vector<std::string>{"a.mkv", "b.AVI", "sub/c.mp4", "sub/deeper/d.mkv"}));
    EXPECT_EQ(folders, 3u);  // sub, sub/deeper, dotted.folder
}

// The flag is set before the walk starts; the test accepts at most one file taken before the stop
// is seen.
TEST_F(FolderWalkTest, StopEndsTheWalk) {
    peekora::conf::enumerationStop = true;
    uint64_t folders = 0;
    EXPECT_LE(Walk(true, &folders).size(), 1u);
}

// A chain of 600 nested "d" folders sits below "deep". The walk must reach bottom.mkv at the very
// bottom and report it exactly once.
TEST_F(FolderWalkTest, DeepTreeIsWalkedWithoutRecursion) {
    std::string deep = tree_ + "/deep";
    for (int i = 0; i < 600; ++i) deep += "/d";
    fs::create_directories(deep);
    std::ofstream(deep + "/bottom.mkv") << "x";
    uint64_t folders = 0;
    const auto names = Walk(true, &folders);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with("bottom.mkv"); }),
              1);
}

// The walk under the drops, the cache fill, the Thumbs.db clearing and the format pages' scan.
class WalkFolderTreeTest : public RootTest {
protected:
    using EntryKind = peekora::conf::EntryKind;
    using WalkStep = peekora::conf::WalkStep;
    // Each test gets an empty "walk" folder. Touch creates any missing parent folders before it
    // writes a one-byte file.
    void SetUp() override {
        RootTest::SetUp();
        tree_ = root_.Folder("walk");
    }
    void Touch(const std::string& relative) {
        fs::create_directories(fs::path(tree_ + "/" + relative).parent_path());
        std::ofstream(tree_ + "/" + relative) << "x";
    }
    std::string Relative(const peekora::conf::FolderEntry& entry) const {
        return fs::path(entry.Path()).lexically_relative(tree_).string();
    }
    std::string tree_;
};

// entry.kind is the entry's own type, without following a link; FollowedKind reports what a link
// points at, and a dangling link gives Unknown. emplace must succeed each time, so no path is
// reported twice. The visitor asks to enter everything, yet "to-sub/inner.txt" must not appear:
// only the real folder "sub" is walked.
TEST_F(WalkFolderTreeTest, TellsEachKindAndEntersOnlyRealFolders) {
    Touch("f.txt");
    Touch("sub/inner.txt");
    fs::create_directory_symlink(tree_ + "/sub", tree_ + "/to-sub");
    fs::create_symlink(tree_ + "/f.txt", tree_ + "/to-file");
    fs::create_symlink(tree_ + "/missing", tree_ + "/dangling");
    // A named pipe is created so that the Other kind occurs in both columns.
    ASSERT_EQ(mkfifo((tree_ + "/pipe").c_str(), 0600), 0);

    std::map<std::string, std::pair<EntryKind, EntryKind>> seen;  // own kind, followed kind
    const int descriptors = OpenDescriptorCount();
    EXPECT_TRUE(peekora::conf::WalkFolderTree(tree_, [&](const peekora::conf::FolderEntry& entry) {
        EXPECT_TRUE(seen.emplace(Relative(entry), std::pair(entry.kind, peekora::conf::FollowedKind(entry))).second);
        return WalkStep::Enter;  // asked of every entry: only a real folder is walked
    }));
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    const std::map<std::string, std::pair<EntryKind, EntryKind>> expected = {
        {"f.txt", {EntryKind::File, EntryKind::File}},
        {"sub", {EntryKind::Folder, EntryKind::Folder}},
        {"sub/inner.txt", {EntryKind::File, EntryKind::File}},
        {"to-sub", {EntryKind::Link, EntryKind::Folder}},
        {"to-file", {EntryKind::Link, EntryKind::File}},
        {"dangling", {EntryKind::Link, EntryKind::Unknown}},
        {"pipe", {EntryKind::Other, EntryKind::Other}},
    };
    EXPECT_EQ(seen, expected);

    // A link given as the folder to walk is not entered either.
    int visits = 0;
    // The root given is itself a link, so nothing below it is visited, and the walk still reports
    // success.
    EXPECT_TRUE(peekora::conf::WalkFolderTree(tree_ + "/to-sub", [&](const peekora::conf::FolderEntry&) {
        ++visits;
        return WalkStep::Enter;
    }));
    EXPECT_EQ(visits, 0);
}

// Each of a, b and c holds a subfolder, and the visitor refuses to enter c/skipped by returning
// Next. The 11 visits are top.txt, a, b, c, a/a1, a/y, a/a1/x, b/b1, b/w, b/b1/z and c/skipped.
TEST_F(WalkFolderTreeTest, WalksDepthFirstWithEachFolderListedBeforeItsSubfolders) {
    for (const char* file : {"top.txt", "a/a1/x", "a/y", "b/b1/z", "b/w", "c/skipped/v"}) Touch(file);
    std::vector<std::string> parents;                           // the folder of each entry, in visit order
    std::map<std::string, std::vector<std::string>> subfolders;  // in the order they were listed
    EXPECT_TRUE(peekora::conf::WalkFolderTree(tree_, [&](const peekora::conf::FolderEntry& entry) {
        const std::string relative = Relative(entry);
        const std::string parent = fs::path(relative).parent_path().string();
        parents.push_back(parent);
        if (entry.kind != EntryKind::Folder || relative == "c/skipped") return WalkStep::Next;
        subfolders[parent].push_back(relative);
        return WalkStep::Enter;
    }));
    EXPECT_EQ(parents.size(), 11u);  // c/skipped/v is never visited

    // One run of entries per folder, the runs in the order of a depth-first walk that takes the
    // subfolders as they were listed.
    std::vector<std::string> runs;
    // Consecutive entries with the same parent collapse into one run. If a folder's listing were
    // interleaved with a subfolder's, that folder would appear in two runs and the comparison
    // would fail.
    for (const std::string& parent : parents) {
        if (runs.empty() || runs.back() != parent) runs.push_back(parent);
    }
    std::vector<std::string> expected;
    // The expected order is built by a recursive descent: a folder, then each subfolder it listed,
    // in listing order. c/skipped is never added, because the visitor returns Next before
    // recording it.
    std::function<void(const std::string&)> descend = [&](const std::string& folder) {
        expected.push_back(folder);
        for (const std::string& sub : subfolders[folder]) descend(sub);
    };
    descend("");
    EXPECT_EQ(runs, expected);
}

// The descriptor count is taken once and checked only at the end, after the throwing case, so it
// also covers folders left open when an exception leaves the walk.
TEST_F(WalkFolderTreeTest, StopsAndLeavesNoFolderOpen) {
    for (const char* file : {"a/b/c/d.txt", "e.txt", "f.txt"}) Touch(file);
    const int descriptors = OpenDescriptorCount();
    std::atomic<bool> stop = false;
    int visits = 0;
    const auto count = [&](const peekora::conf::FolderEntry&) {
        ++visits;
        return WalkStep::Enter;
    };

    // The visitor's Stop.
    EXPECT_FALSE(peekora::conf::WalkFolderTree(tree_, [&](const peekora::conf::FolderEntry& entry) {
        count(entry);
        return WalkStep::Stop;
    }));
    EXPECT_EQ(visits, 1);

    // The flag, set before the walk and while it runs: no entry is visited after it is seen.
    visits = 0;
    // The flag is already set when the walk starts, so nothing is visited and the result is false.
    stop = true;
    EXPECT_FALSE(peekora::conf::WalkFolderTree(tree_, count, &stop));
    EXPECT_EQ(visits, 0);
    stop = false;
    // Here the flag is set from inside the first visit, and no further entry may follow it.
    EXPECT_FALSE(peekora::conf::WalkFolderTree(tree_, [&](const peekora::conf::FolderEntry& entry) {
        stop = true;
        return count(entry);
    }, &stop));
    EXPECT_EQ(visits, 1);

    // A visitor that throws deep in the tree.
    EXPECT_THROW(peekora::conf::WalkFolderTree(tree_, [&](const peekora::conf::FolderEntry& entry) {
        if (std::string(entry.name) == "d.txt") throw std::runtime_error("visitor failed");
        return WalkStep::Enter;
    }), std::runtime_error);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

class ForceUpdateTest : public ConfTest {};

// While the scope is alive, the switch reads 1 in both the 32-bit and the 64-bit registry view.
// After the scope it reads 0 in both, as a written value and not an absent one.
TEST_F(ForceUpdateTest, SwitchIsOneInBothViewsDuringTheScopeAndZeroAfter) {
    using peekora::kEngineSettingsKey;
    const wchar_t* name = peekora::setting::ForceUpdateL2Cache.name;
    {
        const peekora::conf::ForceUpdateScope scope(true);
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            EXPECT_EQ(ReadViewDword(kEngineSettingsKey, name, view), 1u);
        }
    }
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) EXPECT_EQ(ReadViewDword(kEngineSettingsKey, name, view), 0u);
}

// A clear is called while a scope is still open; after that, only the 64-bit view gets a 1 written
// directly. Clearing again must bring both views back to 0.
TEST_F(ForceUpdateTest, StaleSwitchLeftInOneViewIsCleared) {
    using peekora::kEngineSettingsKey;
    const wchar_t* name = peekora::setting::ForceUpdateL2Cache.name;
    {
        const peekora::conf::ForceUpdateScope scope(true);
        peekora::conf::ClearStaleForceUpdate();
    }
    peekora::keys::WriteDword(HKEY_LOCAL_MACHINE, kEngineSettingsKey, name, 1, KEY_WOW64_64KEY);
    peekora::conf::ClearStaleForceUpdate();
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) EXPECT_EQ(ReadViewDword(kEngineSettingsKey, name, view), 0u);
}

// The handler library is registered and two clips are copied in; one is named LOUD.AVI so the
// capital extension is exercised. TearDown checks the live bitmap count after the base teardown,
// so any bitmap the worker leaked fails the test.
class OutputWorkerTest : public ConfTest {
protected:
    void SetUp() override {
        ConfTest::SetUp();
        ASSERT_EQ(RegisterHandlerLibrary(REELTHUMB_LIBRARY), S_OK);
        clips_ = root_.Folder("clips");
        mkv_ = CopySharedMedia("testsrc2-320x240-10fps-2s.mkv", clips_, "clip.mkv");
        avi_ = CopySharedMedia("testsrc2-320x180-10fps-2s-mpeg4.avi", clips_, "LOUD.AVI");
        peekora::conf::processingStop = false;
    }
    void TearDown() override {
        peekora::conf::processingStop = false;
        ConfTest::TearDown();
        EXPECT_EQ(peekora::LiveBitmapCount(), 0);
    }
    // Setting the owner to inbox_ sends the worker's messages there. Only lower-case .mkv and .avi
    // map to the handler, so LOUD.AVI is found only if the worker lower-cases the extension.
    std::unique_ptr<peekora::conf::RefreshJob> Job(std::vector<std::string> files, int size) {
        auto job = std::make_unique<peekora::conf::RefreshJob>();
        job->owner = &inbox_;
        for (const auto& f : files) job->files.push_back(peekora::FromUtf8(f));
        job->extensionHandlers = {{L".mkv", peekora::CLSID_ReelThumb}, {L".avi", peekora::CLSID_ReelThumb}};
        job->thumbnailSize = size;
        return job;
    }
    MessageInbox inbox_;
    std::string clips_, mkv_, avi_;
};

// The old PNG beside clip.mkv must be replaced. unknown.xyz has no handler, so it produces no PNG
// and is neither counted nor refused. There are two progress messages and a summary of 2, and each
// PNG's longer side equals the requested 256.
TEST_F(OutputWorkerTest, WritesPngBesideEachClipReplacingAnOldOneAndFindingCapitalExtensions) {
    std::ofstream(mkv_ + ".png") << "an old picture";
    peekora::conf::OutputWorker(Job({mkv_, avi_, clips_ + "/unknown.xyz"}, 256));
    const auto messages = inbox_.Take();
    ASSERT_FALSE(messages.empty());
    const auto& last = *messages.back();
    ASSERT_EQ(last.kind, WorkerMessageKind::OutputFileFinished);
    ASSERT_TRUE(last.summary);
    EXPECT_EQ(last.summary->files, 2u);
    EXPECT_TRUE(last.summary->refused.empty());
    EXPECT_EQ(inbox_.Count(messages, WorkerMessageKind::OutputFileProgress), 2);
    for (const std::string& clip : {mkv_, avi_}) {
        const QImage png(QString::fromStdString(clip + ".png"));
        ASSERT_FALSE(png.isNull()) << clip;
        EXPECT_EQ(std::max(png.width(), png.height()), 256) << clip;
    }
    EXPECT_FALSE(fs::exists(clips_ + "/unknown.xyz.png"));
}

// A link sits at the output name. The worker must not write through it: the summary counts no
// files and refuses that path, the link stays in place and its target keeps its text.
TEST_F(OutputWorkerTest, LinkAtTheOutputNameIsLeftAloneAndReported) {
    const std::string target = root_.File("elsewhere.txt");
    std::ofstream(target) << "keep me";
    fs::create_symlink(target, mkv_ + ".png");
    peekora::conf::OutputWorker(Job({mkv_}, 128));
    const auto messages = inbox_.Take();
    ASSERT_FALSE(messages.empty());
    const auto& summary = *messages.back()->summary;
    EXPECT_EQ(summary.files, 0u);
    ASSERT_EQ(summary.refused.size(), 1u);
    EXPECT_EQ(peekora::ToUtf8(summary.refused[0]), mkv_ + ".png");
    EXPECT_TRUE(fs::is_symlink(mkv_ + ".png"));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

// The stop flag is set before the worker starts, yet one file is still written. The flag is acted
// on only after the current file, and the finished message reports that one file.
TEST_F(OutputWorkerTest, StopEndsAfterTheCurrentFileAndStillReportsWhatWasWritten) {
    peekora::conf::processingStop = true;
    peekora::conf::OutputWorker(Job({mkv_, avi_}, 96));
    const auto messages = inbox_.Take();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back()->kind, WorkerMessageKind::OutputFileFinished);
    EXPECT_EQ(messages.back()->summary->files, 1u);
    EXPECT_FALSE(fs::exists(avi_ + ".png"));
}

}  // namespace
}  // namespace peekora_test

namespace peekora_test {
namespace {

using peekora::conf::WorkerMessageKind;
namespace fs = std::filesystem;

// The refresh worker against the runtime's thumbnail cache, backed by a private freedesktop cache.
class RefreshWorkerTest : public ConfTest {
protected:
    // Pointing XDG_CACHE_HOME at a folder under root_ keeps the desktop cache private to the test.
    // .mkv is associated with the video family, and three copies of one clip give a.mkv, b.mkv and
    // c.mkv.
    void SetUp() override {
        ConfTest::SetUp();
        cacheHome_ = root_.Folder("cache");
        setenv("XDG_CACHE_HOME", cacheHome_.c_str(), 1);
        ASSERT_EQ(RegisterHandlerLibrary(REELTHUMB_LIBRARY), S_OK);
        ASSERT_EQ(peekora::conf::FormatAssociator(peekora::conf::VideoFamily()).Associate(L".mkv"), S_OK);
        clips_ = root_.Folder("clips");
        for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) {
            clips_by_name_.push_back(CopySharedMedia("testsrc2-320x240-10fps-2s.mkv", clips_, name));
        }
        peekora::conf::processingStop = false;
    }
    // A test that fails before Finish leaves the worker running. Stop is set and the thread is
    // joined before the flag is reset, the inbox is drained and the environment variable is
    // removed.
    void TearDown() override {
        if (worker_.joinable()) {
            peekora::conf::processingStop = true;
            worker_.join();
        }
        inbox_.Take();
        peekora::conf::processingStop = false;
        unsetenv("XDG_CACHE_HOME");
        ConfTest::TearDown();
        EXPECT_EQ(peekora::LiveBitmapCount(), 0);
    }
    // Every job forces updates and reports one folder. By default the worker pauses for 5000 after
    // every 500 files. The worker runs on its own thread, and Finish joins it before collecting
    // the messages.
    void Start(std::vector<std::string> files, bool cachedMode, uint64_t pauseEvery = 500, int pauseMs = 5000) {
        auto job = std::make_unique<peekora::conf::RefreshJob>();
        job->owner = &inbox_;
        for (const auto& f : files) job->files.push_back(peekora::FromUtf8(f));
        job->folderCount = 1;
        job->cachedMode = cachedMode;
        job->forceUpdate = true;
        job->pauseEvery = pauseEvery;
        job->pauseMilliseconds = pauseMs;
        worker_ = std::thread(peekora::conf::RefreshCacheWorker, std::move(job));
    }
    MessageInbox::Messages Finish() {
        worker_.join();
        return inbox_.Take();
    }
    std::optional<DWORD> ForceSwitch(REGSAM view) {
        return ReadViewDword(peekora::kEngineSettingsKey, peekora::setting::ForceUpdateL2Cache.name, view);
    }
    // The cache class's in-process server is pointed at a library path that does not exist, so any
    // later attempt to create the cache fails.
    void BreakCacheRegistration() {
        ASSERT_EQ(peekora::keys::WriteString(HKEY_CLASSES_ROOT,
                                             L"CLSID\\" + peekora::GuidToString(CLSID_LocalThumbnailCache) +
                                                 L"\\InprocServer32",
                                             nullptr, peekora::FromUtf8(root_.File("missing/ThumbnailCache.so"))),
                  S_OK);
    }

    MessageInbox inbox_;
    std::thread worker_;
    std::string cacheHome_, clips_;
    std::vector<std::string> clips_by_name_;
};

// On the first run neither clip was ever thumbnailed, so each progress message has a new picture
// and no cached one. The folder count of 1 comes from the job. After the run the force switch is 0
// again, and the desktop's large cache has entries.
TEST_F(RefreshWorkerTest, RegeneratesIntoTheDesktopCacheAndShowsTheCachedPictureNextTime) {
    Start({clips_by_name_[0], clips_by_name_[1]}, true);
    auto first = Finish();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.back()->kind, WorkerMessageKind::RefreshCacheSucceeded);
    EXPECT_EQ(first.back()->summary->files, 2u);
    EXPECT_EQ(first.back()->summary->folders, 1u);
    int progress = 0;
    for (const auto& m : first) {
        if (m->kind != WorkerMessageKind::RefreshCacheProgress) continue;
        ++progress;
        EXPECT_FALSE(m->progress->cachedPicture) << "never thumbnailed before";
        EXPECT_TRUE(m->progress->newPicture);
    }
    EXPECT_EQ(progress, 2);
    EXPECT_EQ(MessageInbox::Count(first, WorkerMessageKind::RefreshCacheProcess), 2);
    EXPECT_FALSE(fs::is_empty(cacheHome_ + "/thumbnails/large"));
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) EXPECT_EQ(ForceSwitch(view), 0u);

    Start({clips_by_name_[0]}, true);
    auto second = Finish();
    bool sawCached = false;
    for (const auto& m : second) {
        // Only the last progress message decides the result, so a.mkv's entry must show the
        // picture cached by the first run.
        if (m->kind == WorkerMessageKind::RefreshCacheProgress) sawCached = bool(m->progress->cachedPicture);
    }
    EXPECT_TRUE(sawCached);
}

// The name the desktop's cache gives a file's entry: the MD5 of its file URI (the fixture paths
// need no escaping), from the system's md5sum.
std::string CacheEntryName(const std::string& path) {
    // md5sum prints the 32 hexadecimal characters of the digest first, so only those 32 bytes are
    // read. A failed pipe or a short read gives an empty name.
    const std::string command = "printf '%s' 'file://" + path + "' | md5sum";
    std::string text(32, '\0');
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::string();
    const size_t got = fread(text.data(), 1, text.size(), pipe);
    pclose(pipe);
    return got == text.size() ? text + ".png" : std::string();
}

// A file whose 256-pixel entry cannot be written (a link, a pipe or a folder holds its name) gets
// only the smaller entry the page shows; it is no updated thumbnail, and the summary does not
// count it.
TEST_F(RefreshWorkerTest, OnlyFilesWhoseEntryWasStoredAtTheStoredSizeAreCounted) {
    // a.mkv's large entry is taken by a link to victim.txt, b.mkv's by a pipe and c.mkv's by a
    // folder. d.mkv is copied afterwards and its entry is left free. victim.txt must still say
    // "keep", which shows the worker did not write through the link.
    const std::string large = cacheHome_ + "/thumbnails/large";
    fs::create_directories(large);
    const std::string victim = root_.File("victim.txt");
    std::ofstream(victim) << "keep";
    struct Case {
        const char* name;
        std::function<int(const std::string&)> block;
    };
    const Case cases[] = {
        {"a link", [&](const std::string& entry) { return symlink(victim.c_str(), entry.c_str()); }},
        {"a pipe", [](const std::string& entry) { return mkfifo(entry.c_str(), 0600); }},
        {"a folder", [](const std::string& entry) { return mkdir(entry.c_str(), 0700); }},
    };
    // Case i blocks the entry of clip i, so each way of blocking is tried on its own clip.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string name = CacheEntryName(clips_by_name_[i]);
        ASSERT_FALSE(name.empty());
        ASSERT_EQ(cases[i].block(large + "/" + name), 0);
    }
    const std::string stored = CopySharedMedia("testsrc2-320x240-10fps-2s.mkv", clips_, "d.mkv");

    Start({clips_by_name_[0], clips_by_name_[1], clips_by_name_[2], stored}, false);
    auto messages = Finish();
    ASSERT_FALSE(messages.empty());
    ASSERT_EQ(messages.back()->kind, WorkerMessageKind::RefreshCacheSucceeded);
    EXPECT_EQ(messages.back()->summary->files, 1u) << "only d.mkv got its 256-pixel entry";
    EXPECT_TRUE(fs::exists(large + "/" + CacheEntryName(stored)));
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

// With pauseEvery at 2 and a 120,000 pause, the test polls until two progress messages arrive and
// then checks that the switch is still 1 in both views during the pause. Stopped carries 5 as the
// job's file count and 2 as the number processed, and the switch must be back at 0.
TEST_F(RefreshWorkerTest, PauseCountsProcessedFilesOnlyAndStopEndsItWithTheSwitchReset) {
    // a, then two paths that make no shell item, then b: the pause comes after b, the second file
    // processed, and a Stop during the long pause ends the job at once.
    Start({clips_by_name_[0], clips_ + "/gone1.mkv", clips_ + "/gone2.mkv", clips_by_name_[1], clips_by_name_[2]},
          false, 2, 120'000);
    int progress = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    MessageInbox::Messages seen;
    // The test polls every 20 ms for at most 120 s, keeping every message it sees so nothing is
    // lost between reads.
    while (progress < 2 && std::chrono::steady_clock::now() < end) {
        for (auto& m : inbox_.Take()) {
            progress += m->kind == WorkerMessageKind::RefreshCacheProgress ? 1 : 0;
            seen.push_back(std::move(m));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(progress, 2);
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) EXPECT_EQ(ForceSwitch(view), 1u);
    peekora::conf::processingStop = true;
    ASSERT_TRUE(inbox_.WaitFor(WorkerMessageKind::RefreshCacheStopped, 30)) << "Stop was not honoured in the pause";
    auto rest = Finish();
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back()->kind, WorkerMessageKind::RefreshCacheStopped);
    EXPECT_EQ(rest.back()->first, 5u);
    EXPECT_EQ(rest.back()->second, 2u);
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) EXPECT_EQ(ForceSwitch(view), 0u);
}

// The worker pauses after every file. The registration is broken after the first progress message,
// so recreating the cache after the pause fails. The error carries 122 and the counts 3 and 1: the
// job's three files and the one processed.
TEST_F(RefreshWorkerTest, CacheThatCannotBeMadeAgainAfterThePauseIsAnErrorWithTheCounts) {
    Start({clips_by_name_[0], clips_by_name_[1], clips_by_name_[2]}, false, 1, 3000);
    ASSERT_TRUE(inbox_.WaitFor(WorkerMessageKind::RefreshCacheProgress));
    BreakCacheRegistration();
    auto messages = Finish();
    ASSERT_FALSE(messages.empty());
    const auto& last = *messages.back();
    ASSERT_EQ(last.kind, WorkerMessageKind::RefreshCacheError);
    EXPECT_EQ(last.first, 122u);
    ASSERT_TRUE(last.counts);
    EXPECT_EQ(*last.counts, std::make_pair(uint64_t{3}, uint64_t{1}));
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) EXPECT_EQ(ForceSwitch(view), 0u);
}

// With the registration broken before the start, the error is the only message and it carries no
// counts.
TEST_F(RefreshWorkerTest, CacheThatCannotBeMadeAtAllIsTheCacheError) {
    BreakCacheRegistration();
    Start({clips_by_name_[0]}, false);
    auto messages = Finish();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->kind, WorkerMessageKind::RefreshCacheError);
    EXPECT_EQ(messages[0]->first, 122u);
    EXPECT_FALSE(messages[0]->counts);
}

}  // namespace
}  // namespace peekora_test

namespace peekora_test {
namespace {

using peekora::conf::WorkerMessageKind;
namespace fs = std::filesystem;

// The fill over two folders standing in for drives.
class FillWorkerTest : public RefreshWorkerTest {
protected:
    // Two roots stand in for drives: clips_ with a, b and c, and driveB, whose copy.mkv sits two
    // folders down beside a notes.txt that the extension list rejects. The job only gets the
    // folder count and the force setting; the fill worker supplies the files.
    void Fill(bool forceUpdate) {
        auto job = std::make_unique<peekora::conf::RefreshJob>();
        job->owner = &inbox_;
        job->folderCount = 2;
        job->forceUpdate = forceUpdate;
        driveB_ = root_.Folder("driveB/deep/er");
        fs::copy_file(clips_by_name_[0], driveB_ + "/copy.mkv");
        std::ofstream(driveB_ + "/notes.txt") << "not a video";
        worker_ = std::thread(peekora::conf::FillCacheWorker, std::move(job),
                              std::vector<std::wstring>{peekora::FromUtf8(clips_), peekora::FromUtf8(root_.Folder("driveB"))},
                              std::vector<std::wstring>{L".mkv", L".avi"});
    }
    std::string driveB_;
};

// Four files are found and four folders counted. Because forceUpdate is false, the switch is never
// written, so both views read as no value rather than 0.
TEST_F(FillWorkerTest, ScansEachDriveForVideosThenRefreshesThemWithoutForcing) {
    Fill(false);
    auto messages = Finish();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(MessageInbox::Count(messages, WorkerMessageKind::FillCacheScanning), 4);
    uint64_t found = 0;
    for (const auto& m : messages) {
        if (m->kind == WorkerMessageKind::FillCacheScanFinished) found = m->first;
    }
    EXPECT_EQ(found, 4u);  // a, b, c and the copy in a subfolder of the second drive
    const auto& last = *messages.back();
    ASSERT_EQ(last.kind, WorkerMessageKind::RefreshCacheSucceeded);
    EXPECT_EQ(last.summary->files, 4u);
    EXPECT_EQ(last.summary->folders, 4u);  // two drives and the two folders walked below the second
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) EXPECT_FALSE(ForceSwitch(view)) << "switch touched";
}

// The 100 folders of 100 text files each make the scan of driveB long enough to still be running
// when the stop arrives.
TEST_F(FillWorkerTest, StopDuringTheScanReportsWhatWasFoundAndNothingProcessed) {
    // Enough folders on the second drive that its scan is still under way when the Stop comes.
    for (int f = 0; f < 100; ++f) {
        const std::string folder = root_.Folder("driveB/bulk/" + std::to_string(f));
        for (int i = 0; i < 100; ++i) std::ofstream(folder + "/" + std::to_string(i) + ".txt");
    }
    Fill(true);
    // Stop as the second drive's first scan message arrives.
    const std::wstring secondDrive = peekora::FromUtf8(root_.Folder("driveB"));
    MessageInbox::Messages messages;
    std::optional<uint64_t> foundBeforeStop;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop reads the inbox until the second drive's scanning message comes. Both flags are set
    // at that moment, and the message's count, 3, is what the first drive gave.
    while (!foundBeforeStop && std::chrono::steady_clock::now() < end) {
        for (auto& m : inbox_.Take()) {
            if (!foundBeforeStop && m->kind == WorkerMessageKind::FillCacheScanning && m->path == secondDrive) {
                peekora::conf::processingStop = true;
                peekora::conf::enumerationStop = true;
                foundBeforeStop = m->first;
            }
            messages.push_back(std::move(m));
        }
        std::this_thread::yield();
    }
    for (auto& m : Finish()) messages.push_back(std::move(m));
    // The fixture's TearDown resets only processingStop, so enumerationStop is cleared here.
    peekora::conf::enumerationStop = false;
    ASSERT_EQ(foundBeforeStop, std::optional<uint64_t>(3));  // the first drive's clips
    ASSERT_FALSE(messages.empty());
    const auto& last = *messages.back();
    ASSERT_EQ(last.kind, WorkerMessageKind::RefreshCacheStopped);
    // What the scan had found when it ended, at least the first drive's; nothing processed.
    uint64_t scanned = 0;
    for (const auto& m : messages) {
        if (m->kind == WorkerMessageKind::FillCacheScanFinished) scanned = m->first;
    }
    EXPECT_GE(scanned, 3u);
    // Stopped carries the files found by the scan and 0 processed; no progress message was ever
    // sent.
    EXPECT_EQ(last.first, scanned);
    EXPECT_EQ(last.second, 0u);
    EXPECT_EQ(MessageInbox::Count(messages, WorkerMessageKind::RefreshCacheProgress), 0);
}

}  // namespace
}  // namespace peekora_test

namespace peekora_test {
namespace {

namespace fs = std::filesystem;

class ThumbsDbClearingTest : public RootTest {};

TEST_F(ThumbsDbClearingTest, DeletesOnlyRegularStoresOfThatExactNameInsideTheTree) {
    const std::string tree = root_.Folder("tree");
    const std::string outside = root_.Folder("outside");
    for (const char* file : {"Thumbs.db", "sub/Thumbs.db", "sub/thumbs.db", "sub/deeper/Thumbs.db", "keep.txt"}) {
        fs::create_directories(fs::path(tree + "/" + file).parent_path());
        std::ofstream(tree + "/" + file) << "x";
    }
    std::ofstream(outside + "/Thumbs.db") << "not in the tree";
    fs::create_directory_symlink(outside, tree + "/link-to-outside");
    // A link named "linked" points at the Thumbs.db in outside; that file must survive the deep
    // clear.
    fs::create_symlink(outside + "/Thumbs.db", tree + "/sub/deeper/linked");
    fs::create_directories(tree + "/named/Thumbs.db");  // a folder of that name stays

    const int descriptors = OpenDescriptorCount();
    const auto flat = peekora::conf::DeleteThumbsDb(peekora::FromUtf8(tree), false);
    EXPECT_TRUE(flat.complete);
    EXPECT_EQ(flat.deleted, 1u);
    EXPECT_TRUE(fs::exists(tree + "/sub/Thumbs.db"));

    const auto deep = peekora::conf::DeleteThumbsDb(peekora::FromUtf8(tree), true);
    EXPECT_TRUE(deep.complete);
    EXPECT_EQ(deep.deleted, 2u);
    EXPECT_FALSE(fs::exists(tree + "/sub/deeper/Thumbs.db"));
    EXPECT_TRUE(fs::exists(tree + "/sub/thumbs.db"));  // the name is compared with its case
    EXPECT_TRUE(fs::exists(outside + "/Thumbs.db"));
    EXPECT_TRUE(fs::is_directory(tree + "/named/Thumbs.db"));
    EXPECT_TRUE(fs::exists(tree + "/keep.txt"));
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

}  // namespace
}  // namespace peekora_test
