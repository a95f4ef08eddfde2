// The image store over SQLite. The connection is set up for a database file of unknown origin
// (defensive mode, no trusted schema, no triggers or views, checked cell sizes, no memory
// mapping, a bound on every value's length), the file's header is read before SQLite is given
// the file, and its schema must be exactly the store's before any row is read.
#include "StoreDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "EntryPixels.h"
#include "platform/descriptor.h"

namespace imagestore {
namespace {

// The one object of a store. No rowid, so sqlite_schema holds this table and nothing else.
constexpr const char kCreateTableSql[] =
    "CREATE TABLE Entry(name BLOB PRIMARY KEY NOT NULL, stamp INTEGER, width INTEGER NOT NULL, "
    "height INTEGER NOT NULL, pixels BLOB NOT NULL) WITHOUT ROWID";

// A commit waits this long for readers of other connections to finish their statement (they hold
// their shared lock for one statement only); opening and beginning never wait.
constexpr int kCommitWaitMilliseconds = 2000;

using Statement = peekora::SqliteStatement;

HRESULT FromSqlite(int result) {
    switch (result & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return S_OK;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return STG_E_LOCKVIOLATION;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_SCHEMA:
        case SQLITE_FORMAT:
            return STG_E_INVALIDHEADER;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return STG_E_ACCESSDENIED;
        case SQLITE_CANTOPEN:
            return STG_E_FILENOTFOUND;
        case SQLITE_NOMEM:
            return E_OUTOFMEMORY;
        case SQLITE_FULL:
            return STG_E_MEDIUMFULL;
        case SQLITE_TOOBIG:
            return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        default:
            return E_FAIL;
    }
}

HRESULT Exec(sqlite3* db, const char* sql) {
    return FromSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

HRESULT Prepare(sqlite3* db, const char* sql, Statement* statement) {
    sqlite3_stmt* raw = nullptr;
    const int result = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    statement->reset(raw);
    return FromSqlite(result);
}

int BindName(sqlite3_stmt* statement, int index, const std::string& name) {
    return sqlite3_bind_blob(statement, index, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
}

// Runs a query of one name's row: S_OK with the statement on the row, S_FALSE when there is none.
HRESULT SelectEntry(sqlite3* db, const char* sql, const std::string& name, Statement* statement) {
    const HRESULT hr = Prepare(db, sql, statement);
    if (FAILED(hr)) return hr;
    BindName(statement->get(), 1, name);
    const int result = sqlite3_step(statement->get());
    if (result == SQLITE_DONE) return S_FALSE;
    return result == SQLITE_ROW ? S_OK : FromSqlite(result);
}

uint32_t BigEndian32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Reads the database header through a descriptor opened without following links: the name must
// be a regular file whose first 100 bytes are those of a rollback-journal SQLite database with
// the store's application id.
HRESULT CheckStoreHeader(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? STG_E_ACCESSDENIED : STG_E_FILENOTFOUND;
    struct stat info {};
    unsigned char header[100];
    ssize_t got = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = pread(fd, header, sizeof header, 0);
    close(fd);
    if (!S_ISREG(info.st_mode)) return STG_E_FILENOTFOUND;
    if (got != static_cast<ssize_t>(sizeof header)) return STG_E_INVALIDHEADER;
    // Bytes 18 and 19 are 1 for a rollback journal; 2 (write-ahead log) would make SQLite put
    // further files beside the store.
    if (std::memcmp(header, "SQLite format 3", 16) != 0 || header[18] != 1 || header[19] != 1) {
        return STG_E_INVALIDHEADER;
    }
    if (BigEndian32(header + 68) != static_cast<uint32_t>(kApplicationId)) return STG_E_INVALIDHEADER;
    return S_OK;
}

// A rollback journal left beside the store is played back into it by SQLite, and SQLite writes its
// own journal at that name: anything there but a regular file keeps the store closed.
HRESULT CheckJournal(const std::string& path) {
    struct stat info {};
    if (lstat((path + "-journal").c_str(), &info) != 0) return errno == ENOENT ? S_OK : STG_E_ACCESSDENIED;
    return S_ISREG(info.st_mode) ? S_OK : STG_E_ACCESSDENIED;
}

// Opens an existing database file (never creating one, never through a link) with the settings
// for untrusted files. SQLite hands out a connection even when the open fails; it is closed then.
HRESULT OpenConnection(const std::string& path, bool write, peekora::SqliteConnection* connection) {
    sqlite3* raw = nullptr;
    const int flags = (write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW |
                      SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_PRIVATECACHE;
    const int result = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    connection->reset(raw);
    if (result != SQLITE_OK) return raw == nullptr ? E_OUTOFMEMORY : FromSqlite(result);
    sqlite3* db = raw;
    sqlite3_busy_timeout(db, 0);
    sqlite3_extended_result_codes(db, 1);
    for (const int option : {SQLITE_DBCONFIG_DEFENSIVE, SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_VIEW,
                             SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION,
                             SQLITE_DBCONFIG_DQS_DDL, SQLITE_DBCONFIG_DQS_DML}) {
        const int value = option == SQLITE_DBCONFIG_DEFENSIVE ? 1 : 0;
        if (sqlite3_db_config(db, option, value, nullptr) != SQLITE_OK) return E_FAIL;
    }
    // No value larger than the largest entry's pixels (and a little room) is ever read.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(MaxCompressedBytes()) + 4096);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 4096);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    return Exec(db, "PRAGMA cell_size_check=ON; PRAGMA mmap_size=0; PRAGMA trusted_schema=OFF");
}

// The schema must be the store's one table, and the application id the store's.
HRESULT CheckSchema(sqlite3* db) {
    Statement id;
    HRESULT hr = Prepare(db, "PRAGMA application_id", &id);
    if (FAILED(hr)) return hr;
    int result = sqlite3_step(id.get());
    if (result != SQLITE_ROW) return FAILED(FromSqlite(result)) ? FromSqlite(result) : STG_E_INVALIDHEADER;
    if (sqlite3_column_int(id.get(), 0) != kApplicationId) return STG_E_INVALIDHEADER;

    Statement schema;
    hr = Prepare(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema", &schema);
    if (FAILED(hr)) return hr;
    int rows = 0;
    while ((result = sqlite3_step(schema.get())) == SQLITE_ROW) {
        ++rows;
        auto text = [&](int column) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), column));
            return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(schema.get(), column))) : std::string();
        };
        if (text(0) != "table" || text(1) != "Entry" || text(2) != "Entry" || text(3) != kCreateTableSql) {
            return STG_E_INVALIDHEADER;
        }
    }
    if (result != SQLITE_DONE) return FromSqlite(result);
    return rows == 1 ? S_OK : STG_E_INVALIDHEADER;
}

