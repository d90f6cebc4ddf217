/*
 * Lends out one prepared statement for a single use: bind parameters numbered from 1, call Step
 * for each row, then read columns numbered from 0 while Step's last answer was true. The
 * destructor resets the statement and clears its bindings but does not finalize it, since the
 * connection's cache owns it. Parameters left unbound are therefore NULL at the next use.
 */
#pragma once
// A prepared statement of a connection's cache, bound and stepped with errors turned
// into StorageError; reset when the holder is done, so the cache can hand it out again.

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "server/storage.h"

namespace quellor::server {

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  ~SqliteStatement() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Each Bind returns the statement for chaining and must come before the first Step, as SQLite
  // refuses to bind a statement that is running.
  SqliteStatement& Bind(int i, int64_t v) { return Check(sqlite3_bind_int64(stmt_, i, v)); }
  SqliteStatement& Bind(int i, int v) { return Bind(i, static_cast<int64_t>(v)); }
  SqliteStatement& Bind(int i, double v) { return Check(sqlite3_bind_double(stmt_, i, v)); }
  SqliteStatement& Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so v may be a temporary.
    return Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  SqliteStatement& BindBlob(int i, const std::string& v) {
    return Check(sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  SqliteStatement& BindNull(int i) { return Check(sqlite3_bind_null(stmt_, i)); }

  // True while a row is there.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  void Run() {
    while (Step()) {
    }
  }

  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  double Real(int col) const { return sqlite3_column_double(stmt_, col); }
  bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::string Text(int col) const {
    // Read as a blob with its length, so that zero bytes survive; the pointer is null for NULL and
    // for an empty blob, and both become an empty string.
    const auto* p = sqlite3_column_blob(stmt_, col);
    const int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }

 private:
  SqliteStatement& Check(int rc) {
    if (rc != SQLITE_OK) throw StorageError(std::string("sqlite bind: ") + sqlite3_errmsg(db_));
    return *this;
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

}  // namespace quellor::server
