// The thumbnail cache server end to end: activated unregistered from beside the runtime, asked for
// thumbnails of a clip that ReelThumb serves, with its entries checked on disk.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "CacheFixture.h"
#include "platform/sysinfo.h"

namespace peekora_test {
namespace {

using ThumbnailCacheTest = CacheTest;

// Uses lstat, so a symbolic link reports its own mode rather than its target's. The mask keeps the
// permission bits together with the setuid, setgid and sticky bits. A path that cannot be examined
// gives 0, so a missing file fails a comparison with 0600 instead of stopping the test.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Returns the value of the first text pair whose key matches, or nullopt when none does, so a
// comparison with a string fails visibly for a missing key.
std::optional<std::string> TextOf(const PngContents& contents, const std::string& key) {
    for (const PngText& text : contents.text)
        if (text.key == key) return text.value;
    return std::nullopt;
}

// A picture of one colour (0xAARRGGBB).
peekora::Picture Solid(UINT width, UINT height, uint32_t colour) {
    peekora::Picture picture;
    picture.width = width;
    picture.height = height;
    // The pixel count is taken in size_t so that the product of two UINTs cannot wrap.
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        // Pushes the colour's bytes lowest first. For 0xFF0000FF the shifts 0, 8, 16 and 24 give
        // FF, 00, 00, FF, which is blue, green, red and alpha: opaque blue in the picture's BGRA
        // order.
        for (int shift : {0, 8, 16, 24}) picture.bgra.push_back(static_cast<BYTE>(colour >> shift));
    }
    return picture;
}

bool IsSolid(const peekora::Picture& picture, uint32_t colour) {
    // The empty check matters because a 0x0 picture would otherwise equal Solid(0, 0, …), which is
    // also empty. With it, an answer without pixels never counts as solid.
    return !picture.bgra.empty() && picture.bgra == Solid(picture.width, picture.height, colour).bgra;
}

// Sets the file's modification time `seconds` later than it is.
void MoveMtime(const std::string& path, int seconds) {
    // The access time is kept and only the modification time moves. Inside a void helper,
    // ASSERT_EQ ends only this helper; the calling test carries on.
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(ThumbnailCacheTest, AnExtractionIsStoredWithItsKeysInPrivateFolders) {
    const std::string clip = MakeClip();
    // The clip is 320x240, so a 256-pixel request keeps the 4:3 shape: 240 * 256 / 320 = 192.
    const CacheAnswer answer = Ask(clip, 256, WTS_EXTRACT);
    ASSERT_EQ(answer.hr, S_OK) << root_.DebugOutput();
    EXPECT_EQ(answer.size.cx, 256);
    EXPECT_EQ(answer.size.cy, 192);
    EXPECT_EQ(answer.flags, WTS_DEFAULT);

    const std::string entry = EntryOf(clip, 256);
    // The 7 is the length of "/large/", the folder that a 256-pixel entry goes to.
    EXPECT_EQ(entry.substr(0, CacheRoot().size() + 7), CacheRoot() + "/large/");
    PngContents stored;
    ASSERT_EQ(ReadPngFile(entry, 1 << 20, &stored), PngRead::kRead);
    EXPECT_EQ(stored.picture.width, 256u);
    EXPECT_EQ(stored.picture.height, 192u);
    struct stat st {};
    ASSERT_EQ(stat(clip.c_str(), &st), 0);
    EXPECT_EQ(TextOf(stored, "Thumb::URI"), "file://" + clip);
    // The stored MTime holds whole seconds of the clip's modification time, and Size holds its
    // length in bytes. Together they are what later tests change to make an entry stale.
    EXPECT_EQ(TextOf(stored, "Thumb::MTime"), std::to_string(st.st_mtim.tv_sec));
    EXPECT_EQ(TextOf(stored, "Thumb::Size"), std::to_string(st.st_size));
    EXPECT_EQ(TextOf(stored, "Software"), "Peekora");
    // The entry is readable only by its owner, and each folder on the way to it is 0700.
    EXPECT_EQ(ModeOf(entry), 0600u);
    for (const char* folder : {"xdg-cache", "xdg-cache/thumbnails", "xdg-cache/thumbnails/large"}) {
        EXPECT_EQ(ModeOf(root_.File(folder)), 0700u) << folder;
    }
    // The id names the entry.
    EXPECT_EQ(thumbcache::EntryFileName(*reinterpret_cast<const thumbcache::Md5*>(answer.id.rgbKey)),
              std::filesystem::path(entry).filename().string());
    // Only the entry is in its folder: the temporary file was renamed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(CacheRoot() + "/large"), {}), 1);
}

TEST_F(ThumbnailCacheTest, InCacheOnlyAnswersOnlyFromAValidEntry) {
    const std::string clip = MakeClip();
    // Before any extraction, a cache-only request fails and creates nothing.
    CacheAnswer answer = Ask(clip, 96, WTS_INCACHEONLY);
    EXPECT_EQ(answer.hr, WTS_E_FAILEDEXTRACTION);
    EXPECT_FALSE(answer.hasBitmap);
    EXPECT_FALSE(std::filesystem::exists(EntryOf(clip, 96)));

    // After the extraction stores an entry, the same request is answered from the cache. That
    // answer is told apart by WTS_CACHED, where a fresh extraction reports WTS_DEFAULT.
    ASSERT_EQ(Ask(clip, 96, WTS_EXTRACT).hr, S_OK) << root_.DebugOutput();
    answer = Ask(clip, 96, WTS_INCACHEONLY);
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.flags, WTS_CACHED);
    EXPECT_EQ(answer.size.cx, 96);
    EXPECT_EQ(answer.size.cy, 72);
    // Another size folder holds nothing yet.
    EXPECT_EQ(Ask(clip, 200, WTS_INCACHEONLY).hr, WTS_E_FAILEDEXTRACTION);

    // The file changed: the entry is stale until the next extraction replaces it.
    MoveMtime(clip, 10);
    // The same 96-pixel entry is still on disk, but its MTime no longer matches, so it is a miss.
    answer = Ask(clip, 96, WTS_INCACHEONLY);
    EXPECT_EQ(answer.hr, WTS_E_FAILEDEXTRACTION);
    EXPECT_FALSE(answer.hasBitmap);
    answer = Ask(clip, 96, WTS_EXTRACT);
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.flags, WTS_DEFAULT);
    EXPECT_EQ(Ask(clip, 96, WTS_INCACHEONLY).flags, WTS_CACHED);
}

