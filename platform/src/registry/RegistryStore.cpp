// The registry's SQLite store: schema, cached statements and the read and write operations.
#include "registry/RegistryStore.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/Directories.h"
#include "platform/fileapi.h"

namespace peekora::registry {
namespace {

// A write waits this long for another process's write to end.
constexpr int kWriteBusyTimeoutMs = 5000;
// A read waits at most this long for another process. In WAL mode readers never wait for a
// writer; they meet a lock only while another connection rebuilds the WAL index (after a crash)
// or switches the journal mode, which takes milliseconds.
constexpr int kReadBusyTimeoutMs = 250;

// The tables and the fixed rows, made once by the first writer of a new database.
// Root rows are fixed so that handles of HKLM and HKCU need no lookup.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " name_lc TEXT NOT NULL,"
    " mtime INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE(parent, name_lc));"
    "CREATE TABLE IF NOT EXISTS vals("
    " key_id INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " name_lc TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key_id, name_lc)) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO keys(id, parent, name, name_lc) VALUES"
    " (1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
    " (2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user');"
    // HKLM\Software\Classes is HKEY_CLASSES_ROOT, which always exists.
    "INSERT OR IGNORE INTO keys(parent, name, name_lc) VALUES (1, 'Software', 'software');"
    "INSERT OR IGNORE INTO keys(parent, name, name_lc)"
    " SELECT id, 'Classes', 'classes' FROM keys WHERE parent = 1 AND name_lc = 'software';";

// The keys that refuse writes. Added to databases made before it existed by their next writer;
// readers never need it.
constexpr const char* kRefusalsSchema = "CREATE TABLE IF NOT EXISTS refusals(key_id INTEGER PRIMARY KEY)";

// Indexed by RegistryStore::Sql.
constexpr const char* kStatements[] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT id FROM keys WHERE parent = ?1 AND name_lc = ?2",
    "INSERT INTO keys(parent, name, name_lc, mtime) VALUES(?1, ?2, ?3, ?4)",
    "SELECT 1 FROM keys WHERE id = ?1",
    "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1",
    "SELECT type, data FROM vals WHERE key_id = ?1 AND name_lc = ?2",
    "INSERT INTO vals(key_id, name, name_lc, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
    " ON CONFLICT(key_id, name_lc) DO UPDATE SET type = excluded.type, data = excluded.data",
    "UPDATE keys SET mtime = ?2 WHERE id = ?1",
    "DELETE FROM vals WHERE key_id = ?1 AND name_lc = ?2",
    "SELECT name, mtime FROM keys WHERE parent = ?1 ORDER BY name_lc LIMIT 1 OFFSET ?2",
    "SELECT name, type, data FROM vals WHERE key_id = ?1 AND type <> 4294967295 ORDER BY name_lc LIMIT 1 OFFSET ?2",
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id)"
    " DELETE FROM vals WHERE key_id IN t",
    "WITH RECURSIVE t(id) AS (SELECT id FROM keys WHERE parent = ?1"
    " UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id)"
    " DELETE FROM keys WHERE id IN t",
    "DELETE FROM keys WHERE id = ?1",
    "WITH RECURSIVE up(id) AS (SELECT ?1 UNION ALL SELECT k.parent FROM keys k JOIN up ON k.id = up.id"
    " WHERE k.parent != 0) SELECT 1 FROM refusals WHERE key_id IN up LIMIT 1",
    "WITH RECURSIVE t(id) AS (SELECT id FROM keys WHERE parent = ?1"
    " UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) SELECT 1 FROM refusals WHERE key_id IN t LIMIT 1",
    "INSERT OR IGNORE INTO refusals(key_id) VALUES(?1)",
    "DELETE FROM refusals WHERE key_id = ?1",
};

int64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return UnixTimeToFileTime(ts.tv_sec, ts.tv_nsec);
}

std::string Folded(const std::wstring& name) {
    return ToUtf8(FoldCase(name));
}

