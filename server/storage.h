#pragma once
// What the services keep, behind an interface with one implementation per database.
// Every command runs in one transaction: Read or Write hands the work a TStorage_Tx
// and commits when the work returns; an exception rolls everything back.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quellor::server {

struct TPlayer {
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
struct TLevel_Progress {
  int level = 0;
  int stars = 0;
  double best_time = 0;
  bool won = false;
};

// The record a player's challengers play against: the player's best play of a level.
struct TPlay_Record {
  int64_t player_id = 0;
  int level = 0;
  std::string game_data;
  double play_time = 0;
  int64_t updated_at = 0;
};

// Issued by every play; the submission of that level refers to it.
struct TPlay_Ticket {
  int64_t id = 0;
  int64_t player_id = 0;
  int level = 0;
  int64_t challenger_id = 0;  // the player whose record was played against, or 0
  int state = 0;              // the play's state: 2 alone, 3 against a record, 4 counted as won
  int64_t issued_at = 0;
  int shuffles = 0;           // shuffles and bombers bought during the play
  int bombers = 0;
};

struct TSession_Row {
  int64_t player_id = 0;
  std::string device_id;
  int64_t created_at = 0;
  int64_t last_seen = 0;
};

// Failed logins of one name or one address.
struct TLogin_Failures {
  int count = 0;           // failures since window_start
  int64_t window_start = 0;
  int64_t locked_until = 0;
  int lock_level = 0;      // locks so far; each one lasts longer
};

struct TPage_Count {
  int page = 0;
  int cleared = 0;
};

class TStorage_Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStorage_Tx {
 public:
  virtual ~TStorage_Tx() = default;

  virtual std::optional<TPlayer> FindPlayer(int64_t id) = 0;
  virtual std::optional<int64_t> FindPlayerByDevice(const std::string& device_id) = 0;
  // Login names compare without case.
  virtual std::optional<TPlayer> FindPlayerByLoginName(const std::string& name) = 0;
  virtual int64_t CreatePlayer(const TPlayer& player) = 0;
  virtual void UpdatePlayer(const TPlayer& player) = 0;
  virtual void LinkDevice(const std::string& device_id, int64_t player_id) = 0;

  // A device holds one session: its new one ends the earlier ones, whose digests are
  // returned.
  virtual std::vector<std::string> CreateSession(const std::string& digest, const TSession_Row& row) = 0;
  virtual std::optional<TSession_Row> FindSession(const std::string& digest) = 0;
  virtual void TouchSession(const std::string& digest, int64_t now) = 0;
  virtual void DeleteSession(const std::string& digest) = 0;

  virtual std::optional<TLevel_Progress> GetProgress(int64_t player_id, int level) = 0;
  // Cleared levels in [from, to], by level.
  virtual std::vector<TLevel_Progress> ProgressRange(int64_t player_id, int from, int to) = 0;
  virtual void PutProgress(int64_t player_id, const TLevel_Progress& progress) = 0;
  // Cleared levels per page of `page_size`, pages with none left out.
  virtual std::vector<TPage_Count> ClearedPerPage(int64_t player_id, int page_size) = 0;
  // The lowest level after a cleared one that is itself not cleared (1 when none is).
  virtual int NextUnclearedLevel(int64_t player_id) = 0;
  // Sums over the player's cleared levels, written into the player's ranking fields.
  virtual void SumProgress(TPlayer& player) = 0;

  virtual int64_t PlayerCount() = 0;
  virtual int64_t LevelRankPosition(const TPlayer& player) = 0;
  virtual std::optional<TPlayer> LevelRankAt(int64_t idx) = 0;
  virtual int64_t WinRankPosition(const TPlayer& player) = 0;
  virtual std::optional<TPlayer> WinRankAt(int64_t idx) = 0;

  virtual std::optional<TPlay_Record> GetRecord(int64_t player_id, int level) = 0;
  virtual void PutRecord(const TPlay_Record& record) = 0;
  // Players other than `excluded` with a record of the level, latest first.
  virtual std::vector<int64_t> RecordHolders(int level, int64_t excluded, int limit) = 0;

  virtual int64_t CreateTicket(const TPlay_Ticket& ticket) = 0;
  // The player's latest unused ticket for the level.
  virtual std::optional<TPlay_Ticket> OpenTicket(int64_t player_id, int level) = 0;
  virtual void CloseTicket(int64_t ticket_id) = 0;
  // Counts power-ups bought on the player's latest ticket, the play going on.
  virtual void AddTicketPurchase(int64_t player_id, int shuffles, int bombers) = 0;

  // Records that the player beat that challenger on that level; false when it had already.
  virtual bool AddChallengeWin(int64_t player_id, int level, int64_t challenger_id) = 0;

  virtual std::optional<TLogin_Failures> GetLoginFailures(const std::string& key) = 0;
  virtual void PutLoginFailures(const std::string& key, const TLogin_Failures& failures) = 0;
  virtual void ClearLoginFailures(const std::string& key) = 0;

  virtual void AddForgetRequest(const std::string& name, int64_t player_id,
                                const std::string& address, int64_t now) = 0;
  virtual int64_t CountForgetRequests(const std::string& address, int64_t since) = 0;

  virtual void PutPicture(const std::string& name, const std::string& png, int64_t now) = 0;
  virtual std::optional<std::string> GetPicture(const std::string& name) = 0;
  virtual void DeletePicture(const std::string& name) = 0;
};

class TStorage {
 public:
  virtual ~TStorage() = default;
  using TWork = std::function<void(TStorage_Tx&)>;
  // Run work in one transaction; false (with everything rolled back) when the work
  // or the database failed.
  virtual bool Read(const TWork& work) = 0;
  virtual bool Write(const TWork& work) = 0;
  // True when the database answers.
  virtual bool Ping() = 0;
};

}  // namespace quellor::server
