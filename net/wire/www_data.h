#pragma once
// The reply envelope: the service and job that answer, and the reply command itself.
// The server sends it as JSON inside a zlib stream.

#include <optional>
#include <string>
#include <string_view>

#include "net/wire/wire_json.h"
#include "net/wire/zlib_stream.h"

struct TWWW_Data {
  bool Error = false;                        // the client does not consult it
  std::optional<std::string> Error_Message;  // nor this
  std::optional<std::string> Cmd_Id;
  std::optional<std::string> Job_Id;
  quellor::wire::Json Cmd;  // any value; null when absent
  QUELLOR_WIRE_FIELDS(Error, Error_Message, Cmd_Id, Job_Id, Cmd)
};

namespace quellor::wire {

// The envelope read from its JSON text; nothing when the text is not JSON or a field
// has the wrong type. A missing Cmd is left null for the caller to judge.
std::optional<TWWW_Data> Decode_Envelope(std::string_view text);

// The reply command as the service's handler reads it: an object's (or any value's)
// JSON, a string's content as it stands.
std::string Cmd_Text(const Json& cmd);

// Everything a reply body needs, before and after compression. The reply's own
// identifiers go to the envelope; its fields keep their declared order.
template <class TRet>
std::string Encode_Reply(const TRet& reply, bool error = false,
                         std::optional<std::string> error_message = std::nullopt) {
  std::string out;
  out.reserve(512);
  out.append(error ? R"({"Error":true,"Error_Message":)" : R"({"Error":false,"Error_Message":)");
  detail::Append_Value(out, error_message);
  out.append(R"(,"Cmd_Id":)");
  detail::Append_Value(out, reply.Cmd_Id);
  out.append(R"(,"Job_Id":)");
  detail::Append_Value(out, reply.Job_Id);
  out.append(R"(,"Cmd":)");
  detail::Append_Record(out, reply);
  out.push_back('}');
  return out;
}

template <class TRet>
std::string Encode_Reply_Body(const TRet& reply, bool error = false,
                              std::optional<std::string> error_message = std::nullopt) {
  return Deflate(Encode_Reply(reply, error, std::move(error_message)));
}

}  // namespace quellor::wire