// Runs one statement and, when it gives a row, hands its first column to `row`.
template <typename Row>
int QueryOne(sqlite3* db, const char* sql, Row&& row) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    Statement stmt(raw);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW) row(raw);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The first statement on a connection reads the file header: garbage fails here with
// SQLITE_NOTADB. A new (empty) database has no tables.
int CountTables(sqlite3* db, int64_t* count) {
    return QueryOne(db, "SELECT count(*) FROM sqlite_master",
                    [&](sqlite3_stmt* s) { *count = sqlite3_column_int64(s, 0); });
}

bool InWalMode(sqlite3* db) {
    bool wal = false;
    QueryOne(db, "PRAGMA journal_mode", [&](sqlite3_stmt* s) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        wal = mode && std::strcmp(mode, "wal") == 0;
    });
    return wal;
}

// A read-only URI for the file that tells SQLite it will not change, so it takes no locks and
// needs no WAL index.
std::string SnapshotUri(const std::string& path) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri + "?immutable=1";
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Copies the registry database below `root`, when one can be read, into `target`; a file that is
// missing, locked or no registry leaves `target` as it was.
void CopyInto(sqlite3* target, const std::string& root) {
    if (root.empty()) return;
    const std::string path = root + "/registry.db";
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection source(raw);
    if (rc != SQLITE_OK) return;
    sqlite3_busy_timeout(source.get(), kReadBusyTimeoutMs);
    if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", source.get(), "main")) {
        sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
    }
}

}  // namespace

// One IMMEDIATE transaction: rolled back unless committed.
class RegistryStore::Transaction {
public:
    explicit Transaction(RegistryStore& store) : store_(store), status_(store.Exec(kBegin)) {}
    ~Transaction() {
        if (status_ == ERROR_SUCCESS && !committed_) store_.Exec(kRollback);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    LONG Status() const { return status_; }
    LONG Commit() {
        const LONG rc = store_.Exec(kCommit);
        committed_ = rc == ERROR_SUCCESS;
        return rc;
    }

private:
    RegistryStore& store_;
    LONG status_;
    bool committed_ = false;
};

RegistryStore::Session::Session(RegistryStore& store, Access access)
    : lock_(store.mutex_), store_(store), status_(store.EnsureOpen(access)) {}

RegistryStore& RegistryStore::Instance() {
    static RegistryStore store(&MachineRoot);
    return store;
}

RegistryStore& RegistryStore::System() {
    static RegistryStore store([]() -> std::string {
        const std::string system = SystemRoot();
        // A private user store reads nothing of the user's file, so the machine-wide one is read
        // even where it is the user's own.
        return system == MachineRoot() && !Instance().IsPrivate() ? std::string() : system;
    });
    return store;
}

void RegistryStore::MakePrivate() {
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::kPrivate) return;
    Close();
    // A copy of the file where it can be read; an empty registry where it cannot, or where the
    // copy is no registry.
    for (const bool copy : {true, false}) {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        Connection db(raw);
        if (rc == SQLITE_OK && copy) CopyInto(db.get(), root_());
        if (rc == SQLITE_OK) rc = sqlite3_exec(db.get(), kSchema, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db.get(), kRefusalsSchema, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK && Adopt(std::move(db), Mode::kPrivate) == ERROR_SUCCESS) return;
    }
    // Without memory for a registry every call fails; the store stays private all the same, so
    // the file is never used.
    Close();
    mode_ = Mode::kPrivate;
}

LONG RegistryStore::EnsureOpen(Access access) {
    if (mode_ == Mode::kPrivate) return db_ ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
    // A connection must not be used across fork: a child opens its own.
    if (db_ && openPid_ != getpid()) Abandon();
    const std::string root = root_();
    if (root.empty()) {
        Close();
        return ERROR_FILE_NOT_FOUND;
    }
    if (!db_ || !Serves(root, access)) {
        Close();
        // A database that failed to open is tried again on the next call: it is never replaced.
        if (LONG rc = OpenDatabase(root, access); rc != ERROR_SUCCESS) return rc;
    }
    sqlite3_busy_timeout(db_.get(), access == Access::kWrite ? kWriteBusyTimeoutMs : kReadBusyTimeoutMs);
    return ERROR_SUCCESS;
}

