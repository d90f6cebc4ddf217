/*
 * Implements the storage interface on SQLite with a pool of connections, each running one
 * transaction at a time. A read takes a connection, begins its transaction at the first statement
 * and may be answered from the player cache. Writes pass through the batcher to RunBatch, which
 * runs each work under a savepoint of one shared transaction. What a work changes is gathered in
 * Changes and reaches the ranking index and the cache only after the commit; until then a writer's
 * rank positions and player count add those changes to the committed index. Open brings the schema
 * up to date and starts the loading of the index, and until that is ready ranks are counted in
 * SQL.
 */
#include "server/sqlite_storage.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "common/debug_log.h"
#include "server/player_cache.h"
#include "server/ranking_index.h"
#include "server/sqlite_migrations.h"
#include "server/sqlite_statement.h"
#include "server/write_batcher.h"

namespace quellor::server {
namespace {

using SqlValue = std::variant<int64_t, double>;

// ReadPlayer reads these by position, from id at 0 to cleared_count at 23, so a column put in the
// middle shifts the numbers after it there. A NULL login_name comes out as an empty string, the
// reverse of what BindPlayer stores.
constexpr const char* kPlayerColumns =
    "id, nickname, image_name, os, country, hints, admin, remove_ad_flag, remove_ad_time, "
    "remove_ad_day, COALESCE(login_name, ''), key_hash, created_at, login_at, free_hint_day, "
    "free_hint_count, stars_total, level_top, time_total, level_reach_at, wins, win_time, "
    "win_reach_at, cleared_count";


// The statement must stand on a row of a SELECT of kPlayerColumns. As id takes column 0 and
// parameters count from 1, every other field has the same number here as in BindPlayer: hints is 5
// in both, cleared_count 23 in both.
Player ReadPlayer(const SqliteStatement& s) {
  Player p;
  p.id = s.Int(0);
  p.nickname = s.Text(1);
  p.image_name = s.Text(2);
  p.os = s.Text(3);
  p.country = s.Text(4);
  p.hints = static_cast<int>(s.Int(5));
  p.admin = s.Int(6) != 0;
  p.remove_ad_flag = static_cast<int>(s.Int(7));
  p.remove_ad_time = s.Int(8);
  p.remove_ad_day = static_cast<int>(s.Int(9));
  p.login_name = s.Text(10);
  p.key_hash = s.Text(11);
  p.created_at = s.Int(12);
  p.login_at = s.Int(13);
  p.free_hint_day = s.Int(14);
  p.free_hint_count = static_cast<int>(s.Int(15));
  p.stars_total = static_cast<int>(s.Int(16));
  p.level_top = static_cast<int>(s.Int(17));
  p.time_total = s.Real(18);
  p.level_reach_at = s.Int(19);
  p.wins = static_cast<int>(s.Int(20));
  p.win_time = s.Real(21);
  p.win_reach_at = s.Int(22);
  p.cleared_count = static_cast<int>(s.Int(23));
  return p;
}

}  // namespace

// What a command's work changed beside the database. Nobody else sees it before the
// commit: the rankings and the cache take it only once the commit has succeeded, and
// a rollback just drops it.
struct Changes {
  std::unordered_map<int64_t, Player> written;  // the latest row of each player written
  // Players whose progress was written. An id is added at each PutProgress, so it may be here more
  // than once.
  std::vector<int64_t> pages_changed;

  // Call only after a successful COMMIT. The pointers passed to PutAll lead into written itself,
  // which is why the map is emptied last. The object is then ready for use again.
  void Committed(RankingIndex& ranking, PlayerCache& cache) {
    std::vector<const Player*> rows;
    rows.reserve(written.size());
    for (const auto& [id, row] : written) rows.push_back(&row);
    ranking.PutAll(rows);
    for (const auto& [id, row] : written) cache.Put(row);
    for (const int64_t id : pages_changed) cache.ForgetPages(id);
    *this = {};
  }
  // Adds a later work's changes, which win where both wrote.
  void Add(Changes&& later) {
    // The later row replaces the earlier one whole: if one work leaves player 7 with 3 hints and
    // the next leaves 5, only the row with 5 remains.
    for (auto& [id, row] : later.written) written[id] = std::move(row);
    pages_changed.insert(pages_changed.end(), later.pages_changed.begin(), later.pages_changed.end());
    // The source is the connection's own Changes, which the batch's next work fills. A moved-from
    // map has no defined content, so it is set back to empty.
    later = {};
  }
};

// One SQLite connection with its prepared statements and the state of the transaction on it. Only
// the thread that acquired it from the pool may use it. Run and RunBatch set writing before the
// work starts and empty changes and in_tx before the connection goes back. The storage methods
// reach their statements through Prepare, which makes sure a transaction is open.
struct SqliteStorage::Connection : public StorageTx {
  sqlite3* db = nullptr;
  // The rankings' order and the cached rows, as committed. A writer sees them with its
  // batch's changes laid over (writers take turns, so the batch is the only one).
  RankingIndex* ranking = nullptr;
  PlayerCache* cache = nullptr;
  Changes changes;                  // of the running work
  const Changes* batch = nullptr;   // of the batch's works before it that succeeded
  PlayerCache::GenerationCounts start_generations{};  // the cache's, when a read transaction began
  bool writing = false;
  // A read transaction begins at its first statement: one answered from memory
  // takes no database lock at all.
  bool in_tx = false;

  void Begin() {
    // Before the snapshot: a write committed after it has bumped its shard by the
    // time a fill of what this transaction read is checked.
    if (!writing) start_generations = cache->Generations();
    // IMMEDIATE takes the write lock at once. With a plain BEGIN a batch could read first and then
    // fail at its first write, because another process had committed after its snapshot.
    PrepareRaw(writing ? "BEGIN IMMEDIATE" : "BEGIN").Run();
    // Set only once BEGIN has succeeded, so that a failed one leaves nothing to commit or roll
    // back.
    in_tx = true;
  }

  // Each player row the batch wrote and the committed index does not hold yet.
  template <class F>
  void ForEachPending(F&& f) const {
    // The running work's rows go first and hide the batch's older row of the same player, so f
    // sees each player once, with the latest row.
    for (const auto& [id, row] : changes.written) f(row);
    if (batch)
      for (const auto& [id, row] : batch->written)
        if (!changes.written.count(id)) f(row);
  }

