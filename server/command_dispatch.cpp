#include "server/command_dispatch.h"

#include <algorithm>

#include "common/ascii_text.h"
#include "common/debug_log.h"
#include "net/wire/www_data.h"
#include "server/form_parser.h"
#include "server/reply_deflater.h"

namespace quellor::server {
namespace {

// The same reason goes to the log and, with a line break, to the client. That includes reasons a
// service gives through CommandResult, so a reason must hold nothing the player may not read.
HttpResponse Refused(unsigned status, const std::string& reason, const std::string& peer) {
  quellor::DebugLog("command: " + std::to_string(status) + " " + reason + " from " + peer);
  return {status, "text/plain; charset=utf-8", reason + "\n", {}, {}};
}

// Cmd's JSON, refused when a key appears twice in one object (one reader would take
// its first value, another its last) or when it nests deeper than any record does.
std::optional<quellor::wire::Json> ParseCmd(std::string_view text) {
  using quellor::wire::Json;
  // One list per object keeps nested objects apart: {"a":{"a":1}} passes, because the inner "a" is
  // looked up in the inner object's list, while {"a":1,"a":2} finds its second "a" in the same
  // list and is refused.
  std::vector<std::vector<std::string>> keys;  // of each open object
  // Returning false from the callback merely drops a value and lets the parse go on, so the
  // verdict has to be kept here and read after the parse.
  bool refused = false;
  const Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth > quellor::wire::kMax_Json_Depth) refused = true;
    // After a refusal the key lists no longer follow the text; leaving here keeps later events
    // away from them.
    if (refused) return false;
    switch (event) {
      case Json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case Json::parse_event_t::key: {
        const auto& key = parsed.get_ref<const std::string&>();
        auto& seen = keys.back();
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) refused = true;
        else seen.push_back(key);
        break;
      }
      default:
        break;
    }
    return !refused;
  };
  // Without exceptions a syntax error gives a discarded value, tested on the next line together
  // with the callback's verdict.
  Json value = Json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/false);
  if (refused || value.is_discarded()) return std::nullopt;
  return value;
}

// Joins several lambdas into one visitor for std::visit, with the guide below deducing the types.
// A visitor without a catch-all must accept each alternative, so a record type added to TAny_Req
// does not compile until Run handles it.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

CommandDispatch::CommandDispatch(AccountService& account, TTitle_Service& title, RequestReplies* replies)
    : account_(account), title_(title), replies_(replies) {}

CommandResult CommandDispatch::Run(const quellor::wire::TAny_Req& command, CommandContext& ctx) {
  return std::visit(
      Overload{
          [&](const TReq_Login& r) { return account_.Login(r, ctx); },
          [&](const TReq_Update_ProFile& r) { return account_.Update_ProFile(r, ctx); },
          [&](const TReq_Set_Login& r) { return account_.Set_Login(r, ctx); },
          [&](const TReq_Get_Login& r) { return account_.Get_Login(r, ctx); },
          [&](const TReq_Forget_Login& r) { return account_.Forget_Login(r, ctx); },
          [&](const TReq_Title_Data& r) { return title_.Title_Data(r, ctx); },
          [&](const TReq_Level_Page_Data& r) { return title_.Level_Page_Data(r, ctx); },
          [&](const TReq_LeaderBoard_Data& r) { return title_.LeaderBoard_Data(r, ctx); },
          [&](const TReq_LeaderBoard_Data1& r) { return title_.LeaderBoard_Data1(r, ctx); },
          [&](const TReq_Update_LeaderBoard& r) { return title_.Update_LeaderBoard(r, ctx); },
          [&](const TReq_Buy_Item& r) { return title_.Buy_Item(r, ctx); },
          [&](const TReq_Use_Hint& r) { return title_.Use_Hint(r, ctx); },
          [&](const TReq_Play_Game& r) { return title_.Play_Game(r, ctx); },
      },
      command);
}

std::variant<CommandDispatch::Ready, HttpResponse> CommandDispatch::Check(const HttpRequest& request) {
  const std::string& peer = request.peer_address;
  std::optional<Form> form;
  if (quellor::StartsWithNoCase(request.content_type, "application/x-www-form-urlencoded")) {
    form = ParseUrlEncoded(request.body);
  } else if (auto boundary = MultipartBoundary(request.content_type)) {
    form = ParseMultipart(request.body, *boundary);
  } else {
    return Refused(400, "a command must be a form", peer);
  }
  if (!form) return Refused(400, "malformed form", peer);
  const FormField* app_id = form->Find("AppId");
  const FormField* session = form->Find("Session_Id");
  const FormField* cmd = form->Find("Cmd");
  const FormField* image = form->Find("ImageData");
  const FormField* request_id = form->Find("Request_Id");
  if (!app_id || app_id->is_file || app_id->value != kApp_Id) return Refused(400, "missing or unknown AppId", peer);
  if (!session || session->is_file || !cmd || cmd->is_file)
    return Refused(400, "form without Session_Id or Cmd", peer);
  for (const auto& f : form->fields)
    if (f.name != "AppId" && f.name != "Session_Id" && f.name != "Cmd" && f.name != "ImageData" &&
        f.name != "Request_Id")
      return Refused(400, "form with an unknown field", peer);
  if (request_id && (request_id->is_file || !RequestReplies::IsRequestId(request_id->value)))
    return Refused(400, "malformed Request_Id", peer);

  const auto json = ParseCmd(cmd->value);
  if (!json || !json->is_object()) return Refused(400, "Cmd is not a JSON object with each key once", peer);
  const auto cmd_id = json->find("Cmd_Id");
  const auto job_id = json->find("Job_Id");
  if (cmd_id == json->end() || job_id == json->end() || !cmd_id->is_string() || !job_id->is_string())
    return Refused(400, "Cmd without Cmd_Id and Job_Id", peer);
  const auto index =
      quellor::wire::Find_Request(cmd_id->get_ref<const std::string&>(), job_id->get_ref<const std::string&>());
  if (!index) return Refused(404, "unknown command", peer);
  const auto command = quellor::wire::Read_Request(*index, *json);
  if (!command) return Refused(400, "malformed command record", peer);
  const bool is_login = std::holds_alternative<TReq_Login>(*command);
  if (image && !std::holds_alternative<TReq_Update_ProFile>(*command))
    return Refused(400, "ImageData with a command that takes none", peer);

  Ready ready{std::move(*command), {}, {}};
  CommandContext& ctx = ready.ctx;
  ctx.peer_address = peer;
  if (image) ctx.image = image->value;
  if (request_id) ready.request_id = request_id->value;
  if (!is_login) {
    bool unavailable = false;
    const auto row = account_.CheckSession(session->value, &ctx.session_digest, &ctx.session_generation, &unavailable);
    // A session that could not be read is not a lost one: the game would log in again.
    if (unavailable) return Refused(503, "database unavailable", peer);
    if (!row) return Refused(401, "missing, unknown or expired session", peer);
    ctx.player_id = row->player_id;
    ctx.device_id = row->device_id;
  }
  return ready;
}

