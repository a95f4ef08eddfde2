// The workers of systems before version 6 (PEEKORA_WINDOWS_VERSION=5.1): the Thumbs.db refresh
// against the runtime's per-folder image stores and the PNG output through the image extractor,
// with ReelThumb associated for .mkv under the extractor key.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <thread>

#include "ConfTestSupport.h"
#include "ImageStoreSupport.h"
#include "WorkerTestSupport.h"
#include "FormatAssociator.h"
#include "engine/Identifiers.h"
#include "handlerkeys/RegistryHelpers.h"
#include "pages/TestPanels.h"
#include "peekora_test/HandlerRegistration.h"
#include "peekora_test/MediaFixtures.h"
#include "platform/fileapi.h"
#include "platform/gdi.h"
#include "workers/OutputWorker.h"
#include "workers/RefreshThumbsDbWorker.h"
#include "workers/StopFlags.h"

namespace peekora_test {
namespace {

namespace fs = std::filesystem;
using peekora::conf::WorkerMessageKind;

// Each test gets the version override, an apartment-threaded COM setup, ReelThumb registered and
// associated with .mkv, and three copies of one clip: kept.mkv and newcomer.mkv in the stored
// folder, elsewhere.mkv in the bare folder, with only kept.mkv entered in the stored folder's
// image store.
class ThumbsDbWorkerTest : public ConfTest {
protected:
    void SetUp() override {
        ConfTest::SetUp();
        // The override must be in place before anything reads the system version; the final 1
        // makes setenv replace a value already set.
        setenv("PEEKORA_WINDOWS_VERSION", "5.1", 1);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_EQ(RegisterHandlerLibrary(REELTHUMB_LIBRARY), S_OK);
        // The version is named: the process keeps the first one it reads for every later test.
        ASSERT_EQ(peekora::conf::FormatAssociator(peekora::conf::VideoFamily(), peekora::conf::SystemVersion{5, 1})
                      .Associate(L".mkv"),
                  S_OK);
        stored_ = root_.Folder("stored");
        bare_ = root_.Folder("bare");
        const char* clip = "testsrc2-320x240-10fps-2s.mkv";
        kept_ = CopySharedMedia(clip, stored_, "kept.mkv");
        newcomer_ = CopySharedMedia(clip, stored_, "newcomer.mkv");
        elsewhere_ = CopySharedMedia(clip, bare_, "elsewhere.mkv");
        // The store of `stored_` holds an old picture of kept.mkv only.
        StoreOldPicture(stored_, L"kept.mkv");
        // processingStop is a process-wide flag the workers read; clearing it here and in TearDown
        // keeps a test that sets it from stopping the next one.
        peekora::conf::processingStop = false;
    }
    // TearDown undoes SetUp in reverse order.
    void TearDown() override {
        peekora::conf::processingStop = false;
        // Taking the messages delivers those still posted and drops them at once, releasing the
        // pictures their progress records hold before the bitmap count is checked.
        inbox_.Take();
        CoUninitialize();
        unsetenv("PEEKORA_WINDOWS_VERSION");
        ConfTest::TearDown();
        // Once everything is torn down, no bitmap made during the test may still be alive.
        EXPECT_EQ(peekora::LiveBitmapCount(), 0);
    }
    // folderCount is fixed at 2 for the two folders and forceUpdate is always set; cachedMode also
    // asks for the stored picture, and size is the longest side the new picture gets, as the tests
    // check with max(width, height).
    std::unique_ptr<peekora::conf::RefreshJob> Job(const std::vector<std::string>& files, bool cachedMode, int size) {
        auto job = std::make_unique<peekora::conf::RefreshJob>();
        job->owner = &inbox_;
        for (const auto& f : files) job->files.push_back(peekora::FromUtf8(f));
        job->folderCount = 2;
        job->cachedMode = cachedMode;
        job->forceUpdate = true;
        job->thumbnailSize = size;
        return job;
    }
    // The worker runs on a thread of its own, as the page starts it.
    MessageInbox::Messages Run(void (*worker)(std::unique_ptr<peekora::conf::RefreshJob>),
                               std::unique_ptr<peekora::conf::RefreshJob> job) {
        // Joining at once makes the run synchronous; the messages stay posted until Take delivers
        // them on this thread.
        std::thread(worker, std::move(job)).join();
        return inbox_.Take();
    }
    // The pointers point into `messages` and are valid only while that vector lives.
    static std::vector<const peekora::conf::ProgressRecord*> Progress(const MessageInbox::Messages& messages) {
        std::vector<const peekora::conf::ProgressRecord*> records;
        for (const auto& m : messages) {
            if (m->kind == WorkerMessageKind::RefreshCacheProgress) records.push_back(m->progress.get());
        }
        return records;
    }

