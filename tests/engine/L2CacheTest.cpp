// The second-level cache as requests meet it: hits without processing, keys that tell files
// apart, forced updates, damaged databases, hostile rows and a folder only its user can reach.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "HandlerFixture.h"

namespace peekora_test {

namespace {

// A connection of the test's own to the cache database.
class CacheDatabase {
public:
    // The database is opened read-write without SQLITE_OPEN_CREATE, so the test never creates it.
    // A failed open shows up later as Count returning -1 or Blob returning nothing.
    explicit CacheDatabase(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    }
    // sqlite3_close accepts a null handle, so the destructor is harmless after a failed open.
    ~CacheDatabase() { sqlite3_close(db_); }
    // `where` is pasted into the SQL text as it is. The default "1" counts every row, and -1 means
    // the prepare or the step failed.
    int64_t Count(const char* where = "1") {
        const std::string sql = std::string("select count(*) from Thumbnail where ") + where;
        sqlite3_stmt* s = nullptr;
        int64_t n = -1;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            n = sqlite3_column_int64(s, 0);
        }
        sqlite3_finalize(s);
        return n;
    }
    // Returns the named column of the first row as bytes. The result is empty when there is no row
    // or the query fails.
    std::vector<uint8_t> Blob(const char* column) {
        const std::string sql = std::string("select ") + column + " from Thumbnail limit 1";
        sqlite3_stmt* s = nullptr;
        std::vector<uint8_t> bytes;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, 0));
            bytes.assign(p, p + sqlite3_column_bytes(s, 0));
        }
        sqlite3_finalize(s);
        return bytes;
    }
    // Overwrites both blobs of every row.
    void Plant(const std::vector<uint8_t>& info, const std::vector<uint8_t>& content) {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(SQLITE_OK,
                  sqlite3_prepare_v2(db_, "update Thumbnail set bitmapInfo = ?1, bitmapContent = ?2", -1, &s, nullptr));
        // SQLITE_TRANSIENT makes SQLite copy both vectors before the step.
        sqlite3_bind_blob(s, 1, info.data(), static_cast<int>(info.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 2, content.data(), static_cast<int>(content.size()), SQLITE_TRANSIENT);
        // SQLITE_DONE means the update ran, however many rows it touched.
        EXPECT_EQ(SQLITE_DONE, sqlite3_step(s));
        sqlite3_finalize(s);
    }

private:
    sqlite3* db_ = nullptr;
};

// A stored BITMAP: type, width, height, bytes per row, planes, bits per pixel, then `tail` bytes.
std::vector<uint8_t> BitmapInfo(int32_t type, int32_t width, int32_t height, int32_t bytesPerRow, uint16_t planes,
                                uint16_t bits, size_t tail = 12) {
    // Four 32-bit fields and two 16-bit fields make the 20-byte head. The default tail of 12 gives
    // 32 bytes, the 64-bit size, and a tail of 4 gives the 24-byte form.
    std::vector<uint8_t> bytes(20 + tail, 0);
    // The values are copied in host byte order, as a stored structure is.
    auto put32 = [&](size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
    put32(0, type);
    put32(4, width);
    put32(8, height);
    put32(12, bytesPerRow);
    std::memcpy(bytes.data() + 16, &planes, 2);
    std::memcpy(bytes.data() + 18, &bits, 2);
    return bytes;
}

// Sets both the access and the modification time to the same whole second. Flags 0 means a link is
// followed.
void SetTimes(const std::string& nativePath, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, nativePath.c_str(), times, 0));
}

}  // namespace

class L2CacheTest : public HandlerFixture {
protected:
    std::string CachePath() const { return root.File("drive_c/Peekora/Peekora.cache"); }
};

TEST_F(L2CacheTest, FirstRequestCreatesFolderAndRowAndTheNextIsServedWithoutProcessing) {
    root.CaptureDebugOutput();
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Debug.name, 1);
    const std::wstring path = MakeFile("clip.bin", {7, 7});
    LONG width = 0, height = 0;
    uint32_t pixel = 0;
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 200, &width, &height, &pixel));
    // On the first request the database does not exist yet, so the lookup logs that it cannot be
    // opened. The request still succeeds and the row is stored.
    EXPECT_NE(std::string::npos, root.DebugOutput().find("Peekora: Can't open thumb L2 cache: "));
    ASSERT_TRUE(std::filesystem::exists(CachePath()));
    EXPECT_EQ(1, CacheDatabase(CachePath()).Count());

    LONG cachedWidth = 0, cachedHeight = 0;
    uint32_t cachedPixel = 0;
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 200, &cachedWidth, &cachedHeight, &cachedPixel));
    // The hook count stays at 1, so the second result came from the row. Its size and first pixel
    // must equal the ones that were made.
    EXPECT_EQ(1u, HookCalls().size());
    EXPECT_EQ(width, cachedWidth);
    EXPECT_EQ(height, cachedHeight);
    EXPECT_EQ(pixel, cachedPixel);
}

