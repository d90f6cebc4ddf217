/*
 * Runs player accounts: guest creation by device, login by name and key, key reset, profile
 * changes and the session check behind other commands. Slow work such as key hashing and picture
 * decoding happens outside the write transactions, which then read the player afresh before
 * changing it. Sessions are known by the digest of their token; CheckDigest answers from sessions_
 * or storage and queues touches and ends for FlushSessionWrites. A transaction that ends sessions
 * collects their digests, and ForgetSessions drops them from memory once Write has returned.
 * Attempt counters live in storage under prefixed keys.
 */
#include "server/account_service.h"

#include <algorithm>

#include "common/text_utf8.h"
#include "common/debug_log.h"
#include "server/image_codec.h"
#include "server/reply_records.h"

namespace quellor::server {
namespace {

// Lower-cases ASCII letters so that spellings differing only in case share one failure count. The
// prefix keeps names apart from the address counters in the same table.
std::string NameKey(const std::string& name) {
  std::string key = "name:";
  for (char c : name) key.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  return key;
}

std::string AddressKey(const std::string& address) { return "addr:" + address; }

// The lock ends at locked_until itself: with locked_until 100, a call at 99 is refused and one at
// 100 goes through.
bool Locked(const std::optional<LoginFailures>& f, int64_t now) { return f && f->locked_until > now; }

// One more failure: a full count within the window locks, each lock twice as long.
LoginFailures AddFailure(std::optional<LoginFailures> f, int limit, const ServiceSettings& s,
                           int64_t now) {
  LoginFailures out = f.value_or(LoginFailures{0, now, 0, 0});
  // A stale window restarts the count but keeps lock_level, so the next lock is still longer than
  // the last one. Only clearing the stored row starts the levels over.
  if (now - out.window_start >= s.failure_window_seconds) {
    out.count = 0;
    out.window_start = now;
  }
  if (++out.count >= limit) {
    ++out.lock_level;
    int64_t lock = s.lock_seconds;
    // Doubles once for each level above the first and stops at the ceiling. With lock_seconds 300
    // and max_lock_seconds 1000, levels 1, 2 and 3 give 300, 600 and 1000; the last reaches 1200
    // and is cut by the min below. Stopping early also keeps a high level from overflowing the
    // value.
    for (int i = 1; i < out.lock_level && lock < s.max_lock_seconds; ++i) lock *= 2;
    out.locked_until = now + std::min(lock, s.max_lock_seconds);
    out.count = 0;
    out.window_start = now;
  }
  return out;
}

// The account fields that the Login and Get_Login replies have in common; both callers pass the
// player as their transaction left it.
template <class TRet>
void FillAccount(TRet& ret, const Player& p, const ServiceSettings& s, int64_t now) {
  ret.User_Data = UserData(p, s);
  ret.Admin_Flag = p.admin;
  ret.Hints = p.hints;
  ret.ShowBanner_Delay_Time = 0.0f;
  ret.Remove_AD_Flag = p.remove_ad_flag;
  ret.Remove_AD_Time = p.remove_ad_time;
  // The day count is reported only while remove_ad_time lies ahead; after that it reads 0,
  // although the stored value is unchanged.
  ret.Remove_AD_Day = p.remove_ad_time > now ? p.remove_ad_day : 0;
  ret.User_GameData = UserGameData(p);
}

}  // namespace

namespace {

// Characters that take no room or only steer the direction of the text around them: a
// name of these alone would show as nothing.
bool IsInvisible(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x206F) || c == 0x061C || c == 0x180E || c == 0xFEFF || c == 0x00AD;
}

// Trims white space and invisible characters from both ends.
std::string_view TrimInvisible(std::string_view text) {
  // Repeats because removing an invisible character can expose white space, and the other way
  // round. Each pass that continues has shortened the text, and the loop ends when neither end
  // changes.
  for (;;) {
    text = utf8::Trim(text);
    size_t len = 0;
    if (!text.empty() && IsInvisible(utf8::Decode(text, 0, len))) {
      text.remove_prefix(len);
      continue;
    }
    // The last code point: back up over continuation bytes.
    size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    // Steps from the continuation bytes onto the lead byte. For a text ending in U+200B (E2 80 8B)
    // the loop above moves start back two bytes and this moves it one more, to E2.
    if (start > 0) --start;
    // The decoded character must reach exactly to the end of the text; otherwise the tail is
    // malformed and is left for CleanNickName to refuse.
    if (!text.empty() && IsInvisible(utf8::Decode(text, start, len)) && start + len == text.size()) {
      text.remove_suffix(len);
      continue;
    }
    return text;
  }
}

}  // namespace

