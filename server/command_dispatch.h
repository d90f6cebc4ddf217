#pragma once
// POST / : the form of a command in, the zlib envelope of its reply out. The form is
// checked, the command found by its Cmd_Id and Job_Id, the session checked (every
// command but login needs one) and the command handed to its service. Anything
// unusable gets a clear HTTP status and one log line, and changes nothing.

#include "server/account_service.h"
#include "server/http_front.h"
#include "server/title_service.h"

namespace quellor::server {

class TCommand_Dispatch {
 public:
  static constexpr std::string_view kApp_Id = "TQuellor";

  TCommand_Dispatch(TAccount_Service& account, TTitle_Service& title);

  THttp_Response Handle(const THttp_Request& request);

 private:
  TCommand_Result Run(const quellor::wire::TAny_Req& command, TCommand_Context& ctx);

  TAccount_Service& account_;
  TTitle_Service& title_;
};

}  // namespace quellor::server