  // Players strictly ahead of p, counting the batch's writes as done.
  template <class TKeyOf>
  int64_t Position(const Player& p, int64_t committed, TKeyOf key_of) const {
    // For a reader the committed count is already the answer.
    if (!writing) return committed;
    // A smaller key is further ahead. Each pending row moves the count by taking away the player's
    // committed entry if that was ahead and adding the new one if it is. With 10 committed ahead,
    // a player who was behind p and has now passed it makes 11, while one who was ahead and still
    // is goes down and up again, leaving 10.
    const auto key = key_of(RankingIndex::EntryOf(p));
    ForEachPending([&](const Player& row) {
      // p's own old entry is taken off as well when it was ahead of the figures asked about, as
      // after a fall in rank. Its new row is not added below, since nobody is ahead of himself.
      if (const auto old = ranking->Find(row.id); old && key_of(*old) < key) --committed;
      if (row.id != p.id && key_of(RankingIndex::EntryOf(row)) < key) ++committed;
    });
    return committed;
  }

  // Keyed by the statement's text; the texts are literals or statics that outlive it.
  std::unordered_map<std::string_view, sqlite3_stmt*> statements;

  ~Connection() override {
    // Statements go before the connection: sqlite3_close refuses to close while one is left
    // unfinalized.
    for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
    if (db) sqlite3_close(db);
  }