TEST_F(ThumbnailCacheTest, ALargerValidEntryAnswersASmallerRequestReduced) {
    const std::string clip = MakeClip();
    const uint32_t kBlue = 0xFF0000FF;
    // A 256-pixel entry planted for the clip as it is now.
    thumbcache::SourceFile source;
    // The source is described from the clip as it is now, so the planted entry's MTime and Size
    // match and the entry counts as valid.
    ASSERT_TRUE(thumbcache::DescribeSource(clip, &source));
    std::string error;
    const thumbcache::SizeFolder& large = *thumbcache::FolderForSize(256);
    ASSERT_EQ(thumbcache::WriteEntry(CacheRoot(), large, source, Solid(256, 192, kBlue), &error), PngWrite::kWritten);
    peekora::Picture pixels;
    // The request for 96 has no entry in its own folder and is served from the 256x192 one,
    // reduced to 96x72. All-blue pixels show that they came from the planted entry and not from a
    // fresh extraction.
    CacheAnswer answer = Ask(clip, 96, WTS_INCACHEONLY, &pixels);
    ASSERT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.flags, WTS_CACHED);
    EXPECT_EQ(answer.size.cx, 96);
    EXPECT_EQ(answer.size.cy, 72);
    EXPECT_TRUE(IsSolid(pixels, kBlue));
    // Nothing smaller answers a larger request, and a stale larger entry answers nothing.
    EXPECT_EQ(Ask(clip, 512, WTS_INCACHEONLY).hr, WTS_E_FAILEDEXTRACTION);
    // With the clip's time moved, even the larger entry no longer answers.
    MoveMtime(clip, 10);
    EXPECT_EQ(Ask(clip, 96, WTS_INCACHEONLY).hr, WTS_E_FAILEDEXTRACTION);
}

