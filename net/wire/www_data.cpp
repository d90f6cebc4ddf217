/*
 * Reads the envelope's JSON into its record and turns a command into handler text.
 */
#include "net/wire/www_data.h"

namespace quellor::wire {

std::optional<TWWW_Data> Decode_Envelope(std::string_view text) {
  return Decode<TWWW_Data>(text);
}

std::string Cmd_Text(const Json& cmd) {
  if (cmd.is_string()) return cmd.get<std::string>();
  return Dump_Json(cmd);
}

}  // namespace quellor::wire
