// The per-folder thumbnail disk cache, activated unregistered as the system activates it, over
// real stores in a private folder: pictures and stamps kept, names exact, links never followed,
// files that are no store refused untouched, damaged entries refused, locks between openers,
// nothing lost or leaked.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "peekora_test/Descriptors.h"
#include "peekora_test/HandlerRegistration.h"
#include "peekora_test/MediaFixtures.h"
#include "peekora_test/Pixels.h"
#include "peekora_test/TempRoot.h"
#include "peekora_test/ThumbnailRequest.h"
#include "platform/com.h"
#include "platform/fileapi.h"
#include "platform/imagestore.h"
#include "platform/registry.h"
#include "platform/unique.h"

namespace peekora_test {
namespace {

namespace fs = std::filesystem;

// Shared read-write: with no share flag, two objects can both hold the store open this way at
// once, and the tests also pass it as AddEntry's mode argument.
constexpr DWORD kReadWrite = STGM_READWRITE;
// Adding STGM_SHARE_EXCLUSIVE makes every other opener, in this process or another, get
// STG_E_LOCKVIOLATION until the holder closes or is released.
constexpr DWORD kExclusiveWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The pixel word shown at (x, y) of the test picture `seed`: every pixel differs from its
// neighbours and from the same pixel of another seed, alpha included.
uint32_t TestPixel(LONG x, LONG y, int seed) {
    // Alpha is 255 - seed, red x + 7 * seed, green y, blue x * 3 + y * 5 + seed. For seed 1 at (2,
    // 0): 0xFE000000 + 0x00090000 + 0 + 7 = 0xFE090007. In wide pictures a channel can carry into
    // the byte above, but only whole words are ever compared.
    return 0x01000000u * static_cast<uint32_t>(255 - seed) + 0x00010000u * static_cast<uint32_t>(x + 7 * seed) +
           0x00000100u * static_cast<uint32_t>(y) + static_cast<uint32_t>(x * 3 + y * 5 + seed);
}

// A 32-bit DIB section showing the test picture `seed`, with rows bottom-up or top-down in memory.
peekora::UniqueHBitmap TestBitmap(LONG width, LONG height, int seed, bool bottomUp = true) {
    // Zero-initialised, so biSizeImage, biClrUsed and the resolution fields are all zero, as
    // BI_RGB allows.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for a top-down DIB; a positive one for bottom-up.
    info.bmiHeader.biHeight = bottomUp ? height : -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // With no file-mapping handle the system allocates the pixel memory and returns its address in
    // `bits`.
    peekora::UniqueHBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    EXPECT_TRUE(bitmap && bits);
    // On failure the possibly null handle is returned unfilled; the EXPECT above has already
    // recorded the failure.
    if (!bits) return bitmap;
    auto* words = static_cast<uint32_t*>(bits);
    for (LONG y = 0; y < height; ++y) {
        // Picture row y is kept at memory row height - 1 - y when bottom-up, so both layouts show
        // the same picture: with height 3, picture row 0 sits in memory row 2.
        const LONG row = bottomUp ? height - 1 - y : y;
        // 32-bit rows are width * 4 bytes, already DWORD-aligned, so rows carry no padding and row
        // * width + x is the exact word index.
        for (LONG x = 0; x < width; ++x) words[row * width + x] = TestPixel(x, y, seed);
    }
    return bitmap;
}

// The bitmap is a bottom-up 32-bit DIB section (as every thumbnail of the system) showing the test
// picture `seed` at this size.
void ExpectTestPicture(HBITMAP bitmap, LONG width, LONG height, int seed) {
    DIBSECTION section{};
    // GetObjectW fills a whole DIBSECTION only for a DIB section; for a device-dependent bitmap it
    // returns the size of a BITMAP, so this assert also checks the kind of bitmap.
    ASSERT_EQ(GetObjectW(bitmap, sizeof section, &section), static_cast<int>(sizeof section));
    // A positive biHeight means bottom-up; a bitmap kept top-down would report a negative height
    // here.
    EXPECT_EQ(section.dsBmih.biHeight, height) << "bottom-up rows";
    const BitmapFacts facts = DescribeBitmap(bitmap);
    ASSERT_EQ(facts.width, width);
    ASSERT_EQ(facts.height, height);
    // Mismatches are counted instead of asserted per pixel, so a 1024-pixel picture that is wrong
    // gives one failure, not a thousand.
    int wrong = 0;
    for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; ++x) wrong += PixelAt(facts, x, y) != TestPixel(x, y, seed);
    }
    EXPECT_EQ(wrong, 0) << "pixels differ from picture " << seed;
}

