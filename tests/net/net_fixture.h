#pragma once
// A server link for each test on the clean game every test starts from (every
// registered reset has run): an in-memory glue, the debug log captured, and a poster
// whose posts the test ends when and how it likes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/debug_log.h"
#include "core/zuvo.h"
#include "core/zuvo_data.h"
#include "net/client.h"
#include "net/event_args.h"
#include "net/leaderboard_datas.h"
#include "net/level_datas.h"
#include "net/net_glue.h"
#include "net/send_cmd.h"
#include "net/title_client.h"
#include "net/user.h"
#include "net/wire/wire_json.h"
#include "net/wire/zlib_stream.h"

struct TScripted_Post {
  TCmd_Post post;
  std::function<void(TCmd_Post_Result)> done;
};

class TScripted_Poster : public TCmd_Poster {
 public:
  void Post(TCmd_Post post, std::function<void(TCmd_Post_Result)> done) override {
    posts.push_back({std::move(post), std::move(done)});
  }
  // Ends post i as a completed request with this status and body.
  void Complete(std::size_t i, int status, std::string body) {
    posts.at(i).done({true, status, std::move(body), false, false, {}});
  }
  void Fail(std::size_t i) { posts.at(i).done({false, 0, {}, false, false, "refused"}); }
  std::vector<TScripted_Post> posts;
};

class NetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    glue = std::make_shared<TMemory_Net_Glue>();
    TNet_Glue::Set_Current(glue);
    poster = std::make_shared<TScripted_Poster>();
    TSend_Cmd::Set_Poster(poster);
    TSend_Cmd::Settings().Embedded_Server_Url = "http://127.0.0.1:16901/";
    previous_sink = quellor::SetDebugLogSink([this](std::string_view line) { log.emplace_back(line); });
    // Both services registered, as after the title manager's first frame.
    TClient::Instance();
    TTitle_Client::Instance();
  }
  void TearDown() override { quellor::SetDebugLogSink(previous_sink); }

  // The link as at a start: online, nothing waiting, this fixture's poster.
  void Fresh_Link() {
    TSend_Cmd::Reset();
    TSend_Cmd::Set_Poster(poster);
    TSend_Cmd::Settings().Embedded_Server_Url = "http://127.0.0.1:16901/";
  }

  // A reply body: the envelope around cmd, deflated.
  static std::string Body(const std::string& cmd_id, const std::string& job_id,
                          const std::string& cmd_json) {
    return quellor::wire::Deflate(R"({"Error":false,"Error_Message":null,"Cmd_Id":")" + cmd_id +
                                  R"(","Job_Id":")" + job_id + R"(","Cmd":)" + cmd_json + "}");
  }
  // Hands a reply of the title or account service straight to the decoder.
  static bool Receive(const std::string& cmd_id, const std::string& job_id, const std::string& cmd) {
    return TSend_Cmd::OnRcv_Cmd(Body(cmd_id, job_id, cmd));
  }
  static bool Title(const std::string& job_id, const std::string& cmd) {
    return Receive("TTitle_Service", job_id, cmd);
  }
  static bool Account(const std::string& job_id, const std::string& cmd) {
    return Receive("TClient_Service", job_id, cmd);
  }

  // Ids of the queued events, oldest first; the queue is left as it was.
  static std::vector<TEventArgs::IDs> Queued() {
    std::vector<TEventArgs::IDs> ids;
    for (const auto& e : TEventArgs::EventQueue()) ids.push_back(e.ID);
    return ids;
  }
  // The "Cmd" field of post i.
  std::string Sent_Cmd(std::size_t i) const { return poster->posts.at(i).post.Fields.at(2).Value; }

  bool Log_Contains(const std::string& text) const {
    for (const auto& line : log) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::shared_ptr<TMemory_Net_Glue> glue;
  std::shared_ptr<TScripted_Poster> poster;
  std::vector<std::string> log;
  quellor::DebugLogSink previous_sink;
};
