/*
 * Turns command JSON into typed request or reply variants, and replies back into text. A linear
 * search of kCmd_Catalogue first maps a pair of ids to a position; that run-time position then
 * selects which variant alternative to read. This works because the catalogue is generated from
 * the variants' own order, so a position means the same in both. Unknown ids and unreadable
 * records yield nullopt.
 */
#include "net/wire/cmd_catalogue.h"

#include "net/wire/www_data.h"

namespace quellor::wire {

namespace {

template <class Variant, std::size_t... I>
std::optional<Variant> Read_Alternative(std::size_t index, const Json& json,
                                        std::index_sequence<I...>) {
  using Reader = std::optional<Variant> (*)(const Json&);
  // The pack expands to one captureless lambda per alternative, and unary plus turns each into a
  // plain function pointer so they fit one array: index 2 runs the reader of the third record
  // type.
  static constexpr Reader kReaders[] = {+[](const Json& in) -> std::optional<Variant> {
    std::variant_alternative_t<I, Variant> record;
    if (!From_Json(in, record)) return std::nullopt;
    return Variant(std::in_place_index<I>, std::move(record));
  }...};
  // There is no bounds check here, so callers must pass an index below the variant's size.
  return kReaders[index](json);
}

template <class Variant>
std::optional<Variant> Read_At(std::size_t index, const Json& json) {
  return Read_Alternative<Variant>(index, json,
                                   std::make_index_sequence<std::variant_size_v<Variant>>{});
}

}  // namespace

std::optional<std::size_t> Find_Request(std::string_view cmd_id, std::string_view job_id) {
  for (std::size_t i = 0; i < kCmd_Catalogue.size(); ++i) {
    if (kCmd_Catalogue[i].Cmd_Id == cmd_id && kCmd_Catalogue[i].Req_Job_Id == job_id) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> Find_Reply(std::string_view cmd_id, std::string_view job_id) {
  for (std::size_t i = 0; i < kCmd_Catalogue.size(); ++i) {
    if (kCmd_Catalogue[i].Cmd_Id == cmd_id && kCmd_Catalogue[i].Ret_Job_Id == job_id) return i;
  }
  return std::nullopt;
}

std::optional<TAny_Req> Decode_Request(std::string_view cmd_json) {
  const auto json = Parse_Json(cmd_json);
  if (!json || !json->is_object()) return std::nullopt;
  const auto cmd_id = json->find("Cmd_Id");
  const auto job_id = json->find("Job_Id");
  // get_ref throws when the value is not a string, so both types are tested before it is called.
  if (cmd_id == json->end() || job_id == json->end() || !cmd_id->is_string() ||
      !job_id->is_string()) {
    return std::nullopt;
  }
  const auto index =
      Find_Request(cmd_id->get_ref<const std::string&>(), job_id->get_ref<const std::string&>());
  if (!index) return std::nullopt;
  return Read_Request(*index, *json);
}

std::optional<TAny_Req> Read_Request(std::size_t index, const Json& json) {
  if (index >= kCmd_Count) return std::nullopt;
  return Read_At<TAny_Req>(index, json);
}

std::optional<TAny_Ret> Decode_Reply(std::string_view cmd_id, std::string_view job_id,
                                     std::string_view cmd_json) {
  // The caller's ids alone choose the record type; ids inside the text are not compared with them.
  const auto index = Find_Reply(cmd_id, job_id);
  if (!index) return std::nullopt;
  const auto json = Parse_Json(cmd_json);
  if (!json) return std::nullopt;
  return Read_At<TAny_Ret>(*index, *json);
}

std::string Encode(const TAny_Ret& reply) {
  // Each record has its concrete type here, so the Encode template matches exactly and this
  // overload does not call itself.
  return std::visit([](const auto& record) { return Encode(record); }, reply);
}

std::string Encode_Envelope(const TAny_Ret& reply, bool error,
                            std::optional<std::string> error_message) {
  return std::visit(
      [&](const auto& record) { return Encode_Reply(record, error, error_message); }, reply);
}

}  // namespace quellor::wire