TEST_F(ThumbnailCacheTest, AValidEntryAnswersUntilForceExtractionReplacesIt) {
    const std::string clip = MakeClip();
    thumbcache::SourceFile source;
    ASSERT_TRUE(thumbcache::DescribeSource(clip, &source));
    std::string error;
    const uint32_t kBlue = 0xFF0000FF;
    // This is a valid 128-pixel entry whose blue pixels no real extraction of the clip would give.
    ASSERT_EQ(
        thumbcache::WriteEntry(CacheRoot(), *thumbcache::FolderForSize(128), source, Solid(128, 96, kBlue), &error),
        PngWrite::kWritten)
        << error;

    peekora::Picture pixels;
    // A plain extraction request takes the valid entry instead of running the handler.
    CacheAnswer answer = Ask(clip, 128, WTS_EXTRACT, &pixels);
    ASSERT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.flags, WTS_CACHED);
    EXPECT_TRUE(IsSolid(pixels, kBlue));

    // A forced request runs the handler even though a valid entry exists.
    answer = Ask(clip, 128, WTS_FORCEEXTRACTION, &pixels);
    ASSERT_EQ(answer.hr, S_OK) << root_.DebugOutput();
    EXPECT_EQ(answer.flags, WTS_DEFAULT);
    EXPECT_FALSE(IsSolid(pixels, kBlue));
    PngContents stored;
    // The stored entry now holds exactly the pixels just returned, so the forced result replaced
    // the planted one.
    ASSERT_EQ(ReadPngFile(EntryOf(clip, 128), 1 << 20, &stored), PngRead::kRead);
    EXPECT_EQ(stored.picture.bgra, pixels.bgra);

    // A Thumb::Size that no longer matches makes the entry stale as well.
    source.size += 1;
    ASSERT_EQ(
        thumbcache::WriteEntry(CacheRoot(), *thumbcache::FolderForSize(128), source, Solid(128, 96, kBlue), &error),
        PngWrite::kWritten);
    EXPECT_EQ(Ask(clip, 128, WTS_INCACHEONLY).hr, WTS_E_FAILEDEXTRACTION);
}

TEST_F(ThumbnailCacheTest, TheBitmapHasTheSizeTheFlagsAskFor) {
    const std::string clip = MakeClip();
    struct Case {
        const char* name;
        UINT size;
        WTS_FLAGS flags;
        LONG cx, cy;
        WTS_CACHEFLAGS outFlags;
    };
    // The clip is 320x240 and ReelThumb makes no thumbnail larger than 256 pixels, so the
    // xx-large entry is 256x192: smaller than a request of 1024.
    const Case kCases[] = {
        {"reduced to fit", 96, WTS_EXTRACT, 96, 72, WTS_DEFAULT},
        {"scaled down", 96, WTS_SCALETOREQUESTEDSIZE, 96, 72, WTS_CACHED},
        {"folder size", 256, WTS_EXTRACT, 256, 192, WTS_DEFAULT},
        {"between folder sizes", 200, WTS_SCALETOREQUESTEDSIZE, 200, 150, WTS_CACHED},
        {"smaller picture kept", 1024, WTS_EXTRACT, 256, 192, WTS_LOWQUALITY},
        {"smaller picture enlarged", 1000, WTS_SCALETOREQUESTEDSIZE, 1000, 750, WTS_CACHED | WTS_LOWQUALITY},
    };
    // The cases share one cache and run in order, so each WTS_CACHED answer comes from an entry an
    // earlier case stored. For example, 200 is served from the 256x192 entry of "folder size",
    // scaled to 200x150. WTS_LOWQUALITY marks a picture smaller than the request.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CacheAnswer answer = Ask(clip, c.size, c.flags);
        ASSERT_EQ(answer.hr, S_OK) << root_.DebugOutput();
        EXPECT_EQ(answer.size.cx, c.cx);
        EXPECT_EQ(answer.size.cy, c.cy);
        EXPECT_EQ(answer.flags, c.outFlags);
    }
}

