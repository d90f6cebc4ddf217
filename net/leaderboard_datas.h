#pragma once
// The level ranking and the win ranking: sparse rows, each created as a placeholder
// when first asked for and filled when its own reply arrives.

#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "net/user.h"

struct TCmd_Rank;
struct TCmd_Rank_Win;

// Row states.
inline constexpr int kRow_Placeholder = 0;
inline constexpr int kRow_Pending = -1;
inline constexpr int kRow_Filled = 1;

class TLeaderBoard_Data {
 public:
  int Idx = 0;
  std::shared_ptr<TUser> User_Data;
  int Level = 0;
  int Star = 0;
  float Play_Time = 0.0f;
  std::optional<std::string> Update_DateTime;
  int Flag = kRow_Placeholder;
};

class TLeaderBoard_Win_Data {
 public:
  int Idx = 0;
  std::shared_ptr<TUser> User_Data;
  int Win = 0;
  float Play_Time = 0.0f;
  std::optional<std::string> Update_DateTime;
  int Flag = kRow_Placeholder;
};

// What the two rankings share; TRow is the row, TCmd the server's row record.
template <class TRow, class TCmd>
class TLeaderBoard_Rows {
 public:
  int Total_CC() const { return FTotal_CC; }
  // Drops every row (the owner row keeps its old object until replaced).
  void Total_CC(int value) {
    Update_Total_CC_Flag = true;
    FTotal_CC = value;
    FDict.clear();
  }

  // None outside 0 .. Total_CC - 1; otherwise the row, created as a placeholder the
  // first time.
  std::shared_ptr<TRow> Get_By_Idx(int _idx) {
    if (_idx < 0 || _idx >= FTotal_CC) return nullptr;
    auto& row = FDict[_idx];
    if (!row) {
      row = std::make_shared<TRow>();
      row->Idx = _idx;
    }
    return row;
  }

  // Fills the row the command names; none for none or a position out of range.
  std::shared_ptr<TRow> Decode_Data(const TCmd* _cmd);
  std::shared_ptr<TRow> Decode_Data(const std::optional<TCmd>& _cmd) {
    return Decode_Data(_cmd ? &*_cmd : nullptr);
  }

  void Reset() {
    FDict.clear();
    Owner_LeaderBoard_User_Data.reset();
    FTotal_CC = 0;
    Update_Total_CC_Flag = false;
  }

  std::map<int, std::shared_ptr<TRow>> FDict;
  std::shared_ptr<TRow> Owner_LeaderBoard_User_Data;
  int FTotal_CC = 0;
  bool Update_Total_CC_Flag = false;
};

class TLeaderBoard_Datas : public TLeaderBoard_Rows<TLeaderBoard_Data, TCmd_Rank> {
 public:
  static TLeaderBoard_Datas& Instance();
};

class TLeaderBoard_Win_Datas : public TLeaderBoard_Rows<TLeaderBoard_Win_Data, TCmd_Rank_Win> {
 public:
  static TLeaderBoard_Win_Datas& Instance();
};

extern template class TLeaderBoard_Rows<TLeaderBoard_Data, TCmd_Rank>;
extern template class TLeaderBoard_Rows<TLeaderBoard_Win_Data, TCmd_Rank_Win>;
