// The second-level thumbnail cache over SQLite. Every row read back is checked before its
// bytes reach a bitmap, since the database file is data like any other.
#include "L2Cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/Log.h"
#include "platform/fileapi.h"

namespace {

const char16_t kLookupSql[] =
    u"select bitmapInfo, bitmapContent "
    u"from Thumbnail "
    u"where filename = ?1 and cx = ?2 and size = ?3 and creationTime = ?4 and modificationTime = ?5";

const char16_t kCreateTableSql[] =
    u"create table if not exists Thumbnail("
    u"filename text, cx integer, size integer, creationTime integer, modificationTime integer, "
    u"bitmapInfo blob, bitmapContent blob, "
    u"primary key (filename, cx, size, creationTime, modificationTime) on conflict replace"
    u")";

const char16_t kInsertSql[] =
    u"insert into Thumbnail("
    u"filename, cx, size, creationTime, modificationTime,"
    u"bitmapInfo, bitmapContent"
    u") values("
    u"?1, ?2, ?3, ?4, ?5, ?6, ?7"
    u")";

// Only the first 20 bytes of a stored BITMAP are read: rows written by 32-bit and 64-bit
// builds differ only after them.
constexpr size_t kStoredHeaderBytes = 20;
constexpr int64_t kMaxStoredEdge = 1024;

struct StoredLayout {
    int32_t width;
    int32_t height;  // as stored: positive for bottom-up rows
    int64_t bytesPerRow;
    int64_t pixelBytes;
};

int32_t ReadInt32(const unsigned char* p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(v);
}

uint16_t ReadUInt16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A row is used only when it describes a 32-bit single-plane RGB bitmap of a sensible size
// whose pixel bytes are all there.
bool ParseStoredBitmap(const void* info, int infoBytes, int contentBytes, StoredLayout* layout) {
    if (info == nullptr || infoBytes < static_cast<int>(kStoredHeaderBytes)) return false;
    const auto* p = static_cast<const unsigned char*>(info);
    const int32_t type = ReadInt32(p);
    const int64_t width = ReadInt32(p + 4);
    const int64_t height = ReadInt32(p + 8);
    const int64_t bytesPerRow = ReadInt32(p + 12);
    const uint16_t planes = ReadUInt16(p + 16);
    const uint16_t bitsPerPixel = ReadUInt16(p + 18);
    const int64_t rows = height < 0 ? -height : height;
    if (type != 0 || planes != 1 || bitsPerPixel != 32) return false;
    if (width < 1 || width > kMaxStoredEdge || rows < 1 || rows > kMaxStoredEdge) return false;
    if (bytesPerRow != width * 4) return false;
    const int64_t pixelBytes = bytesPerRow * rows;
    if (contentBytes < 0 || static_cast<int64_t>(contentBytes) < pixelBytes) return false;
    *layout = StoredLayout{static_cast<int32_t>(width), static_cast<int32_t>(height), bytesPerRow, pixelBytes};
    return true;
}

// Whether every character is a Unicode scalar value, so that the text converts to UTF-16 unchanged.
bool IsUnicodeText(const std::wstring& text) {
    for (wchar_t w : text) {
        const auto c = static_cast<uint32_t>(w);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    }
    return true;
}

std::string ErrnoText(const char* what, const std::string& path, int error) {
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// `path` with every symbolic link on its way resolved, when that is a folder of this user or of
// the superuser: something the cache may create its folder in and trust.
bool ResolveTrustedFolder(const std::string& path, std::string* resolved, std::string* refusal) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        *refusal = ErrnoText("cannot use folder", path, errno);
        return false;
    }
    *resolved = real;
    std::free(real);
    struct stat st;
    if (stat(resolved->c_str(), &st) != 0) {
        *refusal = ErrnoText("cannot use folder", *resolved, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *refusal = "refused: " + *resolved + " is not a folder";
        return false;
    }
    if (st.st_uid != geteuid() && st.st_uid != 0) {
        *refusal = "refused: " + *resolved + " belongs to another user";
        return false;
    }
    return true;
}

// The folder that holds the cache folder ($PEEKORA_ROOT/drive_c), resolved. Links above the
// folder the cache owns are the user's own arrangement (a home folder that is a link, a drive
// folder kept elsewhere) and are followed; only the cache's own folder and file must not be links.
bool ResolveParent(std::string* parent, std::string* refusal) {
    return ResolveTrustedFolder(ParentOf(L2Cache::FolderPath()), parent, refusal);
}

// Makes the missing folders of `path`, each only inside a folder that the cache would trust, so
// that nothing is made where a link leads into a folder of another user.
void MakeMissingFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        struct stat st;
        if (lstat(prefix.c_str(), &st) != 0 && errno == ENOENT) {
            std::string container, refusal;
            if (!ResolveTrustedFolder(ParentOf(prefix), &container, &refusal)) return;
            if (mkdir(prefix.c_str(), 0755) != 0) return;
        }
        if (slash == std::string::npos) return;
    }
}