TEST_F(ThumbnailCacheTest, BadRequestsAreRefusedWithoutABitmap) {
    const std::string clip = MakeClip();
    // A file with an extension that no handler takes, used for the "no handler" case.
    const std::string other = root_.File("notes.unknownext");
    WriteFileBytes(other, {'h', 'i'});
    struct Case {
        const char* name;
        std::string path;
        UINT size;
        WTS_FLAGS flags;
        HRESULT expected;
    };
    // Valid sizes run from 1 to 1024, and cache-only cannot be combined with a forced extraction.
    const Case kCases[] = {
        {"size 0", clip, 0, WTS_EXTRACT, E_INVALIDARG},
        {"size above 1024", clip, 1025, WTS_EXTRACT, E_INVALIDARG},
        {"cache only and forced", clip, 96, WTS_INCACHEONLY | WTS_FORCEEXTRACTION, E_INVALIDARG},
        {"no such file", root_.File("gone.mkv"), 96, WTS_EXTRACT, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"no handler", other, 96, WTS_EXTRACT, WTS_E_FAILEDEXTRACTION},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CacheAnswer answer = Ask(c.path, c.size, c.flags);
        EXPECT_EQ(answer.hr, c.expected);
        EXPECT_FALSE(answer.hasBitmap);
    }
    // None of the refused 96-pixel requests created the size folder.
    EXPECT_FALSE(std::filesystem::exists(CacheRoot() + "/normal"));

    ISharedBitmap* shared = nullptr;
    // A null item is refused, and the output pointer is left null.
    EXPECT_EQ(cache_->GetThumbnail(nullptr, 96, WTS_EXTRACT, &shared, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(shared, nullptr);
}

TEST_F(ThumbnailCacheTest, ALinkPlantedAtTheEntryIsNotFollowed) {
    const std::string clip = MakeClip();
    const std::string entry = EntryOf(clip, 96);
    // Creates the folder the entry belongs in, so that the link can sit at the entry's own name.
    std::filesystem::create_directories(std::filesystem::path(entry).parent_path());
    const std::string victim = root_.File("victim.txt");
    WriteFileBytes(victim, {'k', 'e', 'e', 'p'});
    ASSERT_EQ(symlink(victim.c_str(), entry.c_str()), 0);

    // The request is answered; the link and the file it names are left as they were.
    const CacheAnswer answer = Ask(clip, 96, WTS_EXTRACT);
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_TRUE(answer.hasBitmap);
    EXPECT_TRUE(std::filesystem::is_symlink(entry));
    EXPECT_EQ(ReadFileBytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // The link is not read as an entry, so a cache-only request still misses.
    EXPECT_EQ(Ask(clip, 96, WTS_INCACHEONLY).hr, WTS_E_FAILEDEXTRACTION);
}

// A link in place of the cache folder or of a folder below it is refused, as the cache cleaner
// refuses it: the request is answered, but nothing is written, replaced or removed in the folder
// the link leads to, and the link stays.
TEST_F(ThumbnailCacheTest, ALinkInPlaceOfACacheFolderIsNeverWrittenThrough) {
    struct Case {
        const char* name;
        const char* linked;  // below the cache folder ("" for the cache folder itself)
        bool extracts;       // the clip (stored, and its failure record removed) or a damaged file
    };
    const Case cases[] = {
        {"the cache folder", "", true},
        {"the size folder", "/normal", true},
        {"the failure folder, on a failure", "/fail/peekora", false},
        {"the failure folder, on a success", "/fail/peekora", true},
    };
    const std::string clip = MakeClip();
    const std::string damaged = root_.File("damaged.mkv");
    WriteFileBytes(damaged, {'n', 'o', 't', ' ', 'a', ' ', 'c', 'l', 'i', 'p'});
    const std::string target = root_.File("target");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.extracts ? clip : damaged;
        // Each case starts from an empty cache and an empty target, so that only this case's
        // request can have changed them.
        std::filesystem::remove_all(CacheRoot());
        std::filesystem::remove_all(target);
        std::filesystem::create_directories(target);
        // What the folder holds already, among it a file of the name the request writes or removes.
        const std::vector<std::string> planted = {"keep.txt",
                                                  thumbcache::EntryFileName(thumbcache::Md5Of(thumbcache::FileUri(file)))};
        for (const std::string& name : planted) WriteFileBytes(target + "/" + name, {'k'});
        // An empty linked path makes the link take the place of the cache folder itself.
        const std::string link = CacheRoot() + c.linked;
        // Only the link's parent is created; the link is made in the next step.
        std::filesystem::create_directories(std::filesystem::path(link).parent_path());
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

        const CacheAnswer answer = Ask(file, 96, WTS_EXTRACT);
        EXPECT_EQ(answer.hr, c.extracts ? S_OK : WTS_E_FAILEDEXTRACTION);
        EXPECT_EQ(answer.hasBitmap, c.extracts);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        std::vector<std::string> held;
        // Lists everything below the target, relative to it, and compares the sorted list with the
        // planted names. A file added anywhere, or one removed, shows up as a difference.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(target)) {
            held.push_back(std::filesystem::relative(entry.path(), target).string());
        }
        std::sort(held.begin(), held.end());
        std::vector<std::string> expected = planted;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(held, expected);
        for (const std::string& name : planted) EXPECT_EQ(ReadFileBytes(target + "/" + name), std::vector<uint8_t>{'k'});
        // Each case must also report the link in the debug output.
        EXPECT_NE(root_.DebugOutput().find("is a symbolic link"), std::string::npos);
    }
}

TEST_F(ThumbnailCacheTest, ADamagedEntryIsAMissAndIsReplaced) {
    const std::string clip = MakeClip();
    ASSERT_EQ(Ask(clip, 96, WTS_EXTRACT).hr, S_OK);
    const std::string entry = EntryOf(clip, 96);
    std::vector<uint8_t> bytes = ReadFileBytes(entry);
    // Keeps the first two thirds of the bytes, for example 900 of 900 become 600. This cuts the
    // PNG off partway through.
    bytes.resize(bytes.size() * 2 / 3);
    WriteFileBytes(entry, bytes);

    EXPECT_EQ(Ask(clip, 96, WTS_INCACHEONLY).hr, WTS_E_FAILEDEXTRACTION);
    // The damaged entry is overwritten by a fresh extraction, which reports WTS_DEFAULT.
    const CacheAnswer answer = Ask(clip, 96, WTS_EXTRACT);
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.flags, WTS_DEFAULT);
    EXPECT_EQ(Ask(clip, 96, WTS_INCACHEONLY).flags, WTS_CACHED);
}

