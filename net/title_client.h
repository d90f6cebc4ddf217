#pragma once
// The title service ("TTitle_Service"): title data, level pages, ranking rows,
// results, items, hints and the request to play. Each reply updates the server-fed
// records (or the play window's level) and becomes one event.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/event_args.h"
#include "net/user.h"
#include "net/wire/title_cmds.h"

class TTitle_Client {
 public:
  using Job_Ids = TTitle_Client_Job_Ids;

  static constexpr std::string_view Cmd_Id = quellor::wire::kTitle_Service;

  // The singleton; making it registers its reply handler with the transport.
  static TTitle_Client& Instance();

  // Empties the level page list, then asks for the title data.
  void Req_Title_Data();
  // True, sending nothing, when the page's progress was already asked for since the
  // title data arrived (or the list has no such page); otherwise marks the page,
  // asks for it and returns false.
  bool Req_Level_Page_Data(int _page);
  void Req_LeaderBoard_Data(int _idx);
  void Req_LeaderBoard_Data1(int _idx);
  void Req_Update_LeaderBoard(int _level, int _star, float _play_time, const std::string& _game_data,
                              int _game_state);
  // Item_No always goes as 0.
  void Req_Buy_Item(const std::string& _item_type, int _item_no);
  void Req_Use_Hint(int _use_hint);
  void Req_Play_Game(int _level, int _challenger_id);

  int Get_User_Level(int _uid) const { return Lookup(FUser_Level_Dict, _uid); }
  int Get_User_Win(int _uid) const { return Lookup(FUser_Win_Dict, _uid); }
  int Get_User_Rank(int _uid) const { return Lookup(FUser_Rank_Dict, _uid); }
  void Set_User_Level(int _uid, int value) { FUser_Level_Dict[_uid] = value; }
  void Set_User_Win(int _uid, int value) { FUser_Win_Dict[_uid] = value; }
  void Set_User_Rank(int _uid, int value) { FUser_Rank_Dict[_uid] = value; }

  // The reply handler: the event of a usable reply, nothing otherwise.
  std::optional<TEventArgs> OnCmdEvent(const std::string& _job_id, const std::string& _str);

  // Back to the start of a run (the registration stays).
  void Reset();

  std::string Title_Memo;
  std::map<int, int> FUser_Level_Dict;
  std::map<int, int> FUser_Win_Dict;
  std::map<int, int> FUser_Rank_Dict;
  // Candidates after a state-1 reply, the one opponent after state 3, else none.
  std::optional<std::vector<std::shared_ptr<TUser>>> Challenger_User_ary;
  int Play_Game_Cmd_State = quellor::wire::PlayGameState::Refused;  // of the last play-game reply

 private:
  TTitle_Client();
  static int Lookup(const std::map<int, int>& dict, int uid) {
    const auto it = dict.find(uid);
    return it == dict.end() ? 0 : it->second;
  }

  std::optional<TEventArgs> Ret_Title_Data(const std::string& str);
  std::optional<TEventArgs> Ret_Level_Page_Data(const std::string& str);
  std::optional<TEventArgs> Ret_LeaderBoard_Data(const std::string& str);
  std::optional<TEventArgs> Ret_LeaderBoard_Data1(const std::string& str);
  std::optional<TEventArgs> Ret_Update_LeaderBoard(const std::string& str);
  std::optional<TEventArgs> Ret_Use_Hint(const std::string& str);
  std::optional<TEventArgs> Ret_Buy_Item(const std::string& str);
  std::optional<TEventArgs> Ret_Play_Game(const std::string& str);
  void Store_Challenger(const TCmd_Challenger& challenger, const std::shared_ptr<TUser>& user);
};