  // Runs every statement in the text, which the migration scripts need, whereas PrepareRaw would
  // compile only the first. Nothing is cached and rows are dropped.
  void Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      // Copied before SQLite's buffer is freed, because the exception outlives it.
      std::string text = message ? message : "unknown";
      sqlite3_free(message);
      throw StorageError("sqlite: " + text);
    }
  }

  // The lazy start of the transaction. Begin itself must go through PrepareRaw: in_tx is still
  // false at that point, and calling this would recurse without end.
  SqliteStatement Prepare(std::string_view sql) {
    if (!in_tx) Begin();
    return PrepareRaw(sql);
  }

  // Outside any transaction: for the transaction's own statements and for set-up.
  SqliteStatement PrepareRaw(std::string_view sql) {
    auto it = statements.find(sql);
    if (it == statements.end()) {
      sqlite3_stmt* stmt = nullptr;
      // The length is passed along because a string_view need not end in a zero byte.
      if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                             &stmt, nullptr) != SQLITE_OK)
        throw StorageError(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
      it = statements.emplace(sql, stmt).first;
    }
    // Two live SqliteStatement objects for the same text share one sqlite3_stmt, and the end of
    // either resets both. A caller must finish one use of a text before it prepares the same text
    // again.
    return SqliteStatement(db, it->second);
  }

  // Returns nothing for an unknown id, and that answer is not cached. A reader's hit needs no
  // statement, so it leaves the transaction unopened if it was not open yet.
  std::optional<Player> FindPlayer(int64_t id) override {
    // Writers read the row itself: what they write back never rests on the cache.
    if (!writing) {
      if (auto cached = cache->Find(id)) return cached;
    }
    static const std::string sql = std::string("SELECT ") + kPlayerColumns + " FROM players WHERE id = ?1";
    auto s = Prepare(sql);
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    Player p = ReadPlayer(s);
    // A writer's snapshot is the newest there is: writers of this process take turns.
    // A writer's read may show an earlier work of its batch, not committed yet.
    if (!writing) cache->Fill(p, start_generations);
    return p;
  }

  std::optional<int64_t> FindPlayerByDevice(const std::string& device_id) override {
    auto s = Prepare("SELECT player_id FROM devices WHERE device_id = ?1");
    s.Bind(1, device_id);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
  }

  // The column's NOCASE collation decides the match, so Anna finds anna, for ASCII letters only.
  // The cache is neither asked nor filled here.
  std::optional<Player> FindPlayerByLoginName(const std::string& name) override {
    // Players without a login name are stored with NULL, so an empty name could match nobody.
    if (name.empty()) return std::nullopt;
    static const std::string sql = std::string("SELECT ") + kPlayerColumns + " FROM players WHERE login_name = ?1";
    auto s = Prepare(sql);
    s.Bind(1, name);
    if (!s.Step()) return std::nullopt;
    return ReadPlayer(s);
  }

  // Fills parameters 1 to 23 in the order that both CreatePlayer and UpdatePlayer write them;
  // UpdatePlayer binds the id as 24 itself. A new column has to be added to both statements, here,
  // in kPlayerColumns and in ReadPlayer.
  void BindPlayer(SqliteStatement& s, const Player& p) {
    s.Bind(1, p.nickname).Bind(2, p.image_name).Bind(3, p.os).Bind(4, p.country).Bind(5, p.hints);
    s.Bind(6, p.admin ? 1 : 0).Bind(7, p.remove_ad_flag).Bind(8, p.remove_ad_time).Bind(9, p.remove_ad_day);
    // The column is UNIQUE, and SQLite lets any number of NULLs stand beside each other but only
    // one empty string. Stored as text, the second player without a login name would be refused.
    if (p.login_name.empty()) s.BindNull(10); else s.Bind(10, p.login_name);
    s.Bind(11, p.key_hash).Bind(12, p.created_at).Bind(13, p.login_at).Bind(14, p.free_hint_day);
    s.Bind(15, p.free_hint_count).Bind(16, p.stars_total).Bind(17, p.level_top).Bind(18, p.time_total);
    s.Bind(19, p.level_reach_at).Bind(20, p.wins).Bind(21, p.win_time).Bind(22, p.win_reach_at);
    s.Bind(23, p.cleared_count);
  }

  // The id in p is ignored: SQLite assigns one, and the row with that id goes into changes so that
  // counts and positions later in the batch include the new player.
  int64_t CreatePlayer(const Player& p) override {
    auto s = Prepare(
        "INSERT INTO players(nickname, image_name, os, country, hints, admin, remove_ad_flag, "
        "remove_ad_time, remove_ad_day, login_name, key_hash, created_at, login_at, free_hint_day, "
        "free_hint_count, stars_total, level_top, time_total, level_reach_at, wins, win_time, "
        "win_reach_at, cleared_count) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
        "?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23)");
    BindPlayer(s, p);
    s.Run();
    Player created = p;
    // Read straight after the insert, since a later insert on this connection could replace the
    // value.
    created.id = sqlite3_last_insert_rowid(db);
    changes.written[created.id] = created;
    return created.id;
  }

  // Writes every column, so p has to be the whole row, read in this same transaction, or another
  // work's changes to the other fields are overwritten.
  void UpdatePlayer(const Player& p) override {
    auto s = Prepare(
        "UPDATE players SET nickname = ?1, image_name = ?2, os = ?3, country = ?4, hints = ?5, "
        "admin = ?6, remove_ad_flag = ?7, remove_ad_time = ?8, remove_ad_day = ?9, login_name = ?10, "
        "key_hash = ?11, created_at = ?12, login_at = ?13, free_hint_day = ?14, free_hint_count = ?15, "
        "stars_total = ?16, level_top = ?17, time_total = ?18, level_reach_at = ?19, wins = ?20, "
        "win_time = ?21, win_reach_at = ?22, cleared_count = ?23 WHERE id = ?24");
    BindPlayer(s, p);
    s.Bind(24, p.id);
    s.Run();
    // SQLite counts matched rows, even when no value differs. An id that does not exist gives 0
    // and must not reach the index or the cache as a player.
    if (sqlite3_changes(db) > 0) changes.written[p.id] = p;
  }

  // A device belongs to one player at a time, and linking it again moves it. A player may have
  // several devices.
  void LinkDevice(const std::string& device_id, int64_t player_id) override {
    auto s = Prepare(
        "INSERT INTO devices(device_id, player_id) VALUES(?1, ?2) "
        "ON CONFLICT(device_id) DO UPDATE SET player_id = excluded.player_id");
    s.Bind(1, device_id).Bind(2, player_id);
    s.Run();
  }

  // A device holds one session, so its earlier ones end here. Their digests are returned for the
  // caller to drop from the session cache once the write has committed. A digest that another
  // device's session already has breaks the primary key and throws.
  std::vector<std::string> CreateSession(const std::string& digest, const SessionRow& row) override {
    std::vector<std::string> ended;
    {
      // The digests are collected before the DELETE, after which they could no longer be read.
      auto f = Prepare("SELECT digest FROM sessions WHERE device_id = ?1");
      f.Bind(1, row.device_id);
      while (f.Step()) ended.push_back(f.Text(0));
    }
    {
      auto d = Prepare("DELETE FROM sessions WHERE device_id = ?1");
      d.Bind(1, row.device_id);
      d.Run();
    }
    auto s = Prepare(
        "INSERT INTO sessions(digest, player_id, device_id, created_at, last_seen) "
        "VALUES(?1, ?2, ?3, ?4, ?5)");
    s.Bind(1, digest).Bind(2, row.player_id).Bind(3, row.device_id).Bind(4, row.created_at);
    s.Bind(5, row.last_seen);
    s.Run();
    return ended;
  }

  std::optional<SessionRow> FindSession(const std::string& digest) override {
    auto s = Prepare(
        "SELECT player_id, device_id, created_at, last_seen FROM sessions WHERE digest = ?1");
    s.Bind(1, digest);
    if (!s.Step()) return std::nullopt;
    return SessionRow{s.Int(0), s.Text(1), s.Int(2), s.Int(3)};
  }

  // An UPDATE only, so a session that has ended meanwhile is not brought back; an unknown digest
  // changes nothing.
  void TouchSession(const std::string& digest, int64_t now) override {
    auto s = Prepare("UPDATE sessions SET last_seen = ?2 WHERE digest = ?1");
    s.Bind(1, digest).Bind(2, now);
    s.Run();
  }

  // Leaves the new token as the player's only one that can still be used, while older rows stay
  // for a time so that CountResetTokens can count them.
  void PutResetToken(const std::string& digest, int64_t player_id, int64_t now, int64_t expires_at) override {
    {
      // With now at 100000, rows created before 13600 are deleted, for all players.
      // CountResetTokens therefore cannot look further back than 86400 before the latest token put
      // in.
      auto d = Prepare("DELETE FROM reset_tokens WHERE created_at < ?1");
      d.Bind(1, now - 86400);
      d.Run();
    }
    {
      // Earlier tokens are ended and not deleted: FindResetToken wants expires_at above now, which
      // 0 fails, and the rows still count.
      auto e = Prepare("UPDATE reset_tokens SET expires_at = 0 WHERE player_id = ?1");
      e.Bind(1, player_id);
      e.Run();
    }
    auto s = Prepare("INSERT INTO reset_tokens(digest, player_id, created_at, expires_at) VALUES(?1, ?2, ?3, ?4)");
    s.Bind(1, digest).Bind(2, player_id).Bind(3, now).Bind(4, expires_at);
    s.Run();
  }

  // Counts used and expired tokens too, with since itself included.
  int64_t CountResetTokens(int64_t player_id, int64_t since) override {
    auto s = Prepare("SELECT COUNT(*) FROM reset_tokens WHERE player_id = ?1 AND created_at >= ?2");
    s.Bind(1, player_id).Bind(2, since);
    return s.Step() ? s.Int(0) : 0;
  }

  // A token is already refused at the moment now equals expires_at. Looking it up does not use it
  // up.
  std::optional<int64_t> FindResetToken(const std::string& digest, int64_t now) override {
    auto s = Prepare("SELECT player_id FROM reset_tokens WHERE digest = ?1 AND used_at = 0 AND expires_at > ?2");
    s.Bind(1, digest).Bind(2, now);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
  }

  // The player is read first because the UPDATE gives back only a count of rows. Both run in the
  // same transaction, so a later work of the batch finds used_at set and gets nothing.
  std::optional<int64_t> UseResetToken(const std::string& digest, int64_t now) override {
    auto player = FindResetToken(digest, now);
    if (!player) return std::nullopt;
    auto s = Prepare("UPDATE reset_tokens SET used_at = ?2 WHERE digest = ?1 AND used_at = 0");
    s.Bind(1, digest).Bind(2, now);
    s.Run();
    // Exactly one row changes when this call is the one that marks the token.
    if (sqlite3_changes(db) != 1) return std::nullopt;
    return player;
  }

  // Collects the digests before deleting, as CreateSession does, so that the caller can forget
  // them after the commit. The list is empty when the player has no session.
  std::vector<std::string> DeleteSessionsOf(int64_t player_id) override {
    std::vector<std::string> ended;
    {
      auto f = Prepare("SELECT digest FROM sessions WHERE player_id = ?1");
      f.Bind(1, player_id);
      while (f.Step()) ended.push_back(f.Text(0));
    }
    auto d = Prepare("DELETE FROM sessions WHERE player_id = ?1");
    d.Bind(1, player_id);
    d.Run();
    return ended;
  }

  // Sessions are kept in their own table and go on until DeleteSessionsOf ends them.
  void UnlinkDevices(int64_t player_id) override {
    auto d = Prepare("DELETE FROM devices WHERE player_id = ?1");
    d.Bind(1, player_id);
    d.Run();
  }

  void DeleteSession(const std::string& digest) override {
    auto s = Prepare("DELETE FROM sessions WHERE digest = ?1");
    s.Bind(1, digest);
    s.Run();
  }

  std::optional<LevelProgress> GetProgress(int64_t player_id, int level) override {
    auto s = Prepare(
        "SELECT level, stars, best_time, won FROM progress WHERE player_id = ?1 AND level = ?2");
    s.Bind(1, player_id).Bind(2, level);
    if (!s.Step()) return std::nullopt;
    return LevelProgress{static_cast<int>(s.Int(0)), static_cast<int>(s.Int(1)), s.Real(2), s.Int(3) != 0};
  }

  // Both ends are included. Levels without a row are left out, and from above to gives an empty
  // list.
  std::vector<LevelProgress> ProgressRange(int64_t player_id, int from, int to) override {
    auto s = Prepare(
        "SELECT level, stars, best_time, won FROM progress WHERE player_id = ?1 AND level BETWEEN ?2 "
        "AND ?3 ORDER BY level");
    s.Bind(1, player_id).Bind(2, from).Bind(3, to);
    std::vector<LevelProgress> out;
    while (s.Step())
      out.push_back({static_cast<int>(s.Int(0)), static_cast<int>(s.Int(1)), s.Real(2), s.Int(3) != 0});
    return out;
  }

  // Replaces stars, time and won as given, even by worse ones: keeping the best is up to the
  // caller. The player's totals are not touched here; SumProgress works them out.
  void PutProgress(int64_t player_id, const LevelProgress& p) override {
    auto s = Prepare(
        "INSERT INTO progress(player_id, level, stars, best_time, won) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(player_id, level) DO UPDATE SET stars = excluded.stars, "
        "best_time = excluded.best_time, won = excluded.won");
    s.Bind(1, player_id).Bind(2, p.level).Bind(3, p.stars).Bind(4, p.best_time).Bind(5, p.won ? 1 : 0);
    s.Run();
    // Page counts kept in the cache for this player go out of date with the commit, and Committed
    // drops them then.
    changes.pages_changed.push_back(player_id);
  }

  std::vector<PageCount> ClearedPerPage(int64_t player_id, int page_size) override {
    if (auto cached = cache->FindPages(player_id, page_size)) return std::move(*cached);
    int highest = 0;
    {
      // MAX over no rows is NULL, which becomes 0, so a player without progress gets an empty list
      // from the loop below.
      auto s = Prepare("SELECT COALESCE(MAX(level), 0) FROM progress WHERE player_id = ?1");
      s.Bind(1, player_id);
      s.Step();
      highest = static_cast<int>(s.Int(0));
    }
    // One range count per page walks the primary key; no sorting, no temporary table.
    std::vector<PageCount> out;
    // Levels count from 1 and pages from 0. With page_size 20 and a highest level of 45, pages 0,
    // 1 and 2 are counted, and the loop stops at 3 because 60 is not below 45. A page_size of zero
    // or less would never reach the highest level, so it yields no pages.
    for (int page = 0; page_size > 0 && page * page_size < highest; ++page) {
      auto s = Prepare("SELECT COUNT(*) FROM progress WHERE player_id = ?1 AND level BETWEEN ?2 AND ?3");
      // Page 1 of size 20 covers levels 21 to 40.
      s.Bind(1, player_id).Bind(2, page * page_size + 1).Bind(3, (page + 1) * page_size);
      s.Step();
      // Pages with nothing cleared are left out, so the list's index is not the page number.
      if (s.Int(0) > 0) out.push_back({page, static_cast<int>(s.Int(0))});
    }
    // A writer's counts may include rows that are not committed, so only readers fill the cache.
    if (!writing) cache->FillPages(player_id, page_size, out, start_generations);
    return out;
  }

  // Finds the first gap: the lowest level whose successor is missing, plus one. Levels 1, 2 and 4
  // give 3. Level 1 is tested on its own because levels 2 and 3 without it would give 4, and
  // because a player with no rows would give NULL; both cases give 1.
  int NextUnclearedLevel(int64_t player_id) override {
    auto s = Prepare(
        "SELECT CASE WHEN NOT EXISTS(SELECT 1 FROM progress WHERE player_id = ?1 AND level = 1) "
        "THEN 1 ELSE (SELECT MIN(p.level) + 1 FROM progress p WHERE p.player_id = ?1 AND NOT EXISTS("
        "SELECT 1 FROM progress q WHERE q.player_id = ?1 AND q.level = p.level + 1)) END");
    s.Bind(1, player_id);
    s.Step();
    return static_cast<int>(s.Int(0));
  }

  // Works four totals out again from the progress rows and sets them in the caller's object only;
  // UpdatePlayer has to store them. Without progress all four become 0.
  void SumProgress(Player& player) override {
    auto s = Prepare(
        "SELECT COALESCE(SUM(stars), 0), COALESCE(MAX(level), 0), COALESCE(SUM(best_time), 0), "
        "COUNT(*) FROM progress WHERE player_id = ?1");
    s.Bind(1, player.id);
    s.Step();
    player.stars_total = static_cast<int>(s.Int(0));
    player.level_top = static_cast<int>(s.Int(1));
    player.time_total = s.Real(2);
    player.cleared_count = static_cast<int>(s.Int(3));
  }

  // Until the ranking index is built (beside serving, at start) positions are counted
  // here, in this transaction's snapshot, which holds a writer's own batch.
  int64_t CountSql(const char* sql, std::initializer_list<SqlValue> values) {
    auto s = Prepare(sql);
    int i = 1;
    // Values fill ?1, ?2 and so on in the order listed. The visit picks the Bind overload for an
    // integer or a double by the type each value holds.
    for (const auto& v : values) std::visit([&](auto x) { s.Bind(i++, x); }, v);
    return s.Step() ? s.Int(0) : 0;
  }
  // Takes a position counted from 0 and returns nothing beyond the last player.
  std::optional<Player> PlayerAtSql(const char* sql, int64_t idx) {
    // SQLite treats a negative OFFSET as 0, which would return the first player.
    if (idx < 0) return std::nullopt;
    std::optional<int64_t> id;
    {
      auto s = Prepare(sql);
      s.Bind(1, idx);
      if (s.Step()) id = s.Int(0);
    }
    // The id statement has ended by now, and the row is read as any other player's, from the cache
    // if a reader finds it there.
    return id ? FindPlayer(*id) : std::nullopt;
  }

  int64_t PlayerCount() override {
    if (!ranking->Ready()) return CountSql("SELECT COUNT(*) FROM players", {});
    int64_t count = ranking->Count();
    // Only pending players the index does not have yet add to the count: 100 in the index, with 2
    // created and 5 updated in the batch, make 102.
    if (writing) ForEachPending([&](const Player& row) { count += ranking->Find(row.id) ? 0 : 1; });
    return count;
  }

  // The number of players ahead of p, so the first has 0. More stars come first, then the higher
  // top level, the shorter total time, the earlier level_reach_at and last the lower id: with
  // equal stars, level 13 is ahead of level 12 whatever the times. The figures come from p, which
  // need not match its stored row.
  int64_t LevelRankPosition(const Player& p) override {
    if (!ranking->Ready())
      return CountSql(
          "SELECT COUNT(*) FROM players WHERE stars_total > ?1 OR (stars_total = ?1 AND (level_top > ?2 OR "
          "(level_top = ?2 AND (time_total < ?3 OR (time_total = ?3 AND (level_reach_at < ?4 OR "
          "(level_reach_at = ?4 AND id < ?5)))))))",
          {int64_t{p.stars_total}, int64_t{p.level_top}, p.time_total, p.level_reach_at, p.id});
    return Position(p, ranking->LevelPosition(p), [](const RankingIndex::Entry& e) { return e.level; });
  }

  std::optional<Player> LevelRankAt(int64_t idx) override {
    // The ORDER BY has to agree with the comparison in LevelRankPosition and with the index, or a
    // player's position and the player found at that position would differ.
    if (!ranking->Ready())
      return PlayerAtSql(
          "SELECT id FROM players ORDER BY stars_total DESC, level_top DESC, time_total, level_reach_at, id "
          "LIMIT 1 OFFSET ?1",
          idx);
    const auto id = ranking->LevelAt(idx);
    return id ? FindPlayer(*id) : std::nullopt;
  }

  // More wins come first, then the shorter win_time, the earlier win_reach_at and the lower id. Of
  // two players with 5 wins, one with a win_time of 80.0 is ahead of one with 95.5.
  int64_t WinRankPosition(const Player& p) override {
    if (!ranking->Ready())
      return CountSql(
          "SELECT COUNT(*) FROM players WHERE wins > ?1 OR (wins = ?1 AND (win_time < ?2 OR (win_time = ?2 AND "
          "(win_reach_at < ?3 OR (win_reach_at = ?3 AND id < ?4)))))",
          {int64_t{p.wins}, p.win_time, p.win_reach_at, p.id});
    return Position(p, ranking->WinPosition(p), [](const RankingIndex::Entry& e) { return e.win; });
  }

  std::optional<Player> WinRankAt(int64_t idx) override {
    if (!ranking->Ready())
      return PlayerAtSql("SELECT id FROM players ORDER BY wins DESC, win_time, win_reach_at, id LIMIT 1 OFFSET ?1",
                         idx);
    const auto id = ranking->WinAt(idx);
    return id ? FindPlayer(*id) : std::nullopt;
  }

  std::optional<PlayRecord> GetRecord(int64_t player_id, int level) override {
    auto s = Prepare(
        "SELECT game_data, play_time, updated_at FROM records WHERE player_id = ?1 AND level = ?2");
    s.Bind(1, player_id).Bind(2, level);
    if (!s.Step()) return std::nullopt;
    return PlayRecord{player_id, level, s.Text(0), s.Real(1), s.Int(2)};
  }

  // One record for each player and level. The new one replaces the old whatever its play_time, so
  // any comparison belongs to the caller.
  void PutRecord(const PlayRecord& r) override {
    auto s = Prepare(
        "INSERT INTO records(player_id, level, game_data, play_time, updated_at) "
        "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(player_id, level) DO UPDATE SET "
        "game_data = excluded.game_data, play_time = excluded.play_time, "
        "updated_at = excluded.updated_at");
    s.Bind(1, r.player_id).Bind(2, r.level).Bind(3, r.game_data).Bind(4, r.play_time);
    s.Bind(5, r.updated_at);
    s.Run();
  }

  // Latest first, with the higher player id ahead among equal times. The index on level and
  // updated_at finds the rows. A negative limit means no limit to SQLite.
  std::vector<int64_t> RecordHolders(int level, int64_t excluded, int limit) override {
    auto s = Prepare(
        "SELECT player_id FROM records WHERE level = ?1 AND player_id <> ?2 "
        "ORDER BY updated_at DESC, player_id DESC LIMIT ?3");
    s.Bind(1, level).Bind(2, excluded).Bind(3, limit);
    std::vector<int64_t> out;
    while (s.Step()) out.push_back(s.Int(0));
    return out;
  }

  int64_t CreateTicket(const PlayTicket& t) override {
    {
      // Only the latest play of a level can be submitted.
      auto d = Prepare("DELETE FROM tickets WHERE player_id = ?1 AND level = ?2");
      d.Bind(1, t.player_id).Bind(2, t.level);
      d.Run();
    }
    // shuffles and bombers are not in the list, so a new ticket starts with 0 of each whatever t
    // holds.
    auto s = Prepare(
        "INSERT INTO tickets(player_id, level, challenger_id, state, issued_at) "
        "VALUES(?1, ?2, ?3, ?4, ?5)");
    s.Bind(1, t.player_id).Bind(2, t.level).Bind(3, t.challenger_id).Bind(4, t.state);
    s.Bind(5, t.issued_at);
    s.Run();
    return sqlite3_last_insert_rowid(db);
  }

  // The state is returned as stored and not tested here. A closed ticket is not found at all,
  // because CloseTicket deletes its row.
  std::optional<PlayTicket> OpenTicket(int64_t player_id, int level) override {
    auto s = Prepare(
        "SELECT id, challenger_id, state, issued_at, shuffles, bombers FROM tickets WHERE player_id = ?1 AND "
        "level = ?2 ORDER BY id DESC LIMIT 1");
    s.Bind(1, player_id).Bind(2, level);
    if (!s.Step()) return std::nullopt;
    return PlayTicket{s.Int(0), player_id, level, s.Int(1), static_cast<int>(s.Int(2)), s.Int(3),
                      static_cast<int>(s.Int(4)), static_cast<int>(s.Int(5))};
  }

  // Adds to the player's newest ticket, on whatever level: a new row gets an id above the ones
  // present, so the largest id is the newest. With no ticket the inner SELECT gives NULL and
  // nothing is changed.
  void AddTicketPurchase(int64_t player_id, int shuffles, int bombers) override {
    auto s = Prepare(
        "UPDATE tickets SET shuffles = shuffles + ?2, bombers = bombers + ?3 WHERE id = "
        "(SELECT MAX(id) FROM tickets WHERE player_id = ?1)");
    s.Bind(1, player_id).Bind(2, shuffles).Bind(3, bombers);
    s.Run();
  }

  void CloseTicket(int64_t ticket_id) override {
    auto s = Prepare("DELETE FROM tickets WHERE id = ?1");
    s.Bind(1, ticket_id);
    s.Run();
  }

  // True only for the player's first win over this challenger on this level. A repeat meets the
  // primary key, inserts nothing and leaves the change count at 0. DO NOTHING covers only such
  // duplicates: an unknown player_id still throws, as foreign keys are on.
  bool AddChallengeWin(int64_t player_id, int level, int64_t challenger_id) override {
    auto s = Prepare(
        "INSERT INTO challenge_wins(player_id, level, challenger_id) VALUES(?1, ?2, ?3) "
        "ON CONFLICT DO NOTHING");
    s.Bind(1, player_id).Bind(2, level).Bind(3, challenger_id);
    s.Run();
    return sqlite3_changes(db) > 0;
  }

  std::optional<LoginFailures> GetLoginFailures(const std::string& key) override {
    auto s = Prepare(
        "SELECT count, window_start, locked_until, lock_level FROM login_failures WHERE key = ?1");
    s.Bind(1, key);
    if (!s.Step()) return std::nullopt;
    return LoginFailures{static_cast<int>(s.Int(0)), s.Int(1), s.Int(2), static_cast<int>(s.Int(3))};
  }

  // Stores the whole state as given. Counting up, starting a new window and locking are decided by
  // the caller.
  void PutLoginFailures(const std::string& key, const LoginFailures& f) override {
    auto s = Prepare(
        "INSERT INTO login_failures(key, count, window_start, locked_until, lock_level) "
        "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(key) DO UPDATE SET count = excluded.count, "
        "window_start = excluded.window_start, locked_until = excluded.locked_until, "
        "lock_level = excluded.lock_level");
    s.Bind(1, key).Bind(2, f.count).Bind(3, f.window_start).Bind(4, f.locked_until).Bind(5, f.lock_level);
    s.Run();
  }

  void ClearLoginFailures(const std::string& key) override {
    auto s = Prepare("DELETE FROM login_failures WHERE key = ?1");
    s.Bind(1, key);
    s.Run();
  }

  void AddForgetRequest(const std::string& name, int64_t player_id, const std::string& address,
                        int64_t now) override {
    auto s = Prepare(
        "INSERT INTO forget_requests(name, player_id, address, requested_at) VALUES(?1, ?2, ?3, ?4)");
    s.Bind(1, name).Bind(2, player_id).Bind(3, address).Bind(4, now);
    s.Run();
  }

  // since itself is included. COUNT gives a row even when nothing matches, so the column can be
  // read without testing Step.
  int64_t CountForgetRequests(const std::string& address, int64_t since) override {
    auto s = Prepare("SELECT COUNT(*) FROM forget_requests WHERE address = ?1 AND requested_at >= ?2");
    s.Bind(1, address).Bind(2, since);
    s.Step();
    return s.Int(0);
  }

  // A plain INSERT: a name that is already taken throws, so a stored picture is never replaced by
  // this call.
  void PutPicture(const std::string& name, const std::string& png, int64_t now) override {
    auto s = Prepare("INSERT INTO pictures(name, png, created_at) VALUES(?1, ?2, ?3)");
    s.Bind(1, name).BindBlob(2, png).Bind(3, now);
    s.Run();
  }

  std::optional<std::string> GetPicture(const std::string& name) override {
    auto s = Prepare("SELECT png FROM pictures WHERE name = ?1");
    s.Bind(1, name);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
  }

  void DeletePicture(const std::string& name) override {
    auto s = Prepare("DELETE FROM pictures WHERE name = ?1");
    s.Bind(1, name);
    s.Run();
  }

  std::optional<RequestReply> FindRequestReply(int64_t player_id, const std::string& request_id) override {
    auto s = Prepare("SELECT started_at, reply FROM request_replies WHERE player_id = ?1 AND request_id = ?2");
    s.Bind(1, player_id).Bind(2, request_id);
    if (!s.Step()) return std::nullopt;
    RequestReply row;
    row.started_at = s.Int(0);
    // NULL means the request was recorded without a reply, which must stay distinct from a reply
    // that is empty.
    if (!s.IsNull(1)) row.reply = s.Text(1);
    return row;
  }

  // Serves both to record that a request has started and to store its reply later; the second call
  // replaces the first row, started_at included.
  void PutRequestReply(int64_t player_id, const std::string& request_id, const RequestReply& row) override {
    auto s = Prepare(
        "INSERT INTO request_replies(player_id, request_id, started_at, reply) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(player_id, request_id) DO UPDATE SET started_at = excluded.started_at, reply = excluded.reply");
    s.Bind(1, player_id).Bind(2, request_id).Bind(3, row.started_at);
    // Without a reply parameter 4 stays unbound and is stored as NULL. This relies on the bindings
    // having been cleared after the statement's last use.
    if (row.reply) s.BindBlob(4, *row.reply);
    s.Run();
  }

  void DeleteRequestReply(int64_t player_id, const std::string& request_id) override {
    auto s = Prepare("DELETE FROM request_replies WHERE player_id = ?1 AND request_id = ?2");
    s.Bind(1, player_id).Bind(2, request_id);
    s.Run();
  }

  // Removes rows of all players by age, with or without a reply; a row started exactly at before
  // is kept.
  void DeleteRequestRepliesBefore(int64_t before) override {
    auto s = Prepare("DELETE FROM request_replies WHERE started_at < ?1");
    s.Bind(1, before);
    s.Run();
  }
};

