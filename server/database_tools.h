#pragma once
// The operators' tools on a database: a consistent copy of a live SQLite file, and a
// check of a database's schema and integrity. Each answers in lines fit to print.

#include <string>
#include <vector>

namespace quellor::server {

struct ToolResult {
  bool ok = false;
  std::vector<std::string> lines;  // what was found or done; on failure, why
};

// Copies the SQLite database at source to dest (a new file) with SQLite's online backup,
// in one read transaction: a server writing meanwhile is not held up, and the copy is
// the database as of one moment. The copy is a single file (no -wal), checked before it
// takes dest's name.
ToolResult BackupSqlite(const std::string& source, const std::string& dest);

// The schema version, that every table and index of the current schema is there, and
// SQLite's integrity and foreign-key checks.
ToolResult CheckSqlite(const std::string& path);

// The same of a PostgreSQL database (postgres://...): its schema version and every table
// and index of the current schema (PostgreSQL keeps its own pages whole).
ToolResult CheckPostgres(const std::string& url);

// The pg_dump command that backs up a PostgreSQL database given as postgres://... ,
// quoted for a POSIX shell and without the URL's password (pg_dump takes it from
// ~/.pgpass or PGPASSWORD).
std::string PgDumpCommand(const std::string& postgres_url, const std::string& dest);

}  // namespace quellor::server
