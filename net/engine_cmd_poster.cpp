/*
 * Turns one command post into a form request on the running engine's web client. The fields move
 * into the engine's own form type, and the caller's callback is wrapped so that the engine's
 * response comes back as a plain result. The link's time-outs are lent to the client's shared
 * settings just while the request starts, then the former settings return.
 */
#include "net/engine_cmd_poster.h"

#include "engine/engine.h"
#include "engine/web_client.h"
#include "net/send_cmd.h"

void TEngine_Cmd_Poster::Post(TCmd_Post post, std::function<void(TCmd_Post_Result)> done) {
  engine::Engine* current = engine::Engine::CurrentOrNull();
  // With no engine the callback runs before Post returns, so a caller must have its own
  // bookkeeping done before it calls.
  if (current == nullptr) {
    TCmd_Post_Result none;
    none.Error = "no engine runs";
    done(std::move(none));
    return;
  }
  engine::WebClient& web = current->Web();
  std::vector<engine::FormField> fields;
  fields.reserve(post.Fields.size());
  for (auto& field : post.Fields) fields.push_back({std::move(field.Name), std::move(field.Value)});

  auto finished = [done = std::move(done)](const engine::WebResponse& response) {
    TCmd_Post_Result result;
    // Completed means that an HTTP answer came, whatever its status: a 404 is completed, and the
    // caller judges it.
    result.Completed = response.error.empty() && response.status != 0;
    result.Status = response.status;
    result.Body = response.body;
    result.Passing = response.failure == engine::WebFailure::Passing;
    result.Tls = response.failure == engine::WebFailure::Tls;
    result.Error = response.error;
    done(std::move(result));
  };
  // The transfer takes its options when it starts; other requests keep the engine's.
  const engine::WebSettings shared = web.Settings();
  web.Settings().connect_timeout_ms = static_cast<long>(post.Connect_Timeout_Seconds) * 1000L;
  web.Settings().stall_timeout_s = post.Stall_Timeout_Seconds;
  web.Settings().max_redirects = 0;
  if (!post.Ca_File.empty()) web.Settings().ca_file = post.Ca_File;
  const engine::Trackable* owner = TSend_Cmd::Send_Cmd_Componen();
  if (post.File) {
    std::vector<engine::FilePart> files{{std::move(post.File->Name), std::move(post.File->File_Name),
                                         std::move(post.File->Content_Type),
                                         std::move(post.File->Bytes)}};
    web.PostMultipart(post.Url, fields, files, std::move(finished), owner);
  } else {
    web.PostForm(post.Url, fields, std::move(finished), owner);
  }
  // Must follow the start of the post: put back sooner, the command would run with the shared
  // time-outs; left out, later requests would inherit them and the redirect limit of 0.
  web.Settings() = shared;
}