// The whole file as a string, so the tests can compare a file's bytes before and after with ==.
std::string FileBytes(const fs::path& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path.string());
    return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    WriteFileBytes(path.string(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Runs SQL on a database file with SQLite directly, as someone who plants or damages a store.
void RunSql(const fs::path& path, const std::string& sql) {
    // sqlite3_open opens read-write and creates the file when it is missing, which lets the same
    // helper build a new database or alter an existing store.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // SQLite's own error text and the statement are printed with any failure.
    EXPECT_EQ(result, SQLITE_OK) << (error ? error : "") << " in " << sql;
    // sqlite3_free accepts null, so this also runs when no error was set.
    sqlite3_free(error);
    sqlite3_close(db);
}

// An SQL blob literal of bytes.
std::string BlobLiteral(const std::vector<uint8_t>& bytes) {
    // Each byte becomes two upper-case hex digits: {0x0A, 0xFF} gives X'0AFF', and no bytes give
    // X''.
    static const char kHex[] = "0123456789ABCDEF";
    std::string text = "X'";
    for (uint8_t b : bytes) text += {kHex[b >> 4], kHex[b & 15]};
    return text + "'";
}

// A zlib stream of `pixelBytes` copies of `fill`, for planting pixel blobs whose inflated length
// the test chooses.
std::vector<uint8_t> Deflate(size_t pixelBytes, uint8_t fill = 0x5A) {
    const std::vector<uint8_t> raw(pixelBytes, fill);
    // compressBound is the largest size compress can produce; the buffer is cut to the real size
    // afterwards.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    // compress takes `size` as the buffer's capacity and sets it to the bytes written.
    EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

// Leaves `store` and its journal as a crash in the middle of a write would: a transaction that
// has already written pages into the file (a tiny page cache makes it spill), copied while open.
void CrashDuringAWrite(const fs::path& store) {
    // The copies are kept in a folder beside the store so they can be renamed back without
    // crossing file systems.
    const fs::path saved = store.parent_path() / "crash";
    fs::create_directory(saved);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    // With a one-page cache, 200 rows of 3000 random bytes cannot stay in memory, so SQLite writes
    // changed pages into the file before commit and keeps the old pages in the rollback journal.
    // The five values match the store's Entry columns.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "PRAGMA cache_size=1; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                     "WHERE i < 200) INSERT INTO Entry SELECT CAST('lost' || i AS BLOB), 1, 1, 1, randomblob(3000) "
                     "FROM n",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Copied while the transaction is open: the file with spilled pages and the hot journal that
    // can undo them.
    fs::copy_file(store, saved / "Thumbs.db");
    fs::copy_file(store.string() + "-journal", saved / "Thumbs.db-journal");
    // The rollback restores the file and ends the transaction, which removes the journal; the
    // copies then put the mid-transaction state back.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // After these renames the folder holds a changed store and a hot journal, exactly what a
    // process killed mid-write leaves behind.
    fs::rename(saved / "Thumbs.db", store);
    fs::rename(saved / "Thumbs.db-journal", store.string() + "-journal");
    fs::remove(saved);
}

// Every test works in a `pictures` folder holding the store and an `outside` folder whose files
// must never change.
class ImageStoreTest : public RootTest {
protected:
    void SetUp() override {
        folder_ = root_.Folder("pictures");
        outside_ = root_.Folder("outside");
        // COM is set up per test in a single-threaded apartment and torn down in TearDown before
        // the counts are checked.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Baselines taken here are compared in TearDown, so any bitmap or descriptor a test leaves
        // behind fails that test.
        bitmapsAtStart_ = peekora::LiveBitmapCount();
        // The registry of this test's machine root stays open while the root is in use; opened
        // before the count, the count is the stores' own.
        HKEY classes = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &classes) == ERROR_SUCCESS) RegCloseKey(classes);
        descriptorsAtStart_ = OpenDescriptorCount();
    }
    void TearDown() override {
        // Libraries with no live objects are offered for unloading before the counts, after every
        // cache object of the test has been released.
        CoFreeUnusedLibraries();
        CoUninitialize();
        EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsAtStart_) << "a bitmap leaked";
        EXPECT_EQ(OpenDescriptorCount(), descriptorsAtStart_) << "a store's file was left open";
    }

    // A new disk cache object, found beside the runtime with nothing registered.
    static ComPtr<IShellImageStore> NewCache() {
        ComPtr<IShellImageStore> cache;
        // On failure the pointer stays null; callers check it with ASSERT_TRUE or, in LoadedCache,
        // with a null test.
        EXPECT_EQ(CoCreateInstance(CLSID_ShellThumbnailDiskCache, nullptr, CLSCTX_INPROC_SERVER, IID_IShellImageStore,
                                   cache.ReleaseAndGetVoidAddress()),
                  S_OK);
        return cache;
    }
    // Returns the QueryInterface failure if there is one, otherwise Load's own result; the mode
    // goes through unchanged so tests can compare STGM_READ with STGM_CREATE.
    static HRESULT Load(const ComPtr<IShellImageStore>& cache, const std::wstring& folder, DWORD mode) {
        ComPtr<IPersistFile> file;
        const HRESULT hr = cache.As(IID_IPersistFile, &file);
        return FAILED(hr) ? hr : file->Load(folder.c_str(), mode);
    }
    // A cache loaded with the test folder (creating allowed), or null.
    ComPtr<IShellImageStore> LoadedCache(DWORD mode = STGM_READ) const {
        ComPtr<IShellImageStore> cache = NewCache();
        // Any failure to create or load yields null, which the callers assert on.
        if (!cache || Load(cache, Folder(), mode) != S_OK) return nullptr;
        return cache;
    }
    // The entry of `name` comes out as the test picture `seed` at this size.
    static void ExpectEntry(const ComPtr<IShellImageStore>& cache, const wchar_t* name, LONG width, LONG height,
                            int seed) {
        peekora::UniqueHBitmap bitmap;
        // GetEntry hands over a new bitmap; keeping it in UniqueHBitmap ties it to this scope,
        // which the bitmap count in TearDown checks.
        ASSERT_EQ(cache->GetEntry(name, STGM_READ, bitmap.Put()), S_OK);
        ExpectTestPicture(bitmap.Get(), width, height, seed);
    }
    std::wstring Folder() const { return peekora::FromUtf8(folder_); }
    // The store is always the file named exactly Thumbs.db in the folder; a lower-case thumbs.db
    // is not it.
    fs::path StoreFile() const { return fs::path(folder_) / "Thumbs.db"; }

    // Makes the store with the given entries (name, picture seed) of 4x3 pictures, closed again.
    void MakeStore(const std::vector<std::pair<std::wstring, int>>& entries) {
        // Loaded with STGM_CREATE so that Create may make the store when the folder has none.
        ComPtr<IShellImageStore> cache = LoadedCache(STGM_CREATE);
        ASSERT_TRUE(cache);
        DWORD lock = 0;
        ASSERT_EQ(cache->Create(kReadWrite, &lock), S_OK);
        for (const auto& [name, seed] : entries) {
            // Each entry's stamp is 1000 + seed: seed 2 gives 1002.
            const FILETIME stamp = peekora::Int64ToFileTime(1000 + seed);
            // The temporary bitmap lives until the end of this statement, so AddEntry gets a valid
            // handle and the bitmap is released right after.
            ASSERT_EQ(cache->AddEntry(name.c_str(), &stamp, kReadWrite, TestBitmap(4, 3, seed).Get()), S_OK);
        }
        // Closing with the cookie from Create writes the entries and releases the store.
        ASSERT_EQ(cache->Close(&lock), S_OK);
    }

    std::string folder_;
    std::string outside_;
    int bitmapsAtStart_ = 0;
    int descriptorsAtStart_ = 0;
};

TEST(ImageStoreServer, OnlyTheFourServerFunctionsAreExported) {
    // Besides the server functions the library may export only moduleObjectCount.
    ExpectOnlyServerExports(DISK_CACHE_LIBRARY, {"moduleObjectCount"});
}

