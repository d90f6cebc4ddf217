/*
 * Sends the title service's requests and turns their replies into changes of shared records plus
 * one event for the screens. A request returns before its outcome is known; the reply comes back
 * later through OnCmdEvent, which picks a decoder by job id. The decoder writes to singletons such
 * as TLevel_Datas, TUsers and TZuvo, and an empty result means that no event is raised. Title data
 * has to come before level pages, because asking for it empties the page list that its reply fills
 * again.
 */
#include "net/title_client.h"

#include <functional>
#include <unordered_map>

#include "common/debug_log.h"
#include "common/state_reset.h"
#include "core/zuvo.h"
#include "core/zuvo_data.h"
#include "net/leaderboard_datas.h"
#include "net/level_datas.h"
#include "net/net_glue.h"
#include "net/send_cmd.h"

namespace {

using IDs = TEventArgs::IDs;
using quellor::wire::Decode;

std::string Row_Text(const TLeaderBoard_Data* row) {
  if (row == nullptr) return "none";
  return "Idx=" + std::to_string(row->Idx) + " Level=" + std::to_string(row->Level) +
         " Star=" + std::to_string(row->Star) + " Play_Time=" + quellor::FormatFloat7(row->Play_Time);
}

std::string Row_Text(const TLeaderBoard_Win_Data* row) {
  if (row == nullptr) return "none";
  return "Idx=" + std::to_string(row->Idx) + " Win=" + std::to_string(row->Win) +
         " Play_Time=" + quellor::FormatFloat7(row->Play_Time);
}

// A ranking's new total and the player's own row in it.
template <class TRows, class TCmd>
void Set_Ranking(TRows& rows, int total, const std::optional<TCmd>& owner, const char* name) {
  rows.Total_CC(total);
  // Assigned without a condition, so the former owner row never outlives a newer reply. The
  // pointer may be null, which the log line below shows as "none".
  rows.Owner_LeaderBoard_User_Data = rows.Decode_Data(owner);
  quellor::DebugLog(std::string(name) + " Total_CC=" + std::to_string(total) +
                    " Owner=" + Row_Text(rows.Owner_LeaderBoard_User_Data.get()));
}

// A template because the title reply and the result reply are different types that carry the same
// four ranking fields. Both refresh the totals and the player's own rows through here.
template <class TRet>
void Set_Rankings(const TRet& ret) {
  Set_Ranking(TLeaderBoard_Datas::Instance(), ret.Total_LeaderBoard_User_Count,
              ret.Owner_LeaderBoard_User_Data, "LeaderBoard");
  Set_Ranking(TLeaderBoard_Win_Datas::Instance(), ret.Total_LeaderBoard_User_Win_Count,
              ret.Owner_LeaderBoard_User_Win_Data, "LeaderBoard_Win");
}

}  // namespace

TTitle_Client& TTitle_Client::Instance() {
  static TTitle_Client client;
  return client;
}

// Running the lambda creates the client if nothing has used it yet, and that also registers the
// reply handler.
const quellor::StateReset kTitle_Client_Reset("TTitle_Client", [] { TTitle_Client::Instance().Reset(); });

TTitle_Client::TTitle_Client() {
  // The lambda looks the singleton up when a reply arrives. Calling Instance() directly in this
  // constructor would re-enter the initialization of its own static, which is undefined behaviour.
  TSend_Cmd::Add_OnCmdEvent(std::string(Cmd_Id), [](const std::string& job_id, const std::string& str) {
    return TTitle_Client::Instance().OnCmdEvent(job_id, str);
  });
}

// Clears what this object holds itself. The level, ranking and user singletons that the decoders
// fill are not touched here.
void TTitle_Client::Reset() {
  Title_Memo.clear();
  FUser_Level_Dict.clear();
  FUser_Win_Dict.clear();
  FUser_Rank_Dict.clear();
  Challenger_User_ary.reset();
  Play_Game_Cmd_State = quellor::wire::PlayGameState::Refused;
}

