#pragma once
// Replies kept by the request id a client sends with a command, for a day: the same
// request arriving again (the client retried after a lost reply) is answered with the
// first reply and changes nothing more, so a result is judged once and a hint paid
// once. A request still running when its copy arrives is answered 503 (try again).

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/wire/cmd_catalogue.h"
#include "server/service_settings.h"
#include "server/storage.h"

namespace quellor::server {

class RequestReplies {
 public:
  static constexpr int64_t kKeepSeconds = 24 * 3600;
  // A claim this old without a reply is taken over: its server stopped while running it.
  static constexpr int64_t kStaleClaimSeconds = 120;

  RequestReplies(Storage& storage, Clock clock);

  // 16 to 64 letters, digits, '-' or '_'.
  static bool IsRequestId(std::string_view id);
  // Commands whose replies are kept: those that change something and whose reply
  // carries neither a session nor a login key (those are never stored).
  static bool Keeps(const quellor::wire::TAny_Req& command);

  enum class Claim { Run, Replay, Busy, Failed };
  // Run: the caller runs the command and then calls Finish. Replay: reply holds the
  // first reply's bytes.
  Claim Begin(int64_t player_id, const std::string& request_id, std::string* reply);
  // Keeps a 200 reply's bytes; any other outcome frees the id for a later try.
  void Finish(int64_t player_id, const std::string& request_id, bool ok, const std::string& reply);

 private:
  Storage& storage_;
  Clock clock_;
  std::atomic<int64_t> last_purge_{0};
};

}  // namespace quellor::server