// What the connections share: the idle list under its lock, the ranking index, the player cache
// and the queue of writers. Connections keep plain pointers to ranking and cache, so they must not
// be used after the pool is gone.
struct SqliteStorage::Pool {
  // cache is built from settings, so settings has to stay declared before it.
  explicit Pool(SqliteSettings s) : settings(std::move(s)), cache(settings.player_cache_bytes) {}
  ~Pool() {
    // The loader works on this object and a joinable std::thread may not be destroyed, so it is
    // told to stop and then waited for. It looks at the flag at each row it reads, but an index
    // build already under way runs to its end first.
    stopping.store(true, std::memory_order_release);
    if (loader.joinable()) loader.join();
  }
  SqliteSettings settings;
  std::mutex mutex;
  std::condition_variable available;
  std::vector<std::unique_ptr<Connection>> idle;
  RankingIndex ranking;
  PlayerCache cache;
  std::atomic<uint64_t> failures{0};  // transactions that failed

  // Writers of this process queue here instead of in SQLite's busy handler, which
  // polls with sleeps of up to 100 ms; the busy time-out is left for other processes.
  // A batch runs in one transaction, each work under its own savepoint: one commit
  // (one fsync) for the batch.
  WriteBatcher writers;

  void RunBatch(std::span<WriteBatcher::Job* const> batch);

