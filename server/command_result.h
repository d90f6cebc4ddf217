#pragma once
// What a service hands back for one command: a reply record, or an HTTP status
// with the reason for the log line.

#include <cstdint>
#include <optional>
#include <string>

#include "net/wire/cmd_catalogue.h"

namespace quellor::server {

// Who sent a command and what came with it.
struct CommandContext {
  int64_t player_id = 0;          // 0 before login
  std::string session_digest;     // of the session the command came with
  std::string device_id;          // the session's device
  // The session came from memory on a database of several processes: the command's
  // statement confirms it still holds, else the command is refused 401.
  bool session_to_confirm = false;
  std::string peer_address;
  std::optional<std::string> image;  // the form's "ImageData" part
};

struct CommandResult {
  unsigned status = 200;
  std::string reason;  // for the log when status is not 200
  std::optional<quellor::wire::TAny_Ret> reply;

  static CommandResult Reply(quellor::wire::TAny_Ret r) { return {200, {}, std::move(r)}; }
  static CommandResult Refuse(unsigned status, std::string reason) {
    return {status, std::move(reason), std::nullopt};
  }
};

}  // namespace quellor::server