TEST_F(ThumbnailCacheTest, DoNotCacheAndFilesOfTheCacheItselfAreExtractedWithoutStoring) {
    const std::string clip = MakeClip();
    CacheAnswer answer = Ask(clip, 96, WTS_EXTRACTDONOTCACHE);
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_TRUE(answer.hasBitmap);
    // The picture is returned, but nothing is written for it.
    EXPECT_FALSE(std::filesystem::exists(EntryOf(clip, 96)));

    std::filesystem::create_directories(CacheRoot() + "/large");
    const std::string inside = CacheRoot() + "/large/clip.mkv";
    // The copy sits inside the cache's own large folder.
    std::filesystem::copy_file(clip, inside);
    answer = Ask(inside, 96, WTS_EXTRACT);
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_TRUE(answer.hasBitmap);
    // Even a plain extraction stores no entry for a file that lies inside the cache.
    EXPECT_FALSE(std::filesystem::exists(EntryOf(inside, 96)));
}

TEST_F(ThumbnailCacheTest, TheIdOfAnAnswerFindsTheEntryWhileItIsValid) {
    const std::string clip = MakeClip();
    // Asked this way, the answer carries no bitmap but still has the id of the stored entry.
    const CacheAnswer answer = Ask(clip, 96, WTS_EXTRACT, nullptr, false);
    ASSERT_EQ(answer.hr, S_OK);
    EXPECT_FALSE(answer.hasBitmap);

    ComPtr<ISharedBitmap> shared;
    WTS_CACHEFLAGS flags = WTS_DEFAULT;
    ASSERT_EQ(cache_->GetThumbnailByID(answer.id, 96, shared.ReleaseAndGetAddressOf(), &flags), S_OK);
    SIZE size{};
    EXPECT_EQ(shared->GetSize(&size), S_OK);
    EXPECT_EQ(size.cx, 96);
    EXPECT_EQ(flags, WTS_CACHED);
    // The id has no entry in the 256-pixel folder, so it finds nothing there.
    EXPECT_EQ(cache_->GetThumbnailByID(answer.id, 256, shared.ReleaseAndGetAddressOf(), &flags),
              WTS_E_FAILEDEXTRACTION);
    MoveMtime(clip, 5);
    // Once the clip changes, the id's entry is stale, and the failed lookup leaves the output
    // null.
    EXPECT_EQ(cache_->GetThumbnailByID(answer.id, 96, shared.ReleaseAndGetAddressOf(), &flags), WTS_E_FAILEDEXTRACTION);
    EXPECT_EQ(shared.Get(), nullptr);
}