TEST_F(L2CacheTest, NothingIsCreatedWhereTheUsersDataFolderIsMissing) {
    // The handler is registered machine-wide; the user's root lies in a home folder that is not
    // there, as inside a thumbnailer sandbox.
    setenv("PEEKORA_MACHINE_ROOT", root.Path().c_str(), 1);
    const std::string data = root.File("home/.local/share");
    setenv("PEEKORA_ROOT", (data + "/peekora").c_str(), 1);
    MakeFile("clip.bin", {7, 7});
    // The file is named by its POSIX path, so that the request reads it without going through the
    // user's root.
    const std::wstring path = peekora::FromUtf8(root.File("drive_c/media/clip.bin"));
    EXPECT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 200));
    // The home folder is still missing: the cache created none of its parents.
    EXPECT_FALSE(std::filesystem::exists(root.File("home")));

    // Once the user's data folder exists, the cache makes its folders there.
    std::filesystem::create_directories(data);
    EXPECT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 200));
    EXPECT_TRUE(std::filesystem::exists(data + "/peekora/drive_c/Peekora/Peekora.cache"));
    // The environment is restored for TearDown and for the tests that follow.
    setenv("PEEKORA_ROOT", root.Path().c_str(), 1);
    unsetenv("PEEKORA_MACHINE_ROOT");
}

TEST_F(L2CacheTest, StoredRowKeepsTheKeyAndAStructureWithoutItsPointer) {
    const std::wstring path = MakeFile("clip.bin", {7});
    // A fixed time makes the modificationTime key predictable.
    SetTimes(root.File("drive_c/media/clip.bin"), 1'600'000'000);
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 64));
    CacheDatabase db(CachePath());
    // The key holds the time converted by UnixTimeToFileTime, not Unix seconds.
    const int64_t mtime = peekora::UnixTimeToFileTime(1'600'000'000, 0);
    const std::string where =
        "filename = 'C:\\media\\clip.bin' and cx = 64 and size = 1 and modificationTime = " + std::to_string(mtime);
    EXPECT_EQ(1, db.Count(where.c_str()));
    const std::vector<uint8_t> info = db.Blob("bitmapInfo");
    ASSERT_EQ(sizeof(BITMAP), info.size());
    // At edge 64 the picture is 64 x 32, with 64 * 4 = 256 bytes per row, 1 plane and 32 bits. The
    // bytes after the 20-byte head are all zero.
    EXPECT_EQ(BitmapInfo(0, 64, 32, 256, 1, 32), info);  // the pointer bytes are zeros
    // 64 * 32 * 4 = 8192 bytes of pixels.
    EXPECT_EQ(64u * 32u * 4u, db.Blob("bitmapContent").size());
}

TEST_F(L2CacheTest, EdgeSizeAndTimesEachMakeTheirOwnRow) {
    const std::wstring path = MakeFile("clip.bin", {7});
    const std::string native = root.File("drive_c/media/clip.bin");
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 96));
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 256));
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 96));  // hit
    SetTimes(native, 1'500'000'000);                                   // touched
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 96));
    WriteFileBytes(native, {7, 8});  // grown
    SetTimes(native, 1'500'000'000);
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 96));
    // 96 and 256 each make a row, and the second 96 is a hit. The new time and then the new size
    // each miss and add a row, leaving 4 calls and 4 rows: old rows are not deleted.
    EXPECT_EQ(4u, HookCalls().size());
    EXPECT_EQ(4, CacheDatabase(CachePath()).Count());
}

TEST_F(L2CacheTest, ForceUpdateProcessesAgainAndReplacesTheRow) {
    const std::wstring path = MakeFile("clip.bin", {7});
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 128));
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::ForceUpdateL2Cache.name, 1);
    // With the setting on, both requests process again, yet the row count stays at 1 because each
    // one replaces the row.
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 128));
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 128));
    EXPECT_EQ(3u, HookCalls().size());
    EXPECT_EQ(1, CacheDatabase(CachePath()).Count());
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::ForceUpdateL2Cache.name, 0);
    // With the setting back off, the replaced row answers and the hook is not called.
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 128));
    EXPECT_EQ(3u, HookCalls().size());
}

