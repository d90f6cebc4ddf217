#pragma once
// The account service: guest and bound logins, binding a login name and key,
// restoring an account on another device, forgotten keys, and the profile.

#include <mutex>
#include <unordered_map>

#include "server/command_result.h"
#include "server/key_hasher.h"
#include "server/service_settings.h"
#include "server/storage.h"

namespace quellor::server {

class TAccount_Service {
 public:
  TAccount_Service(TStorage& storage, const TService_Settings& settings, TClock clock);

  TCommand_Result Login(const TReq_Login& req, const TCommand_Context& ctx);
  TCommand_Result Set_Login(const TReq_Set_Login& req, const TCommand_Context& ctx);
  TCommand_Result Get_Login(const TReq_Get_Login& req, const TCommand_Context& ctx);
  TCommand_Result Forget_Login(const TReq_Forget_Login& req, const TCommand_Context& ctx);
  TCommand_Result Update_ProFile(const TReq_Update_ProFile& req, const TCommand_Context& ctx);

  // The player of a session, or nothing when it is unknown or has expired (an
  // expired session is removed). The token's digest goes to digest_out when given.
  std::optional<TSession_Row> CheckSession(const std::string& token, std::string* digest_out = nullptr);

 private:
  enum class TKey_Check { Match, Wrong, Locked };
  // Verifies a login name and key under the lockout rules, recording the outcome.
  TKey_Check CheckKey(const std::string& name, const std::string& key, const std::string& address,
                      std::optional<TPlayer>* player);
  // A new session for the player on that device; the token, or empty on failure.
  std::string OpenSession(TStorage_Tx& tx, int64_t player_id, const std::string& device_id, int64_t now);
  // Sessions recently seen, so that most commands need no look-up; a device's entry
  // goes when the device logs in again. Only this process writes sessions.
  void Forget(const std::string& device_id);

  std::mutex cache_mutex_;
  std::unordered_map<std::string, TSession_Row> session_cache_;  // by digest
  std::unordered_map<std::string, std::string> device_sessions_;  // device -> digest

  TStorage& storage_;
  const TService_Settings& settings_;
  TClock clock_;
  TKey_Hasher hasher_;
};

// A nickname as stored: trimmed, 1 to 24 characters, valid UTF-8 without control
// characters; nothing when it does not qualify.
std::optional<std::string> CleanNickName(std::string_view text);
// 1 to 128 printable ASCII characters.
bool IsDeviceId(std::string_view text);
// 6 to 64 decimal digits.
bool IsLoginKey(std::string_view text);

}  // namespace quellor::server