HRESULT FromErrno(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return STG_E_ACCESSDENIED;
        case ENOENT:
        case ENOTDIR:
            return STG_E_PATHNOTFOUND;
        case ENOSPC:
        case EDQUOT:
            return STG_E_MEDIUMFULL;
        default:
            return E_FAIL;
    }
}

// A new file beside the store, made by this call (O_EXCL: nothing that was there is reused).
// 0644 less the umask, as a user's programs make their files: the store belongs to the folder and
// is meant for everyone who browses it; a folder whose pictures are private keeps others out by
// its own permissions.
HRESULT MakeNewFile(const std::string& folder, std::string* path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = StorePath(folder) + ".new-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        const int fd = open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            return S_OK;
        }
        if (errno != EEXIST) return FromErrno(errno);
    }
    return E_FAIL;
}

// Writes the empty store into the new (empty) file at `path`.
HRESULT WriteEmptyStore(const std::string& path) {
    peekora::SqliteConnection db;
    HRESULT hr = OpenConnection(path, true, &db);
    if (FAILED(hr)) return hr;
    const std::string sql =
        "BEGIN; PRAGMA application_id=" + std::to_string(kApplicationId) + "; " + kCreateTableSql + "; COMMIT";
    return Exec(db.get(), sql.c_str());
}

// Copies what the descriptor `from` reads to the new, empty file `to`, durably.
HRESULT CopyInto(int from, const std::string& to) {
    const int out = open(to.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) return FromErrno(errno);
    HRESULT hr = S_OK;
    char buffer[65536];
    for (off_t offset = 0; SUCCEEDED(hr);) {
        const ssize_t got = pread(from, buffer, sizeof buffer, offset);
        if (got == 0) break;
        if (got < 0) {
            if (errno != EINTR) hr = FromErrno(errno);
            continue;
        }
        for (ssize_t done = 0; done < got && SUCCEEDED(hr);) {
            const ssize_t put = pwrite(out, buffer + done, static_cast<size_t>(got - done), offset + done);
            if (put > 0) {
                done += put;
            } else if (put < 0 && errno != EINTR) {
                hr = FromErrno(errno);
            }
        }
        offset += got;
    }
    if (SUCCEEDED(hr) && fsync(out) != 0) hr = FromErrno(errno);
    if (close(out) != 0 && SUCCEEDED(hr)) hr = FromErrno(errno);
    return hr;
}

