// TLevels_Page: the rows of the level menu and the list's data source.

#include "menus/levels_page.h"

#include <cmath>
#include <cstdio>

#include "base/game_data.h"
#include "base/setup.h"
#include "engine/engine.h"
#include "menus/level_page_cells.h"
#include "net/level_datas.h"
#include "net/title_client.h"

namespace {
// The menu is filled up to this many tile rows, so it keeps its shape when there are few pages or
// none are listed.
constexpr int kMin_Page_Rows = 3;
}

// Builds the rows in display order: title, notice if there is one, play cell, then tile rows. The
// result depends only on the arguments.
std::vector<TLevel_Row_Item> Build_Level_Menu_Rows(const std::string& memo, int page_count, bool show_all) {
  std::vector<TLevel_Row_Item> rows;
  rows.emplace_back(TLevel_Title_CellView_Data{});
  if (!memo.empty()) rows.emplace_back(TLevel_Memo_CellView_Data{memo});
  rows.emplace_back(TLevel_Button_CellView_Data{});
  if (show_all) {
    // Both loops share p and added, so the filler goes on where the real pages stop. For
    // page_count 3 the rows are {0, 1} and {2, 3}, then one filler row {4, 5}.
    int p = 0, added = 0;
    for (; p < page_count; p += 2, ++added) rows.emplace_back(TLevel_Page_CellView_Data{p, p + 1});
    for (; added < kMin_Page_Rows; p += 2, ++added) rows.emplace_back(TLevel_Page_CellView_Data{p, p + 1});
  } else {
    // Pages count from 0, so page_count and page_count + 1 lie past the last page, and these rows
    // serve as empty slots.
    for (int i = 0; i < kMin_Page_Rows; ++i) rows.emplace_back(TLevel_Page_CellView_Data{page_count, page_count + 1});
  }
  return rows;
}

float Level_Row_Size(const TLevel_Row_Item& item) {
  if (std::holds_alternative<TLevel_Title_CellView_Data>(item)) return kTitle_Cell_Size;
  if (std::holds_alternative<TLevel_Button_CellView_Data>(item)) return kButton_Cell_Size;
  // The notice, the page tiles and the rows of four levels all share this height.
  return kRow_Cell_Size;
}

std::string Format_Percent(double fraction) {
  // Two decimals at most, trailing zeros and a bare point dropped.
  char text[32];
  // Rounding happens at two decimals of the percentage: 0.33333 becomes 3333, then "33.33", while
  // 0.5 becomes "50.00" and is trimmed to "50".
  std::snprintf(text, sizeof text, "%.2f", std::round(fraction * 10000) / 100);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The zeros are stripped only as far as the point, so "100.00" ends as "100" and keeps its whole
  // part.
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative fraction rounds to negative zero and would otherwise print a minus sign.
  if (s == "-0") s = "0";
  return s + "%";
}

TLevels_Page* TLevels_Page::Instance() {
  if (TLevels_Page* cached = FInstance.Get()) return cached;
  TLevels_Page* found = THelper::Get_Component<TLevels_Page>("Levels_Page", false);
  // A failed search is not remembered, so the next call searches again.
  if (found) FInstance = found;
  return found;
}

void TLevels_Page::OnCreate() {
  FInstance = this;
  TSetup::Run(Object(), [&](TSetup& s) {
    scroller = s.Child<engine::ScrollList>("Scroller");
    scroller->source = this;
  });
}

void TLevels_Page::OnDestroy() {
  // Clears the shared reference only if it still points here, so an old page being destroyed
  // cannot drop a newer one.
  if (FInstance.Get() == this) FInstance = nullptr;
}

void TLevels_Page::Show() {
  if (!scroller) return;
  const std::string& memo = TTitle_Client::Instance().Title_Memo;
  // The rows are a snapshot: notice text, page count and flag are taken now, and later changes to
  // them need another Show.
  FDatas = Build_Level_Menu_Rows(memo, TLevel_Page_Datas::Instance().Total_CC(),
                                 TGameData::Instance().Display_All_Level_Flag());
  Object().Rect().SetAnchors({0, 0}, {1, 1});
  Object().Rect().SetOffsetMax({0, 0});
  Object().Rect().SetOffsetMin({0, 80});
  Object().SetActive(true);
  // The list addresses rows by index, so it must reload after FDatas has been replaced.
  scroller->ReloadData(0);
}

void TLevels_Page::Hide() { Object().SetActive(false); }

void TLevels_Page::RefreshActiveCellViews() {
  if (scroller) scroller->RefreshActiveCellViews();
}

float TLevels_Page::GetCellViewSize(engine::ScrollList&, int dataIndex) {
  if (dataIndex < 0 || dataIndex >= static_cast<int>(FDatas.size())) return kRow_Cell_Size;
  return Level_Row_Size(FDatas[dataIndex]);
}

engine::CellView* TLevels_Page::GetCellView(engine::ScrollList& list, int dataIndex, int) {
  if (dataIndex < 0 || dataIndex >= static_cast<int>(FDatas.size())) return nullptr;
  // The row's type picks the cell class and its resource at compile time.
  // TLevel_Datas_CellView_Data falls to the last branch and yields no cell, since this menu never
  // builds such rows.
  return std::visit(
      [&list](const auto& item) -> engine::CellView* {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, TLevel_Title_CellView_Data>) {
          return Cell_For<TLevel_Title_CellView>(list, "Window/Level_Title_CellView", item);
        } else if constexpr (std::is_same_v<T, TLevel_Memo_CellView_Data>) {
          return Cell_For<TLevel_Memo_CellView>(list, "Window/Level_Memo_CellView", item);
        } else if constexpr (std::is_same_v<T, TLevel_Button_CellView_Data>) {
          return Cell_For<TLevel_Button_CellView>(list, "Window/Level_Button_CellView", item);
        } else if constexpr (std::is_same_v<T, TLevel_Page_CellView_Data>) {
          return Cell_For<TLevel_Page_CellView>(list, "Window/Level_Page_CellView", item);
        } else {
          return nullptr;
        }
      },
      FDatas[dataIndex]);
}
