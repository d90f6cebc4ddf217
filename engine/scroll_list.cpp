/*
 * Shows a long list with cells only for the rows in or near the view. ReloadData asks the source
 * for the count and sizes and turns them into offsets_ and sizes_, measured down from the
 * content's top; UpdateVisible compares these with the scroll offset, recycles cells that left the
 * window and asks the source for missing ones. Recycled cells wait inactive in pool_ until Dequeue
 * hands them out again. Offsets are in the content's own units, so root-space lengths are divided
 * by its scale first.
 */
#include "engine/scroll_list.h"

#include <algorithm>

#include "common/debug_log.h"
#include "engine/engine.h"
#include "engine/layout_fields.h"
#include "engine/scroll_view.h"

namespace engine {

void ScrollList::Configure(const LayoutFields& f) {
  spacing = f.Float("spacing", spacing);
  padding_top = f.Float("padding_top", padding_top);
  padding_bottom = f.Float("padding_bottom", padding_bottom);
  margin = f.Float("margin", margin);
}

void ScrollList::OnCreate() {
  if (ScrollView* view = View()) view->OnValueChanged().Add([this](Vec2) { UpdateVisible(); });
}

ScrollView* ScrollList::View() const { return Object().GetComponent<ScrollView>(); }

GameObject* ScrollList::Content() const {
  ScrollView* view = View();
  return view ? view->Content() : nullptr;
}

CellView* ScrollList::Dequeue(std::string_view template_path) {
  auto pool = pool_.find(template_path);
  if (pool != pool_.end()) {
    while (!pool->second.empty()) {
      Ref<CellView> ref = pool->second.back();
      pool->second.pop_back();
      // Cells destroyed while pooled read as null and are dropped.
      if (CellView* cell = ref.Get()) {
        cell->Object().SetActive(true);
        return cell;
      }
    }
  }
  GameObject* content = Content();
  if (!content) return nullptr;
  GameObject* o = Engine::Current().Instantiate(template_path, content);
  if (!o) return nullptr;
  auto* cell = o->GetComponent<CellView>();
  if (!cell) {
    quellor::DebugLog("ScrollList: template " + std::string(template_path) + " has no cell view");
    o->Destroy();
    return nullptr;
  }
  // Recycle files the cell under this name, so it must equal the path Dequeue looks up.
  cell->identifier_ = std::string(template_path);
  o->SetActive(true);
  ++created_;
  return cell;
}

void ScrollList::Recycle(CellView* cell) {
  cell->data_index_ = -1;
  cell->Object().SetActive(false);
  pool_[cell->identifier_].push_back(cell);
}

void ScrollList::Place(CellView& cell, int index) {
  RectTransform& r = cell.Object().Rect();
  r.SetAnchors({0, 1}, {1, 1});
  r.pivot = {0.5f, 1};
  // With anchors spanning the content, a width of 0 means the full content width.
  r.size_delta = {0, sizes_[index]};
  r.anchored_position = {0, -offsets_[index]};
}

void ScrollList::ReloadData(float scroll_position) {
  // Cells are recycled before the source is checked, so a list without a source ends up empty.
  for (CellView* cell : active_) Recycle(cell);
  active_.clear();
  offsets_.clear();
  sizes_.clear();
  GameObject* content = Content();
  if (!source || !content) return;
  int n = std::max(0, source->GetNumberOfCells(*this));
  float y = padding_top;
  for (int i = 0; i < n; ++i) {
    // With padding_top 10, spacing 5 and two cells of 50, the offsets are 10 and 65 and y ends at
    // 115, as no spacing follows the last cell.
    float size = std::max(0.0f, source->GetCellViewSize(*this, i));
    offsets_.push_back(y);
    sizes_.push_back(size);
    y += size + (i + 1 < n ? spacing : 0);
  }
  RectTransform& c = content->Rect();
  c.SetAnchors({0, 1}, {1, 1});
  c.pivot = {0.5f, 1};
  c.size_delta = {0, y + padding_bottom};
  last_offset_ = -1;
  SetScrollPosition(scroll_position);
}

void ScrollList::SetScrollPosition(float position) {
  if (ScrollView* view = View()) view->SetVerticalPosition(1 - Clamp01(position));
  // Forgets the last offset, so that UpdateVisible does its work even if the view has not moved.
  last_offset_ = -1;
  UpdateVisible();
}

void ScrollList::ScrollToIndex(int data_index) {
  ScrollView* view = View();
  GameObject* content = Content();
  if (!view || !content || offsets_.empty()) return;
  float scale = content->Rect().WorldScale().y;
  float range = scale > 0 ? view->ScrollRange().y / scale : 0;
  if (range <= 0) return SetScrollPosition(0);
  if (data_index <= 0) return SetScrollPosition(0);  // the first cell with the list's top padding
  size_t i = static_cast<size_t>(std::min(data_index, NumberOfCells() - 1));
  // Offset 150 in a range of 600 gives 0.25. Cells near the end can give more than 1, which
  // SetScrollPosition clamps to the bottom.
  SetScrollPosition(offsets_[i] / range);
}

// Gives -1 while there are no rows. With rows at 10 and 65, each 50 high, an offset of 62 lies in
// the gap after the first and gives index 1.
int ScrollList::FirstVisibleIndex() const {
  ScrollView* view = View();
  GameObject* content = Content();
  if (!view || !content || offsets_.empty()) return -1;
  float scale = content->Rect().WorldScale().y;
  if (scale <= 0) return -1;
  float offset = (1 - view->VerticalPosition()) * view->ScrollRange().y / scale;
  // The last cell starting at or above the offset, or the next one when it ends there.
  int i = std::max(0, static_cast<int>(std::upper_bound(offsets_.begin(), offsets_.end(), offset) - offsets_.begin()) - 1);
  while (i + 1 < NumberOfCells() && offsets_[i] + sizes_[i] <= offset) ++i;
  return i;
}

float ScrollList::ScrollPosition() const {
  ScrollView* view = View();
  return view ? 1 - view->VerticalPosition() : 0;
}

void ScrollList::RefreshActiveCellViews() {
  // A copy, so that a refresh that changes active_ does not upset the loop.
  auto cells = active_;
  for (CellView* cell : cells) cell->RefreshCellView();
}

void ScrollList::UpdateVisible() {
  ScrollView* view = View();
  GameObject* content = Content();
  if (!source || !view || !content) return;
  float scale = content->Rect().WorldScale().y;
  if (scale <= 0) return;
  float view_height = Object().Rect().WorldRect().Height() / scale;
  float offset = (1 - view->VerticalPosition()) * view->ScrollRange().y / scale;
  if (offset == last_offset_ && view_height == last_view_height_) return;
  last_offset_ = offset;
  last_view_height_ = view_height;
  float top = offset - margin, bottom = offset + view_height + margin;
  // Rows whose span meets [top, bottom].
  int first = static_cast<int>(std::upper_bound(offsets_.begin(), offsets_.end(), top) - offsets_.begin()) - 1;
  // Take rows of 50 at 0, 60, 120 and 180, with top 55 and bottom 150. The search gives row 0,
  // which ends above top and is skipped; the last row starting before bottom is 2, so rows 1 and 2
  // are shown. Both searches need offsets_ in ascending order.
  first = std::max(first, 0);
  while (first < NumberOfCells() && offsets_[first] + sizes_[first] < top) ++first;
  int last = static_cast<int>(std::lower_bound(offsets_.begin(), offsets_.end(), bottom) - offsets_.begin()) - 1;
  last = std::min(last, NumberOfCells() - 1);
  std::vector<CellView*> keep;
  // Recycling comes before the requests below, so that cells that just left can serve the rows
  // coming in.
  for (CellView* cell : active_) {
    if (cell->data_index_ >= first && cell->data_index_ <= last) keep.push_back(cell);
    else Recycle(cell);
  }
  active_ = std::move(keep);
  for (int i = first; i <= last; ++i) {
    bool shown = std::any_of(active_.begin(), active_.end(), [i](CellView* c) { return c->data_index_ == i; });
    if (shown) continue;
    CellView* cell = source->GetCellView(*this, i, i - first);
    if (!cell) continue;
    cell->data_index_ = i;
    cell->cell_index_ = i - first;
    Place(*cell, i);
    active_.push_back(cell);
  }
  std::sort(active_.begin(), active_.end(), [](CellView* a, CellView* b) { return a->data_index_ < b->data_index_; });
}

}  // namespace engine