// A store with more than one name (a hard link elsewhere) would be changed under every name by a
// write in place. Before it is opened for writing it gets a file of its own: a copy, made while a
// shared lock keeps writers between their commits, takes the folder's name, and the other names
// keep the old file untouched. A store with one name is left as it is.
HRESULT SeparateStore(const std::string& folder) {
    const std::string path = StorePath(folder);
    const peekora::Descriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink <= 1) return S_OK;
    peekora::SqliteConnection reader;
    HRESULT hr = OpenConnection(path, false, &reader);
    if (SUCCEEDED(hr)) hr = Exec(reader.get(), "BEGIN; SELECT count(*) FROM sqlite_schema");
    if (FAILED(hr)) return hr;
    std::string fresh;
    hr = MakeNewFile(folder, &fresh);
    if (FAILED(hr)) return hr;
    hr = CopyInto(file.Get(), fresh);
    if (SUCCEEDED(hr) && rename(fresh.c_str(), path.c_str()) != 0) hr = FromErrno(errno);
    if (FAILED(hr)) unlink(fresh.c_str());
    return hr;
}

}  // namespace

std::string StorePath(const std::string& folder) {
    return folder + "/" + kStoreFileName;
}

HRESULT FindStoreFile(const std::string& folder) {
    struct stat info {};
    if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return STG_E_PATHNOTFOUND;
    if (lstat(StorePath(folder).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return STG_E_FILENOTFOUND;
    return S_OK;
}

HRESULT StoreDatabase::Open(const std::string& folder, StoreAccess access, std::unique_ptr<StoreDatabase>* store) {
    store->reset();
    const std::string path = StorePath(folder);
    HRESULT hr = CheckStoreHeader(path);
    if (SUCCEEDED(hr)) hr = CheckJournal(path);
    if (SUCCEEDED(hr) && (access.write || access.exclusive)) hr = SeparateStore(folder);
    if (FAILED(hr)) return hr;
    // An exclusive store writes a lock into the file, so its connection is read-write even when
    // the store is read-only; Writable() still answers for the caller's mode.
    Connection connection;
    hr = OpenConnection(path, access.write || access.exclusive, &connection);
    if (FAILED(hr)) return hr;
    if (access.exclusive) {
        // Exclusive locking mode keeps the lock across commits, until the connection closes.
        hr = Exec(connection.get(), "PRAGMA locking_mode=EXCLUSIVE");
        if (FAILED(hr)) return hr;
    }
    std::unique_ptr<StoreDatabase> opened(new StoreDatabase(std::move(connection), access));
    if (access.exclusive && FAILED(hr = opened->Begin())) return hr;
    if (FAILED(hr = CheckSchema(opened->db_.get()))) return hr;
    *store = std::move(opened);
    return S_OK;
}

HRESULT StoreDatabase::Create(const std::string& folder, StoreAccess access, std::unique_ptr<StoreDatabase>* store) {
    store->reset();
    const std::string path = StorePath(folder);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return STG_E_PATHNOTFOUND;
    // While another connection holds the old store it is not replaced: the old file is locked
    // exclusively (which also plays back a journal of its own) until the new one has its name.
    Connection old;
    if (CheckStoreHeader(path) != STG_E_FILENOTFOUND) {
        if (SUCCEEDED(OpenConnection(path, true, &old))) {
            const HRESULT locked = Exec(old.get(), "BEGIN EXCLUSIVE");
            if (locked == STG_E_LOCKVIOLATION) return locked;
        }
    }
    std::string fresh;
    HRESULT hr = MakeNewFile(folder, &fresh);
    if (FAILED(hr)) return hr;
    hr = WriteEmptyStore(fresh);
    // A journal left by the old file must not be played back into the new one.
    if (SUCCEEDED(hr) && unlink((path + "-journal").c_str()) != 0 && errno != ENOENT) hr = FromErrno(errno);
    // rename replaces the name itself: a link there is replaced, not followed.
    if (SUCCEEDED(hr) && rename(fresh.c_str(), path.c_str()) != 0) hr = FromErrno(errno == EISDIR ? EACCES : errno);
    if (FAILED(hr)) {
        unlink(fresh.c_str());
        unlink((fresh + "-journal").c_str());
        return hr;
    }
    old.reset();
    return Open(folder, access, store);
}

StoreDatabase::~StoreDatabase() {
    Finish();
}

HRESULT StoreDatabase::Begin() {
    // An exclusive store's transaction is exclusive from the start; a shared store's writer
    // reserves the file at its first addition and lets readers on until the commit.
    const HRESULT hr = Exec(db_.get(), access_.exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE");
    inTransaction_ = SUCCEEDED(hr);
    return hr;
}

HRESULT StoreDatabase::CommitTransaction() {
    if (!inTransaction_) return S_OK;
    sqlite3_busy_timeout(db_.get(), access_.exclusive ? 0 : kCommitWaitMilliseconds);
    const HRESULT hr = Exec(db_.get(), "COMMIT");
    sqlite3_busy_timeout(db_.get(), 0);
    if (FAILED(hr)) return hr;
    inTransaction_ = false;
    dirty_ = false;
    return S_OK;
}

HRESULT StoreDatabase::Commit() {
    const HRESULT hr = CommitTransaction();
    // The lock stays with the connection in exclusive locking mode, so this cannot be refused.
    return SUCCEEDED(hr) && access_.exclusive && !inTransaction_ ? Begin() : hr;
}

HRESULT StoreDatabase::Finish() {
    return CommitTransaction();
}

HRESULT StoreDatabase::Put(const std::string& name, std::optional<int64_t> stamp, const peekora::Picture& picture) {
    if (!access_.write) return STG_E_ACCESSDENIED;
    const std::vector<uint8_t> packed = CompressPixels(picture.bgra, picture.width, picture.height);
    if (packed.empty()) return E_INVALIDARG;
    if (!inTransaction_) {
        const HRESULT hr = Begin();
        if (FAILED(hr)) return hr;
    }
    Statement insert;
    HRESULT hr =
        Prepare(db_.get(),
                "INSERT OR REPLACE INTO Entry(name, stamp, width, height, pixels) VALUES(?1, ?2, ?3, ?4, ?5)", &insert);
    if (FAILED(hr)) return hr;
    sqlite3_stmt* s = insert.get();
    BindName(s, 1, name);
    if (stamp) sqlite3_bind_int64(s, 2, *stamp);
    sqlite3_bind_int64(s, 3, picture.width);
    sqlite3_bind_int64(s, 4, picture.height);
    sqlite3_bind_blob(s, 5, packed.data(), static_cast<int>(packed.size()), SQLITE_STATIC);
    hr = FromSqlite(sqlite3_step(s));
    if (SUCCEEDED(hr)) dirty_ = true;
    return hr;
}

HRESULT StoreDatabase::Get(const std::string& name, peekora::Picture* picture) {
    Statement select;
    HRESULT hr = SelectEntry(db_.get(), "SELECT width, height, pixels FROM Entry WHERE name = ?1", name, &select);
    if (hr != S_OK) return hr == S_FALSE ? STG_E_FILENOTFOUND : hr;
    sqlite3_stmt* s = select.get();
    const HRESULT damaged = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    if (sqlite3_column_type(s, 0) != SQLITE_INTEGER || sqlite3_column_type(s, 1) != SQLITE_INTEGER ||
        sqlite3_column_type(s, 2) != SQLITE_BLOB) {
        return damaged;
    }
    const int64_t width = sqlite3_column_int64(s, 0);
    const int64_t height = sqlite3_column_int64(s, 1);
    if (!IsEntrySize(width, height)) return damaged;
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(s, 2));
    const int size = sqlite3_column_bytes(s, 2);
    if (bytes == nullptr || size <= 0) return damaged;
    std::optional<std::vector<uint8_t>> pixels = DecodePixels({bytes, static_cast<size_t>(size)}, width, height);
    if (!pixels) return damaged;
    picture->width = static_cast<UINT>(width);
    picture->height = static_cast<UINT>(height);
    picture->bgra = std::move(*pixels);
    return S_OK;
}

HRESULT StoreDatabase::Find(const std::string& name, std::optional<int64_t>* stamp) {
    stamp->reset();
    Statement select;
    const HRESULT hr = SelectEntry(db_.get(), "SELECT stamp FROM Entry WHERE name = ?1", name, &select);
    if (hr != S_OK) return hr;
    if (sqlite3_column_type(select.get(), 0) == SQLITE_INTEGER) *stamp = sqlite3_column_int64(select.get(), 0);
    return S_OK;
}

}  // namespace imagestore