HttpResponse CommandDispatch::Run(Ready& ready) {
  const bool once = replies_ && !ready.request_id.empty() && ready.ctx.player_id != 0 &&
                    RequestReplies::Keeps(ready.command);
  if (once) {
    std::string kept;
    switch (replies_->Begin(ready.ctx.player_id, ready.request_id, &kept)) {
      case RequestReplies::Claim::Replay:
        return {200, "application/octet-stream", std::move(kept), {}, "no-store"};
      case RequestReplies::Claim::Busy:
        return Refused(503, "the same request is still running", ready.ctx.peer_address);
      case RequestReplies::Claim::Failed:
        return Refused(503, "database unavailable", ready.ctx.peer_address);
      case RequestReplies::Claim::Run:
        break;
    }
  }
  HttpResponse response;
  try {
    const CommandResult result = RunConfirmed(ready);
    response = result.reply ? HttpResponse{200, "application/octet-stream",
                                           DeflateReply(quellor::wire::Encode_Envelope(*result.reply)), {}, "no-store"}
                            : Refused(result.status, result.reason, ready.ctx.peer_address);
  } catch (...) {
    if (once) replies_->Finish(ready.ctx.player_id, ready.request_id, false, {});
    throw;
  }
  if (once) replies_->Finish(ready.ctx.player_id, ready.request_id, response.status == 200, response.body);
  return response;
}

CommandResult CommandDispatch::RunConfirmed(Ready& ready) {
  CommandContext& ctx = ready.ctx;
  std::optional<CommandResult> result;
  try {
    result = Run(ready.command, ctx);
    // A command whose works asked nothing of the database confirms its session alone.
    if (!ctx.session_generation || ctx.session_confirmed) return std::move(*result);
    if (!account_.ConfirmSession(ctx)) return CommandResult::Refuse(503, "database unavailable");
    return std::move(*result);
  } catch (const SessionMoved&) {
  }
  // A session of the player began or ended since this one was kept (on this process
  // or another): this one is asked of the database. A command whose work was rolled
  // back for it runs again on what the database says; one that had run (its session
  // confirmed alone, after it) keeps its result while the session holds.
  bool unavailable = false;
  const auto row = account_.RecheckSession(ctx.session_digest, &unavailable);
  if (unavailable) return CommandResult::Refuse(503, "database unavailable");
  if (!row || row->player_id != ctx.player_id) return CommandResult::Refuse(401, "session ended");
  if (result) return std::move(*result);
  ctx.session_generation.reset();
  return Run(ready.command, ctx);
}

bool CommandDispatch::IsSlow(const Ready& ready) {
  // An exact overload wins over the catch-all, so a new command counts as quick until it is
  // listed. A login is slow just when both name and key are there and not empty; a profile update
  // is slow when it brings a picture.
  return std::visit(
      Overload{
          [](const TReq_Login& r) {
            return r.Login_Name && !r.Login_Name->empty() && r.Login_Key && !r.Login_Key->empty();
          },
          [](const TReq_Set_Login&) { return true; },
          [](const TReq_Get_Login&) { return true; },
          [&](const TReq_Update_ProFile&) { return ready.ctx.image.has_value(); },
          [](const auto&) { return false; },
      },
      ready.command);
}

bool CommandDispatch::Writes(const Ready& ready) {
  // The four reading commands are named rather than the writing ones, so a new command counts as a
  // write until it is added here.
  return !std::holds_alternative<TReq_Title_Data>(ready.command) &&
         !std::holds_alternative<TReq_Level_Page_Data>(ready.command) &&
         !std::holds_alternative<TReq_LeaderBoard_Data>(ready.command) &&
         !std::holds_alternative<TReq_LeaderBoard_Data1>(ready.command);
}

HttpResponse CommandDispatch::Handle(const HttpRequest& request) {
  auto checked = Check(request);
  // The refusal returns here, so the Ready below is certain to be present.
  if (auto* refusal = std::get_if<HttpResponse>(&checked)) return std::move(*refusal);
  return Run(std::get<Ready>(checked));
}

}  // namespace quellor::server
