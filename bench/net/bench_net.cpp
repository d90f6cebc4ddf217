// The decoder's cost for the largest replies the game meets: a level page of 1000
// levels, and a title data with 100 pages, each through inflate, envelope, dispatch
// and the records.
#include <benchmark/benchmark.h>

#include <string>

#include "common/debug_log.h"
#include "net/level_datas.h"
#include "net/send_cmd.h"
#include "net/title_client.h"
#include "net/wire/www_data.h"

namespace {

// The four arrays run in parallel, one entry a level, so all have the same length.
std::string Level_Page_Body() {
  TRet_Level_Page_Data ret;
  ret.Page = 0;
  ret.Unlocked_ary = std::vector<int>(1000, 1);
  ret.Star_ary = std::vector<int>(1000, 3);
  ret.Play_Time_ary = std::vector<float>(1000, 123.45f);
  ret.Winner_ary = std::vector<int>(1000, 0);
  return quellor::wire::Encode_Reply_Body(ret);
}

std::string Title_Data_Body() {
  TRet_Title_Data ret;
  ret.Total_LeaderBoard_User_Count = 100000;
  ret.Total_Level_Count = 3000;
  ret.Level_Page_Data_ary = std::vector<TCmd_Level_Page_Data>(100, TCmd_Level_Page_Data{1, 500});
  ret.Title_Memo = "Welcome";
  return quellor::wire::Encode_Reply_Body(ret);
}

// The body is encoded once by the caller, so the loop times only the receiving side.
void Decode_Reply(benchmark::State& state, const std::string& body) {
  quellor::SetDebugLogSink({});
  // Called for its effect alone: the client exists before the first reply is handled, and its
  // creation stays out of the timing.
  TTitle_Client::Instance();
  // The same level count as Title_Data_Body sends.
  TLevel_Datas::Instance().Total_CC(3000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(TSend_Cmd::OnRcv_Cmd(body));
    // No frame loop drains the queue here, so events left by the replies would pile up over the
    // iterations.
    TEventArgs::EventQueue().clear();
  }
  // Counts the body as received, still compressed, so the rate is not that of the inflated text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_Level_Page_Reply(benchmark::State& state) { Decode_Reply(state, Level_Page_Body()); }
void BM_Title_Data_Reply(benchmark::State& state) { Decode_Reply(state, Title_Data_Body()); }

void BM_Encode_Play_Request(benchmark::State& state) {
  TReq_Play_Game req;
  req.Level = 12;
  for (auto _ : state) benchmark::DoNotOptimize(quellor::wire::Encode(req));
}

}  // namespace

BENCHMARK(BM_Level_Page_Reply);
BENCHMARK(BM_Title_Data_Reply);
BENCHMARK(BM_Encode_Play_Request);
