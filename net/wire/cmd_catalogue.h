#pragma once
// Every command the game exchanges: each request with the reply that answers it. The
// server decodes a posted "Cmd" here by the Cmd_Id and Job_Id inside it.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "net/wire/client_cmds.h"
#include "net/wire/title_cmds.h"
#include "net/wire/wire_json.h"

namespace quellor::wire {

// Requests and replies in catalogue order: alternative i of TAny_Ret answers
// alternative i of TAny_Req.
using TAny_Req =
    std::variant<TReq_Login, TReq_Update_ProFile, TReq_Set_Login, TReq_Get_Login,
                 TReq_Forget_Login, TReq_Title_Data, TReq_Level_Page_Data, TReq_LeaderBoard_Data,
                 TReq_LeaderBoard_Data1, TReq_Update_LeaderBoard, TReq_Buy_Item, TReq_Use_Hint,
                 TReq_Play_Game>;
using TAny_Ret =
    std::variant<TRet_Login, TRet_Update_ProFile, TRet_Set_Login, TRet_Get_Login,
                 TRet_Forget_Login, TRet_Title_Data, TRet_Level_Page_Data, TRet_LeaderBoard_Data,
                 TRet_LeaderBoard_Data1, TRet_Update_LeaderBoard, TRet_Buy_Item, TRet_Use_Hint,
                 TRet_Play_Game>;

struct TCmd_Catalogue_Entry {
  std::string_view Cmd_Id;
  std::string_view Req_Job_Id;
  std::string_view Ret_Job_Id;
};

inline constexpr std::size_t kCmd_Count = std::variant_size_v<TAny_Req>;

namespace detail {
template <std::size_t... I>
constexpr std::array<TCmd_Catalogue_Entry, sizeof...(I)> Make_Catalogue(
    std::index_sequence<I...>) {
  return {{{std::variant_alternative_t<I, TAny_Req>::kCmd_Id,
            std::variant_alternative_t<I, TAny_Req>::kJob_Id,
            std::variant_alternative_t<I, TAny_Ret>::kJob_Id}...}};
}
}  // namespace detail

inline constexpr std::array<TCmd_Catalogue_Entry, kCmd_Count> kCmd_Catalogue =
    detail::Make_Catalogue(std::make_index_sequence<kCmd_Count>{});

// Position in kCmd_Catalogue of the request (or of the reply) with these ids.
std::optional<std::size_t> Find_Request(std::string_view cmd_id, std::string_view job_id);
std::optional<std::size_t> Find_Reply(std::string_view cmd_id, std::string_view job_id);

// The request at a catalogue position, read from JSON already parsed (for readers
// that check the text themselves first); nothing when a field has the wrong type.
std::optional<TAny_Req> Read_Request(std::size_t index, const Json& json);

// A posted command: its JSON text read into the request its Cmd_Id and Job_Id name;
// nothing for text that is not a known, well-typed request.
std::optional<TAny_Req> Decode_Request(std::string_view cmd_json);

// A reply command read into the reply that the ids name; nothing for an unknown reply
// or a text it cannot be read from.
std::optional<TAny_Ret> Decode_Reply(std::string_view cmd_id, std::string_view job_id,
                                     std::string_view cmd_json);

// JSON text of a reply of any kind, and its whole envelope.
std::string Encode(const TAny_Ret& reply);
std::string Encode_Envelope(const TAny_Ret& reply, bool error = false,
                            std::optional<std::string> error_message = std::nullopt);

}  // namespace quellor::wire