TEST_F(ImageStoreTest, OneObjectAnswersTheStoreAndItsFolder) {
    ComPtr<IShellImageStore> cache = NewCache();
    ASSERT_TRUE(cache);
    ComPtr<IPersistFile> file;
    ComPtr<IPersist> persist;
    ASSERT_EQ(cache.As(IID_IPersistFile, &file), S_OK);
    ASSERT_EQ(cache.As(IID_IPersist, &persist), S_OK);
    ComPtr<IUnknown> a, b;
    ASSERT_EQ(file->QueryInterface(IID_IUnknown, a.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(cache->QueryInterface(IID_IUnknown, b.ReleaseAndGetVoidAddress()), S_OK);
    // Both interfaces give the same IUnknown, so they belong to one COM object.
    EXPECT_EQ(a.Get(), b.Get());
    CLSID clsid{};
    ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ShellThumbnailDiskCache);

    // A platform path names a folder of the C: drive; GetCurFile answers it as given.
    fs::create_directories(root_.File("drive_c/Photos"));
    // The store of C:\Photos ends up in the root's drive_c/Photos folder, as the last check of
    // this test shows.
    ASSERT_EQ(file->Load(L"C:\\Photos", STGM_CREATE), S_OK);
    LPOLESTR current = nullptr;
    ASSERT_EQ(file->GetCurFile(&current), S_OK);
    EXPECT_EQ(std::wstring(current), L"C:\\Photos");
    CoTaskMemFree(current);
    DWORD lock = 0;
    ASSERT_EQ(cache->Create(kReadWrite, &lock), S_OK);
    // Not dirty after Create, dirty once an entry is added and not yet written, clean again after
    // Close writes it.
    EXPECT_EQ(file->IsDirty(), S_FALSE);
    ASSERT_EQ(cache->AddEntry(L"a.jpg", nullptr, kReadWrite, TestBitmap(2, 2, 1).Get()), S_OK);
    EXPECT_EQ(file->IsDirty(), S_OK);
    ASSERT_EQ(cache->Close(&lock), S_OK);
    EXPECT_EQ(file->IsDirty(), S_FALSE);
    // symlink_status, so a link left at the name would not pass as the store.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_.File("drive_c/Photos/Thumbs.db"))));
}

TEST_F(ImageStoreTest, PicturesAndStampsComeBackUnderTheirExactNames) {
    // Both the high and the low half of this stamp are non-zero, so a round trip through only 32
    // bits would show.
    const FILETIME stamp = peekora::Int64ToFileTime(0x01D9'1234'5678'9ABCLL);
    {
        ComPtr<IShellImageStore> cache = LoadedCache(STGM_CREATE);
        ASSERT_TRUE(cache);
        DWORD lock = 0;
        ASSERT_EQ(cache->Create(kReadWrite, &lock), S_OK);
        // Either row order goes in; the largest size too.
        ASSERT_EQ(cache->AddEntry(L"clip.mkv", &stamp, kReadWrite, TestBitmap(5, 3, 1, false).Get()), S_OK);
        // Differs from the name above only in letter case, so it must become a separate entry.
        ASSERT_EQ(cache->AddEntry(L"Clip.mkv", nullptr, kReadWrite, TestBitmap(3, 5, 2, true).Get()), S_OK);
        ASSERT_EQ(cache->AddEntry(L"\u00e9t\u00e9 \u266b.flac", nullptr, kReadWrite, TestBitmap(1024, 1, 3).Get()),
                  S_OK);
        ASSERT_EQ(cache->Close(&lock), S_OK);
    }
    ComPtr<IShellImageStore> cache = LoadedCache();
    ASSERT_TRUE(cache);
    DWORD lock = 0;
    ASSERT_EQ(cache->Open(STGM_READ, &lock), S_OK);
    struct Case {
        const wchar_t* name;
        LONG width, height;
        int seed;
    };
    const Case kCases[] = {{L"clip.mkv", 5, 3, 1}, {L"Clip.mkv", 3, 5, 2}, {L"\u00e9t\u00e9 \u266b.flac", 1024, 1, 3}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(peekora::ToUtf8(c.name));
        ExpectEntry(cache, c.name, c.width, c.height, c.seed);
    }
    // Pre-set to non-zero, so the test can see the store write the stamp, or zero it.
    FILETIME stored{1, 1};
    ASSERT_EQ(cache->IsEntryInStore(L"clip.mkv", &stored), S_OK);
    EXPECT_EQ(peekora::FileTimeToInt64(stored), peekora::FileTimeToInt64(stamp));
    stored = FILETIME{1, 1};
    ASSERT_EQ(cache->IsEntryInStore(L"Clip.mkv", &stored), S_OK);
    EXPECT_EQ(peekora::FileTimeToInt64(stored), 0) << "no stamp stored: zeroed";
    // A null stamp pointer is allowed and only the presence is answered.
    EXPECT_EQ(cache->IsEntryInStore(L"Clip.mkv", nullptr), S_OK);
    // Names are exact: no other letter case, no prefix.
    for (const wchar_t* absent : {L"CLIP.MKV", L"clip.mk", L"clip.mkv ", L"other.avi"}) {
        SCOPED_TRACE(peekora::ToUtf8(absent));
        stored = FILETIME{1, 1};
        EXPECT_EQ(cache->IsEntryInStore(absent, &stored), S_FALSE);
        EXPECT_EQ(peekora::FileTimeToInt64(stored), 0);
        // Pre-set to a non-null value so the test sees GetEntry clear it when the name is absent.
        HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
        EXPECT_EQ(cache->GetEntry(absent, STGM_READ, &bitmap), STG_E_FILENOTFOUND);
        EXPECT_EQ(bitmap, nullptr);
    }
    EXPECT_EQ(cache->Close(&lock), S_OK);
}

TEST_F(ImageStoreTest, AddingANameAgainReplacesItsEntry) {
    MakeStore({{L"a.avi", 1}, {L"b.avi", 2}});
    ComPtr<IShellImageStore> cache = LoadedCache();
    DWORD lock = 0;
    ASSERT_EQ(cache->Open(kReadWrite, &lock), S_OK);
    const FILETIME later = peekora::Int64ToFileTime(5000);
    // Same name, new size, picture and stamp; the old row must not remain beside the new one.
    ASSERT_EQ(cache->AddEntry(L"a.avi", &later, kReadWrite, TestBitmap(7, 2, 9).Get()), S_OK);
    ASSERT_EQ(cache->Close(&lock), S_OK);

    // Reopened, so the entries are read back from the written file.
    ASSERT_EQ(cache->Open(STGM_READ, &lock), S_OK);
    ExpectEntry(cache, L"a.avi", 7, 2, 9);
    FILETIME stored{};
    ASSERT_EQ(cache->IsEntryInStore(L"a.avi", &stored), S_OK);
    EXPECT_EQ(peekora::FileTimeToInt64(stored), 5000);
    ExpectEntry(cache, L"b.avi", 4, 3, 2);
    EXPECT_EQ(cache->Close(&lock), S_OK);
}

TEST_F(ImageStoreTest, LoadNeedsAFolderAndWithoutCreateAStoreFileInIt) {
    // A store outside the folder whose bytes are checked at the end: no case may touch it.
    WriteBytes(outside_ + "/Thumbs.db", "elsewhere");
    WriteBytes(root_.File("a-file"), "x");
    struct Case {
        const char* name;
        std::string folder;
        void (*plant)(const fs::path& store, const fs::path& outside);
        HRESULT withoutCreate;
        HRESULT withCreate;
    };
    // withoutCreate is Load's result with STGM_READ and withCreate with STGM_CREATE |
    // STGM_READWRITE. Without create only a regular file named exactly Thumbs.db is accepted; with
    // create a wrong-case file, a directory or a link at the name is still fine. A missing folder,
    // or a file named as the folder, fails either way.
    const Case kCases[] = {
        {"no store", folder_, nullptr, STG_E_FILENOTFOUND, S_OK},
        {"other letter case", folder_,
         [](const fs::path& s, const fs::path&) { WriteBytes(s.parent_path() / "thumbs.db", ""); }, STG_E_FILENOTFOUND,
         S_OK},
        {"folder at the name", folder_, [](const fs::path& s, const fs::path&) { fs::create_directory(s); },
         STG_E_FILENOTFOUND, S_OK},
        {"link at the name", folder_,
         [](const fs::path& s, const fs::path& o) { fs::create_symlink(o / "Thumbs.db", s); }, STG_E_FILENOTFOUND,
         S_OK},
        {"missing folder", root_.File("missing"), nullptr, STG_E_PATHNOTFOUND, STG_E_PATHNOTFOUND},
        {"file for a folder", root_.File("a-file"), nullptr, STG_E_PATHNOTFOUND, STG_E_PATHNOTFOUND},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // remove_all, because the folder case leaves a directory at the store's name.
        fs::remove_all(StoreFile());
        fs::remove_all(fs::path(folder_) / "thumbs.db");
        if (c.plant) c.plant(StoreFile(), outside_);
        ComPtr<IShellImageStore> cache = NewCache();
        // The first Load's result does not stop the second one on the same object, since nothing
        // is open yet.
        EXPECT_EQ(Load(cache, peekora::FromUtf8(c.folder), STGM_READ), c.withoutCreate);
        EXPECT_EQ(Load(cache, peekora::FromUtf8(c.folder), STGM_CREATE | STGM_READWRITE), c.withCreate);
        // Pre-set to non-zero to show that the failing Open zeroes the cookie.
        DWORD lock = 7;
        // Only the case with nothing planted creates a store, which then must appear as a regular
        // file.
        if (c.withCreate == S_OK && !c.plant) {
            // Loaded for creating, the store comes into being with Create (Open still needs one).
            EXPECT_EQ(cache->Open(STGM_READ, &lock), STG_E_FILENOTFOUND);
            EXPECT_EQ(lock, 0u);
            ASSERT_EQ(cache->Create(kReadWrite, &lock), S_OK);
            EXPECT_NE(lock, 0u);
            EXPECT_EQ(cache->IsEntryInStore(L"a.jpg", nullptr), S_FALSE);
            EXPECT_EQ(cache->Close(&lock), S_OK);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(StoreFile())));
        }
    }
    EXPECT_EQ(FileBytes(outside_ + "/Thumbs.db"), "elsewhere");
}

