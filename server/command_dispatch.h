#pragma once
// POST / : the form of a command in, the zlib envelope of its reply out. The form is
// checked, the command found by its Cmd_Id and Job_Id, the session checked (every
// command but login needs one) and the command handed to its service. Anything
// unusable gets a clear HTTP status and one log line, and changes nothing.

#include <variant>

#include "server/account_service.h"
#include "server/http_front.h"
#include "server/title_service.h"

namespace quellor::server {

class TCommand_Dispatch {
 public:
  static constexpr std::string_view kApp_Id = "TQuellor";

  TCommand_Dispatch(TAccount_Service& account, TTitle_Service& title);

  // A command whose form and session passed, ready to run.
  struct TReady {
    quellor::wire::TAny_Req command;
    TCommand_Context ctx;
  };

  // The form and the session checked: the command, or the refusal to send.
  std::variant<TReady, THttp_Response> Check(const THttp_Request& request);
  // Runs a checked command; its reply or refusal.
  THttp_Response Run(TReady& ready);
  // Commands that hash a login key or re-encode a picture take tens of milliseconds.
  static bool IsSlow(const TReady& ready);
  // Commands that write to the database; the others only read.
  static bool Writes(const TReady& ready);

  THttp_Response Handle(const THttp_Request& request);

 private:
  TCommand_Result Run(const quellor::wire::TAny_Req& command, TCommand_Context& ctx);

  TAccount_Service& account_;
  TTitle_Service& title_;
};

}  // namespace quellor::server
