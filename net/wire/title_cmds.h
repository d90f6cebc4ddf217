#pragma once
// Wire records of the title service ("TTitle_Service"): the title data, level pages,
// ranking rows, results, items, hints and the request to play. Fields are listed in
// the order they are written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/base_cmd.h"
#include "net/wire/client_cmds.h"
#include "net/wire/wire_json.h"

// One row of the level ranking; Idx counts from 0 for the first place.
struct TCmd_Rank {
  int Idx = 0;
  std::optional<TCmd_User_Data> User_Data;
  int Level = 0;
  int Star = 0;
  float Play_Time = 0.0f;  // seconds
  std::optional<std::string> Update_DateTime;
  QUELLOR_WIRE_FIELDS(Idx, User_Data, Level, Star, Play_Time, Update_DateTime)
};

// One row of the win ranking.
struct TCmd_Rank_Win {
  int Idx = 0;
  std::optional<TCmd_User_Data> User_Data;
  int Win = 0;
  float Play_Time = 0.0f;  // seconds
  std::optional<std::string> Update_DateTime;
  QUELLOR_WIRE_FIELDS(Idx, User_Data, Win, Play_Time, Update_DateTime)
};

// One page of 1000 levels and how many of them the player has passed.
struct TCmd_Level_Page_Data {
  int Page = 0;
  int Level_Pass_CC = 0;
  QUELLOR_WIRE_FIELDS(Page, Level_Pass_CC)
};

// A player offered as an opponent.
struct TCmd_Challenger {
  std::optional<TCmd_User_Data> User_Data;
  int Level = 0;
  int Win = 0;
  int Rank = 0;
  QUELLOR_WIRE_FIELDS(User_Data, Level, Win, Rank)
};

struct TReq_Title_Data : TBase_Cmd {
  QUELLOR_WIRE_CMD(TReq_Title_Data, quellor::wire::kTitle_Service)
  QUELLOR_WIRE_NO_FIELDS()
};

struct TRet_Title_Data : TBase_Cmd {
  QUELLOR_WIRE_CMD(TRet_Title_Data, quellor::wire::kTitle_Service)
  int Total_LeaderBoard_User_Count = 0;
  std::optional<TCmd_Rank> Owner_LeaderBoard_User_Data;
  int Total_LeaderBoard_User_Win_Count = 0;
  std::optional<TCmd_Rank_Win> Owner_LeaderBoard_User_Win_Data;
  std::optional<std::vector<TCmd_Level_Page_Data>> Level_Page_Data_ary;
  int Total_Level_Count = 0;
  std::optional<std::string> Title_Memo;
  QUELLOR_WIRE_FIELDS(Total_LeaderBoard_User_Count, Owner_LeaderBoard_User_Data,
                      Total_LeaderBoard_User_Win_Count, Owner_LeaderBoard_User_Win_Data,
                      Level_Page_Data_ary, Total_Level_Count, Title_Memo)
};

struct TReq_Level_Page_Data : TBase_Cmd {
  QUELLOR_WIRE_CMD(TReq_Level_Page_Data, quellor::wire::kTitle_Service)
  int Page = 0;
  QUELLOR_WIRE_FIELDS(Page)
};

// Element i of each array is level Page * 1000 + i + 1.
struct TRet_Level_Page_Data : TBase_Cmd {
  QUELLOR_WIRE_CMD(TRet_Level_Page_Data, quellor::wire::kTitle_Service)
  int Page = 0;
  std::optional<std::vector<int>> Unlocked_ary;
  std::optional<std::vector<int>> Star_ary;
  std::optional<std::vector<float>> Play_Time_ary;
  std::optional<std::vector<int>> Winner_ary;
  QUELLOR_WIRE_FIELDS(Page, Unlocked_ary, Star_ary, Play_Time_ary, Winner_ary)
};

struct TReq_LeaderBoard_Data : TBase_Cmd {
  QUELLOR_WIRE_CMD(TReq_LeaderBoard_Data, quellor::wire::kTitle_Service)
  int Idx = 0;
  QUELLOR_WIRE_FIELDS(Idx)
};

struct TRet_LeaderBoard_Data : TBase_Cmd {
  QUELLOR_WIRE_CMD(TRet_LeaderBoard_Data, quellor::wire::kTitle_Service)
  int Idx = 0;
  std::optional<TCmd_Rank> Rank_Data;
  QUELLOR_WIRE_FIELDS(Idx, Rank_Data)
};

struct TReq_LeaderBoard_Data1 : TBase_Cmd {
  QUELLOR_WIRE_CMD(TReq_LeaderBoard_Data1, quellor::wire::kTitle_Service)
  int Idx = 0;
  QUELLOR_WIRE_FIELDS(Idx)
};

struct TRet_LeaderBoard_Data1 : TBase_Cmd {
  QUELLOR_WIRE_CMD(TRet_LeaderBoard_Data1, quellor::wire::kTitle_Service)
  int Idx = 0;
  std::optional<TCmd_Rank_Win> Rank_Data;
  QUELLOR_WIRE_FIELDS(Idx, Rank_Data)
};

// A finished level: Game_Data is the move record's text, Game_State 1 for a won
// challenge.
struct TReq_Update_LeaderBoard : TBase_Cmd {
  QUELLOR_WIRE_CMD(TReq_Update_LeaderBoard, quellor::wire::kTitle_Service)
  int Level = 0;
  int Star = 0;
  float Play_Time = 0.0f;
  std::optional<std::string> Game_Data;
  int Game_State = 0;
  QUELLOR_WIRE_FIELDS(Level, Star, Play_Time, Game_Data, Game_State)
};

