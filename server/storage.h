#pragma once
// What the services keep, behind an interface with one implementation per database.
// Every command runs in one transaction: Read or Write hands the work a StorageTx
// and commits when the work returns; an exception rolls everything back.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/lru_map.h"

namespace quellor::server {

struct Player {
  int64_t id = 0;
  std::string nickname;
  std::string image_name;  // empty: no profile picture
  std::string os;
  std::string country;
  int hints = 0;
  bool admin = false;
  int remove_ad_flag = 0;
  int64_t remove_ad_time = 0;
  int remove_ad_day = 0;
  std::string login_name;  // empty: not bound
  std::string key_hash;
  int64_t created_at = 0;
  int64_t login_at = 0;
  int64_t free_hint_day = 0;  // unix day of the last free hints
  int free_hint_count = 0;    // free hints taken on that day
  // Level ranking: total stars, highest level cleared, total of best times, and when
  // the player first reached these figures.
  int stars_total = 0;
  int level_top = 0;
  double time_total = 0;
  int64_t level_reach_at = 0;
  // Win ranking: challenges won, their total time, when the count was reached.
  int wins = 0;
  double win_time = 0;
  int64_t win_reach_at = 0;
  int cleared_count = 0;
};

// One cleared level of a player; a level without a row is not cleared.
struct LevelProgress {
  int level = 0;
  int stars = 0;
  double best_time = 0;
  bool won = false;
};

// The record a player's challengers play against: the player's best play of a level.
struct PlayRecord {
  int64_t player_id = 0;
  int level = 0;
  std::string game_data;
  double play_time = 0;
  int64_t updated_at = 0;
};

// Issued by every play; the submission of that level refers to it.
struct PlayTicket {
  int64_t id = 0;
  int64_t player_id = 0;
  int level = 0;
  int64_t challenger_id = 0;  // the player whose record was played against, or 0
  int state = 0;              // the play's state: 2 alone, 3 against a record, 4 counted as won
  int64_t issued_at = 0;
  int shuffles = 0;           // shuffles and bombers bought during the play
  int bombers = 0;
};

struct SessionRow {
  int64_t player_id = 0;
  std::string device_id;
  int64_t created_at = 0;
  int64_t last_seen = 0;
  // The player's session generation when the row was read, where several processes
  // share the database (it moves whenever one of the player's sessions ends).
  int64_t generation = 0;
};

// Failed logins of one name or one address.
struct LoginFailures {
  int count = 0;           // failures since window_start
  int64_t window_start = 0;
  int64_t locked_until = 0;
  int lock_level = 0;      // locks so far; each one lasts longer
};

// A command sent with a request id: the reply it got, so that the same request sent
// again is answered alike and changes nothing more. No reply yet: it is running.
struct RequestReply {
  int64_t started_at = 0;
  std::optional<std::string> reply;  // the reply's bytes as sent
};

struct PageCount {
  int page = 0;
  int cleared = 0;
};

// A player's places: the player count and its positions in both rankings.
struct RankFigures {
  int64_t count = 0;
  int64_t level_position = 0;
  int64_t win_position = 0;
};

// What the title data shows of a player.
struct TitleFigures {
  Player player;
  RankFigures ranks;
  std::vector<PageCount> pages;  // cleared levels per page
};

class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A session confirmed by a work (StorageTx::ConfirmSession) is no longer as it was
// kept: the storage call that ran the work throws this after rolling it back.
class SessionMoved : public StorageError {
 public:
  SessionMoved() : StorageError("the player's sessions changed") {}
};

class StorageTx {
 public:
  virtual ~StorageTx() = default;

  // In a write, the player is the work's to change: no other writer changes it until
  // the commit (a database of several processes locks the row).
  virtual std::optional<Player> FindPlayer(int64_t id) = 0;
  // A player read without claiming it for a change (a challenger shown).
  virtual std::optional<Player> PeekPlayer(int64_t id) { return FindPlayer(id); }
  virtual std::optional<int64_t> FindPlayerByDevice(const std::string& device_id) = 0;
  // Login names compare without case.
  virtual std::optional<Player> FindPlayerByLoginName(const std::string& name) = 0;
  virtual int64_t CreatePlayer(const Player& player) = 0;
  virtual void UpdatePlayer(const Player& player) = 0;
  virtual void LinkDevice(const std::string& device_id, int64_t player_id) = 0;

  // A device holds one session: its new one ends the earlier ones, whose digests are
  // returned.
  virtual std::vector<std::string> CreateSession(const std::string& digest, const SessionRow& row) = 0;
  virtual std::optional<SessionRow> FindSession(const std::string& digest) = 0;
  // A session kept in memory, read when its player's session generation was
  // `generation`: the work's first statement confirms that it still is, in the same
  // round trip, else the work fails and its storage call throws SessionMoved (some
  // session of the player began or ended elsewhere; this one may still hold). Where
  // one process alone writes sessions, its memory is the truth and nothing is asked.
  virtual void ConfirmSession(int64_t /*player_id*/, int64_t /*generation*/) {}
  virtual void TouchSession(const std::string& digest, int64_t now) = 0;
  virtual void DeleteSession(const std::string& digest) = 0;

