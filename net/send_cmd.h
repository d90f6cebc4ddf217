#pragma once
// The transport: posts each command as a form, inflates and parses the reply
// envelope, hands the reply to the service registered for its Cmd_Id, and queues the
// event the service returns. Nothing is dropped for a failing link: each command
// carries a request id (the server answers a repeated one with its first reply), a
// passing failure is tried again with growing waits, and a link that stays down is
// announced once (Ret_Disconnect) while its commands wait and are tried now and then
// until the link is back (Ret_Reconnect). A command the server refused (4xx) ends
// with Ret_Disconnect and "Refused"; a lost session (401) logs in again once.

#include <cstddef>
#include <cstdint>
#include <filesystem>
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
  // Passing failures are tried again, the waits doubling from the first, for this
  // long before the link counts as lost.
  double Retry_Window_Seconds = 60;
  double First_Retry_Wait_Seconds = 0.5;
  // While the link is lost, waiting commands are tried again this often.
  double Offline_Retry_Seconds = 15;
  std::string Server_Ca_File;  // the game server's own certificate (or its CA), when set
  // Where kept commands wait on disk until their reply came; empty: nowhere.
  std::filesystem::path Outbox_Folder;
};

// How a command goes.
struct TSend_Options {
  // Written to the outbox before it is sent and removed when its reply came: a crash,
  // a quit or an outage loses it not (sent again at the next start).
  bool Keep = false;
  // Its reply updates the records but queues no event (sent again on its own, not
  // asked for by a screen).
  bool Quiet = false;
};

// Also the component of the host object "Send_Cmd", made on the first send and kept
// across scene changes; its frame tick delivers the queued events.
class TSend_Cmd : public engine::Behaviour {
 public:
  // Posts the command; the outcome arrives later as one event.
  template <class TCmd>
  static void Send_Cmd(const TCmd& _cmd, std::optional<std::string> image_bytes = std::nullopt,
                       TSend_Options options = {}) {
    Send_Json(quellor::wire::Encode(_cmd), std::move(image_bytes), options);
  }
  static void Send_Json(std::string cmd_json, std::optional<std::string> image_bytes,
                        TSend_Options options = {});

  // False from the announced loss of the link until a reply arrives again.
  static bool Is_Online();
  // Tries every waiting command now; a failure is announced again.
  static void Retry_Now();
  // Why the link was lost last, in the transport's words.
  static const std::string& Offline_Reason();
  // The login reply's handler calls it once the new session is set: commands that
  // waited for a session go again, and the outbox's commands of earlier runs are
  // sent (once per run).
  static void Session_Started();
  // What logs in again when the server no longer knows the session (the account
  // service sets it).
  static void Set_Login_Again(std::function<void()> login);
  // The kept commands in the outbox folder.
  static int Outbox_Count();
  // The time the retries count in (the steady clock's seconds; tests may set their own).
  static void Set_Clock(std::function<double()> clock);
  // Sends the commands whose wait is over (the host's frame tick calls it).
  static void Run_Due();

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
  // Commands not yet answered: in flight, or waiting for a retry or a session.
  static int Waiting_Count();

  // Back to the start of a run, keeping the registered handlers (the services
  // register once per run).
  static void Reset();

 protected:
  void OnFrame() override {
    TEventArgs::Update();
    Run_Due();
  }

 private:
  static void Make_Host();
  static void Post(std::uint64_t id);
  static void On_Post_Done(std::uint64_t id, const TCmd_Post_Result& result);
  static void Link_Lost(const std::string& reason);
  static void Link_Back();
  static void Finish(std::uint64_t id);
  // The reply's event; false when the reply is unusable.
  static bool Decode_Reply(std::string_view body, std::optional<TEventArgs>* event);
};

namespace quellor {
// Reply or command text for the debug log: every "Login_Key" and "Session_Id" value,
// also inside a command carried as a string, replaced by "***".
std::string Redact_Secrets(std::string_view text);
}  // namespace quellor
