// The cost of replaying a submitted play before it is ranked: a full board's record
// (100 tiles, 50 links and their slides) on the level's board, and the referee's whole
// judgement with the decoding of the level and the record text.

#include <benchmark/benchmark.h>

#include "core/record_replay.h"
#include "server/level_catalogue.h"
#include "server/play_referee.h"
#include "server/title_service.h"
#include "tests/server/play_simulator.h"

namespace {

using namespace quellor::server;

void BM_ReplayFullBoard(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  ReplayRules rules;
  rules.level = level;
  rules.pa_ary = LevelCatalogue::PairOrder(level);
  const auto play = testing::PlayLevel(level, rules.pa_ary);
  const auto& commands = play.record.Zuvo_Cmd_List();
  for (auto _ : state) {
    const ReplayResult r = ReplayRecord(commands, {play.stars, play.time}, rules);
    if (!r.Ok()) state.SkipWithError(r.Reason().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["commands"] = static_cast<double>(commands.size());
}
// 600: sliding left; 601: nothing slides; 602 up, 603 right, 604 down.
BENCHMARK(BM_ReplayFullBoard)->DenseRange(600, 604)->Unit(benchmark::kMicrosecond);

void BM_RefereeJudgesFullBoard(benchmark::State& state) {
  LevelCatalogue catalogue("http://127.0.0.1/pictures/");
  const ServiceSettings settings;
  PlayReferee referee(catalogue, settings.min_link_seconds, settings.max_links_per_second);
  const int level = 603;
  const auto play = testing::PlayLevel(level, LevelCatalogue::PairOrder(level));
  const std::string text = play.record.Encode_Data();
  PlayTicket ticket;
  ticket.level = level;
  for (auto _ : state) {
    // What a submission costs: the text read once, its commands judged.
    const auto record = ParseSubmittedRecord(text, TTitle_Service::kMax_Record_Commands);
    if (!record) state.SkipWithError("the record does not parse");
    benchmark::DoNotOptimize(referee.Judge(ticket, record->commands, play.stars, play.time));
  }
}
BENCHMARK(BM_RefereeJudgesFullBoard)->Unit(benchmark::kMicrosecond);

}  // namespace