TEST_F(ThumbnailCacheTest, BeforeVersion6TheHandlerIsAskedByPath) {
    // Sets the variable to 5.1, which the following test steps read as the system version. The
    // final 1 replaces any value already set.
    setenv("PEEKORA_WINDOWS_VERSION", "5.1", 1);
    // The handler's registration writes the key this system version reads.
    ASSERT_EQ(RegisterHandlerLibrary(REELTHUMB_LIBRARY), S_OK);
    const std::string clip = MakeClip();
    const CacheAnswer answer = Ask(clip, 256, WTS_EXTRACT);
    EXPECT_EQ(answer.hr, S_OK) << root_.DebugOutput();
    EXPECT_EQ(answer.size.cx, 256);
    EXPECT_TRUE(std::filesystem::exists(EntryOf(clip, 256)));
}

TEST_F(ThumbnailCacheTest, WorkerThreadsForcingTheSameEntryLeaveOneWholeEntry) {
    const std::string clip = MakeClip();
    // Each result starts as E_FAIL, so a thread that never stores its result fails the check
    // below.
    std::vector<HRESULT> results(4, E_FAIL);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < results.size(); ++i) {
        workers.emplace_back([&, i] {
            // Each thread joins the multithreaded apartment before making COM calls, and leaves it
            // before ending.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            ComPtr<IShellItem> item;
            SHCreateItemFromParsingName(peekora::FromUtf8(clip).c_str(), nullptr, IID_IShellItem,
                                        item.ReleaseAndGetVoidAddress());
            ComPtr<ISharedBitmap> shared;
            // All four threads force the same 128-pixel entry at once.
            results[i] = cache_->GetThumbnail(item.Get(), 128, WTS_FORCEEXTRACTION, shared.ReleaseAndGetAddressOf(),
                                              nullptr, nullptr);
            CoUninitialize();
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (HRESULT hr : results) EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Ask(clip, 128, WTS_INCACHEONLY).flags, WTS_CACHED);
    // Exactly one file is left in the folder: one entry and no leftover temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(CacheRoot() + "/normal"), {}), 1);
}

TEST_F(ThumbnailCacheTest, TwoProcessesWritingTheSameEntryNeverShowAReaderAPartialFile) {
    const std::string clip = MakeClip();
    // Spawns the requester with the arguments "6" and the clip, using this process's environment.
    // It returns -1 when the spawn fails.
    const auto start = [&]() {
        char* argv[] = {const_cast<char*>(CACHE_REQUESTER), const_cast<char*>("6"), const_cast<char*>(clip.c_str()),
                        nullptr};
        pid_t pid = -1;
        return posix_spawn(&pid, CACHE_REQUESTER, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
    };
    // Gives the child's exit status, or -1 if waiting fails or the child did not exit normally.
    const auto wait = [](pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const pid_t a = start();
    const pid_t b = start();
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Once the entry exists, every read of it is a whole, valid entry.
    thumbcache::SourceFile source;
    ASSERT_TRUE(thumbcache::DescribeSource(clip, &source));
    const std::string entry = EntryOf(clip, 128);
    int reads = 0;
    // Polls at most 2000 times and stops after 200 reads. While the entry does not exist yet, each
    // turn sleeps 1 ms and is not counted as a read.
    for (int i = 0; i < 2000 && reads < 200; ++i) {
        if (!std::filesystem::exists(entry)) {
            usleep(1000);
            continue;
        }
        peekora::Picture picture;
        // ReadEntry checks the entry against the clip's description. Any torn or partial file seen
        // mid-write would fail here.
        ASSERT_TRUE(thumbcache::ReadEntry(entry, source, &picture)) << "read " << reads;
        ++reads;
    }
    EXPECT_EQ(wait(a), 0);
    EXPECT_EQ(wait(b), 0);
    // At least one read must have happened, or the loop proved nothing.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(Ask(clip, 128, WTS_INCACHEONLY).flags, WTS_CACHED);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(CacheRoot() + "/normal"), {}), 1);
}

}  // namespace
}  // namespace peekora_test
