#pragma once
// TLeaderBoard_User_Page: one ranking as a scrolling list ("LeaderBoard_User_Page"):
// a header card with the player's own row, then one row per ranked player. Rows are
// fetched one by one as they scroll into view; a handful of requests are in flight at
// most, the rows on screen first, and a row that left the view before its turn is
// asked for when it comes back.

#include <deque>
#include <optional>
#include <vector>

#include "engine/audio_clip.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/scroll_list.h"
#include "menus/cell_fader.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine
class TBusy_Image;
class TLeaderBoard_Data;
class TLeaderBoard_Win_Data;

enum class TPage_Type { None = 0, Level_Page = 1, Win_Page = 2 };

// An entry of a ranking list: position 0 is the header card, position i the row of
// rank i - 1.
struct TLeaderBoard_Entry {
  TPage_Type Page = TPage_Type::None;
  int Position = 0;
  bool operator==(const TLeaderBoard_Entry&) const = default;
  bool Header() const { return Position == 0; }
  int Idx() const { return Position - 1; }
};

// What a row or header shows, read from a level or win row.
struct TRanking_Row_View {
  bool exists = false;
  int flag = 0;
  int idx = 0;
  const class TUser* user = nullptr;
  int star = 0, level = 0, win = 0;
  float play_time = 0;
  std::optional<std::string> update_time;
};

TRanking_Row_View Ranking_Row_View(const TLeaderBoard_Data* row);
TRanking_Row_View Ranking_Row_View(const TLeaderBoard_Win_Data* row);

class TLeaderBoard_CellView : public engine::CellView {
 public:
  static constexpr float CellViewSize = 168;
  static constexpr float HeaderViewSize = 480;

  void Show_Entry(const TLeaderBoard_Entry& entry, bool fade);
  void RefreshCellView() override { Update_Data(false); }
  void Update_Data(bool _fader_flag);
  const TLeaderBoard_Entry& Entry() const { return FData; }
  float Fader_Time() const { return FFader.FFader_Time; }

  engine::Image* FSelf_Image = nullptr;
  engine::Button* FSelf_Button = nullptr;
  engine::GameObject* Data_Group = nullptr;
  TBusy_Image* Busy_Image = nullptr;
  engine::Image* ProFile_Image = nullptr;
  engine::Image* Flag_Image = nullptr;
  engine::Text* Rank_Text = nullptr;
  engine::Text* NickName_Text = nullptr;
  engine::Text* Star_Text = nullptr;
  engine::Text* Win_Text = nullptr;
  engine::Text* Level_Text = nullptr;
  engine::Text* Play_Time_Text = nullptr;
  engine::Text* Update_DateTime_Text = nullptr;
  engine::Text* Your_Lebel_Text = nullptr;
  engine::Image* iOS_Image = nullptr;
  engine::Image* Android_Image = nullptr;
  engine::Image* Desktop_Image = nullptr;
  engine::Color FDefault_Color{1, 1, 1, 1};

 protected:
  TLeaderBoard_CellView(bool win, bool header) : FWin(win), FHeader(header) {}
  void OnCreate() override;
  void OnFrame() override { FFader.Tick(); }

 private:
  TRanking_Row_View Row() const;
  void OnClick();

  bool FWin, FHeader;
  bool FReady = false;
  TLeaderBoard_Entry FData;
  TCell_Fader FFader;
};

class TLeaderBoard_Title_CellView : public TLeaderBoard_CellView {
 public:
  TLeaderBoard_Title_CellView() : TLeaderBoard_CellView(false, true) {}
};
class TLeaderBoard_User_CellView : public TLeaderBoard_CellView {
 public:
  TLeaderBoard_User_CellView() : TLeaderBoard_CellView(false, false) {}
};
class TLeaderBoard_Title_CellView1 : public TLeaderBoard_CellView {
 public:
  TLeaderBoard_Title_CellView1() : TLeaderBoard_CellView(true, true) {}
};
class TLeaderBoard_User_CellView1 : public TLeaderBoard_CellView {
 public:
  TLeaderBoard_User_CellView1() : TLeaderBoard_CellView(true, false) {}
};

class TLeaderBoard_User_Page : public engine::Behaviour, public engine::ScrollListSource {
 public:
  // Requests of ranking rows in flight at most.
  static constexpr int kMax_In_Flight = 4;

  static TLeaderBoard_User_Page* Instance();
  static const std::optional<TLeaderBoard_Entry>& Select_Data() { return FSelect_Data; }
  static void Set_Select_Data(const std::optional<TLeaderBoard_Entry>& entry);
  // Forgets the touched entry (a new run).
  static void Reset() { FSelect_Data.reset(); }

  void Show(TPage_Type _page);
  TPage_Type Page() const { return FPage; }
  // A row's cell wants its row: it is asked for when its turn comes and it is still
  // in view.
  void Want(int idx);
  int In_Flight() const { return FIn_Flight; }

  int GetNumberOfCells(engine::ScrollList&) override { return FCount; }
  float GetCellViewSize(engine::ScrollList&, int dataIndex) override;
  engine::CellView* GetCellView(engine::ScrollList& list, int dataIndex, int cellIndex) override;

  engine::ScrollList* scroller = nullptr;

 protected:
  void OnCreate() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void Send_Wanted();
  bool In_View(int idx) const;
  void On_Row(int idx);

  static inline engine::Ref<TLeaderBoard_User_Page> FInstance;
  static inline std::optional<TLeaderBoard_Entry> FSelect_Data;
  TPage_Type FPage = TPage_Type::None;
  int FCount = 0;
  std::deque<int> FWanted;
  int FIn_Flight = 0;
};