    MessageInbox inbox_;
    std::string stored_, bare_, kept_, newcomer_, elsewhere_;
};

// The worker posts one progress record per file in job order, but only kept.mkv has both pictures,
// and the summary counts one replaced file across two folders.
TEST_F(ThumbsDbWorkerTest, ReplacesOnlyTheEntriesAStoreHoldsAndReportsTheOthersWithoutPictures) {
    const auto messages = Run(peekora::conf::RefreshThumbsDbWorker, Job({kept_, newcomer_, elsewhere_}, true, 128));
    ASSERT_FALSE(messages.empty());
    ASSERT_EQ(messages.back()->kind, WorkerMessageKind::RefreshCacheSucceeded);
    EXPECT_EQ(messages.back()->summary->files, 1u);  // one picture really replaced
    EXPECT_EQ(messages.back()->summary->folders, 2u);
    const auto records = Progress(messages);
    ASSERT_EQ(records.size(), 3u);

    // kept.mkv: the old picture as the cached one, the extractor's as the new one.
    const QImage cached = peekora::conf::ImageOfBitmap(records[0]->cachedPicture.Get());
    ASSERT_EQ(cached.size(), QSize(4, 4));
    // Masking with 0xFFFFFF drops the alpha byte so only the colour of the stored picture is
    // compared.
    EXPECT_EQ(cached.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    const QImage fresh = peekora::conf::ImageOfBitmap(records[0]->newPicture.Get());
    EXPECT_EQ(std::max(fresh.width(), fresh.height()), 128);
    // newcomer.mkv has no entry, elsewhere.mkv no store: counted, without pictures.
    for (const auto* record : {records[1], records[2]}) {
        EXPECT_FALSE(record->newPicture) << peekora::ToUtf8(record->path);
        EXPECT_FALSE(record->cachedPicture) << peekora::ToUtf8(record->path);
    }

    FolderStore store(stored_);
    ASSERT_EQ(store.Open(), S_OK);
    // The entry now holds a picture at the job's size of 128 in place of the old 4x4 one.
    EXPECT_EQ(std::max(store.Entry("kept.mkv").width(), store.Entry("kept.mkv").height()), 128);
    FILETIME stamp{};
    EXPECT_EQ(store->IsEntryInStore(L"kept.mkv", &stamp), S_OK);
    // A non-zero stamp shows the replaced entry carries a date.
    EXPECT_NE(stamp.dwLowDateTime | stamp.dwHighDateTime, 0u);  // the extractor's date stamp
    // S_FALSE shows the worker added no entry for a file the store lacked.
    EXPECT_EQ(store->IsEntryInStore(L"newcomer.mkv", nullptr), S_FALSE);
    // No store is created for a folder that had none.
    EXPECT_FALSE(fs::exists(bare_ + "/Thumbs.db"));
}

// Without cachedMode the stored picture is not read, but the new one still is.
TEST_F(ThumbsDbWorkerTest, WithoutCachedModeOnlyTheNewPictureIsFetched) {
    const auto messages = Run(peekora::conf::RefreshThumbsDbWorker, Job({kept_}, false, 96));
    const auto records = Progress(messages);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0]->cachedPicture);
    EXPECT_TRUE(records[0]->newPicture);
}

// With the store held open here, the worker cannot open it: it still reports kept.mkv without
// pictures, then ends with RefreshCacheError carrying 122 in first and posts no success.
TEST_F(ThumbsDbWorkerTest, StoreHeldByAnotherEndsTheJobWithTheCacheError) {
    FolderStore holder(stored_);
    ASSERT_EQ(holder.Open(), S_OK);
    const auto messages = Run(peekora::conf::RefreshThumbsDbWorker, Job({kept_, elsewhere_}, true, 96));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back()->kind, WorkerMessageKind::RefreshCacheError);
    EXPECT_EQ(messages.back()->first, 122u);
    // The first file was reported without pictures; the job ended before the second.
    const auto records = Progress(messages);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0]->newPicture);
    EXPECT_EQ(MessageInbox::Count(messages, WorkerMessageKind::RefreshCacheSucceeded), 0);
}

