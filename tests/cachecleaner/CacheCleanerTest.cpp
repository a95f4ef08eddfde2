// The thumbnail cache cleaner, activated unregistered as the configuration tool activates it,
// purging a private freedesktop cache: what goes, what stays, links, reports, one purge at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "peekora_test/ChildProcess.h"
#include "peekora_test/Descriptors.h"
#include "peekora_test/HandlerRegistration.h"
#include "peekora_test/TempRoot.h"
#include "platform/com.h"
#include "platform/emptyvolumecache.h"
#include "platform/fileapi.h"

namespace peekora_test {
namespace {

namespace fs = std::filesystem;

// These folders, together with fail/, are what FillCache fills and what a purge empties while
// keeping the folders themselves.
constexpr const char* kSizeFolders[] = {"normal", "large", "x-large", "xx-large"};

// Missing parent folders are created first. The file holds exactly `bytes` bytes, so the totals
// from GetSpaceUsed can be checked against exact sums.
void WriteFile(const fs::path& path, size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'p');
}

// symlink_status makes a link to an empty folder count as not empty. A missing path also gives
// false.
bool IsEmptyFolder(const fs::path& path) {
    return fs::is_directory(fs::symlink_status(path)) && fs::is_empty(path);
}

class CacheCleanerTest : public RootTest {
protected:
    // XDG_CACHE_HOME is set before the cleaner is created and points into the test root. A purge
    // therefore lands on cache_ and never on the user's real cache.
    void SetUp() override {
        root_.CaptureDebugOutput();
        cache_ = fs::path(root_.File("xdg-cache")) / "thumbnails";
        outside_ = root_.File("outside");
        fs::create_directories(outside_);
        setenv("XDG_CACHE_HOME", root_.File("xdg-cache").c_str(), 1);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Nothing is registered: the runtime finds the class beside itself.
        ASSERT_EQ(CoCreateInstance(CLSID_ThumbnailCacheCleaner, nullptr, CLSCTX_INPROC_SERVER, IID_IEmptyVolumeCache2,
                                   cleaner_.ReleaseAndGetVoidAddress()),
                  S_OK);
    }
    // The cleaner is released before CoFreeUnusedLibraries so that its library has no live object
    // left. The steps undo SetUp in reverse order.
    void TearDown() override {
        cleaner_ = nullptr;
        CoFreeUnusedLibraries();
        CoUninitialize();
        unsetenv("XDG_CACHE_HOME");
    }

    // A cache with entries in every purged folder (fail/ holds a nested tree) and a file of its
    // own beside them that a purge leaves alone.
    void FillCache() {
        for (const char* folder : kSizeFolders) {
            fs::create_directories(cache_ / folder);
            WriteFile(cache_ / folder / "0123456789abcdef0123456789abcdef.png", 100);
            WriteFile(cache_ / folder / "fedcba9876543210fedcba9876543210.png", 50);
        }
        WriteFile(cache_ / "fail/peekora-1.0/0123456789abcdef0123456789abcdef.png", 10);
        WriteFile(cache_ / "fail/gnome-thumbnail-factory/deep/er/x.png", 5);
        WriteFile(cache_ / "keep-me.txt", 7);
    }

    // A purge, which closes every folder it opened.
    HRESULT Purge() {
        // The descriptor count is taken before and after the purge, so any folder the purge leaves
        // open shows up as a difference.
        const int descriptors = OpenDescriptorCount();
        const HRESULT hr = cleaner_->Purge(0, nullptr);
        EXPECT_EQ(OpenDescriptorCount(), descriptors) << "the purge left a folder open";
        return hr;
    }