// Whether the open connection can serve this access to the registry of `root`.
bool RegistryStore::Serves(const std::string& root, Access access) const {
    if (root != openRoot_) return false;
    if (mode_ == Mode::kReadWrite) return true;
    if (access == Access::kWrite) return false;
    const std::string path = root + "/registry.db";
    struct stat st {};
    switch (mode_) {
        case Mode::kReadOnly:
        case Mode::kReadWrite:
        case Mode::kPrivate:
            return true;
        case Mode::kStandIn:
            // Until another process creates the file.
            return stat(path.c_str(), &st) != 0 && errno == ENOENT;
        case Mode::kSnapshot:
            // Until the file changes or a writer's WAL file appears.
            return stat(path.c_str(), &st) == 0 && SameFile(st, snapshotOf_) &&
                   stat((path + "-wal").c_str(), &st) != 0 && errno == ENOENT;
    }
    return false;
}

LONG RegistryStore::OpenDatabase(const std::string& root, Access access) {
    const std::string path = root + "/registry.db";
    const LONG rc = access == Access::kWrite ? OpenForWriting(root, path) : OpenForReading(path);
    if (rc != ERROR_SUCCESS) return rc;
    openRoot_ = root;
    openPid_ = getpid();
    return ERROR_SUCCESS;
}

// Opens the file read-only; a missing file or one without tables reads as an empty registry.
// Nothing is created and no write lock is taken.
LONG RegistryStore::OpenForReading(const std::string& path) {
    struct stat before {};
    if (stat(path.c_str(), &before) != 0) return errno == ENOENT ? OpenStandIn() : ERROR_CANTOPEN;
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite hands out a connection even when the open fails; the owner closes it either way.
    Connection db(raw);
    if (rc != SQLITE_OK) return ErrorOf(rc, ERROR_CANTOPEN);
    sqlite3_busy_timeout(db.get(), kReadBusyTimeoutMs);
    int64_t tables = 0;
    rc = CountTables(db.get(), &tables);
    Mode mode = Mode::kReadOnly;
    if (rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN) {
        // A WAL database in a folder this user cannot write, with no writer running: the WAL
        // index cannot be made, so the file is read as it stands. Serves() drops this
        // connection as soon as the file changes or a writer's WAL file appears.
        raw = nullptr;
        rc = sqlite3_open_v2(SnapshotUri(path).c_str(), &raw,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        db.reset(raw);
        if (rc == SQLITE_OK) rc = CountTables(db.get(), &tables);
        mode = Mode::kSnapshot;
        snapshotOf_ = before;
    }
    if (rc != SQLITE_OK) return ErrorOf(rc, ERROR_CANTREAD);
    if (tables == 0) return OpenStandIn();
    return Adopt(std::move(db), mode);
}

// Opens the file read-write, creating it and its folders when missing. The journal mode (kept in
// the file) and the tables are set up once, by the first writer of a new database.
LONG RegistryStore::OpenForWriting(const std::string& root, const std::string& path) {
    if (!MakeDirectories(root)) return ERROR_CANTOPEN;
    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) return ErrorOf(rc, ERROR_CANTOPEN);
    sqlite3_busy_timeout(db.get(), kWriteBusyTimeoutMs);
    int64_t tables = 0;
    rc = CountTables(db.get(), &tables);
    // WAL lets readers go on while a writer works.
    if (rc == SQLITE_OK && !InWalMode(db.get())) {
        rc = sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db.get(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && tables == 0) {
        // Two first writers may race here: the schema only creates what is missing.
        rc = sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(db.get(), kSchema, nullptr, nullptr, nullptr);
            const int end = sqlite3_exec(db.get(), rc == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) rc = end;
        }
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db.get(), kRefusalsSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return ErrorOf(rc, ERROR_BADDB);
    return Adopt(std::move(db), Mode::kReadWrite);
}

// An empty registry in memory, with the fixed keys, for reads while no database file exists.
LONG RegistryStore::OpenStandIn() {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection db(raw);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db.get(), kSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return ErrorOf(rc, ERROR_NOT_ENOUGH_MEMORY);
    return Adopt(std::move(db), Mode::kStandIn);
}

LONG RegistryStore::Adopt(Connection db, Mode mode) {
    static_assert(std::size(kStatements) == kSqlCount);
    std::array<Statement, kSqlCount> statements;
    const size_t count = mode == Mode::kReadWrite || mode == Mode::kPrivate ? kSqlCount : kRefusedAbove;
    for (size_t i = 0; i < count; ++i) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db.get(), kStatements[i], -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        statements[i].reset(stmt);
        // A database of another shape (tables without our columns) is not a registry.
        if (rc != SQLITE_OK) return ErrorOf(rc, ERROR_BADDB);
    }
    statements_ = std::move(statements);
    db_ = std::move(db);
    mode_ = mode;
    ++generation_;
    return ERROR_SUCCESS;
}

