#pragma once
// The SQLite schema, as the steps that bring a file from each version to the next.

#include <span>

namespace quellor::server {

// Entry i brings the schema from version i to version i + 1 (PRAGMA user_version).
std::span<const char* const> SqliteMigrations();

}  // namespace quellor::server
