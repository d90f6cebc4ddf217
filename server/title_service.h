#pragma once
// The title service: title data, level pages, ranking rows, results, hints and
// items, and the request to play a level alone or against another player's record.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/command_result.h"
#include "server/level_catalogue.h"
#include "server/play_referee.h"
#include "server/service_settings.h"
#include "server/storage.h"

namespace quellor::server {

class TTitle_Service {
 public:
  static constexpr int kPage_Size = 1000;
  static constexpr int kMax_Record_Commands = 1000;
  static constexpr int kMax_Challengers = 5;

  TTitle_Service(Storage& storage, LevelCatalogue& catalogue, const ServiceSettings& settings,
                 Clock clock);

  CommandResult Title_Data(const TReq_Title_Data& req, const CommandContext& ctx);
  CommandResult Level_Page_Data(const TReq_Level_Page_Data& req, const CommandContext& ctx);
  CommandResult LeaderBoard_Data(const TReq_LeaderBoard_Data& req, const CommandContext& ctx);
  CommandResult LeaderBoard_Data1(const TReq_LeaderBoard_Data1& req, const CommandContext& ctx);
  CommandResult Update_LeaderBoard(const TReq_Update_LeaderBoard& req, const CommandContext& ctx);
  CommandResult Buy_Item(const TReq_Buy_Item& req, const CommandContext& ctx);
  CommandResult Use_Hint(const TReq_Use_Hint& req, const CommandContext& ctx);
  CommandResult Play_Game(const TReq_Play_Game& req, const CommandContext& ctx);

  const PlayReferee& Referee() const { return referee_; }
  // Told the reason of every submission refused, by the checks or by the replay (for
  // the metrics).
  void OnRefusedRecord(std::function<void(const std::string&)> counter) { on_refused_record_ = std::move(counter); }

 private:
  CommandResult RefuseRecord(const std::string& reason);
  template <class TRet>
  void FillRanking(const Player& player, const RankFigures& ranks, TRet& ret);

  Storage& storage_;
  LevelCatalogue& catalogue_;
  const ServiceSettings& settings_;
  Clock clock_;
  PlayReferee referee_;
  std::function<void(const std::string&)> on_refused_record_;
};

// A submitted move record that can be ranked: it decodes command by command (keys
// 0 to n - 1, known types with all their fields), has 1 to kMax_Record_Commands
// commands, and its times are finite and never go backwards.
bool IsWellFormedRecord(const std::string& text, int max_commands);

// A well-formed record as it is stored and handed to challengers: its commands
// written again in the game's own form, so that nothing else it carried (other
// sections, comments, padding) is kept. Nothing when it is not well-formed, longer
// than kMax_Record_Bytes, or mostly something else than its commands (it comes in
// more than twice as long as its commands written again, plus a little).
inline constexpr size_t kMax_Record_Bytes = 48 * 1024;
std::optional<std::string> CanonicalRecord(const std::string& text, int max_commands);

// A submitted record read once: its commands, for the referee, and their text in the
// game's own form (CanonicalRecord), for storage and challengers.
struct SubmittedRecord {
  std::vector<TCmd_Data> commands;
  std::string text;
};
std::optional<SubmittedRecord> ParseSubmittedRecord(const std::string& text, int max_commands);

}  // namespace quellor::server
