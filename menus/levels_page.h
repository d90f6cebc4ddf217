#pragma once
// TLevels_Page: the scrolling level menu of the levels window ("Levels_Page"): a
// title cell with the player's totals and rank, the server's notice, the play cell,
// and rows of two level-page tiles of 1000 levels each.

#include <string>
#include <variant>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/scroll_list.h"

struct TLevel_Title_CellView_Data {};
struct TLevel_Memo_CellView_Data {
  std::string Memo;
};
struct TLevel_Button_CellView_Data {};
struct TLevel_Page_CellView_Data {
  int Page0 = 0, Page1 = 0;
};
struct TLevel_Datas_CellView_Data {
  int Idx0 = 0, Idx1 = 0, Idx2 = 0, Idx3 = 0;
};

using TLevel_Row_Item = std::variant<TLevel_Title_CellView_Data, TLevel_Memo_CellView_Data,
                                     TLevel_Button_CellView_Data, TLevel_Page_CellView_Data,
                                     TLevel_Datas_CellView_Data>;

// Row heights of the cell kinds.
inline constexpr float kTitle_Cell_Size = 480;
inline constexpr float kRow_Cell_Size = 168;
inline constexpr float kButton_Cell_Size = 256;

// The rows of the level menu for a notice, a page count and the show-all switch.
std::vector<TLevel_Row_Item> Build_Level_Menu_Rows(const std::string& memo, int page_count, bool show_all);
// The height of a row of that kind.
float Level_Row_Size(const TLevel_Row_Item& item);

// "{0:0.##%}": a percentage with at most two decimals ("50%", "33.3%").
std::string Format_Percent(double fraction);

class TLevels_Page : public engine::Behaviour, public engine::ScrollListSource {
 public:
  // The list, found by name the first time a cell needs it.
  static TLevels_Page* Instance();

  void Show();
  void Hide();
  void RefreshActiveCellViews();

  int GetNumberOfCells(engine::ScrollList&) override { return static_cast<int>(FDatas.size()); }
  float GetCellViewSize(engine::ScrollList&, int dataIndex) override;
  engine::CellView* GetCellView(engine::ScrollList& list, int dataIndex, int cellIndex) override;

  const std::vector<TLevel_Row_Item>& Datas() const { return FDatas; }
  engine::ScrollList* scroller = nullptr;

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  static inline engine::Ref<TLevels_Page> FInstance;
  std::vector<TLevel_Row_Item> FDatas;
};