  // Builds the ranking index from a snapshot taken before any write, on its own
  // thread, so that the process listens at once; until it is ready positions are
  // counted in the database.
  std::thread loader;
  std::atomic<bool> stopping{false};
  void StartLoadingRanking();

  // sqlite3_config works only before SQLite is initialized, hence the static ahead of the first
  // open. The connection returned belongs to the caller and is not in the idle list yet.
  std::unique_ptr<Connection> OpenConnection() {
    // SQLite's memory statistics take one global lock per allocation; nobody reads them.
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
    auto c = std::make_unique<Connection>();
    c->ranking = &ranking;
    c->cache = &cache;
    // NOMUTEX drops SQLite's own lock on the connection, which is allowed because the pool gives
    // each one to a single thread at a time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(settings.path.c_str(), &c->db, flags, nullptr) != SQLITE_OK) {
      // SQLite usually gives a handle even when opening fails. The message is read from it, and
      // the Connection's destructor then closes it.
      const std::string message = c->db ? sqlite3_errmsg(c->db) : "out of memory";
      throw StorageError("cannot open " + settings.path + ": " + message);
    }
    sqlite3_busy_timeout(c->db, settings.busy_timeout_ms);
    sqlite3_extended_result_codes(c->db, 1);
    // With a write-ahead log readers keep their snapshot while a writer commits, and neither waits
    // for the other.
    c->Exec("PRAGMA journal_mode = WAL");
    // FULL syncs the log at every commit. NORMAL leaves that to checkpoints, so a power cut can
    // lose the latest commits but does not damage the file.
    c->Exec(settings.synchronous_full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    // SQLite leaves foreign keys unchecked by default and the setting belongs to the connection,
    // so each one has to turn it on.
    c->Exec("PRAGMA foreign_keys = ON");
    return c;
  }

