// The second-level thumbnail cache: one SQLite database shared by every handler library,
// keyed by file name, edge, size and times. One object per lookup or store.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi.h"
#include "platform/sqlite_owners.h"

class L2Cache {
public:
    // "C:\Peekora" and "C:\Peekora\Peekora.cache", as native paths.
    static std::string FolderPath();
    static std::string DatabasePath();
    // Creates the cache folder (and its missing parents) readable by this user only; an
    // existing folder is left as it is (Open checks it). Nothing is created inside a folder
    // that Open would refuse.
    static void CreateFolder();

    L2Cache() = default;
    ~L2Cache() = default;  // finalizes the statement, then closes the connection
    L2Cache(const L2Cache&) = delete;
    L2Cache& operator=(const L2Cache&) = delete;

    // Opens the database read-write, creating the file when it is missing. Refuses a folder or
    // file that is a symbolic link, is not a folder / regular file, or belongs to another user.
    // Links above the cache folder are followed; where they lead must be a folder of this user
    // (or of the superuser).
    bool Open();
    // The reason the last open or step failed (the connection's own message when it has one).
    std::wstring ErrorText() const;

    // A new bitmap for the row with this key, or null (miss, damaged row, no connection).
    HBITMAP Lookup(const std::wstring& name, uint32_t cx, uint64_t size, int64_t creationTime,
                   int64_t modificationTime);
    // Writes (or replaces) the row for this key with the bitmap's structure and pixels. Silent.
    void Store(HBITMAP bitmap, const std::wstring& name, uint32_t cx, uint64_t size, int64_t creationTime,
               int64_t modificationTime);

private:
    bool Prepare(const char16_t* sql);
    bool BindKey(const std::wstring& name, uint32_t cx, uint64_t size, int64_t creationTime, int64_t modificationTime);

    // Declared first so that the statement is finalized before the connection closes.
    peekora::SqliteConnection connection;
    peekora::SqliteStatement statement;
    int lastResult = SQLITE_CANTOPEN;
    std::string refusal;  // why Open refused before SQLite was asked
};