// The cache's own folder inside the resolved parent, named as FolderPath() names it.
std::string OwnFolder(const std::string& parent) {
    const std::string folder = L2Cache::FolderPath();
    return parent + folder.substr(folder.rfind('/'));
}

// The folder must be a real folder of this user; loose permissions of our own folder are tightened.
bool CheckFolder(const std::string& folder, std::string* refusal) {
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) {
        *refusal = ErrnoText("cannot use folder", folder, errno);
        return false;
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        *refusal = "refused: " + folder + " is not a folder";
        return false;
    }
    if (st.st_uid != geteuid()) {
        *refusal = "refused: " + folder + " belongs to another user";
        return false;
    }
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        *refusal = ErrnoText("cannot restrict folder", folder, errno);
        return false;
    }
    return true;
}

// Creates the database file for this user only, or checks the one that is there: a symbolic
// link, anything but a regular file, or a file of another user is refused.
bool CheckDatabaseFile(const std::string& path, std::string* refusal) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        *refusal = errno == ELOOP ? "refused: " + path + " is a symbolic link" : ErrnoText("cannot open", path, errno);
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        *refusal = ErrnoText("cannot inspect", path, errno);
    } else if (!S_ISREG(st.st_mode)) {
        *refusal = "refused: " + path + " is not a regular file";
        ok = false;
    } else if (st.st_uid != geteuid()) {
        *refusal = "refused: " + path + " belongs to another user";
        ok = false;
    } else if ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) {
        *refusal = ErrnoText("cannot restrict", path, errno);
        ok = false;
    }
    close(fd);
    return ok;
}

}  // namespace

std::string L2Cache::FolderPath() {
    return peekora::NativePath(L"C:\\Peekora");
}

std::string L2Cache::DatabasePath() {
    return peekora::NativePath(L"C:\\Peekora\\Peekora.cache");
}

