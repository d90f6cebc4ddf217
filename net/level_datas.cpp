/*
 * Keeps level progress in a list whose index is the level number, and the level pages in a second
 * list in the order the server sent them. The level list has to be grown through Total_CC before
 * progress arrives, since Decode and Note_Cleared fill existing records and pass over levels that
 * have none.
 */
#include "net/level_datas.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "common/state_reset.h"
#include "common/state_reset.h"
#include "net/wire/title_cmds.h"

TLevel_Datas& TLevel_Datas::Instance() {
  static TLevel_Datas levels;
  return levels;
}

const quellor::StateReset kLevel_Datas_Reset("TLevel_Datas", [] { TLevel_Datas::Instance().Reset(); });

bool TLevel_Datas::Total_CC(int value) {
  if (value > kMax_Level_Count) return false;
  // Also catches negative values, so the cast below sees none. On an empty list a value of 3
  // creates records 0 to 3 and the count becomes 4; asking for 3 again then ends here.
  if (value < Total_CC()) return true;
  FList.reserve(static_cast<std::size_t>(value) + 1);
  for (int level = Total_CC(); level <= value; ++level) {
    auto record = std::make_shared<TLevel_Data>();
    record->Level = level;
    FList.push_back(std::move(record));
  }
  return true;
}

std::shared_ptr<TLevel_Data> TLevel_Datas::Get_Level_Data(int _level) const {
  if (_level < 0 || _level >= Total_CC()) return nullptr;
  return FList[static_cast<std::size_t>(_level)];
}

bool TLevel_Datas::Decode(int _page, const std::vector<int>& _unlocked_ary,
                          const std::vector<int>& _star_ary,
                          const std::vector<float>& _play_time_ary,
                          const std::vector<int>& _winner_ary) {
  const std::size_t count = _unlocked_ary.size();
  // Checked before the first write, so a short array cannot leave a page half updated. Longer
  // arrays are accepted and their surplus is ignored.
  if (_star_ary.size() < count || _play_time_ary.size() < count || _winner_ary.size() < count) {
    return false;
  }
  // Computed in 64 bits because a large page number times 1000 would overflow an int. Page 2
  // starts at level 2001.
  const std::int64_t first = static_cast<std::int64_t>(_page) * kLevels_Per_Page + 1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t level = first + static_cast<std::int64_t>(i);
    if (level < 0 || level >= Total_CC()) continue;
    TLevel_Data& record = *FList[static_cast<std::size_t>(level)];
    record.Unlocked = _unlocked_ary[i];
    record.Star = _star_ary[i];
    record.Play_Time = _play_time_ary[i];
    record.Winner = _winner_ary[i];
  }
  return true;
}

void TLevel_Datas::Note_Cleared(int _level, int _star, float _play_time) {
  const auto record = Get_Level_Data(_level);
  if (!record || _play_time <= 0) return;
  record->Star = std::max(record->Star, _star);
  // A stored 0 means never finished, so it has to give way to any first time; a plain minimum
  // would keep the 0 for good.
  if (record->Play_Time <= 0 || _play_time < record->Play_Time) record->Play_Time = _play_time;
}

TLevel_Page_Datas& TLevel_Page_Datas::Instance() {
  static TLevel_Page_Datas pages;
  return pages;
}

const quellor::StateReset kLevel_Page_Datas_Reset("TLevel_Page_Datas",
                                                  [] { TLevel_Page_Datas::Instance().Reset(); });

void TLevel_Page_Datas::Decode(const std::vector<TCmd_Level_Page_Data>& _ary) {
  // The pages are new objects, so their Update_Flag starts at false again, and a page pointer
  // fetched earlier no longer belongs to the list.
  FList.clear();
  // Added up wide: the counts come from the server and must not overflow.
  std::int64_t total = 0;
  for (const auto& item : _ary) {
    auto page = std::make_shared<TLevel_Page_Data>();
    page->Page = item.Page;
    page->Level_Pass_CC = static_cast<float>(item.Level_Pass_CC);
    FList.push_back(std::move(page));
    total += item.Level_Pass_CC;
  }
  Level_Pass_CC = static_cast<int>(std::clamp<std::int64_t>(total, INT_MIN, INT_MAX));
}

std::shared_ptr<TLevel_Page_Data> TLevel_Page_Datas::Get_Level_Page_Data(int _page) const {
  // Looks up by position in the list; the Page number stored in the record is not consulted.
  if (_page < 0 || _page >= Total_CC()) return nullptr;
  return FList[static_cast<std::size_t>(_page)];
}
