/*
 * Carries commands to the game server and keeps each one until it is answered or refused.
 * Send_Json stores a command under a growing number and Post sends it; On_Post_Done then finishes
 * it, parks it for a new login, or sets the time of its next try, which Run_Due honours. Usable
 * replies go through Decode_Reply to the handler registered for their service, and the resulting
 * event joins the event queue. All of it shares one state object, and callbacks find their command
 * again by number, since it may be gone by then.
 */
#include "net/send_cmd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <random>

#include "common/debug_log.h"
#include "common/state_reset.h"
#include "common/web_address.h"
#include "engine/atomic_file.h"
#include "engine/engine.h"
#include "engine/resource_store.h"
#include "engine/game_object.h"
#include "net/engine_cmd_poster.h"
#include "net/wire/form_data.h"
#include "net/wire/www_data.h"

namespace {

// One command until its reply came (or the server refused it).
struct TOutgoing {
  // Stays the same over all tries, and in a later run when the command comes back from the outbox,
  // where it is also the file name.
  std::string request_id;
  std::string cmd_json;
  std::optional<std::string> image;
  TSend_Options options;
  bool in_flight = false;
  bool wants_session = false;  // waits for the new login after a 401
  // Allows one new login per command: a second 401 is handled as a refusal, which keeps a command
  // from logging in over and over.
  bool logged_in_again = false;
  int tries = 0;                  // passing failures in this series
  // Any negative value means that no series of failures is running.
  double first_failure = -1;      // when the series began
  // Measured on the clock of Now; the initial 0 is replaced as soon as a try fails or the command
  // is released.
  double next_try = 0;
};

struct TTransport_State {
  std::string session_id;
  std::map<std::string, TOnCmdEvent_Func> handlers;
  TNet_Settings settings;
  std::shared_ptr<TCmd_Poster> poster;
  engine::Ref<TSend_Cmd> host;
  // Posts handed to the poster and not yet answered; outgoing also counts the commands that are
  // waiting for their next try.
  int pending = 0;
  // Survives Reset on purpose of uniqueness: a late answer to a command from before the reset
  // finds no entry, where a reused number would let it finish a new command.
  std::uint64_t last_id = 0;
  std::map<std::uint64_t, TOutgoing> outgoing;  // in the order they were sent
  bool online = true;
  bool lost_announced = false;  // Ret_Disconnect queued for this loss
  std::string offline_reason;
  bool outbox_sent = false;
  bool logging_in_again = false;
  std::function<void()> login_again;
  std::function<double()> clock;
};

TTransport_State& State() {
  static TTransport_State state;
  return state;
}

// Wall-clock seconds: an outage lasts as long in a run without pacing as in a paced one.
double Now() {
  auto& state = State();
  if (state.clock) return state.clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// 128 random bits as 32 hex digits: ids of two installs or two runs never meet.
std::string New_Request_Id() {
  static std::random_device device;
  std::string id;
  for (int i = 0; i < 4; ++i) {
    // Eight hex digits and the terminating zero.
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
    id += part;
  }
  return id;
}

std::filesystem::path Outbox_File(const std::string& request_id) {
  return State().settings.Outbox_Folder / (request_id + ".json");
}

// Keeps the id and the command text but not the image, so a command restored in a later run goes
// out without one. A failed write is logged and the command is still sent from memory.
void Write_Outbox(const TOutgoing& out) {
  if (State().settings.Outbox_Folder.empty()) return;
  quellor::wire::Json entry = {{"Request_Id", out.request_id}, {"Cmd", out.cmd_json}};
  if (!engine::WriteFileAtomically(Outbox_File(out.request_id), quellor::wire::Dump_Json(entry), 0600, true))
    quellor::DebugLog("Error:the result could not be kept in " + State().settings.Outbox_Folder.string());
}

void Remove_Outbox(const TOutgoing& out) {
  if (!out.options.Keep || State().settings.Outbox_Folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove(Outbox_File(out.request_id), ec);
}

// A failure the server itself gave: it judged the command and will judge it alike.
bool Is_Refusal(int status) { return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429; }

// Decides whether quick retries are worthwhile. A 500 is neither passing nor a refusal, so it
// counts as a lost link at once and the command stays for a later try.
bool Is_Passing(const TCmd_Post_Result& result) {
  if (!result.Completed) return result.Passing;
  return result.Status == 502 || result.Status == 503 || result.Status == 504 || result.Status == 408 ||
         result.Status == 429;
}

// The reason in a few words, for the player: the kind of failure ("Couldn't connect to
// server", "Timeout was reached"), or for TLS the certificate's own problem.
std::string Reason_Of(const TCmd_Post_Result& result) {
  if (!result.Completed) {
    if (result.Error.empty()) return "no answer";
    const size_t colon = result.Error.find(": ");
    if (colon == std::string::npos) return result.Error;
    // For "Timeout was reached: some detail" the part before the colon is returned, "Timeout was
    // reached"; for a TLS failure it is the part after it, "some detail".
    return result.Tls ? result.Error.substr(colon + 2) : result.Error.substr(0, colon);
  }
  if (result.Status < 200 || result.Status >= 300) return "HTTP status " + std::to_string(result.Status);
  // Reached with a 2xx status, where the body was what failed to decode.
  return "its reply could not be read";
}

const quellor::StateReset kSend_Cmd_Reset("TSend_Cmd", [] { TSend_Cmd::Reset(); });

// Walks the whole value and masks the two secret fields wherever they are nested. Under those
// names only strings are masked outright; other values are searched like the rest.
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
    // Spares ordinary strings the cost of parsing. A backslash is reason enough to look closer,
    // since JSON escapes can spell a field name so that the plain search misses it.
    if (text.find("Login_Key") == std::string::npos && text.find("Session_Id") == std::string::npos &&
        text.find('\\') == std::string::npos) {
      return;
    }
    if (auto inner = quellor::wire::Parse_Json(text); inner && inner->is_structured()) {
      Redact_In_Place(*inner);
      // This overwrites the string that text refers to, so text must not be used after it.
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

bool TSend_Cmd::Add_OnCmdEvent(const std::string& cmd_id, TOnCmdEvent_Func func) {
  if (!State().handlers.emplace(cmd_id, std::move(func)).second) {
    quellor::DebugLog("Error:Add_OnCmdEvent " + cmd_id + " is already registered");
    return false;
  }
  return true;
}

void TSend_Cmd::Set_Poster(std::shared_ptr<TCmd_Poster> poster) { State().poster = std::move(poster); }

TSend_Cmd* TSend_Cmd::Send_Cmd_Componen() { return State().host.Get(); }

// Without an engine there is no host, and sending goes on all the same; the next Send_Json tries
// again. The host outlives scene changes because commands may still be waiting when a screen
// closes.
void TSend_Cmd::Make_Host() {
  auto& state = State();
  if (state.host || engine::Engine::CurrentOrNull() == nullptr) return;
  engine::GameObject& host = engine::Scene().CreateObject("Send_Cmd");
  host.SetSurvivesSceneChange(true);
  state.host = &host.AddComponent<TSend_Cmd>();
}

int TSend_Cmd::Pending_Count() { return State().pending; }

int TSend_Cmd::Waiting_Count() { return static_cast<int>(State().outgoing.size()); }

bool TSend_Cmd::Is_Online() { return State().online; }

const std::string& TSend_Cmd::Offline_Reason() { return State().offline_reason; }

void TSend_Cmd::Set_Login_Again(std::function<void()> login) { State().login_again = std::move(login); }

void TSend_Cmd::Set_Clock(std::function<double()> clock) { State().clock = std::move(clock); }

// Handlers, the login callback and the last command number are kept, as they belong to the process
// and not to one run. Files in the outbox stay too, and with outbox_sent false the next session
// picks them up.
void TSend_Cmd::Reset() {
  auto& state = State();
  state.session_id.clear();
  state.settings = TNet_Settings{};
  state.poster.reset();
  state.host.Reset();
  state.pending = 0;
  state.outgoing.clear();
  state.online = true;
  state.lost_announced = false;
  state.offline_reason.clear();
  state.outbox_sent = false;
  state.logging_in_again = false;
  state.clock = nullptr;
}

void TSend_Cmd::Send_Json(std::string cmd_json, std::optional<std::string> image_bytes, TSend_Options options) {
  auto& state = State();
  Make_Host();
  TOutgoing out;
  out.request_id = New_Request_Id();
  out.cmd_json = std::move(cmd_json);
  out.image = std::move(image_bytes);
  out.options = options;
  // Written before the first post, so that a game that ends while waiting for the reply still has
  // the command on disk.
  if (options.Keep) Write_Outbox(out);
  const std::uint64_t id = ++state.last_id;
  state.outgoing.emplace(id, std::move(out));
  Post(id);
}

// Builds the request anew on each try, so a command repeated after a new login carries the new
// session id and the address configured now.
void TSend_Cmd::Post(std::uint64_t id) {
  auto& state = State();
  auto it = state.outgoing.find(id);
  if (it == state.outgoing.end()) return;
  TOutgoing& out = it->second;
  if (!state.poster) state.poster = std::make_shared<TEngine_Cmd_Poster>();

  TCmd_Post post;
  post.Url = JSON_Server_Url();
  post.Fields = quellor::wire::Cmd_Form_Fields(state.session_id, out.cmd_json, out.request_id);
  if (out.image) post.File = quellor::wire::Image_Data_Part(*out.image);
  post.Connect_Timeout_Seconds = state.settings.Connect_Timeout_Seconds;
  post.Stall_Timeout_Seconds = state.settings.Stall_Timeout_Seconds;
  post.Max_Body_Bytes = state.settings.Max_Reply_Bytes;
  post.Ca_File = state.settings.Server_Ca_File;

  if (!Url_Allowed(post.Url)) {
    // Refused before it starts; a kept command stays in the outbox for a start with a
    // usable address.
    const std::string reason = post.Url.empty() ? "no game server is configured"
                                                : "the address is neither https:// nor http:// to this machine";
    quellor::DebugLog("Error:JSON_Server_Url " + post.Url + ": " + reason);
    // A plain erase and not Finish, which would delete the outbox file as well. From here on out
    // refers to a removed entry.
    state.outgoing.erase(it);
    Link_Lost(reason);
    return;
  }
  // Both marks come before the poster is called, because a poster may answer before it returns.
  // For the same reason neither out nor it may be used after that call.
  out.in_flight = true;
  ++state.pending;
  state.poster->Post(std::move(post), [id](TCmd_Post_Result result) { On_Post_Done(id, result); });
}

// The end of a command that was answered or refused: the outbox file goes along with the entry, so
// a later run does not send it again.
void TSend_Cmd::Finish(std::uint64_t id) {
  auto& state = State();
  auto it = state.outgoing.find(id);
  if (it == state.outgoing.end()) return;
  Remove_Outbox(it->second);
  state.outgoing.erase(it);
}

// The reason is refreshed at each failure, but the event is queued once per loss, until Link_Back
// or Retry_Now clears the mark. Otherwise each waiting command that fails would announce the same
// outage.
void TSend_Cmd::Link_Lost(const std::string& reason) {
  auto& state = State();
  state.offline_reason = reason;
  state.online = false;
  if (state.lost_announced) return;  // announced once
  state.lost_announced = true;
  quellor::DebugLog("Link: lost (" + reason + ")");
  TEventArgs event(TEventArgs::IDs::Ret_Disconnect);
  event.Add("Reason", reason);
  TEventArgs::EventQueue().push_back(std::move(event));
}

void TSend_Cmd::Link_Back() {
  auto& state = State();
  if (state.online) return;
  state.online = true;
  state.lost_announced = false;
  state.offline_reason.clear();
  quellor::DebugLog("Link: back");
  TEventArgs::EventQueue().emplace_back(TEventArgs::IDs::Ret_Reconnect);
  // The others need not wait for their next turn.
  const double now = Now();
  for (auto& [id, out] : state.outgoing) {
    // Only the time is moved up here; the next Run_Due does the sending. Commands waiting for a
    // session stay back, as the old one would be refused again.
    if (!out.in_flight && !out.wants_session) out.next_try = now;
  }
}

void TSend_Cmd::Retry_Now() {
  auto& state = State();
  const double now = Now();
  // Announced again should it fail again.
  state.lost_announced = false;
  // Each command gets a fresh retry window, though one already in flight is left to finish.
  for (auto& [id, out] : state.outgoing) {
    out.first_failure = -1;
    out.tries = 0;
    if (!out.in_flight && !out.wants_session) out.next_try = now;
  }
  if (state.logging_in_again && state.login_again) {
    // The login under way may have been lost with the link, so it is started afresh, but only if
    // some command still waits for a session.
    state.logging_in_again = false;
    bool waiting = false;
    for (const auto& [id, out] : state.outgoing) waiting = waiting || out.wants_session;
    if (waiting) {
      // Set before the call: if the login finished within it, Session_Started would clear the
      // flag, and setting it afterwards would block later logins.
      state.logging_in_again = true;
      state.login_again();
    }
  }
  Run_Due();
}

void TSend_Cmd::Run_Due() {
  auto& state = State();
  const double now = Now();
  // The numbers are gathered first because Post can remove entries, which would break a walk over
  // the map itself.
  std::vector<std::uint64_t> due;
  for (const auto& [id, out] : state.outgoing) {
    if (!out.in_flight && !out.wants_session && out.next_try <= now) due.push_back(id);
  }
  for (std::uint64_t id : due) Post(id);
}

// Releases the commands that a 401 had parked and, once per run, takes up the outbox. That waits
// for a session because the kept commands need one to be accepted.
void TSend_Cmd::Session_Started() {
  auto& state = State();
  state.logging_in_again = false;
  const double now = Now();
  for (auto& [id, out] : state.outgoing) {
    if (out.wants_session) {
      out.wants_session = false;
      out.next_try = now;
    }
  }
  if (!state.outbox_sent && !state.settings.Outbox_Folder.empty()) {
    state.outbox_sent = true;
    // Commands of earlier runs whose reply never came, under their first request ids.
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto entry = std::filesystem::directory_iterator(state.settings.Outbox_Folder, ec);
         !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
      if (entry->path().extension() == ".json") files.push_back(entry->path());
    }
    // Gives a repeatable order, though not the order of sending, as the names are random ids. The
    // list is complete before any file is removed below.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      const std::string request_id = file.stem().string();
      bool known = false;
      // A command kept earlier in this run already has its file here; loading it too would put it
      // in the list twice.
      for (const auto& [id, out] : state.outgoing) known = known || out.request_id == request_id;
      if (known) continue;
      const auto text = engine::ResourceStore::ReadFile(file);
      const auto json = text ? quellor::wire::Parse_Json(*text) : std::nullopt;
      // The id inside must match the file name, because Remove_Outbox later builds the name from
      // the id; with a mismatch the file would never be removed.
      if (!json || !json->is_object() || !json->contains("Cmd") || !(*json)["Cmd"].is_string() ||
          json->value("Request_Id", std::string()) != request_id) {
        quellor::DebugLog("Error:an unreadable kept command was dropped: " + file.filename().string());
        std::filesystem::remove(file, ec);
        continue;
      }
      TOutgoing out;
      out.request_id = request_id;
      out.cmd_json = (*json)["Cmd"].get<std::string>();
      out.options = {true, true};
      out.next_try = now;
      state.outgoing.emplace(++state.last_id, std::move(out));
    }
  }
  Run_Due();
}

// Counts files on disk, including those of commands now in flight. A folder that is unset or
// cannot be opened gives 0.
int TSend_Cmd::Outbox_Count() {
  const auto& folder = State().settings.Outbox_Folder;
  int count = 0;
  std::error_code ec;
  for (auto entry = std::filesystem::directory_iterator(folder, ec);
       !folder.empty() && !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
    if (entry->path().extension() == ".json") ++count;
  }
  return count;
}

// Sorts an answer into one of four ends: usable and finished, parked for a new login, refused for
// good, or to be tried again. Only the last one can change the link to lost.
void TSend_Cmd::On_Post_Done(std::uint64_t id, const TCmd_Post_Result& result) {
  auto& state = State();
  auto it = state.outgoing.find(id);
  if (it == state.outgoing.end()) return;  // reset meanwhile
  if (state.pending > 0) --state.pending;
  const double now = Now();

  if (result.Completed && result.Status >= 200 && result.Status < 300) {
    // Still in flight while its handler runs: what the handler sends again (a new
    // login's waiting commands) leaves this one alone.
    const bool quiet = it->second.options.Quiet;
    std::optional<TEventArgs> event;
    const bool usable = Decode_Reply(result.Body, &event);
    // Looked up again because the handler ran in between and may have reset the transport, which
    // removes the entry.
    it = state.outgoing.find(id);
    if (it == state.outgoing.end()) return;
    if (usable) {
      // Finished before Link_Back, so the outbox file is gone before anything else is set going.
      // Ret_Reconnect is queued ahead of the reply's own event, so screens learn of the link
      // first.
      Finish(id);
      Link_Back();
      if (event && !quiet) TEventArgs::EventQueue().push_back(std::move(*event));
      return;
    }
  }
  TOutgoing& out = it->second;
  out.in_flight = false;
  if (result.Completed && result.Status >= 200 && result.Status < 300) {
    // an unusable reply: below, as a link that does not work
  } else if (result.Completed && result.Status == 401 && !out.logged_in_again && state.login_again) {
    // The server forgot the session: one new login, then this command again.
    out.logged_in_again = true;
    // Keeps the command out of Run_Due until Session_Started releases it.
    out.wants_session = true;
    // Several commands may get a 401 for the same dead session; the first starts the login and the
    // others just wait for it. The session id is emptied first so that the login does not carry
    // the dead one.
    if (!state.logging_in_again) {
      state.logging_in_again = true;
      state.session_id.clear();
      quellor::DebugLog("Link: the session ended; logging in again");
      state.login_again();
    }
    return;
  } else if (result.Completed && (Is_Refusal(result.Status) || result.Status == 401)) {
    // Judged and refused: sending it again would be refused alike.
    quellor::DebugLog("Error:the server refused the command (HTTP status " + std::to_string(result.Status) + ")");
    // Copied because Finish removes the entry that out refers to.
    const bool quiet = out.options.Quiet;
    Finish(id);
    if (!quiet) {
      TEventArgs event(TEventArgs::IDs::Ret_Disconnect);
      event.Add("Reason", "HTTP status " + std::to_string(result.Status));
      // Lets a listener tell a judged command from a lost link; the online state is untouched
      // here.
      event.Add("Refused", 1);
      TEventArgs::EventQueue().push_back(std::move(event));
    }
    return;
  }

  const std::string reason = Reason_Of(result);
  // Quick retries happen only while the link counts as online. With a first wait of 1 s and a
  // window of 10 s, and failures that come at once, tries follow after 1, 2 and 4 s, then after 3
  // s instead of 8, as only 3 s of the window are left. The next failure finds 10 s used up and
  // the link is lost.
  if (state.online && Is_Passing(result)) {
    if (out.first_failure < 0) out.first_failure = now;
    const double waited = now - out.first_failure;
    if (waited < state.settings.Retry_Window_Seconds) {
      double wait = state.settings.First_Retry_Wait_Seconds;
      // Doubling stops once the wait reaches the window, so a long series cannot make the number
      // grow without bound.
      for (int i = 0; i < out.tries && wait < state.settings.Retry_Window_Seconds; ++i) wait *= 2;
      ++out.tries;
      out.next_try = now + std::min(wait, state.settings.Retry_Window_Seconds - waited);
      quellor::DebugLog("Link: " + reason + "; trying again in " + std::to_string(out.next_try - now).substr(0, 4) + " s");
      return;
    }
  }
  // Waits for the link: tried now and then, or at once by Retry_Now.
  out.first_failure = -1;
  // The series is cleared so that, once the link is back, a new failure gets the whole retry
  // window again.
  out.tries = 0;
  out.next_try = now + state.settings.Offline_Retry_Seconds;
  if (result.Tls) quellor::DebugLog("Error:TLS: " + result.Error);
  else if (!result.Completed) quellor::DebugLog("Link: " + result.Error);
  Link_Lost(reason);
}

// Takes a reply body directly, without a command behind it: neither the link state nor the waiting
// commands change. Success from Decode_Reply means that event is set, so it can be read unchecked.
bool TSend_Cmd::OnRcv_Cmd(std::string_view body) {
  std::optional<TEventArgs> event;
  if (!Decode_Reply(body, &event)) return false;
  TEventArgs::EventQueue().push_back(std::move(*event));
  return true;
}

// Unpacks the body, reads the envelope and hands the command to the handler of its service. Each
// failure returns false with a log entry, and the reply text is logged only with its secrets
// masked.
bool TSend_Cmd::Decode_Reply(std::string_view body, std::optional<TEventArgs>* out) {
  // The limit applies to the unpacked text, since a small compressed body can grow to many times
  // its size.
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
  // A reply that names no service is treated like one that names an unknown service.
  const auto handler = envelope->Cmd_Id ? handlers.find(*envelope->Cmd_Id) : handlers.end();
  if (handler == handlers.end()) {
    quellor::DebugLog("Error:Func Error!!!");
    Log_Reply_Error(*text);
    return false;
  }
  std::optional<TEventArgs>& event = *out;
  try {
    event = handler->second(envelope->Job_Id.value_or(""), quellor::wire::Cmd_Text(envelope->Cmd));
  } catch (const std::exception&) {
    event.reset();  // a handler that fails while reading counts as one that cannot use it
  }
  if (!event) {
    Log_Reply_Error(*text);
    return false;
  }
  return true;
}