TEST_F(ImageStoreTest, ALinkAtTheStoreNameIsNeverFollowed) {
    // The link leads to a real store, so following it would open it.
    const fs::path linked = fs::path(outside_) / "Thumbs.db";
    MakeStore({{L"secret.png", 4}});
    // The real store moves outside and a link to it takes its name.
    fs::rename(StoreFile(), linked);
    const std::string before = FileBytes(linked);
    fs::create_symlink(linked, StoreFile());

    ComPtr<IShellImageStore> cache = NewCache();
    EXPECT_EQ(Load(cache, Folder(), STGM_READ), STG_E_FILENOTFOUND);
    ASSERT_EQ(Load(cache, Folder(), STGM_CREATE), S_OK);
    DWORD lock = 0;
    // Neither reading nor exclusive writing goes through the link, though it leads to a valid
    // store.
    EXPECT_EQ(cache->Open(STGM_READ, &lock), STG_E_FILENOTFOUND);
    EXPECT_EQ(cache->Open(kExclusiveWrite, &lock), STG_E_FILENOTFOUND);
    // Create puts a store in place of the link itself.
    ASSERT_EQ(cache->Create(kExclusiveWrite, &lock), S_OK);
    // The new store is empty: the linked store's entry is not in it.
    EXPECT_EQ(cache->IsEntryInStore(L"secret.png", nullptr), S_FALSE);
    ASSERT_EQ(cache->AddEntry(L"new.png", nullptr, kReadWrite, TestBitmap(2, 2, 5).Get()), S_OK);
    ASSERT_EQ(cache->Close(&lock), S_OK);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(StoreFile())));
    // The linked store outside keeps every byte.
    EXPECT_EQ(FileBytes(linked), before);

    // A link at the journal's name keeps the store closed for writing: SQLite would write through it.
    WriteBytes(fs::path(outside_) / "victim", "keep");
    fs::create_symlink(fs::path(outside_) / "victim", fs::path(folder_) / "Thumbs.db-journal");
    // Refused with STG_E_ACCESSDENIED before SQLite could write a journal through the link, so the
    // victim file keeps its bytes.
    EXPECT_EQ(cache->Open(kReadWrite, &lock), STG_E_ACCESSDENIED);
    EXPECT_EQ(FileBytes(fs::path(outside_) / "victim"), "keep");
}

