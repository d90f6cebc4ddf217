/*
 * Holds the schema as an ordered array of SQL scripts and hands it out as a span.
 * SqliteStorage::Open takes the file's user_version as the index of the first script still to run,
 * runs the rest inside one transaction and sets user_version after each, so a file at version 2
 * gets the scripts at index 2 and 3 and ends at version 4. A file that has passed a script does
 * not run it again: a change to the schema therefore goes in as a new script at the end, because
 * an edit, a removal or a new order would leave older files different from new ones. A column
 * added NOT NULL to a table that already exists needs a default, as SQLite refuses it otherwise.
 */
#include "server/sqlite_migrations.h"

namespace quellor::server {
namespace {

// Each entry brings the schema from the version before it to its own number (index + 1).
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE players(
  id INTEGER PRIMARY KEY,
  nickname TEXT NOT NULL,
  image_name TEXT NOT NULL DEFAULT '',
  os TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '',
  hints INTEGER NOT NULL DEFAULT 0,
  admin INTEGER NOT NULL DEFAULT 0,
  remove_ad_flag INTEGER NOT NULL DEFAULT 0,
  remove_ad_time INTEGER NOT NULL DEFAULT 0,
  remove_ad_day INTEGER NOT NULL DEFAULT 0,
  login_name TEXT COLLATE NOCASE UNIQUE,
  key_hash TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  login_at INTEGER NOT NULL,
  free_hint_day INTEGER NOT NULL DEFAULT 0,
  free_hint_count INTEGER NOT NULL DEFAULT 0,
  stars_total INTEGER NOT NULL DEFAULT 0,
  level_top INTEGER NOT NULL DEFAULT 0,
  time_total REAL NOT NULL DEFAULT 0,
  level_reach_at INTEGER NOT NULL,
  wins INTEGER NOT NULL DEFAULT 0,
  win_time REAL NOT NULL DEFAULT 0,
  win_reach_at INTEGER NOT NULL,
  cleared_count INTEGER NOT NULL DEFAULT 0);
CREATE TABLE devices(
  device_id TEXT PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id));
CREATE TABLE sessions(
  digest TEXT PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id),
  device_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  last_seen INTEGER NOT NULL);
CREATE INDEX sessions_device ON sessions(device_id);
CREATE TABLE progress(
  player_id INTEGER NOT NULL REFERENCES players(id),
  level INTEGER NOT NULL,
  stars INTEGER NOT NULL,
  best_time REAL NOT NULL,
  won INTEGER NOT NULL,
  PRIMARY KEY(player_id, level)) WITHOUT ROWID;
CREATE TABLE records(
  player_id INTEGER NOT NULL REFERENCES players(id),
  level INTEGER NOT NULL,
  game_data TEXT NOT NULL,
  play_time REAL NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY(player_id, level));
CREATE INDEX records_level ON records(level, updated_at DESC);
CREATE TABLE tickets(
  id INTEGER PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id),
  level INTEGER NOT NULL,
  challenger_id INTEGER NOT NULL,
  state INTEGER NOT NULL,
  issued_at INTEGER NOT NULL);
CREATE INDEX tickets_player_level ON tickets(player_id, level);
CREATE TABLE login_failures(
  key TEXT PRIMARY KEY,
  count INTEGER NOT NULL,
  window_start INTEGER NOT NULL,
  locked_until INTEGER NOT NULL,
  lock_level INTEGER NOT NULL);
CREATE TABLE forget_requests(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  player_id INTEGER NOT NULL,
  address TEXT NOT NULL,
  requested_at INTEGER NOT NULL);
CREATE INDEX forget_requests_address ON forget_requests(address, requested_at);
CREATE TABLE pictures(
  name TEXT PRIMARY KEY,
  png BLOB NOT NULL,
  created_at INTEGER NOT NULL);
)sql",
    R"sql(
CREATE TABLE challenge_wins(
  player_id INTEGER NOT NULL REFERENCES players(id),
  level INTEGER NOT NULL,
  challenger_id INTEGER NOT NULL,
  PRIMARY KEY(player_id, level, challenger_id)) WITHOUT ROWID;
)sql",
    R"sql(
ALTER TABLE tickets ADD COLUMN shuffles INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tickets ADD COLUMN bombers INTEGER NOT NULL DEFAULT 0;
CREATE TABLE reset_tokens(
  digest TEXT PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id),
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER NOT NULL DEFAULT 0);
CREATE INDEX reset_tokens_player ON reset_tokens(player_id, created_at);
)sql",
    R"sql(
CREATE TABLE request_replies(
  player_id INTEGER NOT NULL REFERENCES players(id),
  request_id TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  reply BLOB,
  PRIMARY KEY(player_id, request_id)) WITHOUT ROWID;
CREATE INDEX request_replies_started ON request_replies(started_at);
)sql",
};

}  // namespace

// The span takes its length from the array's type, and LatestSchemaVersion is that length, so a
// script appended above raises the latest version with no other change. It points at static
// storage and stays valid for the life of the process.
std::span<const char* const> SqliteMigrations() { return kMigrations; }

}  // namespace quellor::server
