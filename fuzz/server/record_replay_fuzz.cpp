// Any bytes as a submitted play: the first two pick the level, the third the stars
// claimed, the rest is the record's text. Checking, decoding and replaying it never
// crash nor hang, and a play the replay accepts ends with the board cleared.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "common/debug_log.h"
#include "core/record_replay.h"
#include "core/zuvo_data.h"
#include "server/level_catalogue.h"
#include "server/title_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (quellor::SetDebugLogSink({}), true);
  (void)quiet;
  if (size < 3) return 0;
  const int level = 1 + ((data[0] << 8) | data[1]) % quellor::server::LevelCatalogue::kDefault_Level_Count;
  static std::map<int, std::vector<TCell>> cells;
  auto it = cells.find(level);
  if (it == cells.end()) it = cells.emplace(level, quellor::server::LevelCatalogue::PairOrder(level)).first;
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);

  TZuvo_Data record;
  // What the server replays is the checked record; the raw text is replayed as well.
  const auto canonical =
      quellor::server::CanonicalRecord(text, quellor::server::TTitle_Service::kMax_Record_Commands);
  for (const std::string* t : {&text, canonical ? &*canonical : nullptr}) {
    if (!t) continue;
    record.Decode_Data(*t);
    const auto& commands = record.Zuvo_Cmd_List();
    ReplayRules rules;
    rules.level = level;
    rules.pa_ary = it->second;
    rules.shuffles_paid = data[2] >> 4 & 3;
    rules.bombers_paid = data[2] >> 6;
    const ReplayClaim claim{data[2] & 3, record.Complete_Time()};
    const ReplayResult result = ReplayRecord(commands, claim, rules);
    if (result.Ok() && (commands.empty() || commands.back().Cmd_Type != TCmd_Type::Complete)) std::abort();
    (void)result.Reason();
  }
  return 0;
}
