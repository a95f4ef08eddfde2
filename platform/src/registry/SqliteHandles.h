// The registry's SQLite connection and statements (the runtime's owners) and a scoped statement use.
#pragma once

#include <sqlite3.h>

#include <string>

#include "platform/sqlite_owners.h"

namespace peekora::registry {

using Connection = SqliteConnection;
using Statement = SqliteStatement;

// Borrows a cached statement for one use: resets it and clears its bindings when the scope ends,
// so the next user starts clean and no read lock outlives the call.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~StatementUse() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    int Bind(int index, int64_t value) { return sqlite3_bind_int64(stmt_, index, value); }
    int Bind(int index, const std::string& text) {
        return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    int BindBlob(int index, const void* data, size_t size) {
        // A zero-length blob must still be a blob, not NULL: bind an empty non-null pointer.
        static const char kEmpty = 0;
        return sqlite3_bind_blob(stmt_, index, size ? data : &kEmpty, static_cast<int>(size), SQLITE_STATIC);
    }
    int Step() { return sqlite3_step(stmt_); }
    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
    }
    std::string Blob(int column) const {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
    }

private:
    sqlite3_stmt* stmt_;
};

}  // namespace peekora::registry
