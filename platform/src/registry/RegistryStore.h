// A registry database: one SQLite connection per process and root, opened lazily at
// <root>/registry.db and reopened when the root changes. Two stores exist: the user's own at
// $PEEKORA_ROOT, which every write goes to, and the installation's machine-wide one, which is
// only ever read. Every call is serialised by one
// mutex; writes run in their own IMMEDIATE transaction so concurrent processes lose nothing.
// Reads never write: they open the file read-only, answer from an empty stand-in while it does
// not exist, and so work on a read-only or locked registry. The first write opens it read-write
// and creates the file, its folders and its tables.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/wintypes.h"
#include "registry/KeyPath.h"
#include "registry/SqliteHandles.h"

namespace peekora::registry {

struct StoredValue {
    std::wstring name;
    DWORD type = 0;
    std::string data;  // stored bytes (strings as UTF-16LE)
};

// The type of a value the user deleted while the machine-wide store still holds it: a read stops
// at it instead of reading the machine's value, and enumerations skip it. No caller may store it.
inline constexpr DWORD kDeletedValueType = 0xFFFFFFFF;

class RegistryStore {
public:
    enum class Access { kRead, kWrite };

    // Exclusive use of the store for one registry call; Status() tells whether the database
    // for the current machine root could be opened for the access asked.
    class Session {
    public:
        Session(RegistryStore& store, Access access);
        LONG Status() const { return status_; }
        RegistryStore* operator->() const { return &store_; }

    private:
        std::unique_lock<std::mutex> lock_;
        RegistryStore& store_;
        LONG status_;
    };

    // The user's store ($PEEKORA_ROOT), read first and written.
    static RegistryStore& Instance();
    // The installation's machine-wide store (SystemRoot()), read after the user's and never
    // written; absent when there is no such root or it is the user's own.
    static RegistryStore& System();
    // A session for reads only: creates nothing and never takes the write lock.
    Session Open() { return Session(*this, Access::kRead); }
    // A session that may write: creates the database (and its folders) when missing.
    Session OpenForWrite() { return Session(*this, Access::kWrite); }

    // From now on this store is an empty registry in memory, private to the process, read and
    // written in place of its file, which is neither read nor written again.
    void MakePrivate();
    bool IsPrivate() const { return mode_ == Mode::kPrivate; }

    // Counts database (re)openings: a key id is only meaningful within one generation.
    uint64_t Generation() const { return generation_; }

    // Reads. ERROR_FILE_NOT_FOUND when a name is missing.
    LONG FindChild(int64_t parent, const std::wstring& name, int64_t* id);
    LONG Walk(int64_t from, const KeyPath& path, size_t start, int64_t* id);
    LONG KeyExists(int64_t id, bool* exists);
    LONG HasChildren(int64_t id, bool* any);
    LONG GetValue(int64_t key, const std::wstring& name, StoredValue* value);
    // ERROR_NO_MORE_ITEMS past the end; names in order of their folded form.
    LONG EnumChild(int64_t key, DWORD index, std::wstring* name, int64_t* lastWrite);
    LONG EnumValue(int64_t key, DWORD index, StoredValue* value);

    // Writes, each in one transaction. ERROR_KEY_DELETED when the key (or parent) is gone.
    LONG CreatePath(int64_t from, const KeyPath& path, size_t start, int64_t* id, bool* created);
    LONG SetValue(int64_t key, const std::wstring& name, DWORD type, const std::string& data);
    LONG DeleteValue(int64_t key, const std::wstring& name);
    // Deletes what is below `key`, and the key itself when `includeSelf`. With `leafOnly`, a key
    // that has subkeys is refused with ERROR_ACCESS_DENIED.
    LONG DeleteTree(int64_t key, bool includeSelf, bool leafOnly = false);
    // Marks a key so that every write to it or below it answers ERROR_ACCESS_DENIED, or lifts
    // the mark. Each write above checks the marks of the key and its ancestors (and, for a
    // deletion, of the keys it would remove).
    LONG SetWritesRefused(int64_t key, bool refused);

private:
    enum Sql : size_t {
        kBegin,
        kCommit,
        kRollback,
        kFindChild,
        kInsertKey,
        kKeyExists,
        kHasChildren,
        kGetValue,
        kSetValue,
        kTouchKey,
        kDeleteValue,
        kEnumChild,
        kEnumValue,
        kTreeValues,
        kTreeKeysBelow,
        kDeleteKey,
        // Statements on the table of refused keys, prepared on read-write connections only.
        kRefusedAbove,
        kRefusedBelow,
        kRefuse,
        kAllow,
        kSqlCount
    };

    // What the open connection is: an in-memory empty registry standing in for a missing file,
    // the file read-only, the file read-only as an unchanging snapshot (its folder cannot hold
    // the WAL index), the file read-write, or a private registry in memory.
    enum class Mode { kStandIn, kReadOnly, kSnapshot, kReadWrite, kPrivate };

    explicit RegistryStore(std::string (*root)()) : root_(root) {}
    // ERROR_ACCESS_DENIED when `key` or one of its ancestors (with `below`, also one of its
    // descendants) refuses writes.
    LONG CheckWritable(int64_t key, bool below = false);
    LONG EnsureOpen(Access access);
    bool Serves(const std::string& root, Access access) const;
    LONG OpenDatabase(const std::string& root, Access access);
    LONG OpenForReading(const std::string& path);
    LONG OpenForWriting(const std::string& root, const std::string& path);
    LONG OpenStandIn();
    LONG Adopt(Connection db, Mode mode);
    void Close();
    // In a forked child: forgets the parent's connection without touching it.
    void Abandon();
    sqlite3_stmt* Get(Sql which) { return statements_[which].get(); }
    LONG Exec(Sql which);
    LONG Touch(int64_t key);
    LONG ErrorOf(int rc, LONG fallback) const;

    class Transaction;

    std::string (*root_)();
    std::mutex mutex_;
    Connection db_;
    std::array<Statement, kSqlCount> statements_;
    std::string openRoot_;
    Mode mode_ = Mode::kStandIn;
    struct stat snapshotOf_ {};  // the file a snapshot was read from, to notice a change
    pid_t openPid_ = 0;
    uint64_t generation_ = 0;
};

}  // namespace peekora::registry