struct TRet_Update_LeaderBoard : TBase_Cmd {
  QUELLOR_WIRE_CMD(TRet_Update_LeaderBoard, quellor::wire::kTitle_Service)
  int Total_LeaderBoard_User_Count = 0;
  std::optional<TCmd_Rank> Owner_LeaderBoard_User_Data;
  int Total_LeaderBoard_User_Win_Count = 0;
  std::optional<TCmd_Rank_Win> Owner_LeaderBoard_User_Win_Data;
  QUELLOR_WIRE_FIELDS(Total_LeaderBoard_User_Count, Owner_LeaderBoard_User_Data,
                      Total_LeaderBoard_User_Win_Count, Owner_LeaderBoard_User_Win_Data)
};

struct TReq_Buy_Item : TBase_Cmd {
  QUELLOR_WIRE_CMD(TReq_Buy_Item, quellor::wire::kTitle_Service)
  std::optional<std::string> Item_Type;
  int Item_No = 0;
  QUELLOR_WIRE_FIELDS(Item_Type, Item_No)
};

struct TRet_Buy_Item : TBase_Cmd {
  QUELLOR_WIRE_CMD(TRet_Buy_Item, quellor::wire::kTitle_Service)
  std::optional<std::string> Item_Type;
  std::optional<std::vector<int>> Item_No_ary;
  int Remove_AD_Flag = 0;
  std::int64_t Remove_AD_Time = 0;  // unix seconds
  int Hints = 0;
  int Select_Item_No = 0;
  QUELLOR_WIRE_FIELDS(Item_Type, Item_No_ary, Remove_AD_Flag, Remove_AD_Time, Hints,
                      Select_Item_No)
};

// Hints spent: 1 for a hint, 5 for a shuffle, 10 for a bomber.
struct TReq_Use_Hint : TBase_Cmd {
  QUELLOR_WIRE_CMD(TReq_Use_Hint, quellor::wire::kTitle_Service)
  int Use_Hint = 0;
  QUELLOR_WIRE_FIELDS(Use_Hint)
};

struct TRet_Use_Hint : TBase_Cmd {
  QUELLOR_WIRE_CMD(TRet_Use_Hint, quellor::wire::kTitle_Service)
  int Hints = 0;
  QUELLOR_WIRE_FIELDS(Hints)
};

// Level 0 leaves the choice to the server. Challenger_Id 0 asks whether to offer
// challengers, -1 plays alone, a player id plays against that player's record.
struct TReq_Play_Game : TBase_Cmd {
  QUELLOR_WIRE_CMD(TReq_Play_Game, quellor::wire::kTitle_Service)
  int Level = 0;
  int Challenger_Id = 0;
  QUELLOR_WIRE_FIELDS(Level, Challenger_Id)
};

namespace quellor::wire {

// The play-game reply's Cmd_State (an int on the wire); any other number refuses.
struct PlayGameState {
  enum Value : int {
    Refused = 0,
    ChooseChallenger = 1,   // Challenger_User_Data_ary lists the candidates
    Alone = 2,              // play without a challenger
    AgainstChallenger = 3,  // against the first challenger's record (Challenger_Game_Data)
    CountedAsWon = 4,       // play alone, and the play counts as won
  };
};

}  // namespace quellor::wire

struct TRet_Play_Game : TBase_Cmd {
  QUELLOR_WIRE_CMD(TRet_Play_Game, quellor::wire::kTitle_Service)
  int Cmd_State = 0;
  int Level = 0;
  std::optional<std::string> Data;
  std::optional<std::vector<TCmd_Challenger>> Challenger_User_Data_ary;
  std::optional<std::string> Challenger_Game_Data;
  QUELLOR_WIRE_FIELDS(Cmd_State, Level, Data, Challenger_User_Data_ary, Challenger_Game_Data)
};

// The title service's job ids, each named and valued like the record it names
// (TTitle_Client::Job_Ids).
struct TTitle_Client_Job_Ids {
  static constexpr std::string_view TReq_Title_Data = ::TReq_Title_Data::kJob_Id;
  static constexpr std::string_view TRet_Title_Data = ::TRet_Title_Data::kJob_Id;
  static constexpr std::string_view TReq_Level_Page_Data = ::TReq_Level_Page_Data::kJob_Id;
  static constexpr std::string_view TRet_Level_Page_Data = ::TRet_Level_Page_Data::kJob_Id;
  static constexpr std::string_view TReq_LeaderBoard_Data = ::TReq_LeaderBoard_Data::kJob_Id;
  static constexpr std::string_view TRet_LeaderBoard_Data = ::TRet_LeaderBoard_Data::kJob_Id;
  static constexpr std::string_view TReq_LeaderBoard_Data1 = ::TReq_LeaderBoard_Data1::kJob_Id;
  static constexpr std::string_view TRet_LeaderBoard_Data1 = ::TRet_LeaderBoard_Data1::kJob_Id;
  static constexpr std::string_view TReq_Update_LeaderBoard = ::TReq_Update_LeaderBoard::kJob_Id;
  static constexpr std::string_view TRet_Update_LeaderBoard = ::TRet_Update_LeaderBoard::kJob_Id;
  static constexpr std::string_view TReq_Buy_Item = ::TReq_Buy_Item::kJob_Id;
  static constexpr std::string_view TRet_Buy_Item = ::TRet_Buy_Item::kJob_Id;
  static constexpr std::string_view TReq_Use_Hint = ::TReq_Use_Hint::kJob_Id;
  static constexpr std::string_view TRet_Use_Hint = ::TRet_Use_Hint::kJob_Id;
  static constexpr std::string_view TReq_Play_Game = ::TReq_Play_Game::kJob_Id;
  static constexpr std::string_view TRet_Play_Game = ::TRet_Play_Game::kJob_Id;
};
