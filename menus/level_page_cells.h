#pragma once
// The cells of the level menu: the title cell (totals and rank), the notice, the play
// cell and a row of two level-page tiles.

#include <array>
#include <vector>

#include "engine/audio_clip.h"
#include "engine/sprite.h"
#include "menus/levels_page.h"
#include "menus/menu_cell_view.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine
class TFlash_Image;
class TFlash_Text;

class TLevel_Title_CellView : public TMenu_CellView<TLevel_Title_CellView_Data> {
 public:
  // Has to agree with Level_Row_Size, which is where the list gets its row heights; both use the
  // same constants.
  static constexpr float CellViewSize = kTitle_Cell_Size;
  void RefreshCellView() override;

  engine::Text* Total_Level_Text = nullptr;
  engine::Text* User_Level_Text = nullptr;
  engine::Image* Rank_Image = nullptr;
  engine::Text* Rank_Image_Text = nullptr;

 protected:
  void OnCreate() override;
  void Paint() override;
  // The rank badge follows its words' width, which the player's text size changes too.
  void OnFrame() override;
  void Fit_Badge();
};

class TLevel_Memo_CellView : public TMenu_CellView<TLevel_Memo_CellView_Data> {
 public:
  static constexpr float CellViewSize = kRow_Cell_Size;
  void Configure(const engine::LayoutFields& fields) override;

  engine::Button* Level_Memo_Group = nullptr;
  engine::Text* Level_Memo_Text = nullptr;
  engine::AudioClipRef Click_AudioClip;

 protected:
  void OnCreate() override;
  void Paint() override;
};

class TLevel_Button_CellView : public TMenu_CellView<TLevel_Button_CellView_Data> {
 public:
  static constexpr float CellViewSize = kButton_Cell_Size;
  void Configure(const engine::LayoutFields& fields) override;

  engine::Button* Play_Game_Button = nullptr;
  TFlash_Image* Play_Game_Image = nullptr;
  TFlash_Text* Play_Game_Button_Text = nullptr;
  engine::Button* Dispay_All_Level_Button = nullptr;
  engine::Image* Dispay_All_Level_Image = nullptr;
  engine::Text* Dispay_All_Level_Button_Text = nullptr;
  // Index 0 is the icon while the show-all flag is off, index 1 while it is on.
  std::vector<engine::SpriteRef> Folder_Icon_ary;

 protected:
  void OnCreate() override;
  void Paint() override;
};

class TLevel_Page_Group : public engine::Behaviour {
 public:
  // The page is stored before the redraw because Update_Data takes it from FPage. Calling it again
  // with the same page simply refreshes the tile.
  void SetData(int _page) {
    FPage = _page;
    Update_Data();
  }
  void Update_Data();
  int Page() const { return FPage; }
  void Configure(const engine::LayoutFields& fields) override;

  engine::Text* Level_Label_Text = nullptr;
  engine::Image* Level_Bar_Image0 = nullptr;
  engine::Image* Level_Bar_Image = nullptr;
  engine::Text* Level_Bar_Text = nullptr;
  engine::Button* Self_Button = nullptr;
  engine::AudioClipRef Click_AudioClip;
  engine::SpriteRef Empty_Sprite;

 protected:
  void OnCreate() override;

 private:
  // Stays false when a widget is missing, which turns Update_Data into a no-op.
  bool FReady = false;
  int FPage = 0;
  // The button's own looks, put back when a tile that showed an empty slot shows a page.
  engine::SpriteRef FHighlighted, FPressed, FDisabled;
};

class TLevel_Page_CellView : public TMenu_CellView<TLevel_Page_CellView_Data> {
 public:
  static constexpr float CellViewSize = kRow_Cell_Size;
  std::array<TLevel_Page_Group*, 2> Page_Data_Group{};

 protected:
  void OnCreate() override;
  void Paint() override;
};