TEST_F(L2CacheTest, AFormatHintKeysNoRowSoDifferentNamelessStreamsNeverShareAThumbnail) {
    const std::wstring first = MakeFile("first.bin", {1});
    const std::wstring second = MakeFile("second.bin", {2});
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamelessStream, first, 128));
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamelessStream, second, 128));
    const auto calls = HookCalls();
    ASSERT_EQ(2u, calls.size());
    // The second stream was processed with its own first byte, 2. Because no database exists at
    // all, nameless streams never read or write the cache.
    EXPECT_EQ(0u, calls[1].rfind("image.test|128|2|", 0)) << calls[1];
    EXPECT_FALSE(std::filesystem::exists(CachePath()));
}

TEST_F(L2CacheTest, AnItemIsKeyedByTheFilesSizeAndTimesSoAChangedFileMisses) {
    const std::wstring path = MakeFile("clip.bin", {1});
    const std::string native = root.File("drive_c/media/clip.bin");
    SetTimes(native, 1'400'000'000);
    ASSERT_EQ(S_OK, Request(RequestProtocol::Item, path, 128));
    ASSERT_EQ(S_OK, Request(RequestProtocol::Item, path, 128));
    EXPECT_EQ(1u, HookCalls().size());
    // Three bytes and a time 100 s later miss the row for the old size and time.
    WriteFileBytes(native, {2, 2, 2});
    SetTimes(native, 1'400'000'100);
    ASSERT_EQ(S_OK, Request(RequestProtocol::Item, path, 128));
    const auto calls = HookCalls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(0u, calls[1].rfind("C:\\media\\clip.bin|128|2|", 0)) << calls[1];
    // The new row keeps the file's new size of 3 bytes.
    EXPECT_EQ(1, CacheDatabase(CachePath()).Count("size = 3"));
}

TEST_F(L2CacheTest, ADatabaseFileThatIsNoDatabaseMissesAndThumbnailsAreStillMade) {
    root.CaptureDebugOutput();
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Debug.name, 1);
    root.Folder("drive_c/Peekora");
    // The folder gets the mode the cache itself creates it with, so only the file's content is
    // unusual.
    chmod(root.File("drive_c/Peekora").c_str(), 0700);
    std::vector<uint8_t> garbage(4096);
    // A fixed byte pattern that is not an SQLite file.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    WriteFileBytes(CachePath(), garbage);
    const std::wstring path = MakeFile("clip.bin", {1});
    EXPECT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 128));
    EXPECT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 128));
    EXPECT_EQ(2u, HookCalls().size());
    EXPECT_NE(std::string::npos, root.DebugOutput().find("Peekora: Thumb L2 cache lookup preparation failed: "));
    // Both requests were processed, and the damaged file is left byte for byte as it was, neither
    // rebuilt nor overwritten.
    EXPECT_EQ(garbage, ReadFileBytes(CachePath()));
}

TEST_F(L2CacheTest, AMissingTableIsAPreparationFailureAndAMiss) {
    root.CaptureDebugOutput();
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Debug.name, 1);
    root.Folder("drive_c/Peekora");
    const std::wstring path = MakeFile("clip.bin", {1});
    EXPECT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 128));
    // With the folder already there the database opens, and the lookup's prepare fails on the
    // missing table. The request still succeeds.
    EXPECT_NE(std::string::npos, root.DebugOutput().find(
                                     "Peekora: Thumb L2 cache lookup preparation failed: no such table: Thumbnail\r\n"))
        << root.DebugOutput();
}