void TTitle_Client::Req_Title_Data() {
  TLevel_Page_Datas::Instance().Clear();
  TSend_Cmd::Send_Cmd(TReq_Title_Data{});
}

bool TTitle_Client::Req_Level_Page_Data(int _page) {
  const auto page = TLevel_Page_Datas::Instance().Get_Level_Page_Data(_page);
  if (!page || page->Update_Flag) return true;
  // Marked before sending, so a second call while the reply is still under way returns true and
  // posts no duplicate.
  page->Update_Flag = true;
  TReq_Level_Page_Data req;
  req.Page = _page;
  TSend_Cmd::Send_Cmd(req);
  return false;
}

void TTitle_Client::Req_LeaderBoard_Data(int _idx) {
  TReq_LeaderBoard_Data req;
  req.Idx = _idx;
  TSend_Cmd::Send_Cmd(req);
}

// Asks for a row of the win ranking; the reply ends up in TLeaderBoard_Win_Datas, while
// Req_LeaderBoard_Data serves TLeaderBoard_Datas.
void TTitle_Client::Req_LeaderBoard_Data1(int _idx) {
  TReq_LeaderBoard_Data1 req;
  req.Idx = _idx;
  TSend_Cmd::Send_Cmd(req);
}

// The options at the end set Keep and leave Quiet off, so the reply to this send still raises its
// event. The empty image argument is there to reach them.
void TTitle_Client::Req_Update_LeaderBoard(int _level, int _star, float _play_time,
                                           const std::string& _game_data, int _game_state) {
  quellor::DebugLog(_game_data);
  TReq_Update_LeaderBoard req;
  req.Level = _level;
  req.Star = _star;
  req.Play_Time = _play_time;
  req.Game_Data = _game_data;
  req.Game_State = _game_state;
  // A cleared level is never lost: kept on disk until its reply came.
  TSend_Cmd::Send_Cmd(req, std::nullopt, {true, false});
}

void TTitle_Client::Req_Buy_Item(const std::string& _item_type, int /*_item_no*/) {
  TReq_Buy_Item req;
  req.Item_Type = _item_type;
  TSend_Cmd::Send_Cmd(req);
}

void TTitle_Client::Req_Use_Hint(int _use_hint) {
  TReq_Use_Hint req;
  req.Use_Hint = _use_hint;
  TSend_Cmd::Send_Cmd(req);
}

void TTitle_Client::Req_Play_Game(int _level, int _challenger_id) {
  TReq_Play_Game req;
  req.Level = _level;
  req.Challenger_Id = _challenger_id;
  TSend_Cmd::Send_Cmd(req);
}

std::optional<TEventArgs> TTitle_Client::OnCmdEvent(const std::string& _job_id,
                                                    const std::string& _str) {
  using TDecoder = std::optional<TEventArgs> (TTitle_Client::*)(const std::string&);
  // Built once, on the first reply. The keys are views, not copies, so the Job_Ids constants must
  // live as long as the map. A new reply type needs an entry here besides its decoder; without one
  // its replies end in the empty result below.
  static const std::unordered_map<std::string_view, TDecoder> kDecoders = {
      {Job_Ids::TRet_Title_Data, &TTitle_Client::Ret_Title_Data},
      {Job_Ids::TRet_Level_Page_Data, &TTitle_Client::Ret_Level_Page_Data},
      {Job_Ids::TRet_LeaderBoard_Data, &TTitle_Client::Ret_LeaderBoard_Data},
      {Job_Ids::TRet_LeaderBoard_Data1, &TTitle_Client::Ret_LeaderBoard_Data1},
      {Job_Ids::TRet_Update_LeaderBoard, &TTitle_Client::Ret_Update_LeaderBoard},
      {Job_Ids::TRet_Use_Hint, &TTitle_Client::Ret_Use_Hint},
      {Job_Ids::TRet_Buy_Item, &TTitle_Client::Ret_Buy_Item},
      {Job_Ids::TRet_Play_Game, &TTitle_Client::Ret_Play_Game},
  };
  const auto it = kDecoders.find(_job_id);
  if (it == kDecoders.end()) return std::nullopt;
  return (this->*(it->second))(_str);
}

