#include "server_client.h"

#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cmath>
#include <random>

#include "core/zuvo_data.h"
#include "server/level_catalogue.h"

namespace quellor::server::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

HttpReply HttpExchange(uint16_t port, const std::string& method, const std::string& target,
                        const std::string& content_type, const std::string& body,
                        const std::map<std::string, std::string>& headers, int timeout_ms) {
  return HttpExchangeAt("127.0.0.1", port, method, target, content_type, body, headers, timeout_ms);
}

HttpReply HttpExchangeAt(const std::string& host, uint16_t port, const std::string& method, const std::string& target,
                         const std::string& content_type, const std::string& body,
                         const std::map<std::string, std::string>& headers, int timeout_ms) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  http::request<http::string_body> req(http::string_to_verb(method), target, 11);
  req.set(http::field::host, host);
  if (!content_type.empty()) req.set(http::field::content_type, content_type);
  for (const auto& [k, v] : headers) req.set(k, v);
  req.body() = body;
  req.prepare_payload();
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  HttpReply reply;
  stream.expires_after(std::chrono::milliseconds(timeout_ms));
  stream.async_connect(asio::ip::tcp::endpoint(asio::ip::make_address(host), port),
                       [&](beast::error_code ec) {
                         if (ec) return;
                         http::async_write(stream, req, [&](beast::error_code ec2, size_t) {
                           if (ec2) return;
                           http::async_read(stream, buffer, parser, [&](beast::error_code ec3, size_t) {
                             if (ec3) return;
                             const auto& res = parser.get();
                             reply.status = res.result_int();
                             reply.body = res.body();
                             for (const auto& f : res) {
                               std::string name(f.name_string());
                               for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                               reply.headers[name] = std::string(f.value());
                             }
                           });
                         });
                       });
  ioc.run();
  return reply;
}

std::pair<std::string, std::string> CommandForm(const std::string& session, const std::string& cmd_json,
                                                const std::optional<std::string>& image) {
  const auto fields = quellor::wire::Cmd_Form_Fields(session, cmd_json);
  if (!image) return {"application/x-www-form-urlencoded", quellor::wire::Url_Encode_Form(fields)};
  const std::string boundary = "----quellor-test-boundary-7d1f";
  std::string body;
  for (const auto& f : fields)
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + f.Name + "\"\r\n\r\n" + f.Value + "\r\n";
  body += "--" + boundary +
          "\r\nContent-Disposition: form-data; name=\"ImageData\"; filename=\"ImageData\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\n" + *image + "\r\n--" + boundary + "--\r\n";
  return {"multipart/form-data; boundary=" + boundary, body};
}

unsigned PostCommand(uint16_t port, const std::string& session, const std::string& cmd_json,
                     const std::optional<std::string>& image, std::string* job, std::string* cmd) {
  return PostCommandAt("127.0.0.1", port, session, cmd_json, image, job, cmd);
}

unsigned PostCommandAt(const std::string& host, uint16_t port, const std::string& session, const std::string& cmd_json,
                       const std::optional<std::string>& image, std::string* job, std::string* cmd) {
  const auto [type, body] = CommandForm(session, cmd_json, image);
  const HttpReply reply = HttpExchangeAt(host, port, "POST", "/", type, body);
  if (reply.status != 200) return reply.status;
  const auto text = quellor::wire::Inflate(reply.body);
  if (!text) return 0;
  const auto envelope = quellor::wire::Decode_Envelope(*text);
  if (!envelope) return 0;
  *job = envelope->Job_Id.value_or("");
  *cmd = quellor::wire::Cmd_Text(envelope->Cmd);
  return 200;
}

RawClient::RawClient(uint16_t port) : socket(ioc) {
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  timeval limit{2, 0};
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void RawClient::Send(const std::string& text) { asio::write(socket, asio::buffer(text)); }

std::string RawClient::Read(const std::string& until) {
  std::string all;
  char buf[4096];
  while (all.find(until) == std::string::npos) {
    const ssize_t n = ::recv(socket.native_handle(), buf, sizeof buf, 0);
    if (n <= 0) break;
    all.append(buf, static_cast<size_t>(n));
  }
  return all;
}

GameServerSettings QuickServerSettings(const std::filesystem::path& database) {
  GameServerSettings settings;
  settings.listen_port = 0;
  settings.db_path = database.string();
  settings.http.threads = 2;
  settings.service.hashing = HashSettings::Minimum();
  settings.sqlite.synchronous_full = false;
  return settings;
}

void ServerTest::SetUp() {
  std::random_device rd;
  dir_ = std::filesystem::temp_directory_path() /
         ("quellor-server-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(dir_);
  GameServerSettings settings = QuickServerSettings(dir_ / "test.sqlite");
  Configure(settings);
  server_ = std::make_unique<GameServer>(settings, [this] { return now_.load(); });
  std::string error;
  ASSERT_TRUE(server_->Start(&error)) << error;
}

void ServerTest::TearDown() {
  server_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string ServerTest::LoginGuest(const std::string& device, int* player_id) {
  TReq_Login req;
  req.Device_Id = device;
  req.OS = "Android";
  auto ret = Send<TRet_Login>(Port(), "", req);
  if (!ret || !ret->Session_Id || !ret->User_Data) return {};
  if (player_id) *player_id = ret->User_Data->Id;
  return *ret->Session_Id;
}

std::string ServerTest::Record(float complete_time) {
  TZuvo_Data record;
  record.Add_Zuvo(complete_time / 2, {0, 0}, {1, 0});
  record.Add_Complete(complete_time);
  return record.Encode_Data();
}

SimPlay GenuinePlay(int level, int stars, float time) {
  SimOptions options;
  options.stars = stars;
  options.total_time = time;
  SimPlay play = PlayLevel(level, LevelCatalogue::PairOrder(level), options);
  EXPECT_EQ(play.stars, stars) << "level " << level << " cannot be played to these stars in " << time << " s";
  EXPECT_NEAR(play.time, time, 1e-3f * time);
  return play;
}

std::optional<TRet_Update_LeaderBoard> ServerTest::Clear(const std::string& session, int level, int stars,
                                                           float time, int challenger, int game_state) {
  TReq_Play_Game play;
  play.Level = level;
  play.Challenger_Id = challenger;
  auto played = Send<TRet_Play_Game>(Port(), session, play);
  if (!played || played->Cmd_State < 2) return std::nullopt;
  TReq_Update_LeaderBoard submit;
  submit.Level = level;
  submit.Star = stars;
  const SimPlay genuine = GenuinePlay(level, stars, time);
  now_ += static_cast<int64_t>(std::ceil(genuine.time));  // the play took its time
  submit.Play_Time = genuine.time;
  submit.Game_Data = genuine.record.Encode_Data();
  submit.Game_State = game_state;
  return Send<TRet_Update_LeaderBoard>(Port(), session, submit);
}

}  // namespace quellor::server::testing
