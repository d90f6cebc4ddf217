#pragma once
// A virtualised scrolling list on a ScrollView: only the cells in view (plus a margin)
// exist; cells leaving the view are kept and reused for other rows of the same kind.
// A data source answers how many cells there are, each one's size and the cell view
// for a row; it takes cells with Dequeue(template), which recycles or builds them from
// a layout template. Cells stack from the top of the content, vertically.
//
//   class TMy_List : public engine::Behaviour, public engine::ScrollListSource {
//     int GetNumberOfCells(engine::ScrollList&) override { return rows.size(); }
//     float GetCellViewSize(engine::ScrollList&, int row) override { return 168; }
//     engine::CellView* GetCellView(engine::ScrollList& list, int row, int) override {
//       auto* cell = list.DequeueAs<TMy_Cell>("Window/My_CellView");
//       cell->SetData(rows[row]);
//       return cell;
//     }
//   };

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"

namespace engine {

class ScrollList;
class ScrollView;

// A cell view: a behaviour on the root of a cell template.
class CellView : public Behaviour {
 public:
  // Called by RefreshActiveCellViews for each visible cell.
  virtual void RefreshCellView() {}
  int DataIndex() const { return data_index_; }
  int CellIndex() const { return cell_index_; }
  // The kind cells are recycled by (the template path by default).
  const std::string& CellIdentifier() const { return identifier_; }

 private:
  friend class ScrollList;
  int data_index_ = -1, cell_index_ = -1;
  std::string identifier_;
};

class ScrollListSource {
 public:
  virtual ~ScrollListSource() = default;
  virtual int GetNumberOfCells(ScrollList& list) = 0;
  virtual float GetCellViewSize(ScrollList& list, int data_index) = 0;
  // The cell to show row data_index; null shows nothing there.
  virtual CellView* GetCellView(ScrollList& list, int data_index, int cell_index) = 0;
};

class ScrollList : public Component {
 public:
  ScrollListSource* source = nullptr;
  float spacing = 0;
  float padding_top = 0, padding_bottom = 0;
  float margin = 100;  // cells this far outside the view are kept too

  // A recycled cell of that template, or a new one built from it under the content.
  CellView* Dequeue(std::string_view template_path);
  template <class T>
  T* DequeueAs(std::string_view template_path) { return dynamic_cast<T*>(Dequeue(template_path)); }

  // Rebuilds from the source; position 0 is the top, 1 the bottom.
  void ReloadData(float scroll_position = 0);
  // Asks every visible cell to RefreshCellView in place.
  void RefreshActiveCellViews();
  void ScrollToTop() { SetScrollPosition(0); }
  // Scrolls so that the cell of data_index stands at the top of the view, as far as the
  // list reaches.
  void ScrollToIndex(int data_index);
  // The first cell that reaches into the view, or -1 when there is none.
  int FirstVisibleIndex() const;
  void SetScrollPosition(float position);  // 0 top .. 1 bottom
  float ScrollPosition() const;

  const std::vector<CellView*>& ActiveCellViews() const { return active_; }
  int NumberOfCells() const { return static_cast<int>(offsets_.size()); }
  // Cells built since the list was created (for tests of recycling).
  int CellsCreated() const { return created_; }
  ScrollView* View() const;
  GameObject* Content() const;

  void Configure(const LayoutFields& fields) override;

 protected:
  void OnCreate() override;
  void OnAfterFrame() override { UpdateVisible(); }

 private:
  void UpdateVisible();
  void Recycle(CellView* cell);
  void Place(CellView& cell, int index);

  std::vector<float> offsets_, sizes_;  // from the top of the content
  std::vector<CellView*> active_;
  std::map<std::string, std::vector<Ref<CellView>>, std::less<>> pool_;
  int created_ = 0;
  float last_offset_ = -1, last_view_height_ = -1;
};

}  // namespace engine
