// One folder's image store: the SQLite database "Thumbs.db" in the folder, one row per file name.
// The file is data anyone with write access to the folder may have put there, so the connection
// is opened for untrusted databases and every row is checked before it is used.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/picture.h"
#include "platform/sqlite_owners.h"
#include "platform/wintypes.h"

namespace imagestore {

// The store's file name, exactly (file names are case-sensitive here).
constexpr const char kStoreFileName[] = "Thumbs.db";
// The database's application id ("PkTs"): a SQLite file without it is not a store.
constexpr int32_t kApplicationId = 0x506B5473;

// The path of the store of a folder (native path, no trailing slash).
std::string StorePath(const std::string& folder);

// Whether the folder holds a store file: S_OK for a regular file (not a link) at the store's name,
// STG_E_FILENOTFOUND otherwise, STG_E_PATHNOTFOUND when the folder is missing or no folder.
HRESULT FindStoreFile(const std::string& folder);

struct StoreAccess {
    bool write = false;      // entries may be added
    bool exclusive = false;  // no other connection reads or writes until the store is closed
};

class StoreDatabase {
public:
    // Opens the folder's store. STG_E_FILENOTFOUND without a regular file at the name (a link is
    // never followed), STG_E_INVALIDHEADER for a file that is no store (junk, another SQLite
    // database, a write-ahead-log database), STG_E_LOCKVIOLATION at once when another connection
    // holds a lock that keeps this one out. An exclusive store holds an exclusive transaction
    // from here to the end. A store with more than one name that is opened for writing (or
    // exclusively) is first replaced by a copy of its own, so that the other names keep it as it was.
    static HRESULT Open(const std::string& folder, StoreAccess access, std::unique_ptr<StoreDatabase>* store);
    // Puts a new, empty store in place of whatever the name held (a link at the name is replaced,
    // its target left alone) and opens it. The new file is complete before it takes the name, so
    // readers see either the old store or the new one. STG_E_LOCKVIOLATION, touching nothing,
    // while another connection holds a lock on the old store.
    static HRESULT Create(const std::string& folder, StoreAccess access, std::unique_ptr<StoreDatabase>* store);

    // Finishes the store (see Finish); a failed commit leaves the file as it was before the
    // additions.
    ~StoreDatabase();
    StoreDatabase(const StoreDatabase&) = delete;
    StoreDatabase& operator=(const StoreDatabase&) = delete;

    bool Writable() const { return access_.write; }
    // Whether entries were added since the last commit.
    bool Dirty() const { return dirty_; }

    // Adds or replaces the entry of `name` (the file name's bytes) with the picture (top row
    // first; E_INVALIDARG unless 1..kMaxEdge pixels each way). Inside one transaction that Commit
    // ends; STG_E_ACCESSDENIED for a read-only store.
    HRESULT Put(const std::string& name, std::optional<int64_t> stamp, const peekora::Picture& picture);
    // The entry's picture: STG_E_FILENOTFOUND when the name has none, HRESULT_FROM_WIN32(
    // ERROR_INVALID_DATA) when its row is damaged (wrong types, size out of range, pixels that do
    // not inflate to exactly the picture).
    HRESULT Get(const std::string& name, peekora::Picture* picture);
    // S_OK with the stored stamp (none when the row has none) when the name has an entry, S_FALSE
    // when not.
    HRESULT Find(const std::string& name, std::optional<int64_t>* stamp);
    // Makes the additions so far durable, atomically; an exclusive store stays exclusive.
    HRESULT Commit();
    // Commits as Commit does and ends the store's transaction, leaving only the connection to close.
    HRESULT Finish();

private:
    using Connection = peekora::SqliteConnection;

    StoreDatabase(Connection connection, StoreAccess access) : db_(std::move(connection)), access_(access) {}
    HRESULT Begin();
    HRESULT CommitTransaction();

    Connection db_;
    StoreAccess access_;
    bool inTransaction_ = false;
    bool dirty_ = false;
};

}  // namespace imagestore
