#include "server/database_tools.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "server/pg_migrations.h"
#include "server/pg_storage.h"
#include "server/sqlite_migrations.h"
#include "server/sqlite_storage.h"

namespace quellor::server {
namespace {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, Closer>;

Db OpenFile(const std::string& path, int flags, std::string* error) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) {
    *error = "cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    return nullptr;
  }
  sqlite3_busy_timeout(raw, 10000);
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

// Every row's first column of a query, as text; false with SQLite's message.
bool Column(sqlite3* db, const char* sql, std::vector<std::string>* out, std::string* error) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> s(raw, sqlite3_finalize);
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(raw, 0);
    out->emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  if (rc != SQLITE_DONE) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  return true;
}

std::string First(sqlite3* db, const char* sql, std::string* error) {
  std::vector<std::string> rows;
  if (!Column(db, sql, &rows, error)) return {};
  return rows.empty() ? std::string() : rows.front();
}

// Names of the tables and indexes the current schema makes (SQLite's own excluded).
std::set<std::string> SchemaNames(sqlite3* db, std::string* error) {
  std::vector<std::string> rows;
  Column(db, "SELECT type || ' ' || name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' ORDER BY 1", &rows,
         error);
  return {rows.begin(), rows.end()};
}

// The integrity, foreign-key and schema findings on an open database; ok when all agree.
bool Examine(sqlite3* db, ToolResult* r) {
  std::string error;
  const int version = std::stoi("0" + First(db, "PRAGMA user_version", &error));
  if (!error.empty()) {
    r->lines.push_back("not readable as a database: " + error);
    return false;
  }
  bool ok = true;
  const auto present = SchemaNames(db, &error);
  const int latest = SqliteStorage::LatestSchemaVersion();
  if (version == 0) {
    r->lines.push_back("no Quellor schema (schema version 0, " + std::to_string(present.size()) + " tables and indexes)");
    ok = false;
  } else if (version > latest) {
    r->lines.push_back("schema version " + std::to_string(version) + " is newer than this server's " +
                       std::to_string(latest) + ": use the server that wrote it");
    ok = false;
  } else if (version < latest) {
    r->lines.push_back("schema version " + std::to_string(version) + "; this server brings it to " +
                       std::to_string(latest) + " when it starts on it");
  } else {
    // What the migrations make on an empty database is what the file must have.
    std::string made_error;
    Db fresh = OpenFile(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &made_error);
    for (const char* step : SqliteMigrations())
      if (fresh) sqlite3_exec(fresh.get(), step, nullptr, nullptr, nullptr);
    size_t missing = 0;
    for (const auto& name : fresh ? SchemaNames(fresh.get(), &made_error) : std::set<std::string>{})
      if (!present.count(name)) {
        r->lines.push_back("missing: " + name);
        ++missing;
      }
    if (missing) ok = false;
    else r->lines.push_back("schema version " + std::to_string(version) + ", every table and index present");
  }
  std::vector<std::string> integrity;
  if (!Column(db, "PRAGMA integrity_check(20)", &integrity, &error)) {
    r->lines.push_back("integrity check failed: " + error);
    return false;
  }
  if (integrity.size() == 1 && integrity[0] == "ok") {
    r->lines.push_back("integrity ok");
  } else {
    for (const auto& line : integrity) r->lines.push_back("integrity: " + line);
    ok = false;
  }
  std::vector<std::string> orphans;
  if (Column(db, "PRAGMA foreign_key_check", &orphans, &error) && !orphans.empty()) {
    r->lines.push_back(std::to_string(orphans.size()) + " rows refer to rows that are not there (foreign keys)");
    ok = false;
  }
  if (version > 0) {
    const std::string players = First(db, "SELECT count(*) FROM players", &error);
    if (!players.empty()) r->lines.push_back(players + " players");
  }
  return ok;
}

std::string AsLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

ToolResult Fail(std::string line) {
  ToolResult r;
  r.lines.push_back(std::move(line));
  return r;
}

}  // namespace

