/*
 * Keeps one process-wide transport record behind static methods, so sending, completion and
 * decoding share the same session, settings and handler table. Send_Json builds a TCmd_Post and
 * hands it to the poster, whose callback enters On_Post_Done; that checks the status and passes
 * the body to OnRcv_Cmd, which picks the handler. The resulting event waits in the TEventArgs
 * queue for the host's frame tick. A handler must be registered before its reply arrives, because
 * an unknown id ends like a failed request.
 */
#include "net/send_cmd.h"

#include <exception>

#include "common/debug_log.h"
#include "common/state_reset.h"
#include "common/web_address.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "net/engine_cmd_poster.h"
#include "net/wire/form_data.h"
#include "net/wire/www_data.h"

namespace {

struct TTransport_State {
  std::string session_id;
  std::map<std::string, TOnCmdEvent_Func> handlers;
  TNet_Settings settings;
  std::shared_ptr<TCmd_Poster> poster;
  engine::Ref<TSend_Cmd> host;
  int pending = 0;
};

// Built on the first call, so code running during another file's static initialisation can already
// use it, whatever the link order.
TTransport_State& State() {
  static TTransport_State state;
  return state;
}

const quellor::StateReset kSend_Cmd_Reset("TSend_Cmd", [] { TSend_Cmd::Reset(); });

void Redact_In_Place(quellor::wire::Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if ((it.key() == "Login_Key" || it.key() == "Session_Id") && it->is_string()) {
        *it = "***";
      } else {
        Redact_In_Place(*it);
      }
    }
  } else if (value.is_array()) {
    for (auto& item : value) Redact_In_Place(item);
  } else if (value.is_string()) {
    // A command may travel as a string holding its JSON.
    const auto& text = value.get_ref<const std::string&>();
    if (text.find("Login_Key") == std::string::npos && text.find("Session_Id") == std::string::npos &&
        text.find('\\') == std::string::npos) {
      return;
    }
    if (auto inner = quellor::wire::Parse_Json(text); inner && inner->is_structured()) {
      Redact_In_Place(*inner);
      // text refers into value, so it must not be read after this assignment.
      value = quellor::wire::Dump_Json(*inner);
    }
  }
}

void Log_Reply_Error(std::string_view text) {
  quellor::DebugLog("Error:" + quellor::Redact_Secrets(text));
}

}  // namespace

namespace quellor {

std::string Redact_Secrets(std::string_view text) {
  auto json = wire::Parse_Json(text);
  if (!json) {
    // Not JSON: nothing of it can be shown safely.
    return "(unreadable reply, " + std::to_string(text.size()) + " bytes)";
  }
  Redact_In_Place(*json);
  return wire::Dump_Json(*json);
}

}  // namespace quellor

std::string& TSend_Cmd::Session_Id() { return State().session_id; }

TNet_Settings& TSend_Cmd::Settings() { return State().settings; }

std::string TSend_Cmd::JSON_Server_Url() {
  const auto& settings = State().settings;
  return settings.JSON_Server_Url.empty() ? settings.Embedded_Server_Url : settings.JSON_Server_Url;
}

bool TSend_Cmd::Url_Allowed(std::string_view url) { return quellor::IsAllowedWebAddress(url); }

// emplace does not replace an entry, so the handler registered first keeps the id.
bool TSend_Cmd::Add_OnCmdEvent(const std::string& cmd_id, TOnCmdEvent_Func func) {
  if (!State().handlers.emplace(cmd_id, std::move(func)).second) {
    quellor::DebugLog("Error:Add_OnCmdEvent " + cmd_id + " is already registered");
    return false;
  }
  return true;
}

// Passing null drops the current poster; the next Send_Json then makes a TEngine_Cmd_Poster.
void TSend_Cmd::Set_Poster(std::shared_ptr<TCmd_Poster> poster) { State().poster = std::move(poster); }

TSend_Cmd* TSend_Cmd::Send_Cmd_Componen() { return State().host.Get(); }

// Without a current engine this does nothing and the send still goes ahead, but no frame tick of
// this class delivers its event.
void TSend_Cmd::Make_Host() {
  auto& state = State();
  if (state.host || engine::Engine::CurrentOrNull() == nullptr) return;
  engine::GameObject& host = engine::Scene().CreateObject("Send_Cmd");
  host.SetSurvivesSceneChange(true);
  state.host = &host.AddComponent<TSend_Cmd>();
}