void RegistryStore::Abandon() {
    // Closing would release locks and files that belong to the parent's connection. It stays
    // reachable from a list that is never freed, so that a leak checker sees it held, not lost.
    static auto* const abandoned = new std::vector<sqlite3*>;
    for (auto& s : statements_) (void)s.release();
    abandoned->push_back(db_.release());
    openRoot_.clear();
}

void RegistryStore::Close() {
    for (auto& s : statements_) s.reset();
    db_.reset();
    openRoot_.clear();
}

LONG RegistryStore::ErrorOf(int rc, LONG fallback) const {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return ERROR_SUCCESS;
        case SQLITE_NOTADB:
            return ERROR_BADDB;
        case SQLITE_CORRUPT:
            return ERROR_REGISTRY_CORRUPT;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ERROR_CANTOPEN;
        case SQLITE_READONLY:
        case SQLITE_FULL:
            return ERROR_CANTWRITE;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_ERROR:
        case SQLITE_SCHEMA:
        case SQLITE_MISMATCH:
            return ERROR_BADDB;
        default:
            return fallback;
    }
}

LONG RegistryStore::Exec(Sql which) {
    StatementUse use(Get(which));
    const int rc = use.Step();
    return (rc == SQLITE_DONE || rc == SQLITE_ROW) ? ERROR_SUCCESS : ErrorOf(rc, ERROR_CANTWRITE);
}

LONG RegistryStore::Touch(int64_t key) {
    StatementUse use(Get(kTouchKey));
    use.Bind(1, key);
    use.Bind(2, Now());
    const int rc = use.Step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : ErrorOf(rc, ERROR_CANTWRITE);
}

