#pragma once
// What every list cell of the menus shares: the row item it shows, the fade-in from
// black, and the refresh call of the list.

#include <string_view>

#include "engine/scroll_list.h"
#include "menus/cell_fader.h"

template <class TItem>
class TMenu_CellView : public engine::CellView {
 public:
  // Shows the row item; with the flag, starts the fade-in.
  virtual void Update_Data(bool _fader_flag) {
    Paint();
    if (_fader_flag) FFader.Start();
  }
  void RefreshCellView() override { Update_Data(false); }
  void SetData(const TItem& item) {
    FData = item;
    Update_Data(true);
  }
  const TItem& Data() const { return FData; }
  float Fader_Time() const { return FFader.FFader_Time; }

 protected:
  // Fills the cell's elements from FData.
  virtual void Paint() = 0;
  // Captures the colours the fade returns to, after the children were found.
  void Capture_Colors(bool with_effects) { FFader.Capture(Object(), with_effects); }
  void OnFrame() override { FFader.Tick(); }

  TItem FData{};
  TCell_Fader FFader;
};

// A cell of that kind from the list (new or recycled), showing item with the fade.
template <class TCell, class TItem>
engine::CellView* Cell_For(engine::ScrollList& list, std::string_view template_path, const TItem& item) {
  auto* cell = list.DequeueAs<TCell>(template_path);
  if (cell) cell->SetData(item);
  return cell;
}