std::optional<TEventArgs> TTitle_Client::Ret_Title_Data(const std::string& str) {
  const auto ret = Decode<TRet_Title_Data>(str);
  if (!ret || !ret->Level_Page_Data_ary) return std::nullopt;
  // Checked before the first write, so a reply with too many levels leaves pages, totals and
  // rankings as they were. A count equal to the maximum passes.
  if (ret->Total_Level_Count > TLevel_Datas::kMax_Level_Count) return std::nullopt;
  TLevel_Page_Datas::Instance().Decode(*ret->Level_Page_Data_ary);
  TLevel_Datas::Instance().Total_CC(ret->Total_Level_Count);
  Set_Rankings(*ret);
  Title_Memo = ret->Title_Memo.value_or("");
  return TEventArgs(IDs::Ret_Title_Data);
}

std::optional<TEventArgs> TTitle_Client::Ret_Level_Page_Data(const std::string& str) {
  const auto ret = Decode<TRet_Level_Page_Data>(str);
  if (!ret) return std::nullopt;
  static const std::vector<int> kNo_Ints;
  static const std::vector<float> kNo_Floats;
  // An absent array goes in as an empty one. value_or returns temporaries that die when this
  // statement ends, so Decode must copy whatever it keeps.
  const bool usable = TLevel_Datas::Instance().Decode(
      ret->Page, ret->Unlocked_ary.value_or(kNo_Ints), ret->Star_ary.value_or(kNo_Ints),
      ret->Play_Time_ary.value_or(kNo_Floats), ret->Winner_ary.value_or(kNo_Ints));
  if (!usable) return std::nullopt;
  return TEventArgs(IDs::Ret_Level_Page_Data);
}

std::optional<TEventArgs> TTitle_Client::Ret_LeaderBoard_Data(const std::string& str) {
  const auto ret = Decode<TRet_LeaderBoard_Data>(str);
  if (!ret || !ret->Rank_Data) return std::nullopt;
  const auto row = TLeaderBoard_Datas::Instance().Decode_Data(ret->Rank_Data);
  if (!row) return std::nullopt;
  TEventArgs event(IDs::Ret_LeaderBoard_Data);
  // The index comes from the decoded row, not from the request, so a receiver can tell which row
  // to redraw when several requests are under way.
  event.Add("Idx", row->Idx);
  return event;
}

std::optional<TEventArgs> TTitle_Client::Ret_LeaderBoard_Data1(const std::string& str) {
  const auto ret = Decode<TRet_LeaderBoard_Data1>(str);
  if (!ret || !ret->Rank_Data) return std::nullopt;
  const auto row = TLeaderBoard_Win_Datas::Instance().Decode_Data(ret->Rank_Data);
  if (!row) return std::nullopt;
  TEventArgs event(IDs::Ret_LeaderBoard_Data1);
  event.Add("Idx", row->Idx);
  return event;
}

std::optional<TEventArgs> TTitle_Client::Ret_Update_LeaderBoard(const std::string& str) {
  const auto ret = Decode<TRet_Update_LeaderBoard>(str);
  if (!ret) return std::nullopt;
  Set_Rankings(*ret);
  return TEventArgs(IDs::Ret_Update_LeaderBoard);
}

std::optional<TEventArgs> TTitle_Client::Ret_Use_Hint(const std::string& str) {
  const auto ret = Decode<TRet_Use_Hint>(str);
  if (!ret) return std::nullopt;
  // The server's count replaces the local one instead of being subtracted from it. With 5 hints
  // and a reply of 4, the result is 4, even if the same reply is handled twice.
  TUsers::Instance().Hints = ret->Hints;
  return TEventArgs(IDs::Ret_Use_Hint);
}