// With the flag set before the run, the worker finishes one file and stops; first holds 3, the
// job's file count, and second 1, the file done before the stop.
TEST_F(ThumbsDbWorkerTest, StopEndsAfterTheCurrentFileWithTheCounts) {
    peekora::conf::processingStop = true;
    const auto messages = Run(peekora::conf::RefreshThumbsDbWorker, Job({kept_, newcomer_, elsewhere_}, false, 96));
    ASSERT_FALSE(messages.empty());
    ASSERT_EQ(messages.back()->kind, WorkerMessageKind::RefreshCacheStopped);
    EXPECT_EQ(messages.back()->first, 3u);
    EXPECT_EQ(messages.back()->second, 1u);
}

TEST_F(ThumbsDbWorkerTest, DiskCacheThatCannotBeMadeIsTheCacheError) {
    // Pointing the disk cache class's InprocServer32 at a library that does not exist makes
    // creating the cache fail, so the error is the only message and no file gets a progress
    // record.
    ASSERT_EQ(peekora::keys::WriteString(HKEY_CLASSES_ROOT,
                                         L"CLSID\\" + peekora::GuidToString(CLSID_ShellThumbnailDiskCache) +
                                             L"\\InprocServer32",
                                         nullptr, peekora::FromUtf8(root_.File("missing/ThumbnailDiskCache.so"))),
              S_OK);
    const auto messages = Run(peekora::conf::RefreshThumbsDbWorker, Job({kept_}, false, 96));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->kind, WorkerMessageKind::RefreshCacheError);
    EXPECT_EQ(messages[0]->first, 122u);
}

// The extractor route needs no shell items, which this system lacks; names too long for it are
// skipped, and files without a registered extractor give nothing.
TEST_F(ThumbsDbWorkerTest, OutputThroughTheImageExtractorWithoutShellItems) {
    // Two levels of 120 characters push the copied file's path past 255 characters, as the next
    // assertion checks, so the extractor route skips it.
    const std::string deep = root_.Folder(std::string(120, 'd') + "/" + std::string(120, 'e'));
    const std::string longName = CopySharedMedia("testsrc2-64x48-5fps-1s.mkv", deep, "long-name.mkv");
    ASSERT_GE(peekora::FromUtf8(longName).size(), 256u);
    // SetUp associates only .mkv, so this .mp4 has no extractor and gives no PNG.
    const std::string unregistered = CopySharedMedia("testsrc2-64x48-5fps-1s.mp4", bare_, "other.mp4");

    const auto messages = Run(peekora::conf::OutputExtractWorker, Job({kept_, longName, unregistered}, false, 200));
    ASSERT_FALSE(messages.empty());
    // Only kept.mkv is counted; its PNG lies beside it with .png appended, and its longest side is
    // the job's 200.
    ASSERT_EQ(messages.back()->kind, WorkerMessageKind::OutputFileFinished);
    EXPECT_EQ(messages.back()->summary->files, 1u);
    const QImage png(QString::fromStdString(kept_ + ".png"));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(std::max(png.width(), png.height()), 200);
    EXPECT_FALSE(fs::exists(longName + ".png"));
    EXPECT_FALSE(fs::exists(unregistered + ".png"));
}

}  // namespace
}  // namespace peekora_test