LONG RegistryStore::CheckWritable(int64_t key, bool below) {
    for (Sql which : {kRefusedAbove, kRefusedBelow}) {
        if (which == kRefusedBelow && !below) break;
        StatementUse use(Get(which));
        use.Bind(1, key);
        const int rc = use.Step();
        if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;
        if (rc != SQLITE_DONE) return ErrorOf(rc, ERROR_CANTREAD);
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::SetWritesRefused(int64_t key, bool refused) {
    Transaction txn(*this);
    if (txn.Status() != ERROR_SUCCESS) return txn.Status();
    bool exists = false;
    if (LONG rc = KeyExists(key, &exists); rc != ERROR_SUCCESS) return rc;
    if (!exists) return ERROR_KEY_DELETED;
    {
        StatementUse use(Get(refused ? kRefuse : kAllow));
        use.Bind(1, key);
        const int rc = use.Step();
        if (rc != SQLITE_DONE) return ErrorOf(rc, ERROR_CANTWRITE);
    }
    return txn.Commit();
}

LONG RegistryStore::FindChild(int64_t parent, const std::wstring& name, int64_t* id) {
    StatementUse use(Get(kFindChild));
    const std::string folded = Folded(name);
    use.Bind(1, parent);
    use.Bind(2, folded);
    const int rc = use.Step();
    if (rc == SQLITE_ROW) {
        *id = use.Int(0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : ErrorOf(rc, ERROR_CANTREAD);
}

LONG RegistryStore::Walk(int64_t from, const KeyPath& path, size_t start, int64_t* id) {
    int64_t current = from;
    for (size_t i = start; i < path.size(); ++i) {
        if (LONG rc = FindChild(current, path[i], &current); rc != ERROR_SUCCESS) return rc;
    }
    *id = current;
    return ERROR_SUCCESS;
}

LONG RegistryStore::KeyExists(int64_t id, bool* exists) {
    StatementUse use(Get(kKeyExists));
    use.Bind(1, id);
    const int rc = use.Step();
    *exists = rc == SQLITE_ROW;
    return (rc == SQLITE_ROW || rc == SQLITE_DONE) ? ERROR_SUCCESS : ErrorOf(rc, ERROR_CANTREAD);
}

LONG RegistryStore::HasChildren(int64_t id, bool* any) {
    StatementUse use(Get(kHasChildren));
    use.Bind(1, id);
    const int rc = use.Step();
    *any = rc == SQLITE_ROW;
    return (rc == SQLITE_ROW || rc == SQLITE_DONE) ? ERROR_SUCCESS : ErrorOf(rc, ERROR_CANTREAD);
}

LONG RegistryStore::GetValue(int64_t key, const std::wstring& name, StoredValue* value) {
    StatementUse use(Get(kGetValue));
    const std::string folded = Folded(name);
    use.Bind(1, key);
    use.Bind(2, folded);
    const int rc = use.Step();
    if (rc == SQLITE_ROW) {
        value->name = name;
        value->type = static_cast<DWORD>(use.Int(0));
        value->data = use.Blob(1);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : ErrorOf(rc, ERROR_CANTREAD);
}

LONG RegistryStore::EnumChild(int64_t key, DWORD index, std::wstring* name, int64_t* lastWrite) {
    StatementUse use(Get(kEnumChild));
    use.Bind(1, key);
    use.Bind(2, static_cast<int64_t>(index));
    const int rc = use.Step();
    if (rc == SQLITE_ROW) {
        *name = FromUtf8(use.Text(0));
        *lastWrite = use.Int(1);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : ErrorOf(rc, ERROR_CANTREAD);
}

LONG RegistryStore::EnumValue(int64_t key, DWORD index, StoredValue* value) {
    StatementUse use(Get(kEnumValue));
    use.Bind(1, key);
    use.Bind(2, static_cast<int64_t>(index));
    const int rc = use.Step();
    if (rc == SQLITE_ROW) {
        value->name = FromUtf8(use.Text(0));
        value->type = static_cast<DWORD>(use.Int(1));
        value->data = use.Blob(2);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : ErrorOf(rc, ERROR_CANTREAD);
}

LONG RegistryStore::CreatePath(int64_t from, const KeyPath& path, size_t start, int64_t* id, bool* created) {
    {
        // A key that is already there is opened as a reader would, without the write lock.
        bool exists = false;
        if (LONG rc = KeyExists(from, &exists); rc != ERROR_SUCCESS) return rc;
        if (!exists) return ERROR_KEY_DELETED;
        int64_t found = 0;
        const LONG rc = Walk(from, path, start, &found);
        if (rc == ERROR_SUCCESS) {
            *id = found;
            *created = false;
            return ERROR_SUCCESS;
        }
        if (rc != ERROR_FILE_NOT_FOUND) return rc;
    }
    Transaction txn(*this);
    if (txn.Status() != ERROR_SUCCESS) return txn.Status();
    bool exists = false;
    if (LONG rc = KeyExists(from, &exists); rc != ERROR_SUCCESS) return rc;
    if (!exists) return ERROR_KEY_DELETED;
    int64_t current = from;
    bool madeAny = false;
    for (size_t i = start; i < path.size(); ++i) {
        int64_t child = 0;
        LONG rc = FindChild(current, path[i], &child);
        if (rc == ERROR_FILE_NOT_FOUND) {
            if (!madeAny) {
                if (LONG refused = CheckWritable(current); refused != ERROR_SUCCESS) return refused;
            }
            StatementUse use(Get(kInsertKey));
            const std::string name = ToUtf8(path[i]);
            const std::string folded = Folded(path[i]);
            use.Bind(1, current);
            use.Bind(2, name);
            use.Bind(3, folded);
            use.Bind(4, Now());
            const int step = use.Step();
            if (step != SQLITE_DONE) return ErrorOf(step, ERROR_CANTWRITE);
            child = sqlite3_last_insert_rowid(db_.get());
            madeAny = true;
        } else if (rc != ERROR_SUCCESS) {
            return rc;
        }
        current = child;
    }
    if (LONG rc = txn.Commit(); rc != ERROR_SUCCESS) return rc;
    *id = current;
    *created = madeAny;
    return ERROR_SUCCESS;
}

LONG RegistryStore::SetValue(int64_t key, const std::wstring& name, DWORD type, const std::string& data) {
    Transaction txn(*this);
    if (txn.Status() != ERROR_SUCCESS) return txn.Status();
    bool exists = false;
    if (LONG rc = KeyExists(key, &exists); rc != ERROR_SUCCESS) return rc;
    if (!exists) return ERROR_KEY_DELETED;
    if (LONG rc = CheckWritable(key); rc != ERROR_SUCCESS) return rc;
    {
        StatementUse use(Get(kSetValue));
        const std::string utf8 = ToUtf8(name);
        const std::string folded = Folded(name);
        use.Bind(1, key);
        use.Bind(2, utf8);
        use.Bind(3, folded);
        use.Bind(4, static_cast<int64_t>(type));
        use.BindBlob(5, data.data(), data.size());
        const int rc = use.Step();
        if (rc != SQLITE_DONE) return ErrorOf(rc, ERROR_CANTWRITE);
    }
    if (LONG rc = Touch(key); rc != ERROR_SUCCESS) return rc;
    return txn.Commit();
}

LONG RegistryStore::DeleteValue(int64_t key, const std::wstring& name) {
    Transaction txn(*this);
    if (txn.Status() != ERROR_SUCCESS) return txn.Status();
    bool exists = false;
    if (LONG rc = KeyExists(key, &exists); rc != ERROR_SUCCESS) return rc;
    if (!exists) return ERROR_KEY_DELETED;
    if (LONG rc = CheckWritable(key); rc != ERROR_SUCCESS) return rc;
    {
        StatementUse use(Get(kDeleteValue));
        const std::string folded = Folded(name);
        use.Bind(1, key);
        use.Bind(2, folded);
        const int rc = use.Step();
        if (rc != SQLITE_DONE) return ErrorOf(rc, ERROR_CANTWRITE);
        if (sqlite3_changes(db_.get()) == 0) return ERROR_FILE_NOT_FOUND;
    }
    if (LONG rc = Touch(key); rc != ERROR_SUCCESS) return rc;
    return txn.Commit();
}

LONG RegistryStore::DeleteTree(int64_t key, bool includeSelf, bool leafOnly) {
    Transaction txn(*this);
    if (txn.Status() != ERROR_SUCCESS) return txn.Status();
    bool exists = false;
    if (LONG rc = KeyExists(key, &exists); rc != ERROR_SUCCESS) return rc;
    if (!exists) return ERROR_KEY_DELETED;
    if (leafOnly) {
        bool any = false;
        if (LONG rc = HasChildren(key, &any); rc != ERROR_SUCCESS) return rc;
        if (any) return ERROR_ACCESS_DENIED;
    }
    if (LONG rc = CheckWritable(key, true); rc != ERROR_SUCCESS) return rc;
    for (Sql which : {kTreeValues, kTreeKeysBelow, kDeleteKey}) {
        if (which == kDeleteKey && !includeSelf) break;
        StatementUse use(Get(which));
        use.Bind(1, key);
        const int rc = use.Step();
        if (rc != SQLITE_DONE) return ErrorOf(rc, ERROR_CANTWRITE);
    }
    if (!includeSelf) {
        if (LONG rc = Touch(key); rc != ERROR_SUCCESS) return rc;
    }
    return txn.Commit();
}

}  // namespace peekora::registry