ToolResult BackupSqlite(const std::string& source, const std::string& dest) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source, ec)) return Fail("no database at " + source);
  if (std::filesystem::exists(dest, ec)) return Fail(dest + " exists already: name a new file");
  std::string error;
  // Read-write but never created: the source's -shm is shared with the running server.
  Db from = OpenFile(source, SQLITE_OPEN_READWRITE, &error);
  if (!from) return Fail(error);
  const std::string partial = dest + ".partial";
  std::filesystem::remove(partial, ec);
  Db to = OpenFile(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
  if (!to) return Fail(error);
  auto drop_partial = [&](std::string why) {
    to.reset();
    std::filesystem::remove(partial, ec);
    return Fail(std::move(why));
  };
  sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
  if (!backup) return drop_partial(std::string("backup: ") + sqlite3_errmsg(to.get()));
  // All pages in one step: one read transaction, so one moment's database. A writer's
  // lock only delays the start (WAL readers and writers do not wait for each other).
  int rc;
  for (int tries = 0; (rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED; ++tries) {
    if (tries == 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return drop_partial(std::string("backup: ") + sqlite3_errstr(rc));
  from.reset();
  // One self-contained file: the copy leaves WAL mode (its -wal is folded in).
  if (First(to.get(), "PRAGMA journal_mode = DELETE", &error) != "delete")
    return drop_partial("backup: cannot leave WAL mode: " + error);
  ToolResult r;
  if (!Examine(to.get(), &r)) {
    auto failed = drop_partial("backup: the copy does not check out:");
    failed.lines.insert(failed.lines.end(), r.lines.begin(), r.lines.end());
    return failed;
  }
  to.reset();
  std::filesystem::rename(partial, dest, ec);
  if (ec) return drop_partial("cannot name the copy " + dest + ": " + ec.message());
  r.ok = true;
  r.lines.insert(r.lines.begin(), "backed up " + source + " to " + dest);
  return r;
}

ToolResult CheckSqlite(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return Fail("no database at " + path);
  if (std::filesystem::file_size(path, ec) == 0) return Fail(path + " is empty: not a database");
  std::string error;
  Db db = OpenFile(path, SQLITE_OPEN_READWRITE, &error);
  if (!db) return Fail(error);
  ToolResult r;
  r.ok = Examine(db.get(), &r);
  return r;
}

ToolResult CheckPostgres(const std::string& url) {
  std::unique_ptr<PGconn, void (*)(PGconn*)> conn(PQconnectdb(url.c_str()), PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK)
    return Fail(std::string("cannot connect: ") + PQerrorMessage(conn.get()));  // libpq never shows the password
  // Every row's first column of a query; false with the server's message.
  auto column = [&](const char* sql, std::vector<std::string>* out, std::string* error) {
    std::unique_ptr<PGresult, void (*)(PGresult*)> r(PQexec(conn.get(), sql), PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
      *error = PQresultErrorMessage(r.get());
      return false;
    }
    for (int i = 0; i < PQntuples(r.get()); ++i) out->emplace_back(PQgetvalue(r.get(), i, 0));
    return true;
  };
  ToolResult r;
  std::vector<std::string> rows;
  std::string error;
  if (!column("SELECT version FROM schema_version", &rows, &error) || rows.empty())
    return Fail("no Quellor schema (no schema version in this database)");
  const int version = std::stoi("0" + rows.front());
  const int latest = PgStorage::LatestSchemaVersion();
  bool ok = true;
  if (version > latest) {
    r.lines.push_back("schema version " + std::to_string(version) + " is newer than this server's " +
                      std::to_string(latest) + ": use the server that wrote it");
    ok = false;
  } else if (version < latest) {
    r.lines.push_back("schema version " + std::to_string(version) + "; this server brings it to " +
                      std::to_string(latest) + " when it starts on it");
  } else {
    // The tables and indexes the migrations leave, in their order: made, then maybe dropped.
    std::set<std::string> expected;
    const std::regex made(R"(CREATE\s+(?:UNIQUE\s+)?(TABLE|INDEX)\s+(?:IF\s+NOT\s+EXISTS\s+)?(\w+))", std::regex::icase);
    const std::regex dropped(R"(DROP\s+(TABLE|INDEX)\s+(?:IF\s+EXISTS\s+)?(\w+))", std::regex::icase);
    for (const char* step : PgMigrations()) {
      const std::string text = step;
      for (auto it = std::sregex_iterator(text.begin(), text.end(), made); it != std::sregex_iterator(); ++it)
        expected.insert(AsLower((*it)[1]) + " " + AsLower((*it)[2]));
      for (auto it = std::sregex_iterator(text.begin(), text.end(), dropped); it != std::sregex_iterator(); ++it)
        expected.erase(AsLower((*it)[1]) + " " + AsLower((*it)[2]));
    }
    std::vector<std::string> present_rows;
    if (!column("SELECT 'table ' || tablename FROM pg_tables WHERE schemaname = current_schema() "
                "UNION SELECT 'index ' || indexname FROM pg_indexes WHERE schemaname = current_schema()",
                &present_rows, &error))
      return Fail("cannot list the tables: " + error);
    const std::set<std::string> present(present_rows.begin(), present_rows.end());
    size_t missing = 0;
    for (const auto& name : expected)
      if (!present.count(name)) {
        r.lines.push_back("missing: " + name);
        ++missing;
      }
    if (missing) ok = false;
    else r.lines.push_back("schema version " + std::to_string(version) + ", every table and index present");
  }
  rows.clear();
  if (version > 0 && column("SELECT count(*) FROM players", &rows, &error) && !rows.empty())
    r.lines.push_back(rows.front() + " players");
  r.ok = ok;
  return r;
}

std::string PgDumpCommand(const std::string& postgres_url, const std::string& dest) {
  // postgres://USER:PASSWORD@HOST... : the password stays out of the printed line.
  std::string url = postgres_url;
  const size_t scheme = url.find("://");
  const size_t at = url.find('@', scheme == std::string::npos ? 0 : scheme + 3);
  if (scheme != std::string::npos && at != std::string::npos) {
    const size_t colon = url.find(':', scheme + 3);
    if (colon != std::string::npos && colon < at) url.erase(colon, at - colon);
  }
  auto quote = [](const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  return "pg_dump --format=custom --file=" + quote(dest) + " " + quote(url);
}

}  // namespace quellor::server
