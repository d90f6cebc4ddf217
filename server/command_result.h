#pragma once
// What a service hands back for one command: a reply record, or an HTTP status
// with the reason for the log line.

#include <cstdint>
#include <optional>
#include <string>

#include "net/wire/cmd_catalogue.h"
#include "server/storage.h"

namespace quellor::server {

// Who sent a command and what came with it.
struct CommandContext {
  int64_t player_id = 0;          // 0 before login
  std::string session_digest;     // of the session the command came with
  std::string device_id;          // the session's device
  // The session came from memory on a database of several processes: its player's
  // session generation as it was then, which the command's first statement confirms.
  std::optional<int64_t> session_generation;
  mutable bool session_confirmed = false;  // a work of the command has confirmed it
  std::string peer_address;
  std::optional<std::string> image;  // the form's "ImageData" part

  // Called first in a command's work: a session from memory is confirmed by the
  // work's first statement (StorageTx::ConfirmSession).
  void ConfirmSession(StorageTx& tx) const {
    if (!session_generation) return;
    tx.ConfirmSession(player_id, *session_generation);
    session_confirmed = true;
  }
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
