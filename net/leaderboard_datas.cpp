/*
 * Fills ranking rows from the server's records. One template serves both rankings: it finds the
 * row by position, decodes the player through TUsers, and leaves the fields that differ to the
 * Copy_Fields overload for that row type.
 */
#include "net/leaderboard_datas.h"

#include "common/state_reset.h"
#include "common/state_reset.h"
#include "net/wire/title_cmds.h"

namespace {

void Copy_Fields(TLeaderBoard_Data& row, const TCmd_Rank& cmd) {
  row.Level = cmd.Level;
  row.Star = cmd.Star;
  row.Play_Time = cmd.Play_Time;
  row.Update_DateTime = cmd.Update_DateTime;
}

void Copy_Fields(TLeaderBoard_Win_Data& row, const TCmd_Rank_Win& cmd) {
  row.Win = cmd.Win;
  row.Play_Time = cmd.Play_Time;
  row.Update_DateTime = cmd.Update_DateTime;
}

}  // namespace

template <class TRow, class TCmd>
std::shared_ptr<TRow> TLeaderBoard_Rows<TRow, TCmd>::Decode_Data(const TCmd* _cmd) {
  if (_cmd == nullptr) return nullptr;
  // The total must be set first, as it bounds the positions: with a total of 10, Idx 9 is filled
  // and Idx 10 refused. A row handed out earlier is the same object, so its holders see the new
  // values.
  auto row = Get_By_Idx(_cmd->Idx);
  if (!row) return nullptr;
  row->Flag = kRow_Filled;
  row->User_Data = TUsers::Instance().Decode_Data(_cmd->User_Data);
  Copy_Fields(*row, *_cmd);
  return row;
}

// The header declares these instantiations extern, so the template's body is compiled here;
// another ranking needs its own line.
template class TLeaderBoard_Rows<TLeaderBoard_Data, TCmd_Rank>;
template class TLeaderBoard_Rows<TLeaderBoard_Win_Data, TCmd_Rank_Win>;

TLeaderBoard_Datas& TLeaderBoard_Datas::Instance() {
  static TLeaderBoard_Datas rows;
  return rows;
}

const quellor::StateReset kLeaderBoard_Datas_Reset("TLeaderBoard_Datas",
                                                   [] { TLeaderBoard_Datas::Instance().Reset(); });

TLeaderBoard_Win_Datas& TLeaderBoard_Win_Datas::Instance() {
  static TLeaderBoard_Win_Datas rows;
  return rows;
}

const quellor::StateReset kLeaderBoard_Win_Datas_Reset("TLeaderBoard_Win_Datas",
                                                       [] { TLeaderBoard_Win_Datas::Instance().Reset(); });
