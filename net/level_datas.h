#pragma once
// The player's progress on every level, indexed by level number, and the level pages
// (1000 levels each) with their pass counts. Page p holds levels p * 1000 + 1 to
// p * 1000 + 1000.

#include <memory>
#include <vector>

struct TCmd_Level_Page_Data;

inline constexpr int kLevels_Per_Page = 1000;

class TLevel_Data {
 public:
  int Level = 0;
  int Star = 0;
  float Play_Time = 0.0f;  // best time in seconds; 0 = never finished
  int Unlocked = 0;
  int Winner = 0;
};

class TLevel_Datas {
 public:
  static TLevel_Datas& Instance();

  // More levels than this is not a catalogue but a fault; a title data asking for
  // more is refused rather than allocated.
  static constexpr int kMax_Level_Count = 1'000'000;

  // Number of records: the highest level number + 1 (record 0 stands for no level).
  int Total_CC() const { return static_cast<int>(FList.size()); }
  // Grows the list to hold levels up to and including value; never shrinks. Values
  // above kMax_Level_Count are refused (false) and change nothing.
  bool Total_CC(int value);

  // The record of that level, or none outside the list.
  std::shared_ptr<TLevel_Data> Get_Level_Data(int _level) const;

  // Progress of one page: element i of each array belongs to level
  // _page * 1000 + i + 1; levels without a record are skipped. False, and nothing
  // changed, when a progress array is shorter than _unlocked_ary.
  bool Decode(int _page, const std::vector<int>& _unlocked_ary, const std::vector<int>& _star_ary,
              const std::vector<float>& _play_time_ary, const std::vector<int>& _winner_ary);

  // A cleared play the server acknowledged, kept as the server keeps it (the most stars,
  // the shortest time), so that screens before the next title data show it.
  void Note_Cleared(int _level, int _star, float _play_time);

  void Reset() { FList.clear(); }

  std::vector<std::shared_ptr<TLevel_Data>> FList;
};

class TLevel_Page_Data {
 public:
  int Page = 0;
  float Level_Pass_CC = 0.0f;
  bool Update_Flag = false;  // progress requested since the title data last arrived
};

class TLevel_Page_Datas {
 public:
  static TLevel_Page_Datas& Instance();

  int Total_CC() const { return static_cast<int>(FList.size()); }
  // Rebuilds the list from the server's pages, in their order, and the total of their
  // pass counts.
  void Decode(const std::vector<TCmd_Level_Page_Data>& _ary);
  // The page at that position, or none outside the list.
  std::shared_ptr<TLevel_Page_Data> Get_Level_Page_Data(int _page) const;
  // Empties the list; the total stays.
  void Clear() { FList.clear(); }

  void Reset() {
    FList.clear();
    Level_Pass_CC = 0;
  }

  std::vector<std::shared_ptr<TLevel_Page_Data>> FList;
  int Level_Pass_CC = 0;
};