TEST_F(L2CacheTest, RowsWithHostileStructuresAreMisses) {
    const std::wstring path = MakeFile("clip.bin", {1});
    // Edge 16 gives a 16 x 8 row with 16 * 8 * 4 = 512 bytes of pixels.
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 16));  // a row for edge 16: 16 x 8
    const std::vector<uint8_t> pixels(16 * 8 * 4, 0xAB);
    struct Case {
        const char* name;
        std::vector<uint8_t> info;
        size_t contentBytes;
    };
    // Each case breaks exactly one rule. The two cases over 1024 get content sized to match (16 *
    // 1025 * 4 and 4100 bytes), so only the dimension is wrong. The last case claims 1024 x 1024,
    // which needs 4 MiB, but holds 512 bytes.
    const Case cases[] = {
        {"short structure", std::vector<uint8_t>(19, 0), pixels.size()},
        {"type not 0", BitmapInfo(1, 16, 8, 64, 1, 32), pixels.size()},
        {"zero width", BitmapInfo(0, 0, 8, 0, 1, 32), pixels.size()},
        {"negative width", BitmapInfo(0, -16, 8, -64, 1, 32), pixels.size()},
        {"zero height", BitmapInfo(0, 16, 0, 64, 1, 32), pixels.size()},
        {"height beyond 1024", BitmapInfo(0, 16, 1025, 64, 1, 32), 16 * 1025 * 4},
        {"width beyond 1024", BitmapInfo(0, 1025, 1, 4100, 1, 32), 4100},
        {"lowest height", BitmapInfo(0, 16, INT32_MIN, 64, 1, 32), pixels.size()},
        {"row bytes not width x 4", BitmapInfo(0, 16, 8, 32, 1, 32), pixels.size()},
        {"row bytes overflowing", BitmapInfo(0, 16, 8, INT32_MAX, 1, 32), pixels.size()},
        {"two planes", BitmapInfo(0, 16, 8, 64, 2, 32), pixels.size()},
        {"24 bits", BitmapInfo(0, 16, 8, 64, 1, 24), pixels.size()},
        {"pixels cut short", BitmapInfo(0, 16, 8, 64, 1, 32), pixels.size() - 1},
        {"large picture, few pixels", BitmapInfo(0, 1024, 1024, 4096, 1, 32), pixels.size()},
    };
    // The count starts at 1 for the request that made the row.
    size_t expectedCalls = 1;
    for (const Case& c : cases) {
        {
            // The inner scope closes the test's connection before the request, so it holds no
            // lock.
            CacheDatabase db(CachePath());
            db.Plant(c.info, std::vector<uint8_t>(c.contentBytes, 0xAB));
        }
        LONG width = 0;
        EXPECT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 16, &width)) << c.name;
        // Width 16 from the hook, and one more hook call, show that the planted row was not used.
        EXPECT_EQ(16, width) << c.name;  // made afresh by the hook
        EXPECT_EQ(++expectedCalls, HookCalls().size()) << c.name;
    }
}

TEST_F(L2CacheTest, RowsOfEitherBuildAndTopDownRowsReadBack) {
    const std::wstring path = MakeFile("clip.bin", {1});
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 16));
    struct Case {
        const char* name;
        std::vector<uint8_t> info;
        LONG height;
    };
    const Case cases[] = {
        {"32-bit build (24 bytes)", BitmapInfo(0, 4, 2, 16, 1, 32, 4), 2},
        {"64-bit build (32 bytes)", BitmapInfo(0, 4, 2, 16, 1, 32, 12), 2},
        {"top-down rows", BitmapInfo(0, 4, -2, 16, 1, 32, 12), -2},
    };
    for (const Case& c : cases) {
        {
            CacheDatabase db(CachePath());
            std::vector<uint8_t> content(4 * 2 * 4, 0);
            // The first pixel's four bytes, 11 22 33 44, must come back as the value 0x44332211.
            content[0] = 0x11, content[1] = 0x22, content[2] = 0x33, content[3] = 0x44;
            db.Plant(c.info, content);
        }
        LONG width = 0, height = 0;
        uint32_t pixel = 0;
        ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 16, &width, &height, &pixel)) << c.name;
        EXPECT_EQ(4, width) << c.name;
        // Only the sign of the height may differ from the stored one.
        EXPECT_EQ(2, height < 0 ? -height : height) << c.name;
        EXPECT_EQ(0x44332211u, pixel) << c.name;
    }
    // Every planted row was a hit: only the first request reached the hook.
    EXPECT_EQ(1u, HookCalls().size());
}