std::optional<TEventArgs> TTitle_Client::Ret_Buy_Item(const std::string& str) {
  const auto ret = Decode<TRet_Buy_Item>(str);
  if (!ret) return std::nullopt;
  TNet_Glue::Current().Set_Remove_AD(ret->Remove_AD_Flag != 0, ret->Remove_AD_Time);
  TUsers::Instance().Hints = ret->Hints;
  TEventArgs event(IDs::Ret_Buy_Item);
  event.Add("Item_Type", ret->Item_Type.value_or(""));
  return event;
}

// The user must not be null. Entries are keyed by the decoded user's id, so a later reply about
// the same player overwrites the earlier numbers.
void TTitle_Client::Store_Challenger(const TCmd_Challenger& challenger,
                                     const std::shared_ptr<TUser>& user) {
  Set_User_Level(user->Id, challenger.Level);
  Set_User_Win(user->Id, challenger.Win);
  Set_User_Rank(user->Id, challenger.Rank);
}

std::optional<TEventArgs> TTitle_Client::Ret_Play_Game(const std::string& str) {
  using State = quellor::wire::PlayGameState;
  const auto ret = Decode<TRet_Play_Game>(str);
  if (!ret) return std::nullopt;
  static const std::vector<TCmd_Challenger> kNone;
  // Both arms are const vectors of the same type, so this binds to the reply's own array or to
  // kNone without a copy.
  const auto& challengers = ret->Challenger_User_Data_ary ? *ret->Challenger_User_Data_ary : kNone;
  // A play against a challenger needs one, and every candidate offered needs a player.
  if (ret->Cmd_State == State::AgainstChallenger && (challengers.empty() || !challengers.front().User_Data)) {
    return std::nullopt;
  }
  if (ret->Cmd_State == State::ChooseChallenger) {
    for (const auto& challenger : challengers) {
      if (!challenger.User_Data) return std::nullopt;
    }
  }

  // From here on the reply is accepted and state changes. Dropping the old opponents first means
  // that the cases below which set no list leave none behind from an earlier play.
  Challenger_User_ary.reset();
  TNet_Glue::Current().Set_Play_Level(ret->Level, ret->Data);
  auto& users = TUsers::Instance();
  switch (ret->Cmd_State) {
    case State::AgainstChallenger: {
      Play_Game_Cmd_State = State::AgainstChallenger;
      TZuvo::Instance().Decode_Data(ret->Data);
      auto& record = TZuvo_Data::Instance0();
      record.Decode_Data(ret->Challenger_Game_Data);
      // The first challenger is the opponent; further ones in the reply are ignored. The list and
      // the record are both given this same user.
      const auto user = users.Decode_Data(challengers.front().User_Data);
      Challenger_User_ary = std::vector<std::shared_ptr<TUser>>{user};
      record.User = user;
      Store_Challenger(challengers.front(), user);
      break;
    }
    // Offers candidates without loading a board into TZuvo. With no challengers in the reply, the
    // list is present but empty, which differs from the absent list of a solo play.
    case State::ChooseChallenger: {
      Play_Game_Cmd_State = State::ChooseChallenger;
      std::vector<std::shared_ptr<TUser>> candidates;
      for (const auto& challenger : challengers) {
        const auto user = users.Decode_Data(challenger.User_Data);
        Store_Challenger(challenger, user);
        candidates.push_back(user);
      }
      Challenger_User_ary = std::move(candidates);
      break;
    }
    case State::Alone:
    case State::CountedAsWon:
      Play_Game_Cmd_State = ret->Cmd_State;
      TZuvo::Instance().Decode_Data(ret->Data);
      break;
    // A state not listed above is stored as Refused, not as received. The event is still returned,
    // so a receiver has to read Play_Game_Cmd_State to learn that no play was granted.
    default:
      Play_Game_Cmd_State = State::Refused;
      break;
  }
  return TEventArgs(IDs::Ret_Play_Game);
}