// Returns the trimmed name, or nothing when it cannot be used. Invisible characters between
// visible ones are kept; only the ends are trimmed.
std::optional<std::string> CleanNickName(std::string_view text) {
  const std::string_view trimmed = TrimInvisible(text);
  size_t count = 0;
  for (size_t pos = 0; pos < trimmed.size();) {
    size_t len = 0;
    const char32_t c = utf8::Decode(trimmed, pos, len);
    // A replacement character decoded from a single high byte marks invalid UTF-8. A U+FFFD really
    // present in the text takes three bytes and is accepted.
    if (c == U'\uFFFD' && len == 1 && static_cast<unsigned char>(trimmed[pos]) >= 0x80) return std::nullopt;
    // Control characters and the Unicode line and paragraph separators would break a name over
    // lines.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029) return std::nullopt;
    pos += len;
    ++count;
  }
  // The limit counts code points, not bytes: 24 characters of three bytes each pass with 72 bytes.
  // A name that trimmed down to nothing fails here with count 0.
  if (count < 1 || count > 24) return std::nullopt;
  return std::string(trimmed);
}

// Accepts 1 to 128 printable ASCII characters, space included.
bool IsDeviceId(std::string_view text) {
  return !text.empty() && text.size() <= 128 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// A key is digits only, 6 to 64 of them.
bool IsLoginKey(std::string_view text) {
  return text.size() >= 6 && text.size() <= 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

AccountService::AccountService(Storage& storage, const ServiceSettings& settings, Clock clock)
    : sessions_(settings.session_cache_bytes),
      storage_(storage),
      settings_(settings),
      clock_(std::move(clock)),
      hasher_(settings.hashing) {
  // Memory alone may vouch for a session only when no other process can end it in the same
  // storage. Otherwise a remembered session has to be confirmed by the caller.
  cache_sessions_ = !storage.SharedAcrossProcesses();
}

// Storage receives only the token's digest; the token itself is returned for the reply.
// CreateSession hands back the digests of sessions it ended, and the caller must pass them to
// ForgetSessions after its transaction.
std::string AccountService::OpenSession(StorageTx& tx, int64_t player_id, const std::string& device_id,
                                          int64_t now, std::vector<std::string>* ended) {
  const std::string token = NewSessionToken();
  for (auto& digest : tx.CreateSession(TokenDigest(token), {player_id, device_id, now, now}))
    ended->push_back(std::move(digest));
  return token;
}

void AccountService::ForgetSessions(const std::vector<std::string>& digests) {
  for (const auto& digest : digests) sessions_.Forget(digest);
}

// Kept in the database beside the login failures, so that every process on it counts
// the same hour and a restart forgets nothing.
bool AccountService::AllowNewAccount(StorageTx& tx, const std::string& address, int64_t now) {
  const int limit = settings_.new_accounts_per_address_per_hour;
  // A limit of zero or less turns the check off.
  if (limit <= 0) return true;
  const std::string key = "new-accounts:" + address;
  LoginFailures window = tx.GetLoginFailures(key).value_or(LoginFailures{0, now, 0, 0});
  // A fixed window, not a sliding one: the first account after 3600 seconds opens a new hour. With
  // a limit of 3, the fourth account within the window is refused, and a refusal writes nothing.
  if (now - window.window_start >= 3600) window = {0, now, 0, 0};
  if (window.count >= limit) return false;
  ++window.count;
  tx.PutLoginFailures(key, window);
  return true;
}

// Resolves a client's token to its session. An empty result means no valid session unless
// unavailable is set, which tells a storage failure apart. to_confirm is filled only when a shared
// database's session was answered from memory; the caller then has to confirm that generation.
std::optional<SessionRow> AccountService::CheckSession(const std::string& token, std::string* digest_out,
                                                       std::optional<int64_t>* to_confirm, bool* unavailable) {
  if (unavailable) *unavailable = false;
  if (to_confirm) to_confirm->reset();
  // Bounds the input before it is digested; digest_out stays untouched for such a token.
  if (token.empty() || token.size() > 128) return std::nullopt;
  const std::string digest = TokenDigest(token);
  if (digest_out) *digest_out = digest;
  return CheckDigest(digest, cache_sessions_ || to_confirm, to_confirm, unavailable);
}

// Drops the remembered copy first and reads storage, so the answer does not rest on what this
// process had kept.
std::optional<SessionRow> AccountService::RecheckSession(const std::string& digest, bool* unavailable) {
  if (unavailable) *unavailable = false;
  sessions_.Forget(digest);
  return CheckDigest(digest, false, nullptr, unavailable);
}

std::optional<SessionRow> AccountService::CheckDigest(const std::string& digest, bool from_memory,
                                                      std::optional<int64_t>* to_confirm, bool* unavailable) {
  const int64_t now = clock_();
  // Before any look-up: a session ended after this is not cached again.
  const uint64_t generation = sessions_.Generation();
  // A miss in memory is not an answer yet; it leads to the storage read below.
  std::optional<SessionRow> row = from_memory ? sessions_.Find(digest) : std::nullopt;
  // The quick path, taken while no touch is due. With session_touch_seconds 60 and last_seen 100,
  // a call at 159 returns here and one at 160 goes on to be touched.
  if (row && now - row->last_seen < settings_.session_touch_seconds &&
      now - row->created_at <= settings_.session_absolute_seconds) {
    // Without cache_sessions_, memory is consulted only when to_confirm was given, so the pointer
    // is not null here.
    if (!cache_sessions_) *to_confirm = row->generation;
    return row;
  }
  // On a database of several processes another may have used the session since this
  // one kept it: it is read again before it is touched or found idle.
  if (row && !cache_sessions_) row.reset();
  if (!row) {
    if (!storage_.ReadOne([&](StorageTx& tx) { row = tx.FindSession(digest); })) {
      if (unavailable) *unavailable = true;
      return std::nullopt;
    }
    if (!row) {
      // Storage no longer knows the session, so a copy still in memory must go as well.
      if (from_memory) sessions_.Forget(digest);
      return std::nullopt;
    }
  }
  const bool expired = now - row->last_seen > settings_.session_idle_seconds ||
                       now - row->created_at > settings_.session_absolute_seconds;
  // The row is only queued for deletion, so the check itself does no write. Until the flush, a
  // later check finds the row in storage and judges it expired again.
  if (expired) {
    sessions_.Forget(digest);
    std::lock_guard lock(pending_mutex_);
    pending_ends_.push_back(digest);
    return std::nullopt;
  }
  // Touches are collected per digest and written together later. That keeps a busy session from
  // costing one write per command, while last_seen in storage may lag behind.
  if (now - row->last_seen >= settings_.session_touch_seconds) {
    row->last_seen = now;
    std::lock_guard lock(pending_mutex_);
    pending_touches_[digest] = now;
  }
  // On a database of several processes the next commands confirm it in their own
  // first statements, by the generation read with it.
  sessions_.Fill(digest, *row, generation);
  // Filling with the generation taken at the start lets the cache turn down a row whose session
  // was ended during the read.
  return row;
}

// Writes the queued touches and ends in one transaction. The queues are swapped out under the
// mutex, so session checks are not held up while the database works.
void AccountService::FlushSessionWrites() {
  std::unordered_map<std::string, int64_t> touches;
  std::vector<std::string> ends;
  {
    std::lock_guard lock(pending_mutex_);
    touches.swap(pending_touches_);
    ends.swap(pending_ends_);
  }
  if (touches.empty() && ends.empty()) return;
  const bool ok = storage_.Write([&](StorageTx& tx) {
    for (const auto& [digest, seen] : touches) tx.TouchSession(digest, seen);
    for (const auto& digest : ends) tx.DeleteSession(digest);
  });
  if (ok) return;
  // Kept for the next flush; a newer touch of the same session wins.
  std::lock_guard lock(pending_mutex_);
  // emplace leaves an existing entry alone, which is what keeps a touch queued during the failed
  // write.
  for (const auto& [digest, seen] : touches) pending_touches_.emplace(digest, seen);
  pending_ends_.insert(pending_ends_.end(), ends.begin(), ends.end());
}

// Checks a name and key against the stored hash and keeps the failure counts. The work is split
// into a read, the hashing and a write, so no transaction is open during the slow part. A failed
// read is reported as Locked, and player is set only on Match.
AccountService::KeyCheck AccountService::CheckKey(const std::string& name, const std::string& key,
                                                        const std::string& address,
                                                        std::optional<Player>* player) {
  const int64_t now = clock_();
  std::optional<LoginFailures> by_name, by_address;
  std::optional<Player> found;
  if (!storage_.Read([&](StorageTx& tx) {
        by_name = tx.GetLoginFailures(NameKey(name));
        by_address = tx.GetLoginFailures(AddressKey(address));
        found = tx.FindPlayerByLoginName(name);
      }))
    return KeyCheck::Locked;
  // Refused before any hashing while locked.
  if (Locked(by_name, now) || Locked(by_address, now)) return KeyCheck::Locked;
  bool match = false;
  if (found && !found->key_hash.empty()) match = hasher_.Verify(found->key_hash, key);
  else hasher_.VerifyDummy(key);  // an unknown name costs what a known one does
  // The counts are read again inside the transaction instead of reusing by_name and by_address, so
  // failures recorded by parallel attempts during the hashing are not lost. A match clears the
  // name's count but leaves the address's.
  storage_.Write([&](StorageTx& tx) {
    if (match) {
      tx.ClearLoginFailures(NameKey(name));
      return;
    }
    tx.PutLoginFailures(NameKey(name),
                        AddFailure(tx.GetLoginFailures(NameKey(name)), settings_.name_failure_limit, settings_, now));
    tx.PutLoginFailures(AddressKey(address), AddFailure(tx.GetLoginFailures(AddressKey(address)),
                                                        settings_.address_failure_limit, settings_, now));
  });
  if (!match) return KeyCheck::Wrong;
  *player = std::move(found);
  return KeyCheck::Match;
}

// Finds the player by a proved name and key, else by the device, else creates a guest. A wrong or
// locked key does not fail the login; it falls back to the device's player.
CommandResult AccountService::Login(const TReq_Login& req, const CommandContext& ctx) {
  const std::string device = req.Device_Id.value_or("");
  if (!IsDeviceId(device)) return CommandResult::Refuse(400, "login without a usable Device_Id");
  const std::string name = req.Login_Name.value_or("");
  const std::string key = req.Login_Key.value_or("");
  std::optional<Player> bound;
  if (!name.empty() && !key.empty() && IsEmail(name) && IsLoginKey(key)) {
    if (CheckKey(name, key, ctx.peer_address, &bound) != KeyCheck::Match) bound.reset();
  }
  // The platforms the rankings have a mark for; anything else shows as a phone.
  const std::string sent_os = req.OS.value_or("");
  const std::string os = sent_os == "iOS" || sent_os == "Linux" || sent_os == "Windows" || sent_os == "macOS"
                             ? sent_os
                             : "Android";
  const int64_t now = clock_();
  Player player;
  std::string token;
  std::vector<std::string> ended;
  bool too_many = false;
  const bool ok = storage_.Write([&](StorageTx& tx) {
    std::optional<Player> p;
    // The player from CheckKey was read in an earlier transaction, so it is read again here before
    // being changed.
    if (bound) p = tx.FindPlayer(bound->id);
    if (!p) {
      if (auto id = tx.FindPlayerByDevice(device)) p = tx.FindPlayer(*id);
    }
    if (!p) {
      if (!AllowNewAccount(tx, ctx.peer_address, now)) {
        too_many = true;
        return;
      }
      Player fresh;
      fresh.nickname = "Player";
      fresh.hints = settings_.starting_hints;
      fresh.created_at = fresh.login_at = fresh.level_reach_at = fresh.win_reach_at = now;
      fresh.id = tx.CreatePlayer(fresh);
      // The default nickname contains the id, which exists only after CreatePlayer. UpdatePlayer
      // below stores the final form, for example "Player 42" for id 42.
      fresh.nickname = "Player " + std::to_string(fresh.id);
      p = fresh;
    }
    p->os = os;
    p->login_at = now;
    tx.UpdatePlayer(*p);
    // Ties the device to the player just chosen, so after a login by name the device alone leads
    // to that account next time.
    tx.LinkDevice(device, p->id);
    token = OpenSession(tx, p->id, device, now, &ended);
    player = *p;
  });
  ForgetSessions(ended);  // after the commit: a look-up racing it cannot cache them again
  if (!ok) return CommandResult::Refuse(503, "database unavailable");
  if (too_many) return CommandResult::Refuse(429, "too many new accounts from this address");
  TRet_Login ret;
  ret.Session_Id = token;
  FillAccount(ret, player, settings_, now);
  ret.Login_Name = player.login_name;
  // Only a key this very request proved goes back.
  ret.Login_Key = bound && bound->id == player.id ? key : std::string();
  return CommandResult::Reply(std::move(ret));
}

// Counts every permitted attempt, successful or not, under keys separate from those of CheckKey.
// The attempt that fills the count is still allowed and starts the lock: with a limit of 5, the
// fifth passes and the sixth is refused until the lock runs out.
bool AccountService::AllowSetLogin(int64_t player_id, const std::string& address) {
  const int64_t now = clock_();
  const std::string player_key = "set:player:" + std::to_string(player_id);
  const std::string address_key = "set:" + AddressKey(address);
  bool allowed = false;
  const bool ok = storage_.Write([&](StorageTx& tx) {
    const auto by_player = tx.GetLoginFailures(player_key);
    const auto by_address = tx.GetLoginFailures(address_key);
    if (Locked(by_player, now) || Locked(by_address, now)) return;
    tx.PutLoginFailures(player_key, AddFailure(by_player, settings_.name_failure_limit, settings_, now));
    tx.PutLoginFailures(address_key, AddFailure(by_address, settings_.address_failure_limit, settings_, now));
    allowed = true;
  });
  return ok && allowed;
}

// Gives the session's player a login name and key, or replaces them. Status_No is 1 for a first
// name, 2 for a change and -1 for a refusal, which still reports the current login name.
CommandResult AccountService::Set_Login(const TReq_Set_Login& req, const CommandContext& ctx) {
  const std::string name = req.Login_Name.value_or("");
  const std::string key = req.Login_Key.value_or("");
  TRet_Set_Login ret;
  ret.Status_No = -1;
  ret.Login_Key = std::string();
  bool valid = IsEmail(name) && IsLoginKey(key);
  // Each key hashed costs tens of milliseconds: a player and an address get the
  // get-login's share of attempts, then a lock, refused before any hashing.
  if (valid && !AllowSetLogin(ctx.player_id, ctx.peer_address)) {
    quellor::DebugLog("set-login: player " + std::to_string(ctx.player_id) + " or its address is locked");
    valid = false;
  }
  // Hashed before the transaction opens; an empty hash is treated as a refusal further down.
  const std::string hash = valid ? hasher_.Hash(key) : std::string();
  const bool ok = storage_.Write([&](StorageTx& tx) {
    ctx.ConfirmSession(tx);
    auto me = tx.FindPlayer(ctx.player_id);
    if (!me) return;
    ret.Login_Name = me->login_name;
    if (!valid || hash.empty()) return;
    auto other = tx.FindPlayerByLoginName(name);
    // A name held by another player is refused, while a player may send its own name again to
    // change only the key.
    if (other && other->id != me->id) return;
    ret.Status_No = me->login_name.empty() ? 1 : 2;
    me->login_name = name;
    me->key_hash = hash;
    tx.UpdatePlayer(*me);
    ret.Login_Name = name;
    ret.Login_Key = key;
  });
  if (!ok) return CommandResult::Refuse(503, "database unavailable");
  return CommandResult::Reply(std::move(ret));
}

// Moves the calling device onto the account that the name and key prove. Status_No is 1 on
// success, -1 for a malformed or wrong login and -2 when CheckKey reports Locked.
CommandResult AccountService::Get_Login(const TReq_Get_Login& req, const CommandContext& ctx) {
  const std::string name = req.Login_Name.value_or("");
  const std::string key = req.Login_Key.value_or("");
  TRet_Get_Login ret;
  ret.Status_No = -1;
  ret.Login_Name = std::string();
  ret.Login_Key = std::string();
  ret.Session_Id = std::string();
  if (!IsEmail(name) || !IsLoginKey(key)) return CommandResult::Reply(std::move(ret));
  std::optional<Player> found;
  const KeyCheck check = CheckKey(name, key, ctx.peer_address, &found);
  if (check == KeyCheck::Locked) ret.Status_No = -2;
  if (check != KeyCheck::Match) return CommandResult::Reply(std::move(ret));
  const int64_t now = clock_();
  Player player;
  std::string token;
  // Starts with the caller's own session, which the transaction deletes, so that it leaves memory
  // together with those OpenSession reports.
  std::vector<std::string> ended{ctx.session_digest};
  const bool ok = storage_.Write([&](StorageTx& tx) {
    ctx.ConfirmSession(tx);
    auto p = tx.FindPlayer(found->id);
    if (!p) throw StorageError("account vanished");
    p->login_at = now;
    tx.UpdatePlayer(*p);
    tx.LinkDevice(ctx.device_id, p->id);
    tx.DeleteSession(ctx.session_digest);
    token = OpenSession(tx, p->id, ctx.device_id, now, &ended);
    player = *p;
  });
  ForgetSessions(ended);
  if (!ok) return CommandResult::Refuse(503, "database unavailable");
  ret.Status_No = 1;
  ret.Login_Name = player.login_name;
  ret.Login_Key = key;
  ret.Session_Id = token;
  FillAccount(ret, player, settings_, now);
  return CommandResult::Reply(std::move(ret));
}

// Records a request to recover a login and passes it to forgotten_key_ when the name belongs to an
// account. Unknown names are stored with player 0.
CommandResult AccountService::Forget_Login(const TReq_Forget_Login& req, const CommandContext& ctx) {
  const std::string name = req.Login_Name.value_or("");
  TRet_Forget_Login ret;
  if (!IsEmail(name)) {
    ret.Status_No = -1;
    return CommandResult::Reply(std::move(ret));
  }
  const int64_t now = clock_();
  int64_t recorded = 0;
  const bool ok = storage_.Write([&](StorageTx& tx) {
    ctx.ConfirmSession(tx);
    // Over the hourly limit nothing is recorded and the callback is not run, yet the reply is
    // still the usual Status_No 1.
    if (tx.CountForgetRequests(ctx.peer_address, now - 3600) >= settings_.forget_requests_per_hour) return;
    auto player = tx.FindPlayerByLoginName(name);
    tx.AddForgetRequest(name, player ? player->id : 0, ctx.peer_address, now);
    recorded = player ? player->id : 0;
  });
  if (!ok) return CommandResult::Refuse(503, "database unavailable");
  // Runs only after the write has succeeded, outside the transaction.
  if (recorded != 0 && forgotten_key_) forgotten_key_(recorded, name);
  // The same answer whether or not the address belongs to an account.
  ret.Status_No = 1;
  return CommandResult::Reply(std::move(ret));
}

// Sets a new key for the holder of a one-time token. The token is first only looked up, then the
// key is hashed, and the token is used inside the write transaction together with the change.
AccountService::KeyReset AccountService::ResetKey(const std::string& token, const std::string& key) {
  if (!IsLoginKey(key)) return KeyReset::BadKey;
  const int64_t now = clock_();
  // A guessed token costs a look-up, never a hash.
  std::optional<int64_t> holder;
  if (!storage_.Read([&](StorageTx& tx) { holder = tx.FindResetToken(TokenDigest(token), now); }))
    return KeyReset::Unavailable;
  if (!holder) return KeyReset::BadToken;
  const std::string hash = hasher_.Hash(key);
  if (hash.empty()) return KeyReset::Unavailable;
  bool used = false;
  std::vector<std::string> ended;
  const bool ok = storage_.Write([&](StorageTx& tx) {
    // This second look decides: if the token was used or ran out while the key was being hashed,
    // no id comes back and the result is BadToken.
    const auto id = tx.UseResetToken(TokenDigest(token), now);
    if (!id) return;
    auto p = tx.FindPlayer(*id);
    if (!p || p->login_name.empty()) return;
    p->key_hash = hash;
    tx.UpdatePlayer(*p);
    // Whoever held the account, by its old key or on a linked device, is out: the
    // devices log in as new guests until the account is restored with the new key.
    ended = tx.DeleteSessionsOf(p->id);
    tx.UnlinkDevices(p->id);
    tx.ClearLoginFailures(NameKey(p->login_name));
    used = true;
  });
  ForgetSessions(ended);
  if (!ok) return KeyReset::Unavailable;
  if (used) quellor::DebugLog("account: a new key was set through a one-time link");
  return used ? KeyReset::Done : KeyReset::BadToken;
}

// Changes the nickname, the picture or both. Each is judged separately: a refused one is logged
// and leaves the stored value as it was, while the command still succeeds and replies with the
// resulting profile.
CommandResult AccountService::Update_ProFile(const TReq_Update_ProFile& req, const CommandContext& ctx) {
  std::optional<std::string> nickname;
  if (req.NickName) {
    nickname = CleanNickName(*req.NickName);
    if (!nickname) quellor::DebugLog("profile: nickname refused for player " + std::to_string(ctx.player_id));
  }
  std::string png;
  if (ctx.image) {
    std::optional<Image> picture;
    // The byte limit is checked before decoding, and the decoder gets its own limit on the side
    // length. Any failed step leaves png empty, which means no picture change.
    if (ctx.image->size() <= settings_.max_picture_bytes)
      picture = DecodePicture(*ctx.image, settings_.max_picture_side);
    if (picture) png = EncodePng(ScaleToSquare(*picture, settings_.profile_picture_side));
    if (png.empty()) quellor::DebugLog("profile: picture refused for player " + std::to_string(ctx.player_id));
  }
  const int64_t now = clock_();
  Player player;
  const bool ok = storage_.Write([&](StorageTx& tx) {
    ctx.ConfirmSession(tx);
    auto p = tx.FindPlayer(ctx.player_id);
    if (!p) throw StorageError("no such player");
    if (nickname) p->nickname = *nickname;
    if (!png.empty()) {
      if (!p->image_name.empty()) tx.DeletePicture(p->image_name);
      // Each picture gets a fresh name. The old picture, the new one and the player's reference to
      // it change in the same transaction.
      p->image_name = NewRandomName();
      tx.PutPicture(p->image_name, png, now);
    }
    tx.UpdatePlayer(*p);
    player = *p;
  });
  if (!ok) return CommandResult::Refuse(503, "database unavailable");
  TRet_Update_ProFile ret;
  ret.User_Data = UserData(player, settings_);
  return CommandResult::Reply(std::move(ret));
}

}  // namespace quellor::server