TEST_F(L2CacheTest, FolderAndFileAreCreatedForTheirUserOnly) {
    // With umask 022 a plain create would give 0755 and 0644. The 0700 and 0600 checked below
    // therefore come from modes the cache sets itself.
    umask(022);
    const std::wstring path = MakeFile("clip.bin", {1});
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 32));
    struct stat folder, file;
    ASSERT_EQ(0, lstat(root.File("drive_c/Peekora").c_str(), &folder));
    ASSERT_EQ(0, lstat(CachePath().c_str(), &file));
    EXPECT_EQ(0700u, folder.st_mode & 0777);
    EXPECT_EQ(0600u, file.st_mode & 0777);
    // Loose permissions of our own folder and file are tightened on the next use.
    chmod(root.File("drive_c/Peekora").c_str(), 0777);
    chmod(CachePath().c_str(), 0666);
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 32));
    ASSERT_EQ(0, lstat(root.File("drive_c/Peekora").c_str(), &folder));
    ASSERT_EQ(0, lstat(CachePath().c_str(), &file));
    EXPECT_EQ(0700u, folder.st_mode & 0777);
    EXPECT_EQ(0600u, file.st_mode & 0777);
    // The second request still hits, because tightening the modes keeps the row.
    EXPECT_EQ(1u, HookCalls().size());
}

TEST_F(L2CacheTest, SymbolicLinksInPlaceOfFolderOrFileAreRefused) {
    root.CaptureDebugOutput();
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Debug.name, 1);
    const std::wstring path = MakeFile("clip.bin", {1});
    const std::string elsewhere = root.Folder("elsewhere");
    struct Case {
        const char* name;
        std::string link;
        std::string target;
    };
    for (const Case& c : {Case{"file", CachePath(), elsewhere + "/planted.cache"},
                          Case{"folder", root.File("drive_c/Peekora"), elsewhere}}) {
        // Each case starts from a fresh 0700 folder that holds no database.
        std::filesystem::remove_all(root.File("drive_c/Peekora"));
        std::filesystem::create_directories(root.File("drive_c/Peekora"));
        chmod(root.File("drive_c/Peekora").c_str(), 0700);
        // In the folder case the real folder is removed so that the link can take its name.
        if (std::string(c.name) == "folder") std::filesystem::remove(c.link);
        ASSERT_EQ(0, symlink(c.target.c_str(), c.link.c_str())) << c.name;
        const size_t callsBefore = HookCalls().size();
        EXPECT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 32)) << c.name;
        EXPECT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 32)) << c.name;
        // Both requests are processed, so the link is never used as a cache.
        EXPECT_EQ(callsBefore + 2, HookCalls().size()) << c.name;  // never a hit
        EXPECT_FALSE(std::filesystem::exists(elsewhere + "/planted.cache")) << c.name;
        // Nothing is created at the link's target, under either name.
        EXPECT_FALSE(std::filesystem::exists(elsewhere + "/Peekora.cache")) << c.name;
    }
    EXPECT_NE(std::string::npos, root.DebugOutput().find("Peekora: Can't open thumb L2 cache: refused: "));
}

TEST_F(L2CacheTest, AFolderOrFileOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
    const std::wstring path = MakeFile("clip.bin", {1});
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 32));
    // A database file owned by another user id is refused: the request misses and is processed.
    ASSERT_EQ(0, chown(CachePath().c_str(), 65534, 65534));
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 32));
    EXPECT_EQ(2u, HookCalls().size());
    ASSERT_EQ(0, chown(CachePath().c_str(), 0, 0));
    // With the file given back, the folder is now given away, and it is refused as well.
    ASSERT_EQ(0, chown(root.File("drive_c/Peekora").c_str(), 65534, 65534));
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 32));
    EXPECT_EQ(3u, HookCalls().size());
    ASSERT_EQ(0, chown(root.File("drive_c/Peekora").c_str(), 0, 0));
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 32));
    // With both back in the test's own hands, the original row answers again.
    EXPECT_EQ(3u, HookCalls().size());  // our own again: a hit
}

TEST_F(L2CacheTest, ALockedDatabaseIsAMissNotAWait) {
    const std::wstring path = MakeFile("clip.bin", {1});
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 32));
    sqlite3* locker = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(CachePath().c_str(), &locker, SQLITE_OPEN_READWRITE, nullptr));
    // An exclusive transaction on a second connection keeps the cache from reading or writing.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(locker, "begin exclusive", nullptr, nullptr, nullptr));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 32));
    // A request takes milliseconds; a wait for the lock (SQLite's busy timeouts here are seconds
    // long, as the registry's 5 s for writers) would show.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "a miss at once, not after waiting";
    // The locked request was processed rather than answered from the row, and its result was not
    // stored.
    EXPECT_EQ(2u, HookCalls().size());
    sqlite3_exec(locker, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(locker);
    EXPECT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 32));
    // After the lock is released the original row answers, and the hook count stays at 2.
    EXPECT_EQ(2u, HookCalls().size());
}

}  // namespace peekora_test