int TSend_Cmd::Pending_Count() { return State().pending; }

void TSend_Cmd::Reset() {
  auto& state = State();
  state.session_id.clear();
  state.settings = TNet_Settings{};
  state.poster.reset();
  state.host.Reset();
  state.pending = 0;
}

void TSend_Cmd::Queue_Disconnect() {
  TEventArgs::EventQueue().emplace_back(TEventArgs::IDs::Ret_Disconnect);
}

void TSend_Cmd::Send_Json(std::string cmd_json, std::optional<std::string> image_bytes) {
  auto& state = State();
  Make_Host();
  if (!state.poster) state.poster = std::make_shared<TEngine_Cmd_Poster>();

  TCmd_Post post;
  post.Url = JSON_Server_Url();
  post.Fields = quellor::wire::Cmd_Form_Fields(state.session_id, cmd_json);
  if (image_bytes) post.File = quellor::wire::Image_Data_Part(std::move(*image_bytes));
  // The limits are read for each post, so a change to Settings() applies from the next send.
  post.Connect_Timeout_Seconds = state.settings.Connect_Timeout_Seconds;
  post.Stall_Timeout_Seconds = state.settings.Stall_Timeout_Seconds;
  post.Max_Body_Bytes = state.settings.Max_Reply_Bytes;

  if (!Url_Allowed(post.Url)) {
    // Refused before it starts: the same single event as any failed request.
    quellor::DebugLog("Error:JSON_Server_Url is not an https or loopback address");
    Queue_Disconnect();
    return;
  }
  // Counted after the address check, so the refusal above has nothing to undo, and before Post, so
  // even a poster that calls back before returning finds its request counted.
  ++state.pending;
  state.poster->Post(std::move(post), [](TCmd_Post_Result result) { On_Post_Done(result); });
}

void TSend_Cmd::On_Post_Done(const TCmd_Post_Result& result) {
  auto& state = State();
  // Reset zeroes the count while posts may still be out; a late completion must not take it to -1.
  if (state.pending > 0) --state.pending;
  // Only 2xx goes on to decoding: 204 passes this test, 302 does not.
  if (!result.Completed || result.Status < 200 || result.Status >= 300) {
    Queue_Disconnect();
    return;
  }
  if (!OnRcv_Cmd(result.Body)) Queue_Disconnect();
}

bool TSend_Cmd::OnRcv_Cmd(std::string_view body) {
  // The limit that Send_Json sets for the raw body is applied again to the inflated text, since a
  // small compressed body can expand to a very large one.
  const auto text = quellor::wire::Inflate(body, State().settings.Max_Reply_Bytes);
  if (!text) {
    quellor::DebugLog("Error:reply is not a zlib stream within " +
                      std::to_string(State().settings.Max_Reply_Bytes) + " bytes");
    return false;
  }
  const auto envelope = quellor::wire::Decode_Envelope(*text);
  if (!envelope) {
    quellor::DebugLog("Error:reply is not a JSON envelope (" + std::to_string(text->size()) +
                      " bytes)");
    return false;
  }
  if (envelope->Cmd.is_null()) {
    Log_Reply_Error(*text);
    return false;
  }
  const auto& handlers = State().handlers;
  // A missing Cmd_Id takes the same path as an unregistered one.
  const auto handler = envelope->Cmd_Id ? handlers.find(*envelope->Cmd_Id) : handlers.end();
  if (handler == handlers.end()) {
    quellor::DebugLog("Error:Func Error!!!");
    Log_Reply_Error(*text);
    return false;
  }
  std::optional<TEventArgs> event;
  try {
    // A missing Job_Id reaches the handler as an empty string, so the handler decides what to do
    // with it.
    event = handler->second(envelope->Job_Id.value_or(""), quellor::wire::Cmd_Text(envelope->Cmd));
  } catch (const std::exception&) {
    event.reset();  // a handler that fails while reading counts as one that cannot use it
  }
  if (!event) {
    Log_Reply_Error(*text);
    return false;
  }
  TEventArgs::EventQueue().push_back(std::move(*event));
  return true;
}
