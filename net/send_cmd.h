#pragma once
// The transport: posts each command as a form, inflates and parses the reply
// envelope, hands the reply to the service registered for its Cmd_Id, and queues the
// event the service returns. Every failure on the way becomes Ret_Disconnect.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/ref.h"
#include "net/cmd_poster.h"
#include "net/event_args.h"
#include "net/wire/wire_json.h"
#include "net/wire/zlib_stream.h"

// A service's reply handler: the reply's job id and its command as JSON text; an
// event, or nothing for a reply it cannot use.
using TOnCmdEvent_Func =
    std::function<std::optional<TEventArgs>(const std::string& _job_id, const std::string& _str)>;

// Deployment settings of the link, filled by the app at start.
struct TNet_Settings {
  std::string JSON_Server_Url;      // the game server; empty: the embedded server
  std::string Embedded_Server_Url;  // where the app's own server listens
  int Connect_Timeout_Seconds = 10;
  int Stall_Timeout_Seconds = 30;
  std::size_t Max_Reply_Bytes = quellor::wire::kDefault_Max_Inflated;
};

// Also the component of the host object "Send_Cmd", made on the first send and kept
// across scene changes; its frame tick delivers the queued events.
class TSend_Cmd : public engine::Behaviour {
 public:
  // Posts the command; the outcome arrives later as one event.
  template <class TCmd>
  static void Send_Cmd(const TCmd& _cmd, std::optional<std::string> image_bytes = std::nullopt) {
    Send_Json(quellor::wire::Encode(_cmd), std::move(image_bytes));
  }
  static void Send_Json(std::string cmd_json, std::optional<std::string> image_bytes);

  // Registers the handler of a service id; a second registration of an id is refused
  // (false) and logged.
  static bool Add_OnCmdEvent(const std::string& cmd_id, TOnCmdEvent_Func func);
  static bool Is_Login() { return !Session_Id().empty(); }

  // The server-issued login token; empty until a login reply sets it.
  static std::string& Session_Id();

  static TNet_Settings& Settings();
  // The server's address: the setting, or the embedded server's when none is set.
  static std::string JSON_Server_Url();
  // The one address rule (common/web_address.h): https://, or http:// to this
  // machine; nothing else is ever posted to.
  static bool Url_Allowed(std::string_view url);

  // Decodes a reply body and queues its event; false (and nothing queued) when the
  // reply is unusable.
  static bool OnRcv_Cmd(std::string_view body);

  // The web call behind every post; without one, posts go through the engine's web
  // requests.
  static void Set_Poster(std::shared_ptr<TCmd_Poster> poster);

  // The host's transport component; null before the first send (or once the engine
  // that held it is gone).
  static TSend_Cmd* Send_Cmd_Componen();

  // Requests posted and not yet ended.
  static int Pending_Count();

  // Back to the start of a run, keeping the registered handlers (the services
  // register once per run).
  static void Reset();

 protected:
  void OnFrame() override { TEventArgs::Update(); }

 private:
  static void Make_Host();
  static void On_Post_Done(const TCmd_Post_Result& result);
  static void Queue_Disconnect();
};

namespace quellor {
// Reply or command text for the debug log: every "Login_Key" and "Session_Id" value,
// also inside a command carried as a string, replaced by "***".
std::string Redact_Secrets(std::string_view text);
}  // namespace quellor
