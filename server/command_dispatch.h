#pragma once
// POST / : the form of a command in, the zlib envelope of its reply out. The form is
// checked, the command found by its Cmd_Id and Job_Id, the session checked (every
// command but login needs one) and the command handed to its service. Anything
// unusable gets a clear HTTP status and one log line, and changes nothing.

#include <variant>

#include "server/account_service.h"
#include "server/http_front.h"
#include "server/request_replies.h"
#include "server/title_service.h"

namespace quellor::server {

class CommandDispatch {
 public:
  static constexpr std::string_view kApp_Id = "TQuellor";

  // With replies, a command sent with a "Request_Id" field is run once per id.
  CommandDispatch(AccountService& account, TTitle_Service& title, RequestReplies* replies = nullptr);

  // A command whose form and session passed, ready to run.
  struct Ready {
    quellor::wire::TAny_Req command;
    CommandContext ctx;
    std::string request_id;  // empty: none sent
  };

  // The form and the session checked: the command, or the refusal to send.
  std::variant<Ready, HttpResponse> Check(const HttpRequest& request);
  // Runs a checked command; its reply or refusal.
  HttpResponse Run(Ready& ready);
  // Commands that hash a login key or re-encode a picture take tens of milliseconds.
  static bool IsSlow(const Ready& ready);
  // Commands that write to the database; the others only read.
  static bool Writes(const Ready& ready);

  HttpResponse Handle(const HttpRequest& request);

 private:
  CommandResult Run(const quellor::wire::TAny_Req& command, CommandContext& ctx);
  // Runs it with its session confirmed: refused 401 when the session ended.
  CommandResult RunConfirmed(Ready& ready);

  AccountService& account_;
  TTitle_Service& title_;
  RequestReplies* replies_;
};

}  // namespace quellor::server
