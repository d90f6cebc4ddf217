// Costs of the server's own work per request: parsing the forms, making a level,
// drawing a picture.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "net/wire/form_data.h"
#include "server/form_parser.h"
#include "server/level_catalogue.h"
#include "server/picture_maker.h"
#include "server/ranking_index.h"
#include "tests/server/play_simulator.h"

#include <filesystem>
#include <random>

#include "server/game_server.h"

namespace {

using namespace quellor::server;

// The body is encoded once before the loop, so the time is that of parsing alone.
void BM_ParseUrlEncoded(benchmark::State& state) {
  const std::string body = quellor::wire::Url_Encode_Form(quellor::wire::Cmd_Form_Fields(
      "KVYICsGip6KBNNy9lI2Jlf6P809i3nkYtFoN6o1APnw",
      R"({"Level":12,"Challenger_Id":0,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Play_Game"})"));
  for (auto _ : state) benchmark::DoNotOptimize(ParseUrlEncoded(body));
}
BENCHMARK(BM_ParseUrlEncoded);

void BM_ParseMultipartPicture(benchmark::State& state) {
  // Two parts split by the boundary "b": a tiny command and a file of the requested size. The
  // filler is all 'x', so the boundary cannot turn up inside it.
  const std::string body = "--b\r\nContent-Disposition: form-data; name=\"Cmd\"\r\n\r\n{}\r\n"
                           "--b\r\nContent-Disposition: form-data; name=\"ImageData\"; filename=\"ImageData\"\r\n\r\n" +
                           std::string(static_cast<size_t>(state.range(0)), 'x') + "\r\n--b--\r\n";
  for (auto _ : state) benchmark::DoNotOptimize(ParseMultipart(body, "b"));
  // Counts the part headers and boundaries too, as the parser has to pass over them.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_ParseMultipartPicture)->Arg(64 * 1024)->Arg(4 * 1024 * 1024);

void BM_LevelPairOrder(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(LevelCatalogue::PairOrder(level));
}
BENCHMARK(BM_LevelPairOrder)->Arg(1)->Arg(600)->Arg(2999);

// One iteration makes 3000 shapes, so divide the reported time by 3000 for the cost of one level.
void BM_AllLevelShapes(benchmark::State& state) {
  for (auto _ : state)
    for (int level = 1; level <= 3000; ++level) benchmark::DoNotOptimize(LevelCatalogue::Shape(level));
}
BENCHMARK(BM_AllLevelShapes)->Unit(benchmark::kMillisecond);

// Drawing and PNG encoding are timed together; the argument picks the picture.
void BM_RenderAndEncodePicture(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(EncodePng(PictureMaker::Render(static_cast<int>(state.range(0)))));
}
BENCHMARK(BM_RenderAndEncodePicture)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);

// The ranking index of a million players at start: built from sorted keys (1) or
// put player by player as before (0).
void BM_RankingIndexStart(benchmark::State& state) {
  // A fixed seed gives both variants the same million players, which keeps their times comparable.
  std::mt19937_64 random(1);
  std::vector<quellor::server::Player> players(1'000'000);
  for (size_t i = 0; i < players.size(); ++i) {
    auto& p = players[i];
    p.id = static_cast<int64_t>(i) + 1;
    p.level_top = static_cast<int>(random() % 600);
    // Two to three stars per level: a level_top of 10 gives 20 to 30. The + 1 keeps the divisor
    // above zero when level_top is 0.
    p.stars_total = p.level_top * 2 + static_cast<int>(random() % (p.level_top + 1));
    p.time_total = p.level_top * 20.0 + static_cast<double>(random() % 1000);
    p.wins = static_cast<int>(random() % 50);
    p.level_reach_at = p.win_reach_at = static_cast<int64_t>(random() % 1'000'000);
  }
  // Each round starts from an empty index, and freeing the filled one at the end of the round is
  // part of the time.
  for (auto _ : state) {
    quellor::server::RankingIndex index;
    if (state.range(0)) {
      index.Build(players);
    } else {
      for (const auto& p : players) index.Put(p);
    }
    benchmark::DoNotOptimize(index.Count());
  }
}
// The game's embedded server from nothing to answering, as before the first frame.
void BM_StartEmbeddedServer(benchmark::State& state) {
  // The process id keeps two runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("quellor-bench-embedded-" + std::to_string(::getpid()));
  for (auto _ : state) {
    // Deleting the last round's data is not timed, but it must happen, or later rounds would open
    // an existing database instead of creating one.
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
    std::string url, error;
    auto server = quellor::server::StartEmbeddedServer(dir.string(), &url, &error);
    if (!server) std::abort();
    state.PauseTiming();
    // The server is shut down off the clock and before the next round deletes the folder it works
    // in.
    server.reset();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartEmbeddedServer)->Unit(benchmark::kMillisecond)->Iterations(10);

// Few iterations, since each one indexes a million players.
BENCHMARK(BM_RankingIndexStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// One command through the whole server but the socket: form, session, storage,
// reply JSON and zlib, as the HTTP front hands it over.
#include <filesystem>

#include "net/wire/cmd_catalogue.h"
#include "net/wire/www_data.h"
#include "server/game_server.h"

namespace {

// A running server on its own temporary folder, filled with 256 players who have each submitted
// levels 1 to 3. Requests go straight to the server's handler, and the session kept is that of the
// last player to log in.
class BenchServer {
 public:
  BenchServer() {
    dir_ = std::filesystem::temp_directory_path() / ("quellor-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    GameServerSettings settings;
    settings.listen_port = 0;
    settings.db_path = (dir_ / "bench.sqlite").string();
    settings.service.new_accounts_per_address_per_hour = 0;  // 256 players from one address
    settings.service.play_time_slack_seconds = 1'000'000'000;  // its plays are submitted at once
    std::filesystem::create_directories(dir_);
    server_ = std::make_unique<GameServer>(settings);
    std::string error;
    if (!server_->Start(&error)) std::abort();
    for (int i = 0; i < 256; ++i) {
      TReq_Login login;
      login.Device_Id = "bench-" + std::to_string(i);
      const auto ret = quellor::wire::Decode<TRet_Login>(Command("", quellor::wire::Encode(login)));
      // Overwritten on each login, so bench-255's session remains for the benchmarks.
      session_ = *ret->Session_Id;
      for (int level = 1; level <= 3; ++level) {
        TReq_Play_Game play;
        play.Level = level;
        play.Challenger_Id = -1;
        // The play is announced before its result is submitted, in the order a game would send
        // them.
        Command(session_, quellor::wire::Encode(play));
        testing::SimOptions options;
        // Spreads the results so that the rankings have something to sort: player 0 asks for 2, 3
        // and 1 stars on levels 1 to 3, and times run from 6 to 11 seconds.
        options.stars = 1 + (i + level) % 3;
        options.total_time = 6.0f + static_cast<float>(i % 6);
        const auto genuine = testing::PlayLevel(level, LevelCatalogue::PairOrder(level), options);
        TReq_Update_LeaderBoard submit;
        submit.Level = level;
        submit.Star = genuine.stars;
        submit.Play_Time = genuine.time;
        submit.Game_Data = genuine.record.Encode_Data();
        Command(session_, quellor::wire::Encode(submit));
      }
    }
  }
  ~BenchServer() {
    // The server has to go before its folder; left to the member's own destruction, it would still
    // be running while its database is deleted.
    server_.reset();
    std::filesystem::remove_all(dir_);
  }
  // Builds the form a client would post, without sending it, so a benchmark can prepare one
  // request and hand it in repeatedly.
  HttpRequest Request(const std::string& session, const std::string& cmd) const {
    return {.method = "POST",
            .target = "/",
            .content_type = "application/x-www-form-urlencoded",
            .if_none_match = {},
            .body = quellor::wire::Url_Encode_Form(quellor::wire::Cmd_Form_Fields(session, cmd)),
            .peer_address = "127.0.0.1"};
  }
  // Sends one command and undoes the reply's wrapping: inflate the body, decode the envelope, take
  // the command text. It expects a reply that unpacks at each step.
  std::string Command(const std::string& session, const std::string& cmd) {
    const auto res = server_->Handle(Request(session, cmd));
    const auto env = quellor::wire::Decode_Envelope(*quellor::wire::Inflate(res.body));
    return quellor::wire::Cmd_Text(env->Cmd);
  }
  GameServer& Server() { return *server_; }
  const std::string& Session() const { return session_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<GameServer> server_;
  std::string session_;
};

// Built on the first call and then shared, so the logins and plays are paid for once, ahead of the
// timed loops.
BenchServer& Shared() {
  static BenchServer server;
  return server;
}

void BM_HandleTitleData(benchmark::State& state) {
  auto& s = Shared();
  const auto req = s.Request(s.Session(), R"({"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Title_Data"})");
  for (auto _ : state) benchmark::DoNotOptimize(s.Server().Handle(req));
}
BENCHMARK(BM_HandleTitleData);

// Row 100 lies well within the 256 players the shared server holds.
void BM_HandleRankingRow(benchmark::State& state) {
  auto& s = Shared();
  const auto req = s.Request(s.Session(), R"({"Idx":100,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_LeaderBoard_Data"})");
  for (auto _ : state) benchmark::DoNotOptimize(s.Server().Handle(req));
}
BENCHMARK(BM_HandleRankingRow);

}  // namespace
