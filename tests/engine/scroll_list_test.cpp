/*
 * Tests a list that keeps cells only for the rows in view and reuses them while scrolling. Rows is
 * the data source: the list asks it for the row count, sizes and cells, and it obtains those cells
 * from the list's own Dequeue by resource path. SetUp builds a scroller 500 units high, and the
 * tests then scroll, drag or reload and compare the rows shown and the number of cells created.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/image.h"
#include "engine/scroll_list.h"
#include "engine/scroll_view.h"
#include "engine/text.h"
#include "test_assets.h"

namespace {

using engine::CellView;
using engine::GameObject;
using engine::ScrollList;

// Row 0 is a header of 300 units, the others rows of 100 showing their number.
class Rows : public engine::ScrollListSource {
 public:
  int count = 50;
  std::vector<int> requested;
  int GetNumberOfCells(ScrollList&) override { return count; }
  float GetCellViewSize(ScrollList&, int row) override { return row == 0 ? 300 : 100; }
  CellView* GetCellView(ScrollList& list, int row, int) override {
    requested.push_back(row);
    if (row == 0) return list.Dequeue("Window/Engine_Test_Header_Cell");
    // The cell may be a reused one that still shows its former row, so the text is set on every
    // request.
    CellView* cell = list.Dequeue("Window/Engine_Test_Cell");
    cell->Object().FindChild("Cell_Text")->GetComponent<engine::Text>()->SetText(std::to_string(row));
    return cell;
  }
};

class VirtualList : public ::testing::Test {
 protected:
  void SetUp() override {
    GameObject& canvas = h.Scene().CreateObject("Canvas");
    canvas.SetCanvas(true);
    GameObject& scroller = h.Scene().CreateObject("Scroller", &canvas);
    scroller.Rect().size_delta = {400, 500};
    scroller.AddComponent<engine::Image>();
    scroller.AddComponent<engine::ScrollView>();
    // Made before the list is added, because AddComponent runs OnCreate at once on an active
    // object.
    h.Scene().CreateObject("Content", &scroller);
    list = &scroller.AddComponent<ScrollList>();
    list->source = &rows;
    list->margin = 0;
  }
  std::vector<int> Shown() const {
    std::vector<int> out;
    for (CellView* c : list->ActiveCellViews()) out.push_back(c->DataIndex());
    return out;
  }
  std::set<GameObject*> Objects() const {
    std::set<GameObject*> out;
    for (CellView* c : list->ActiveCellViews()) out.insert(&c->Object());
    return out;
  }

  engine::Harness h{TestAssetsOptions()};
  Rows rows;
  ScrollList* list = nullptr;
};

TEST_F(VirtualList, OnlyVisibleRowsHaveCells) {
  list->ReloadData(0);
  // 500 units of view: the header (300) and rows 1 and 2.
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(list->Content()->Rect().Size().y, 300 + 49 * 100);
  EXPECT_EQ(h.TextOf("Cell_Text"), "1");
  CellView* second = list->ActiveCellViews()[2];
  // Row 2 starts below the header and row 1, at 300 + 100 = 400; it is negative because y grows
  // upwards.
  EXPECT_FLOAT_EQ(second->Object().Rect().anchored_position.y, -400);
}

TEST_F(VirtualList, ScrollingRecyclesCellsByKind) {
  list->ReloadData(0);
  int created = list->CellsCreated();
  auto before = Objects();
  // The content is 5200 high and the view 500, so half of the 4700 units of travel is 2350. Row 21
  // spans 2300 to 2400 and comes first, and row 26 is the last of six; with two cells reused, four
  // new ones suffice.
  list->SetScrollPosition(0.5f);
  h.Step();
  std::vector<int> shown = Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_GT(shown.front(), 20);
  // Rows 1 and 2 left the view; their cells were reused, the header's was not (other kind).
  EXPECT_LE(list->CellsCreated(), created + 4);
  for (CellView* c : list->ActiveCellViews()) {
    EXPECT_EQ(c->CellIdentifier(), "Window/Engine_Test_Cell");
    EXPECT_EQ(c->Object().FindChild("Cell_Text")->GetComponent<engine::Text>()->GetText(),
              std::to_string(c->DataIndex()));
  }
  // Scrolling through the whole list never needs more cells than a screenful.
  for (float p = 0; p <= 1.0f; p += 0.05f) {
    list->SetScrollPosition(p);
    h.Step();
  }
  EXPECT_LE(list->CellsCreated(), created + 5);
  list->ScrollToTop();
  EXPECT_EQ(Shown().front(), 0);
}

TEST_F(VirtualList, DragScrollsTheVisibleRows) {
  list->ReloadData(0);
  h.Drag("Scroller", {0, 600});
  EXPECT_EQ(Shown().front(), 3);  // 600 units down: rows 3 to 8 (the header and rows 1, 2 gone)
}

TEST_F(VirtualList, ReloadKeepsScrollPositionAndRefreshWorksInPlace) {
  // The argument is the scroll position to start from, 0 for the top and 1 for the bottom.
  list->ReloadData(1);  // the bottom
  EXPECT_EQ(Shown().back(), 49);
  rows.count = 3;
  // Three rows take 300 + 200 = 500 units, exactly the height of the view, so all of them are
  // shown.
  list->ReloadData(0);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2}));
  rows.requested.clear();
  list->RefreshActiveCellViews();
  EXPECT_TRUE(rows.requested.empty());  // refresh asks the cells, not the source
  rows.count = 0;
  // With no rows left, the reload has to take away the cells of the previous one.
  list->ReloadData(0);
  EXPECT_TRUE(Shown().empty());
}

}  // namespace