  // Waits without a time limit for an idle connection. A work must not start another Read or Write
  // from inside itself: with a pool of one it would wait for the connection it holds.
  std::unique_ptr<Connection> Acquire() {
    std::unique_lock lock(mutex);
    available.wait(lock, [&] { return !idle.empty(); });
    auto c = std::move(idle.back());
    idle.pop_back();
    return c;
  }

  void Release(std::unique_ptr<Connection> c) {
    {
      std::lock_guard lock(mutex);
      idle.push_back(std::move(c));
    }
    // Notified after the lock is let go, so the woken thread does not run straight into it.
    available.notify_one();
  }
};

SqliteStorage::SqliteStorage(SqliteSettings settings)
    : pool_(std::make_unique<Pool>(std::move(settings))) {}

// Defined here because the unique_ptr needs the complete Pool to delete it.
SqliteStorage::~SqliteStorage() = default;

int SqliteStorage::LatestSchemaVersion() { return static_cast<int>(SqliteMigrations().size()); }

// Returns null and fills error, when given, if the database cannot be opened or brought up to
// date. A path with no file is not an error: SQLite creates it, and all migrations run.
std::unique_ptr<SqliteStorage> SqliteStorage::Open(const SqliteSettings& settings,
                                                       std::string* error) {
  std::error_code size_error;
  if (!settings.new_database && std::filesystem::is_regular_file(settings.path, size_error) &&
      std::filesystem::file_size(settings.path, size_error) == 0 && !size_error) {
    if (error) *error = settings.path + " is empty: not a database (start with --new-database to begin a new one)";
    return nullptr;
  }
  // A file that already holds pages is a database someone made: it is never silently
  // turned into a new one.
  const bool existing = std::filesystem::is_regular_file(settings.path, size_error) &&
                        std::filesystem::file_size(settings.path, size_error) > 0 && !size_error;
  std::unique_ptr<SqliteStorage> storage(new SqliteStorage(settings));
  try {
    auto first = storage->pool_->OpenConnection();
    // Takes the write lock before the version is read. Of two processes opening the same file, the
    // second waits and then finds the schema already up to date, and so does not run a script
    // twice.
    first->Exec("BEGIN IMMEDIATE");
    int version = 0;
    {
      // Not Prepare, which would see in_tx unset and try to begin a second transaction inside this
      // one. The block ends the statement before anything else is run.
      auto s = first->PrepareRaw("PRAGMA user_version");
      s.Step();
      version = static_cast<int>(s.Int(0));
    }
    if (version == 0 && existing && !settings.new_database) {
      first->Exec("ROLLBACK");
      throw StorageError(settings.path +
                         " holds no Quellor tables. A copy of a running server's file made without its -wal file "
                         "looks like this: copy with \"quellor-server backup DEST\" instead (or stop the server "
                         "first). To begin a new database in this file, start with --new-database.");
    }
    // A newer server has changed the file in ways this one does not know, so it is left as it was.
    if (version > LatestSchemaVersion()) {
      first->Exec("ROLLBACK");
      throw StorageError("database schema " + std::to_string(version) + " is newer than this server");
    }
    try {
      for (int v = version; v < LatestSchemaVersion(); ++v) {
        first->Exec(SqliteMigrations()[static_cast<size_t>(v)]);
        first->Exec(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
      }
      first->Exec("COMMIT");
    } catch (...) {
      first->Exec("ROLLBACK");
      throw;
    }
    // Before any connection is in the pool: the loader's snapshot has to precede the first write.
    storage->pool_->StartLoadingRanking();
    storage->pool_->idle.push_back(std::move(first));
    // Starts at 1 because the connection that ran the migrations is the first of the pool. The
    // loader's own is not counted.
    for (int i = 1; i < settings.pool_size; ++i) storage->pool_->idle.push_back(storage->pool_->OpenConnection());
  } catch (const std::exception& e) {
    // On return storage is destroyed, which also stops and joins a loader that has already
    // started.
    if (error) *error = e.what();
    return nullptr;
  }
  return storage;
}

void SqliteStorage::Pool::StartLoadingRanking() {
  // Shared because the lambda below is copied into the thread; the connection closes with its last
  // holder. It stays outside the pool, so loading takes none from the readers.
  std::shared_ptr<Connection> c = OpenConnection();
  // The snapshot begins at the transaction's first read, here: every write comes
  // after it and is laid over the built index.
  c->Exec("BEGIN");
  c->PrepareRaw("SELECT COUNT(*) FROM sqlite_master").Run();
  // Comes after the snapshot and before Open returns, so no commit can reach the index ahead of
  // it.
  ranking.BeginLoading();
  if (settings.ranking_load == SqliteSettings::RankingLoad::kNever) return;
  auto load = [this, c] {
    const auto start = std::chrono::steady_clock::now();
    std::vector<RankingIndex::Row> rows;
    try {
      // Only the ranking figures: reading every column of a million rows took longer
      // than sorting them.
      auto s = c->PrepareRaw(
          "SELECT id, stars_total, level_top, time_total, level_reach_at, wins, win_time, win_reach_at "
          "FROM players");
      while (s.Step()) {
        // Leaving here drops the rows read so far; closing the connection ends its transaction.
        if (stopping.load(std::memory_order_acquire)) return;
        RankingIndex::Row& row = rows.emplace_back();
        row.id = s.Int(0);
        row.figures.stars = static_cast<int32_t>(s.Int(1));
        row.figures.level_top = static_cast<int32_t>(s.Int(2));
        row.figures.time_total = s.Real(3);
        row.figures.level_reach_at = s.Int(4);
        row.figures.wins = static_cast<int32_t>(s.Int(5));
        row.figures.win_time = s.Real(6);
        row.figures.win_reach_at = s.Int(7);
      }
      // Ends the snapshot before the build starts. An open one keeps the write-ahead log from
      // being reset, so the log would go on growing meanwhile.
      c->Exec("COMMIT");
    } catch (const std::exception&) {
      // Positions go on being counted in the database.
      LogStorageFailure();
      return;
    }
    ranking.Build(std::move(rows));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    char line[128];
    // The shift by 20 turns bytes into units of 1048576, so 52428800 bytes show as 50 MB.
    std::snprintf(line, sizeof line, "storage: the rankings of %lld players in memory after %.2f s (%zu MB)",
                  static_cast<long long>(ranking.Count()), took.count(), ranking.MemoryBytes() >> 20);
    quellor::DebugLog(line);
  };
  // Loads on the calling thread, so Open returns only when the index is built or its loading has
  // failed.
  if (settings.ranking_load == SqliteSettings::RankingLoad::kAtOpen) {
    load();
    return;
  }
  loader = std::thread(load);
}

// Gives -1 when the read fails; a database opened by Open has at least version 1.
int SqliteStorage::SchemaVersion() {
  int version = -1;
  Read([&](StorageTx& tx) {
    // The cast holds because Run and RunBatch pass nothing but a Connection to a work.
    auto& c = static_cast<Connection&>(tx);
    auto s = c.Prepare("PRAGMA user_version");
    s.Step();
    version = static_cast<int>(s.Int(0));
  });
  return version;
}

// Runs a work and turns whatever it throws into false, so callers see failure only in the result.
// A work that changes rows must go through Write: on the read path Changes are dropped, and the
// index and cache would not learn of them.
bool SqliteStorage::Run(const Work& work, bool write) {
  if (write) return pool_->writers.Run(work, [this](auto batch) { pool_->RunBatch(batch); });
  auto c = pool_->Acquire();
  bool ok = false;
  // RunBatch leaves writing set on the connection it gives back, so it is cleared here.
  c->writing = false;
  try {
    work(*c);
    // A work answered from memory never began a transaction and has nothing to commit.
    if (c->in_tx) c->PrepareRaw("COMMIT").Run();  // prepared once per connection like the rest
    ok = true;
  } catch (...) {
    LogStorageFailure();
    pool_->failures.fetch_add(1, std::memory_order_relaxed);
    // Called directly with its result ignored: SQLite may have rolled back already, and an
    // exception thrown from here would lose the connection to the pool.
    if (c->in_tx) sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  c->in_tx = false;
  c->changes = {};
  pool_->Release(std::move(c));
  return ok;
}

// Runs the jobs in order in one transaction and reports through each job's ok. If the second of
// three throws, only its statements are undone: the first and third commit, and the results are
// true, false, true.
void SqliteStorage::Pool::RunBatch(std::span<WriteBatcher::Job* const> batch) {
  auto c = Acquire();
  c->writing = true;
  Changes kept;  // of the works that succeeded
  // Lets a later work see what earlier ones wrote through ForEachPending. It points at a local, so
  // it is taken back before the connection is released.
  c->batch = &kept;
  try {
    // Begun here and not at the first statement: a SAVEPOINT outside a transaction opens one of
    // its own, and its RELEASE would commit each work by itself.
    c->Begin();
    for (WriteBatcher::Job* job : batch) {
      try {
        c->PrepareRaw("SAVEPOINT work").Run();
        (*job->work)(*c);
        // Merges the work into the batch's transaction; nothing is on disk for good until the
        // COMMIT.
        c->PrepareRaw("RELEASE work").Run();
        // After the RELEASE, so a work that fails there leaves nothing in kept.
        kept.Add(std::move(c->changes));
        // Holds only if the COMMIT succeeds; the outer catch takes it back.
        job->ok = true;
      } catch (...) {
        LogStorageFailure();
        failures.fetch_add(1, std::memory_order_relaxed);
        // Takes back this work's statements and nothing before them.
        sqlite3_exec(c->db, "ROLLBACK TO work; RELEASE work", nullptr, nullptr, nullptr);
        c->changes = {};
        // Some errors end the whole transaction; what follows must not run outside one.
        if (sqlite3_get_autocommit(c->db)) throw StorageError("the batch's transaction was rolled back");
      }
    }
    c->PrepareRaw("COMMIT").Run();
    // The transaction is over, so nothing after this may try to roll it back.
    c->in_tx = false;
    // Done before the batch ends, so the next one starts with the index and the cache up to date.
    kept.Committed(ranking, cache);
  } catch (...) {
    LogStorageFailure();
    failures.fetch_add(1, std::memory_order_relaxed);
    if (c->in_tx) sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
    c->in_tx = false;
    // With the transaction gone no work of the batch has been kept, including those already marked
    // as done.
    for (WriteBatcher::Job* job : batch) job->ok = false;
  }
  c->changes = {};
  c->batch = nullptr;
  Release(std::move(c));
}

CacheLookups SqliteStorage::PlayerLookups() const { return pool_->cache.CountLookups(); }
// Relaxed is enough for a plain count that no other data depends on.
uint64_t SqliteStorage::Failures() const { return pool_->failures.load(std::memory_order_relaxed); }

bool SqliteStorage::Read(const Work& work) { return Run(work, false); }
bool SqliteStorage::Write(const Work& work) { return Run(work, true); }

// Reads the schema table so that the database file itself is touched, which a constant SELECT
// would not do. It needs a pooled connection like any read, so it waits while all are busy.
bool SqliteStorage::Ping() {
  return Read([](StorageTx& tx) { static_cast<Connection&>(tx).Prepare("SELECT COUNT(*) FROM sqlite_master").Run(); });
}

}  // namespace quellor::server