    fs::path cache_;
    fs::path outside_;
    ComPtr<IEmptyVolumeCache2> cleaner_;
};

TEST(CacheCleanerServer, OnlyTheFourServerFunctionsAreExported) {
    ExpectOnlyServerExports(CACHE_CLEANER_LIBRARY, {"moduleObjectCount"});
}

TEST_F(CacheCleanerTest, AnswersBothInterfaceVersionsAsOneObject) {
    ComPtr<IEmptyVolumeCache> first;
    ASSERT_EQ(cleaner_->QueryInterface(IID_IEmptyVolumeCache, first.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IUnknown> a, b;
    ASSERT_EQ(first->QueryInterface(IID_IUnknown, a.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(cleaner_->QueryInterface(IID_IUnknown, b.ReleaseAndGetVoidAddress()), S_OK);
    // Both IUnknown pointers are equal, as COM identity requires of interfaces on one object.
    EXPECT_EQ(a.Get(), b.Get());
}

TEST_F(CacheCleanerTest, PurgeEmptiesTheFoldersAndKeepsThem) {
    FillCache();
    // large starts as 0755. The loop below expects 0700 afterwards, so a purge resets each kept
    // folder to owner-only access.
    chmod((cache_ / "large").c_str(), 0755);
    DWORDLONG used = 0;
    ASSERT_EQ(cleaner_->GetSpaceUsed(&used, nullptr), S_OK);
    // Each size folder holds 100 + 50 bytes, and fail/ holds 10 + 5. That gives 4 × 150 + 15 =
    // 615; the 7 bytes of keep-me.txt are not counted.
    EXPECT_EQ(used, 4u * 150u + 10u + 5u) << "the purged files, not keep-me.txt";

    EXPECT_EQ(Purge(), S_OK);
    for (const char* folder : {"normal", "large", "x-large", "xx-large", "fail"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(IsEmptyFolder(cache_ / folder));
        EXPECT_EQ(fs::status(cache_ / folder).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    EXPECT_TRUE(fs::exists(cache_ / "keep-me.txt"));
    // A purge that removes everything writes nothing to the debug output.
    EXPECT_EQ(root_.DebugOutput(), "");
    ASSERT_EQ(cleaner_->GetSpaceUsed(&used, nullptr), S_OK);
    EXPECT_EQ(used, 0u);
    // A purge of an empty or missing cache has nothing to do.
    EXPECT_EQ(Purge(), S_OK);
    // After this line the whole cache is missing, and a purge still succeeds.
    fs::remove_all(cache_);
    EXPECT_EQ(Purge(), S_OK);
}

TEST_F(CacheCleanerTest, TheCacheFolderComesFromXdgCacheHomeElseHome) {
    const fs::path home = root_.File("home");
    // A file in the HOME-based cache must survive while XDG_CACHE_HOME points elsewhere.
    WriteFile(home / ".cache/thumbnails/normal/a.png", 1);
    const char* oldHome = getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    FillCache();
    EXPECT_EQ(Purge(), S_OK);
    EXPECT_TRUE(fs::exists(home / ".cache/thumbnails/normal/a.png")) << "XDG_CACHE_HOME is the cache's home";
    EXPECT_TRUE(IsEmptyFolder(cache_ / "normal"));

    setenv("XDG_CACHE_HOME", "relative/cache", 1);  // not absolute: $HOME/.cache
    WriteFile(cache_ / "normal/b.png", 1);
    EXPECT_EQ(Purge(), S_OK);
    EXPECT_TRUE(IsEmptyFolder(home / ".cache/thumbnails/normal"));
    // The XDG-based cache is untouched once the relative value sends the purge to HOME.
    EXPECT_TRUE(fs::exists(cache_ / "normal/b.png"));
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(CacheCleanerTest, LinksAreRemovedAsLinksAndNeverFollowed) {
    FillCache();
    WriteFile(outside_ / "precious.mkv", 3);
    WriteFile(outside_ / "folder/inside.mkv", 3);
    fs::create_symlink(outside_ / "precious.mkv", cache_ / "normal/link-to-file.png");
    fs::create_directory_symlink(outside_ / "folder", cache_ / "x-large/link-to-folder");
    fs::create_directory_symlink(outside_ / "folder", cache_ / "fail/peekora-1.0/link-to-folder");
    // This link has no target; it must still be removed as a link and not resolved.
    fs::create_symlink(outside_ / "gone", cache_ / "xx-large/dangling.png");
    // A size folder that is itself a link is not entered.
    fs::remove_all(cache_ / "large");
    WriteFile(outside_ / "large-target/kept.png", 3);
    fs::create_directory_symlink(outside_ / "large-target", cache_ / "large");

    // A purge that skips the linked size folder still empties the others but returns E_FAIL.
    EXPECT_EQ(Purge(), E_FAIL) << "the linked size folder stays unpurged";
    for (const char* folder : {"normal", "x-large", "xx-large", "fail"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(IsEmptyFolder(cache_ / folder));
    }
    EXPECT_TRUE(fs::exists(outside_ / "precious.mkv"));
    EXPECT_TRUE(fs::exists(outside_ / "folder/inside.mkv"));
    EXPECT_TRUE(fs::is_symlink(cache_ / "large"));
    EXPECT_TRUE(fs::exists(outside_ / "large-target/kept.png"));
    const std::string output = root_.DebugOutput();
    EXPECT_NE(output.find((cache_ / "large").string()), std::string::npos) << output;
    // Only the skipped folder is reported; the folders purged without trouble are not mentioned.
    EXPECT_EQ(output.find("normal"), std::string::npos) << output;

    // A thumbnails folder that is itself a link is not entered either.
    fs::remove_all(cache_);
    WriteFile(outside_ / "other-cache/normal/kept.png", 3);
    // With the thumbnails folder itself a link, nothing inside its target is touched.
    fs::create_directory_symlink(outside_ / "other-cache", cache_);
    EXPECT_EQ(Purge(), E_FAIL);
    EXPECT_TRUE(fs::exists(outside_ / "other-cache/normal/kept.png"));
}

TEST_F(CacheCleanerTest, WhatCannotBeRemovedIsReported) {
    FillCache();
    const fs::path locked = cache_ / "fail/peekora-1.0/locked";
    WriteFile(locked / "stuck.png", 1);
    // Mode 0500 takes away write permission on the folder, so the file inside cannot be unlinked
    // and the folder cannot be emptied.
    ASSERT_EQ(chmod(locked.c_str(), 0500), 0);
    // Permissions do not hold the superuser back: a superuser purges in a child that has become
    // the user who owns the cache.
    const bool asOtherUser = geteuid() == 0;
    if (asOtherUser) {
        // The whole tree, links included (hence lchown), is handed to kOtherUser. The child that
        // runs as that user then meets the same refusal an ordinary user would.
        ASSERT_EQ(lchown(root_.Path().c_str(), kOtherUser, kOtherUser), 0);
        for (const auto& entry : fs::recursive_directory_iterator(root_.Path())) {
            ASSERT_EQ(lchown(entry.path().c_str(), kOtherUser, kOtherUser), 0) << entry.path();
        }
    }
    const int result = InChild(asOtherUser, [this] { return Purge() == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) ? 0 : 1; });
    EXPECT_EQ(result, 0) << "1: the purge did not report the refusal, 100: the child could not change user";
    // Write permission is restored so the folder can be inspected and later removed with the rest
    // of the root.
    chmod(locked.c_str(), 0700);
    EXPECT_TRUE(fs::exists(locked / "stuck.png"));
    EXPECT_TRUE(IsEmptyFolder(cache_ / "normal"));
    const std::string output = root_.DebugOutput();
    EXPECT_NE(output.find((locked / "stuck.png").string()), std::string::npos) << output;
    // The locked folder is listed followed by a colon, apart from the file it still holds.
    EXPECT_NE(output.find(locked.string() + ":"), std::string::npos) << "its folder stays too: " << output;
}

TEST_F(CacheCleanerTest, ASecondPurgeWhileOneRunsIsRefused) {
    // The debugger output goes to a full pipe, so the purge that reports the linked size folder
    // blocks in its report until the pipe is drained; a purge started meanwhile is refused.
    FillCache();
    fs::remove_all(cache_ / "large");
    fs::create_directory_symlink(outside_, cache_ / "large");
    const std::string pipe = root_.File("debug-pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening read-write with O_NONBLOCK keeps open from waiting for a writer, and makes a write
    // into a full pipe fail instead of block.
    const int reader = open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string filler(4096, 'f');
    while (write(reader, filler.data(), filler.size()) > 0) {
    }
    // After the 4096-byte writes stop, single bytes fill whatever room is left, so the pipe is
    // completely full.
    while (write(reader, filler.data(), 1) > 0) {
    }
    setenv("PEEKORA_DEBUG_OUTPUT", pipe.c_str(), 1);

    // A separate object is used, so the refusal is shown to hold across instances and not only
    // within one.
    ComPtr<IEmptyVolumeCache2> second;
    ASSERT_EQ(CoCreateInstance(CLSID_ThumbnailCacheCleaner, nullptr, CLSCTX_INPROC_SERVER, IID_IEmptyVolumeCache2,
                               second.ReleaseAndGetVoidAddress()),
              S_OK);
    auto one = std::async(std::launch::async, [&] { return cleaner_->Purge(0, nullptr); });
    auto two = std::async(std::launch::async, [&] { return second->Purge(0, nullptr); });
    // The one that got in waits on the pipe; the other returns at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto ready = [](std::future<HRESULT>& f) { return f.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready; };
    bool oneFirst = false, twoFirst = false;
    while (!oneFirst && !twoFirst && std::chrono::steady_clock::now() < deadline) {
        oneFirst = ready(one);
        // The second future is checked only when the first is not ready. Exactly one flag can be
        // set.
        twoFirst = !oneFirst && ready(two);
    }
    ASSERT_TRUE(oneFirst || twoFirst) << "neither purge returned";
    std::future<HRESULT>& refused = oneFirst ? one : two;
    std::future<HRESULT>& running = oneFirst ? two : one;
    EXPECT_EQ(refused.get(), HRESULT_FROM_WIN32(170));  // ERROR_BUSY
    // The purge that got in is still blocked on the full pipe when the other has already returned.
    EXPECT_NE(running.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    char sink[4096];
    while (running.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        // The reader is non-blocking, so each inner loop ends when the pipe is empty. Draining
        // repeats until the blocked purge finishes.
        while (read(reader, sink, sizeof sink) > 0) {
        }
    }
    // E_FAIL comes from the linked large folder, as in the links test.
    EXPECT_EQ(running.get(), E_FAIL);
    close(reader);
    root_.CaptureDebugOutput();
    EXPECT_TRUE(IsEmptyFolder(cache_ / "normal"));
    // With the first purge over, the next one runs.
    EXPECT_EQ(Purge(), E_FAIL);
}

}  // namespace
}  // namespace peekora_test
