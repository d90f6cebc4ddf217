#pragma once
// The account service: guest and bound logins, binding a login name and key,
// restoring an account on another device, forgotten keys, and the profile.

#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "server/command_result.h"
#include "server/key_hasher.h"
#include "server/service_settings.h"
#include "server/session_cache.h"
#include "server/storage.h"

namespace quellor::server {

class AccountService {
 public:
  AccountService(Storage& storage, const ServiceSettings& settings, Clock clock);

  CommandResult Login(const TReq_Login& req, const CommandContext& ctx);
  CommandResult Set_Login(const TReq_Set_Login& req, const CommandContext& ctx);
  CommandResult Get_Login(const TReq_Get_Login& req, const CommandContext& ctx);
  CommandResult Forget_Login(const TReq_Forget_Login& req, const CommandContext& ctx);
  CommandResult Update_ProFile(const TReq_Update_ProFile& req, const CommandContext& ctx);

  // The player of a session, or nothing when it is unknown or has expired (an
  // expired session is removed) or when the database could not be read (then
  // *unavailable is set: that is no answer about the session). The token's digest goes
  // to digest_out when given.
  // With `to_confirm`, a caller whose command confirms the session in its own first
  // statement (CommandContext::ConfirmSession) may be answered from memory on a
  // database of several processes too: *to_confirm is then the player's session
  // generation as kept (nothing when the session was read from the database just now).
  std::optional<SessionRow> CheckSession(const std::string& token, std::string* digest_out = nullptr,
                                         std::optional<int64_t>* to_confirm = nullptr, bool* unavailable = nullptr);
  // A session kept in memory whose player's sessions changed since, asked of the
  // database again.
  std::optional<SessionRow> RecheckSession(const std::string& digest, bool* unavailable);
  // Confirms a command's session from memory by itself (a command that read nothing);
  // false when the database could not be read. Throws SessionMoved like a work.
  bool ConfirmSession(const CommandContext& ctx) {
    return storage_.ReadOne([&](StorageTx& tx) { ctx.ConfirmSession(tx); });
  }

  // Writes the queued last_seen touches and removes the expired sessions, in one
  // transaction, off the requests' path. Touches queued when the process dies are
  // lost, which only brings a session's idle expiry a flush interval closer.
  void FlushSessionWrites();
  CacheLookups SessionLookups() const { return sessions_.CountLookups(); }

  // Called after a forgotten-key request of a bound account was recorded.
  void OnForgottenKey(std::function<void(int64_t player_id, const std::string& name)> hook) {
    forgotten_key_ = std::move(hook);
  }
  enum class KeyReset { Done, BadKey, BadToken, Unavailable };
  // Sets a new key with a one-time token: the token is used up, the account's sessions
  // end, its devices are unlinked and its name's failed logins are forgotten.
  KeyReset ResetKey(const std::string& token, const std::string& key);

 private:
  std::optional<SessionRow> CheckDigest(const std::string& digest, bool from_memory,
                                        std::optional<int64_t>* to_confirm, bool* unavailable);
  enum class KeyCheck { Match, Wrong, Locked };
  // Verifies a login name and key under the lockout rules, recording the outcome.
  KeyCheck CheckKey(const std::string& name, const std::string& key, const std::string& address,
                      std::optional<Player>* player);
  // A new session for the player on that device; the token. The digests of the
  // sessions it ends go to `ended`, to be forgotten once the transaction is over.
  std::string OpenSession(StorageTx& tx, int64_t player_id, const std::string& device_id, int64_t now,
                          std::vector<std::string>* ended);
  void ForgetSessions(const std::vector<std::string>& digests);
  // Counts a set-login attempt of the player and the address under the lockout rules;
  // false while either is locked.
  bool AllowSetLogin(int64_t player_id, const std::string& address);
  // Counts a new account of the address; false when it has made its hour's share.
  bool AllowNewAccount(StorageTx& tx, const std::string& address, int64_t now);

  // Sessions recently seen, so that most commands need no look-up. When this process
  // alone writes sessions a cached one holds until it is forgotten; on a database of
  // several processes a command that uses one confirms its player's session
  // generation in its own first statement.
  SessionCache sessions_;
  bool cache_sessions_ = true;
  std::mutex pending_mutex_;
  std::unordered_map<std::string, int64_t> pending_touches_;  // digest -> last seen
  std::vector<std::string> pending_ends_;                     // expired sessions

  std::function<void(int64_t, const std::string&)> forgotten_key_;

  Storage& storage_;
  const ServiceSettings& settings_;
  Clock clock_;
  KeyHasher hasher_;
};

// A nickname as stored: trimmed, 1 to 24 characters, valid UTF-8 without control
// characters; nothing when it does not qualify.
std::optional<std::string> CleanNickName(std::string_view text);
// 1 to 128 printable ASCII characters.
bool IsDeviceId(std::string_view text);
// 6 to 64 decimal digits.
bool IsLoginKey(std::string_view text);

}  // namespace quellor::server
