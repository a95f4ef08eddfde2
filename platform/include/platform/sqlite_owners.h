// Owners of SQLite connections and statements, for the runtime's registry, the engine's
// second-level cache and the image store alike. Include only where SQLite's header is available.
#pragma once

#include <sqlite3.h>

#include <memory>

namespace peekora {

// sqlite3_close_v2: a connection closed while a statement of it is still open is closed when that
// statement is finalized, rather than refused and leaked. SQLite hands out a connection even when
// the open fails, so the owner takes it either way.
struct SqliteConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteConnectionCloser>;

struct SqliteStatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

}  // namespace peekora