// A store with a second name (a hard link elsewhere) is written as a new file that takes the
// folder's name, with the entries it had: the other name keeps the store as it was.
TEST_F(ImageStoreTest, AStoreWithASecondNameIsWrittenAsACopyOfItsOwn) {
    const fs::path other = fs::path(outside_) / "Thumbs.db";
    struct Case {
        const char* name;
        DWORD mode;
    };
    const Case cases[] = {{"shared writer", kReadWrite}, {"exclusive writer", kExclusiveWrite}};
    int seed = 1;
    MakeStore({{L"a.avi", seed}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // fs::remove returns false without throwing when nothing is there, as on the first round.
        fs::remove(other);
        // After the first round StoreFile is a file with one name again; this link gives it a
        // second.
        fs::create_hard_link(StoreFile(), other);
        const std::string before = FileBytes(other);
        ComPtr<IShellImageStore> cache = LoadedCache();
        ASSERT_TRUE(cache);
        DWORD lock = 0;
        ASSERT_EQ(cache->Open(c.mode, &lock), S_OK);
        // The first case adds added2.avi with seed 2, the second added3.avi with seed 3.
        ++seed;
        const std::wstring name = L"added" + std::to_wstring(seed) + L".avi";
        ASSERT_EQ(cache->AddEntry(name.c_str(), nullptr, kReadWrite, TestBitmap(3, 2, seed).Get()), S_OK);
        ASSERT_EQ(cache->Close(&lock), S_OK);

        // Compared with == so a failure prints only the message, not both files' bytes.
        EXPECT_TRUE(FileBytes(other) == before) << "written through the other name";
        // A link count of one shows the store name now belongs to a file of its own.
        EXPECT_EQ(fs::hard_link_count(StoreFile()), 1U);
        ASSERT_EQ(cache->Open(STGM_READ, &lock), S_OK);
        ExpectEntry(cache, L"a.avi", 4, 3, 1);
        ExpectEntry(cache, name.c_str(), 3, 2, seed);
        EXPECT_EQ(cache->Close(&lock), S_OK);
    }
}

TEST_F(ImageStoreTest, AFileThatIsNoStoreIsRefusedAndLeftAlone) {
    struct Case {
        const char* name;
        // When sql is not empty it is run with SQLite on a new file; otherwise the bytes below are
        // written as the file.
        std::string sql;    // run on a new SQLite file, else...
        std::string bytes;  // ...these bytes are the file
    };
    // A store needs the SQLite format, the application id and the exact Entry table together; each
    // case lacks at least one of these, down to a file with the id but another table.
    const Case kCases[] = {
        {"junk", "", "this is not a database, just some bytes that happen to be here\n"},
        {"empty file", "", ""},
        {"SQLite header only", "", std::string("SQLite format 3\0", 16) + std::string(200, '\xff')},
        {"another SQLite database", "CREATE TABLE t(x); INSERT INTO t VALUES(1);", ""},
        {"the store's table without its id",
         "CREATE TABLE Entry(name BLOB PRIMARY KEY NOT NULL, stamp INTEGER, width INTEGER NOT NULL, "
         "height INTEGER NOT NULL, pixels BLOB NOT NULL) WITHOUT ROWID",
         ""},
        {"the store's id with another table",
         "PRAGMA application_id=" + std::to_string(0x506B5473) + "; CREATE TABLE Entry(name, pixels)", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove(StoreFile());
        if (!c.sql.empty()) {
            RunSql(StoreFile(), c.sql);
        } else {
            WriteBytes(StoreFile(), c.bytes);
        }
        const std::string before = FileBytes(StoreFile());
        ComPtr<IShellImageStore> cache = LoadedCache();
        ASSERT_TRUE(cache);
        // Every mode is refused the same way, and each failure zeroes the cookie pre-set to 7.
        for (DWORD mode : {DWORD{STGM_READ}, kReadWrite, kExclusiveWrite}) {
            DWORD lock = 7;
            EXPECT_EQ(cache->Open(mode, &lock), STG_E_INVALIDHEADER) << "mode " << mode;
            EXPECT_EQ(lock, 0u);
        }
        // The object is released before the bytes are read again, so a write on release would show
        // too.
        cache = nullptr;
        EXPECT_EQ(FileBytes(StoreFile()), before);
        // Not even a journal is made beside a file that is refused.
        EXPECT_FALSE(fs::exists(fs::path(folder_) / "Thumbs.db-journal"));
    }
    // A store with something added to its schema (a trigger that would run on every addition)
    // is no store either.
    fs::remove(StoreFile());
    MakeStore({{L"a.png", 1}});
    // The trigger changes the schema, so the otherwise valid store must be refused and left byte
    // for byte as it was.
    RunSql(StoreFile(),
           "CREATE TABLE Log(x); CREATE TRIGGER t AFTER INSERT ON Entry BEGIN INSERT INTO Log VALUES(1); END");
    const std::string before = FileBytes(StoreFile());
    ComPtr<IShellImageStore> cache = LoadedCache();
    DWORD lock = 0;
    EXPECT_EQ(cache->Open(kReadWrite, &lock), STG_E_INVALIDHEADER);
    EXPECT_EQ(FileBytes(StoreFile()), before);
}

TEST_F(ImageStoreTest, CreateReplacesWhatWasThere) {
    MakeStore({{L"old.png", 1}});
    ComPtr<IShellImageStore> cache = LoadedCache(STGM_CREATE);
    DWORD lock = 0;
    ASSERT_EQ(cache->Create(kReadWrite, &lock), S_OK);
    // Create starts empty even when a valid store is there.
    EXPECT_EQ(cache->IsEntryInStore(L"old.png", nullptr), S_FALSE);
    ASSERT_EQ(cache->Close(&lock), S_OK);

    // Junk at the name, and a journal beside it that must not be played into the new store.
    WriteBytes(StoreFile(), "junk");
    // A journal of 512 bytes of 0x01 beside the junk; Create must neither apply it to the new
    // store nor leave it in the folder.
    WriteBytes(fs::path(folder_) / "Thumbs.db-journal", std::string(512, '\x01'));
    ASSERT_EQ(cache->Create(kReadWrite, &lock), S_OK);
    ASSERT_EQ(cache->AddEntry(L"new.png", nullptr, kReadWrite, TestBitmap(2, 2, 3).Get()), S_OK);
    ASSERT_EQ(cache->Close(&lock), S_OK);
    ASSERT_EQ(cache->Open(STGM_READ, &lock), S_OK);
    EXPECT_EQ(cache->IsEntryInStore(L"new.png", nullptr), S_OK);
    ASSERT_EQ(cache->Close(&lock), S_OK);
    // Nothing but the store is left in the folder.
    std::vector<std::string> names;
    // Every directory entry is listed, so any journal or temporary file left beside the store
    // would show.
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Thumbs.db"});
}

TEST_F(ImageStoreTest, ACrashDuringAWriteLeavesTheOldStore) {
    MakeStore({{L"old.png", 1}});
    const std::string before = FileBytes(StoreFile());
    CrashDuringAWrite(StoreFile());
    // Without this the crash simulation could have left the file unchanged and the test would
    // prove nothing.
    ASSERT_NE(FileBytes(StoreFile()), before) << "the crash left written pages in the file";
    {
        ComPtr<IShellImageStore> cache = LoadedCache();
        DWORD lock = 0;
        // Opening for writing lets SQLite roll the hot journal back, so the old entry returns and
        // none of the 200 rows remains.
        ASSERT_EQ(cache->Open(kReadWrite, &lock), S_OK);
        ExpectEntry(cache, L"old.png", 4, 3, 1);
        EXPECT_EQ(cache->IsEntryInStore(L"lost1", nullptr), S_FALSE);
        EXPECT_EQ(cache->Close(&lock), S_OK);
    }
    EXPECT_FALSE(fs::exists(fs::path(folder_) / "Thumbs.db-journal"));

    // The journal of a crash stays with the file it belongs to: a new store put in place of a
    // link (which SQLite never opens, so never plays the journal back into) does not get it.
    CrashDuringAWrite(StoreFile());
    fs::remove(StoreFile());
    fs::create_symlink(fs::path(outside_) / "gone", StoreFile());
    ComPtr<IShellImageStore> cache = LoadedCache(STGM_CREATE);
    ASSERT_TRUE(cache);
    DWORD lock = 0;
    // Create puts a new store in place of the link; the earlier crash's journal must not be rolled
    // into it.
    ASSERT_EQ(cache->Create(kReadWrite, &lock), S_OK);
    ASSERT_EQ(cache->AddEntry(L"new.png", nullptr, kReadWrite, TestBitmap(2, 2, 3).Get()), S_OK);
    ASSERT_EQ(cache->Close(&lock), S_OK);
    ASSERT_EQ(cache->Open(kReadWrite, &lock), S_OK);
    ExpectEntry(cache, L"new.png", 2, 2, 3);
    EXPECT_EQ(cache->IsEntryInStore(L"old.png", nullptr), S_FALSE);
    EXPECT_EQ(cache->Close(&lock), S_OK);
}

TEST_F(ImageStoreTest, ADamagedEntryIsRefusedAndTheOthersStillServe) {
    MakeStore({{L"good.png", 1}});
    // A 2x2 picture at four bytes a pixel inflates to 16 bytes.
    const std::vector<uint8_t> pixels2x2 = Deflate(2 * 2 * 4);
    std::vector<uint8_t> truncated = pixels2x2;
    // `truncated` keeps half of the zlib stream; `trailing` adds one byte after a complete stream.
    truncated.resize(truncated.size() / 2);
    std::vector<uint8_t> trailing = pixels2x2;
    trailing.push_back(0);
    struct Case {
        const char* name;
        std::string width, height, pixels;
    };
    // Each row breaks one rule of an entry: a size out of range (4096 is beyond the 1024 largest;
    // 2147483648 is one past the largest 32-bit signed value), a value of the wrong type, or
    // pixels that fail to inflate to width * height * 4 bytes, such as 24 bytes or 15 bytes for a
    // 2x2 picture.
    const Case kCases[] = {
        {"width beyond the largest", "4096", "2", BlobLiteral(Deflate(4096 * 2 * 4))},
        {"huge width", "2147483648", "2", BlobLiteral(pixels2x2)},
        {"zero height", "2", "0", BlobLiteral(pixels2x2)},
        {"negative width", "-2", "2", BlobLiteral(pixels2x2)},
        // (The columns' integer affinity turns '2' and 2.0 into 2; these stay what they are.)
        {"width as text", "'two'", "2", BlobLiteral(pixels2x2)},
        {"width as real", "2.5", "2", BlobLiteral(pixels2x2)},
        {"pixels as text", "2", "2", "'pixels'"},
        {"truncated pixels", "2", "2", BlobLiteral(truncated)},
        {"bytes after the pixels", "2", "2", BlobLiteral(trailing)},
        {"more pixels than the size", "2", "2", BlobLiteral(Deflate(2 * 3 * 4))},
        {"fewer pixels than the size", "2", "2", BlobLiteral(Deflate(2 * 2 * 4 - 1))},
        {"not zlib", "2", "2", "X'00112233445566778899'"},
        {"empty pixels", "2", "2", "X''"},
    };
    std::string sql = "BEGIN;";
    for (const Case& c : kCases) {
        // Names are cast to BLOB; the lookups below find these rows by the same text, so the store
        // matches names by their UTF-8 bytes.
        sql += "INSERT INTO Entry VALUES(CAST('" + std::string(c.name) + "' AS BLOB), 1, " + c.width + ", " + c.height +
               ", " + c.pixels + ");";
    }
    // All rows are planted in one transaction straight into the real store, beside good.png.
    RunSql(StoreFile(), sql + "COMMIT");

    ComPtr<IShellImageStore> cache = LoadedCache();
    DWORD lock = 0;
    ASSERT_EQ(cache->Open(STGM_READ, &lock), S_OK);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::wstring name = peekora::FromUtf8(c.name);
        // The row is found by name, yet GetEntry refuses it with ERROR_INVALID_DATA and hands out
        // no bitmap.
        EXPECT_EQ(cache->IsEntryInStore(name.c_str(), nullptr), S_OK) << "the row is there";
        peekora::UniqueHBitmap bitmap;
        EXPECT_EQ(cache->GetEntry(name.c_str(), STGM_READ, bitmap.Put()), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
        EXPECT_FALSE(bitmap);
    }
    // After every refusal the good entry still comes back whole.
    ExpectEntry(cache, L"good.png", 4, 3, 1);
    EXPECT_EQ(cache->Close(&lock), S_OK);
}

TEST_F(ImageStoreTest, AnExclusiveOpenKeepsEveryOtherOpenerOutUntilClose) {
    MakeStore({{L"a.png", 1}});
    ComPtr<IShellImageStore> owner = LoadedCache(STGM_CREATE);
    // Loaded with STGM_CREATE as well, so its Create can be tried against the held store.
    ComPtr<IShellImageStore> other = LoadedCache(STGM_CREATE);
    DWORD lock = 0, otherLock = 0;
    ASSERT_EQ(owner->Open(kExclusiveWrite, &lock), S_OK);
    ASSERT_EQ(owner->AddEntry(L"b.png", nullptr, kReadWrite, TestBitmap(2, 2, 2).Get()), S_OK);

    const auto start = std::chrono::steady_clock::now();
    // Read exclusive too: no mode gets past the holder.
    for (DWORD mode : {DWORD{STGM_READ}, kReadWrite, kExclusiveWrite, DWORD{STGM_READ | STGM_SHARE_EXCLUSIVE}}) {
        EXPECT_EQ(other->Open(mode, &otherLock), STG_E_LOCKVIOLATION) << "mode " << mode;
    }
    EXPECT_EQ(other->Create(kReadWrite, &otherLock), STG_E_LOCKVIOLATION) << "nor is the store replaced under it";
    // The whole round of refusals must take under a second, so no opener waits on the lock.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
        << "refused at once, not after waiting";

    // Another process is kept out as well.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child exits 0 only when its Open is refused with STG_E_LOCKVIOLATION; _exit skips
    // destructors and atexit handlers, so the child does not run the parent's teardown.
    if (child == 0) {
        ComPtr<IShellImageStore> there = LoadedCache();
        DWORD childLock = 0;
        _exit(there && there->Open(STGM_READ, &childLock) == STG_E_LOCKVIOLATION ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process got in";

    // Only the cookie Open handed out closes the store.
    const DWORD wrong = lock + 1;
    EXPECT_EQ(owner->Close(nullptr), STG_E_INVALIDPARAMETER);
    EXPECT_EQ(owner->Close(&wrong), STG_E_INVALIDPARAMETER);
    // After both refused closes the store is still held.
    EXPECT_EQ(other->Open(STGM_READ, &otherLock), STG_E_LOCKVIOLATION);
    ASSERT_EQ(owner->Close(&lock), S_OK);
    // A second Close with the same cookie finds nothing open.
    EXPECT_EQ(owner->Close(&lock), E_UNEXPECTED) << "closed already";
    EXPECT_FALSE(fs::exists(fs::path(folder_) / "Thumbs.db-journal")) << "nothing left beside the store";

    // The other opener gets in only now and finds b.png, so Close wrote what the owner added.
    ASSERT_EQ(other->Open(STGM_READ, &otherLock), S_OK);
    EXPECT_EQ(other->IsEntryInStore(L"b.png", nullptr), S_OK);
    EXPECT_EQ(other->Close(&otherLock), S_OK);
}

TEST_F(ImageStoreTest, SharedOpenersReadTogetherAndWriteOneAtATime) {
    MakeStore({{L"a.png", 1}});
    ComPtr<IShellImageStore> first = LoadedCache();
    ComPtr<IShellImageStore> second = LoadedCache();
    ComPtr<IPersistFile> firstFile;
    ASSERT_EQ(first.As(IID_IPersistFile, &firstFile), S_OK);
    DWORD lock1 = 0, lock2 = 0;
    ASSERT_EQ(first->Open(kReadWrite, &lock1), S_OK);
    ASSERT_EQ(second->Open(kReadWrite, &lock2), S_OK);
    // Each opener gets its own cookie.
    EXPECT_NE(lock1, lock2);

    ASSERT_EQ(first->AddEntry(L"b.png", nullptr, kReadWrite, TestBitmap(2, 2, 2).Get()), S_OK);
    EXPECT_EQ(second->IsEntryInStore(L"a.png", nullptr), S_OK) << "readers go on while one writes";
    EXPECT_EQ(second->IsEntryInStore(L"b.png", nullptr), S_FALSE) << "additions show when written";
    // The second opener's write is refused while the first has an addition not yet written.
    EXPECT_EQ(second->AddEntry(L"c.png", nullptr, kReadWrite, TestBitmap(2, 2, 3).Get()), STG_E_LOCKVIOLATION);

    // Save writes what was added and keeps the store open.
    ASSERT_EQ(firstFile->Save(nullptr, FALSE), S_OK);
    EXPECT_EQ(firstFile->IsDirty(), S_FALSE);
    EXPECT_EQ(second->IsEntryInStore(L"b.png", nullptr), S_OK);
    ASSERT_EQ(second->AddEntry(L"c.png", nullptr, kReadWrite, TestBitmap(2, 2, 3).Get()), S_OK);
    // Now the second opener holds the write turn, so the first is refused in its place.
    EXPECT_EQ(first->AddEntry(L"d.png", nullptr, kReadWrite, TestBitmap(2, 2, 4).Get()), STG_E_LOCKVIOLATION);
    ASSERT_EQ(second->Close(&lock2), S_OK);
    // The second opener's Close wrote c.png, which the first then sees.
    EXPECT_EQ(first->IsEntryInStore(L"c.png", nullptr), S_OK);
    EXPECT_EQ(first->Close(&lock1), S_OK);
}

TEST_F(ImageStoreTest, ReleasingAnOpenStoreKeepsWhatWasAdded) {
    for (DWORD mode : {kReadWrite, kExclusiveWrite}) {
        SCOPED_TRACE(mode);
        fs::remove(StoreFile());
        // An empty store, made fresh for each mode.
        MakeStore({});
        {
            ComPtr<IShellImageStore> cache = LoadedCache();
            DWORD lock = 0;
            ASSERT_EQ(cache->Open(mode, &lock), S_OK);
            ASSERT_EQ(cache->AddEntry(L"kept.png", nullptr, kReadWrite, TestBitmap(3, 2, 6).Get()), S_OK);
        }  // released without Close
        ComPtr<IShellImageStore> cache = LoadedCache();
        DWORD lock = 0;
        // An exclusive open succeeds only if the released object gave up the store, and the entry
        // shows its addition was written.
        ASSERT_EQ(cache->Open(kExclusiveWrite, &lock), S_OK) << "the lock went with the object";
        ExpectEntry(cache, L"kept.png", 3, 2, 6);
        EXPECT_EQ(cache->Close(&lock), S_OK);
    }
}

TEST_F(ImageStoreTest, AReadOnlyStoreRefusesAdditionsAndStaysAsItWas) {
    MakeStore({{L"a.png", 1}});
    const std::string before = FileBytes(StoreFile());
    ComPtr<IShellImageStore> cache = LoadedCache();
    for (DWORD mode : {DWORD{STGM_READ}, DWORD{STGM_READ | STGM_SHARE_EXCLUSIVE}}) {
        SCOPED_TRACE(mode);
        DWORD lock = 0;
        ASSERT_EQ(cache->Open(mode, &lock), S_OK);
        // A store opened only for reading refuses the addition with STG_E_ACCESSDENIED, and the
        // entry does not appear.
        EXPECT_EQ(cache->AddEntry(L"b.png", nullptr, kReadWrite, TestBitmap(2, 2, 2).Get()), STG_E_ACCESSDENIED);
        EXPECT_EQ(cache->IsEntryInStore(L"b.png", nullptr), S_FALSE);
        EXPECT_EQ(cache->Close(&lock), S_OK);
    }
    // Neither read mode changed a byte of the file.
    EXPECT_EQ(FileBytes(StoreFile()), before);
}

TEST_F(ImageStoreTest, OnlyAThirtyTwoBitPictureUnderAPlainNameIsAnEntry) {
    MakeStore({});
    ComPtr<IShellImageStore> cache = LoadedCache();
    DWORD lock = 0;
    ASSERT_EQ(cache->Open(kReadWrite, &lock), S_OK);
    peekora::UniqueHDC dc(CreateCompatibleDC(nullptr));
    // A new memory DC holds its stock 1x1 monochrome bitmap, which is not a 32-bit picture.
    const HBITMAP stock = static_cast<HBITMAP>(GetCurrentObject(dc.Get(), OBJ_BITMAP));
    // 1025 is one past the largest accepted width or height.
    peekora::UniqueHBitmap wide = TestBitmap(1025, 1, 1);
    peekora::UniqueHBitmap tall = TestBitmap(1, 1025, 1);
    peekora::UniqueHBitmap fine = TestBitmap(2, 2, 1);
    struct Case {
        const char* name;
        const wchar_t* entry;
        HBITMAP bitmap;
    };
    const Case kCases[] = {
        {"no bitmap", L"a.png", nullptr},
        {"the stock bitmap", L"a.png", stock},
        {"wider than the largest", L"a.png", wide.Get()},
        {"taller than the largest", L"a.png", tall.Get()},
        {"not a bitmap", L"a.png", reinterpret_cast<HBITMAP>(dc.Get())},
        {"no name", nullptr, fine.Get()},
        {"empty name", L"", fine.Get()},
        {"a folder part", L"sub/a.png", fine.Get()},
        {"the folder itself", L".", fine.Get()},
        {"the parent", L"..", fine.Get()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every case is refused with E_INVALIDARG, and the check below shows no a.png was stored.
        EXPECT_EQ(cache->AddEntry(c.entry, nullptr, kReadWrite, c.bitmap), E_INVALIDARG);
    }
    EXPECT_EQ(cache->IsEntryInStore(L"a.png", nullptr), S_FALSE);
    EXPECT_EQ(cache->Close(&lock), S_OK);
}

TEST_F(ImageStoreTest, CallsOutOfOrderAreRefused) {
    ComPtr<IShellImageStore> cache = NewCache();
    DWORD lock = 0;
    // Before any Load there is no folder to open a store in.
    EXPECT_EQ(cache->Open(STGM_READ, &lock), E_UNEXPECTED) << "no folder yet";
    ComPtr<IPersistFile> file;
    ASSERT_EQ(cache.As(IID_IPersistFile, &file), S_OK);
    // Pre-set to non-null to show the failing call clears it.
    LPOLESTR current = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(file->GetCurFile(&current), E_UNEXPECTED);
    EXPECT_EQ(current, nullptr);
    ASSERT_EQ(Load(cache, Folder(), STGM_CREATE), S_OK);
    // Loaded but not open: lookups, additions and Close are refused.
    EXPECT_EQ(cache->IsEntryInStore(L"a.png", nullptr), E_UNEXPECTED) << "not open";
    EXPECT_EQ(cache->AddEntry(L"a.png", nullptr, kReadWrite, TestBitmap(2, 2, 1).Get()), E_UNEXPECTED);
    EXPECT_EQ(cache->Close(&lock), E_UNEXPECTED);
    // STGM_WRITE and STGM_READWRITE together ask for two access modes at once, which is refused as
    // an invalid flag.
    EXPECT_EQ(cache->Open(STGM_WRITE | STGM_READWRITE, &lock), STG_E_INVALIDFLAG);
    ASSERT_EQ(cache->Create(kReadWrite, &lock), S_OK);
    DWORD again = 0;
    EXPECT_EQ(cache->Open(STGM_READ, &again), E_UNEXPECTED) << "open already";
    // While open, the object cannot be loaded with another folder, not even the same one.
    EXPECT_EQ(Load(cache, Folder(), STGM_READ), E_UNEXPECTED) << "no other folder while open";
    // Save only writes the loaded store; a different file name is refused.
    EXPECT_EQ(file->Save(peekora::FromUtf8(outside_).c_str(), FALSE), E_INVALIDARG);
    // The store opened by Create still closes normally with its cookie.
    EXPECT_EQ(cache->Close(&lock), S_OK);
}

}  // namespace
}  // namespace peekora_test