  virtual std::optional<LevelProgress> GetProgress(int64_t player_id, int level) = 0;
  // Cleared levels in [from, to], by level.
  virtual std::vector<LevelProgress> ProgressRange(int64_t player_id, int from, int to) = 0;
  virtual void PutProgress(int64_t player_id, const LevelProgress& progress) = 0;
  // Cleared levels per page of `page_size`, pages with none left out.
  virtual std::vector<PageCount> ClearedPerPage(int64_t player_id, int page_size) = 0;
  // The lowest level after a cleared one that is itself not cleared (1 when none is).
  virtual int NextUnclearedLevel(int64_t player_id) = 0;
  // Sums over the player's cleared levels, written into the player's ranking fields.
  virtual void SumProgress(Player& player) = 0;

  virtual int64_t PlayerCount() = 0;
  virtual int64_t LevelRankPosition(const Player& player) = 0;
  virtual std::optional<Player> LevelRankAt(int64_t idx) = 0;
  virtual int64_t WinRankPosition(const Player& player) = 0;
  virtual std::optional<Player> WinRankAt(int64_t idx) = 0;
  // The calls above together, in one statement where the database answers over a
  // network (one round trip instead of several).
  virtual RankFigures RanksOf(const Player& player) {
    return {PlayerCount(), LevelRankPosition(player), WinRankPosition(player)};
  }
  virtual std::optional<TitleFigures> TitleFiguresOf(int64_t player_id, int page_size) {
    auto player = FindPlayer(player_id);
    if (!player) return std::nullopt;
    return TitleFigures{*player, RanksOf(*player), ClearedPerPage(player_id, page_size)};
  }

  virtual std::optional<PlayRecord> GetRecord(int64_t player_id, int level) = 0;
  virtual void PutRecord(const PlayRecord& record) = 0;
  // Players other than `excluded` with a record of the level, latest first.
  virtual std::vector<int64_t> RecordHolders(int level, int64_t excluded, int limit) = 0;

  virtual int64_t CreateTicket(const PlayTicket& ticket) = 0;
  // The player's latest unused ticket for the level.
  virtual std::optional<PlayTicket> OpenTicket(int64_t player_id, int level) = 0;
  virtual void CloseTicket(int64_t ticket_id) = 0;
  // Counts power-ups bought on the player's latest ticket, the play going on.
  virtual void AddTicketPurchase(int64_t player_id, int shuffles, int bombers) = 0;

  // Records that the player beat that challenger on that level; false when it had already.
  virtual bool AddChallengeWin(int64_t player_id, int level, int64_t challenger_id) = 0;

  virtual std::optional<LoginFailures> GetLoginFailures(const std::string& key) = 0;
  virtual void PutLoginFailures(const std::string& key, const LoginFailures& failures) = 0;
  virtual void ClearLoginFailures(const std::string& key) = 0;

  // One-time links to set a new key, kept by the digest of their token. A new one
  // ends the account's earlier ones; tokens of more than a day ago are dropped.
  virtual void PutResetToken(const std::string& digest, int64_t player_id, int64_t now, int64_t expires_at) = 0;
  virtual int64_t CountResetTokens(int64_t player_id, int64_t since) = 0;
  // The account of a token neither used nor expired.
  virtual std::optional<int64_t> FindResetToken(const std::string& digest, int64_t now) = 0;
  // Marks such a token used; its account, or nothing when it was not one.
  virtual std::optional<int64_t> UseResetToken(const std::string& digest, int64_t now) = 0;
  // Ends every session of the player; their digests.
  virtual std::vector<std::string> DeleteSessionsOf(int64_t player_id) = 0;
  // Forgets which devices log in as the player.
  virtual void UnlinkDevices(int64_t player_id) = 0;

  virtual void AddForgetRequest(const std::string& name, int64_t player_id,
                                const std::string& address, int64_t now) = 0;
  virtual int64_t CountForgetRequests(const std::string& address, int64_t since) = 0;

  virtual void PutPicture(const std::string& name, const std::string& png, int64_t now) = 0;
  virtual std::optional<std::string> GetPicture(const std::string& name) = 0;
  virtual void DeletePicture(const std::string& name) = 0;

  // Replies by a player's request id.
  virtual std::optional<RequestReply> FindRequestReply(int64_t player_id, const std::string& request_id) = 0;
  // Creates or replaces the row.
  virtual void PutRequestReply(int64_t player_id, const std::string& request_id, const RequestReply& row) = 0;
  virtual void DeleteRequestReply(int64_t player_id, const std::string& request_id) = 0;
  // Drops the rows started before the time.
  virtual void DeleteRequestRepliesBefore(int64_t before) = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;
  using Work = std::function<void(StorageTx&)>;
  // Run work in one transaction; false (with everything rolled back) when the work
  // or the database failed. A work whose ConfirmSession fails throws SessionMoved.
  virtual bool Read(const Work& work) = 0;
  // A read of one statement (or of what is kept in memory), which needs no
  // transaction around it: over a network, one round trip instead of three.
  virtual bool ReadOne(const Work& work) { return Read(work); }
  virtual bool Write(const Work& work) = 0;
  // True when the database answers.
  virtual bool Ping() = 0;
  // Transactions that failed; look-ups of the player rows kept in memory, if any.
  virtual uint64_t Failures() const = 0;
  virtual CacheLookups PlayerLookups() const { return {}; }
  // True when other processes may change the database: then the services keep
  // nothing read from it past its transaction (sessions included); what the storage
  // keeps itself it bounds in time.
  virtual bool SharedAcrossProcesses() const { return false; }
};

}  // namespace quellor::server