void L2Cache::CreateFolder() {
    // Nothing is made unless the folder that holds the machine root exists (the user's data
    // folder): where the home folder is hidden, as in a desktop's thumbnailer sandbox, the
    // request goes on without the cache and leaves no folders behind.
    struct stat st;
    if (stat(ParentOf(peekora::MachineRoot()).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    // Missing parents first (the machine root and its drive folder), then the folder itself,
    // only inside a parent that Open accepts.
    MakeMissingFolders(ParentOf(FolderPath()));
    std::string parent, refusal;
    if (ResolveParent(&parent, &refusal)) mkdir(OwnFolder(parent).c_str(), 0700);
}

bool L2Cache::Open() {
    statement.reset();
    connection.reset();
    refusal.clear();
    lastResult = SQLITE_CANTOPEN;
    // From the resolved parent down, the path holds no link: the folder and the file are
    // checked not to be one, and SQLite refuses to follow one that appears after the check.
    std::string parent;
    if (!ResolveParent(&parent, &refusal)) return false;
    const std::string folder = OwnFolder(parent);
    const std::string path = folder + DatabasePath().substr(FolderPath().size());
    if (!CheckFolder(folder, &refusal) || !CheckDatabaseFile(path, &refusal)) return false;
    sqlite3* db = nullptr;
    lastResult =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // SQLite hands out a connection even when the open fails; it carries the error text.
    connection.reset(db);
    if (lastResult != SQLITE_OK) return false;
    // A hit reads one row of some 256 KiB through a fresh connection: mapped, its pages are
    // not copied one pread at a time.
    sqlite3_exec(db, "PRAGMA mmap_size=16777216", nullptr, nullptr, nullptr);
    return true;
}

std::wstring L2Cache::ErrorText() const {
    if (!refusal.empty()) return peekora::FromUtf8(refusal);
    if (connection) return peekora::FromUtf8(sqlite3_errmsg(connection.get()));
    return peekora::FromUtf8(sqlite3_errstr(lastResult));
}

bool L2Cache::Prepare(const char16_t* sql) {
    sqlite3_stmt* prepared = nullptr;
    lastResult = sqlite3_prepare16_v2(connection.get(), sql, -1, &prepared, nullptr);
    statement.reset(prepared);
    return lastResult == SQLITE_OK && statement;
}

bool L2Cache::BindKey(const std::wstring& name, uint32_t cx, uint64_t size, int64_t creationTime,
                      int64_t modificationTime) {
    sqlite3_stmt* s = statement.get();
    int bound = SQLITE_OK;
    if (IsUnicodeText(name)) {
        const std::u16string text = peekora::ToUtf16(name);
        bound =
            sqlite3_bind_text16(s, 1, text.data(), static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    } else {
        // A file name with bytes that are not UTF-8 reaches here with them escaped as lone
        // surrogates, which UTF-16 text would turn into U+FFFD and so merge with other names.
        // Such a name is keyed by its bytes as a blob instead: a blob never equals a text key,
        // and two names that differ in one byte get two rows.
        const std::string bytes = peekora::ToUtf8(name);
        bound = sqlite3_bind_blob(s, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
    return bound == SQLITE_OK && sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(cx)) == SQLITE_OK &&
           sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(size)) == SQLITE_OK &&
           sqlite3_bind_int64(s, 4, creationTime) == SQLITE_OK &&
           sqlite3_bind_int64(s, 5, modificationTime) == SQLITE_OK;
}

HBITMAP L2Cache::Lookup(const std::wstring& name, uint32_t cx, uint64_t size, int64_t creationTime,
                        int64_t modificationTime) {
    if (!connection || lastResult != SQLITE_OK) return nullptr;
    if (!Prepare(kLookupSql)) {
        LogMessage(L"Thumb L2 cache lookup preparation failed: %ls", ErrorText().c_str());
        return nullptr;
    }
    if (!BindKey(name, cx, size, creationTime, modificationTime)) {
        LogMessage(L"Thumb L2 cache lookup binding failed.");
        return nullptr;
    }
    lastResult = sqlite3_step(statement.get());
    if (lastResult == SQLITE_DONE) return nullptr;
    if (lastResult != SQLITE_ROW) {
        LogMessage(L"Thumb L2 cache lookup failed: %ls", ErrorText().c_str());
        return nullptr;
    }
    sqlite3_stmt* s = statement.get();
    const void* info = sqlite3_column_blob(s, 0);
    const int infoBytes = sqlite3_column_bytes(s, 0);
    const void* content = sqlite3_column_blob(s, 1);
    const int contentBytes = sqlite3_column_bytes(s, 1);
    StoredLayout layout;
    if (content == nullptr || !ParseStoredBitmap(info, infoBytes, contentBytes, &layout)) return nullptr;

    BITMAPINFO bitmapInfo = {};
    bitmapInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bitmapInfo.bmiHeader.biWidth = layout.width;
    bitmapInfo.bmiHeader.biHeight = layout.height;
    bitmapInfo.bmiHeader.biPlanes = 1;
    bitmapInfo.bmiHeader.biBitCount = 32;
    bitmapInfo.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bitmapInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    GdiFlush();
    std::memcpy(bits, content, static_cast<size_t>(layout.pixelBytes));
    return bitmap;
}

void L2Cache::Store(HBITMAP bitmap, const std::wstring& name, uint32_t cx, uint64_t size, int64_t creationTime,
                    int64_t modificationTime) {
    if (!connection || lastResult != SQLITE_OK || bitmap == nullptr) return;
    BITMAP structure = {};
    if (GetObjectW(bitmap, sizeof(structure), &structure) < static_cast<int>(kStoredHeaderBytes)) return;
    const void* pixels = structure.bmBits;
    // The pixel address means nothing once stored and would only disclose this process's layout.
    structure.bmBits = nullptr;

    // A row that a lookup would refuse is not worth writing.
    StoredLayout layout;
    const int64_t rows = structure.bmHeight < 0 ? -int64_t(structure.bmHeight) : int64_t(structure.bmHeight);
    const int64_t pixelBytes = int64_t(structure.bmWidthBytes) * rows;
    if (pixels != nullptr && !ParseStoredBitmap(&structure, sizeof(structure), static_cast<int>(pixelBytes), &layout)) {
        return;
    }

    if (!Prepare(kCreateTableSql)) return;
    lastResult = sqlite3_step(statement.get());
    statement.reset();
    if (lastResult != SQLITE_DONE || !Prepare(kInsertSql)) return;
    if (!BindKey(name, cx, size, creationTime, modificationTime)) return;
    sqlite3_stmt* s = statement.get();
    if (sqlite3_bind_blob(s, 6, &structure, sizeof(structure), SQLITE_TRANSIENT) != SQLITE_OK) return;
    if (pixels != nullptr &&
        sqlite3_bind_blob(s, 7, pixels, static_cast<int>(layout.pixelBytes), SQLITE_STATIC) != SQLITE_OK) {
        return;
    }
    lastResult = sqlite3_step(s);
}
