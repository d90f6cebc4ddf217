#pragma once
// The PostgreSQL schema: the same tables as the SQLite one, step by step, so that
// both databases are at the same version number for the same tables; versions past
// SQLite's change only what PostgreSQL keeps of its own (the rankings' blocks).

#include <span>

namespace quellor::server {

// Entry i brings the schema from version i to version i + 1 (table schema_version).
std::span<const char* const> PgMigrations();

}  // namespace quellor::server
