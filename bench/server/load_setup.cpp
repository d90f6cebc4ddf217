// quellor_load_setup PORT COUNT FILE: logs COUNT guests in on the server at
// 127.0.0.1:PORT, lets each clear the first levels (so that rankings and
// challengers have rows), and writes one session id per line to FILE.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <fstream>
#include <iostream>

#include "net/wire/cmd_catalogue.h"
#include "net/wire/form_data.h"
#include "net/wire/www_data.h"
#include "core/zuvo_data.h"
#include "server/level_catalogue.h"
#include "tests/server/play_simulator.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

std::optional<std::string> Post(uint16_t port, const std::string& session, const std::string& cmd) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::error_code ec;
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return std::nullopt;
  http::request<http::string_body> req(http::verb::post, "/", 11);
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::content_type, std::string(quellor::wire::kUrl_Form_Content_Type));
  req.body() = quellor::wire::Url_Encode_Form(quellor::wire::Cmd_Form_Fields(session, cmd));
  req.prepare_payload();
  http::write(stream, req, ec);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  if (!ec) http::read(stream, buffer, res, ec);
  if (ec || res.result_int() != 200) return std::nullopt;
  const auto text = quellor::wire::Inflate(res.body());
  if (!text) return std::nullopt;
  const auto envelope = quellor::wire::Decode_Envelope(*text);
  if (!envelope) return std::nullopt;
  return quellor::wire::Cmd_Text(envelope->Cmd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: quellor_load_setup PORT COUNT FILE [RECORDS]\n";
    return 2;
  }
  const auto port = static_cast<uint16_t>(std::stoi(argv[1]));
  const int count = std::stoi(argv[2]);
  std::ofstream out(argv[3]);
  if (argc == 5) {
    // For the load script's submits: a genuine play of each level 1 to 200, one a line
    // as "stars time record", the record escaped for a JSON string.
    std::ofstream records(argv[4]);
    for (int level = 1; level <= 200; ++level) {
      quellor::server::testing::SimOptions options;
      options.stars = 2;
      options.total_time = 12.5f;
      const auto play = quellor::server::testing::PlayLevel(level, quellor::server::LevelCatalogue::PairOrder(level), options);
      std::string escaped;
      for (char c : play.record.Encode_Data()) escaped += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
      records << play.stars << ' ' << quellor::FormatFloat7(play.time) << ' ' << escaped << "\n";
    }
  }
  for (int i = 0; i < count; ++i) {
    TReq_Login login;
    login.Device_Id = "load-" + std::to_string(i);
    login.OS = "Android";
    const auto reply = Post(port, "", quellor::wire::Encode(login));
    const auto ret = reply ? quellor::wire::Decode<TRet_Login>(*reply) : std::nullopt;
    if (!ret || !ret->Session_Id) {
      std::cerr << "login " << i << " failed\n";
      return 1;
    }
    const std::string session = *ret->Session_Id;
    for (int level = 1; level <= 3; ++level) {
      TReq_Play_Game play;
      play.Level = level;
      play.Challenger_Id = -1;
      // A play as the game records it, so that its replay ranks it.
      quellor::server::testing::SimOptions options;
      options.stars = 1 + (i + level) % 3;
      options.total_time = 6.0f + static_cast<float>((i * 7 + level) % 6);
      const auto genuine = quellor::server::testing::PlayLevel(
          level, quellor::server::LevelCatalogue::PairOrder(level), options);
      TReq_Update_LeaderBoard submit;
      submit.Level = level;
      submit.Star = genuine.stars;
      submit.Play_Time = genuine.time;
      submit.Game_Data = genuine.record.Encode_Data();
      if (!Post(port, session, quellor::wire::Encode(play)) || !Post(port, session, quellor::wire::Encode(submit))) {
        std::cerr << "play of player " << i << " failed\n";
        return 1;
      }
    }
    out << session << "\n";
  }
  return 0;
}
