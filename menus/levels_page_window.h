#pragma once
// TLevels_Page_Window: the levels of one page as a grid of 250 rows of four tiles
// ("Levels_Page_Window" under "Canvas"). A tile shows a level locked, open and not
// played, or played with its stars and winner mark; pressing it asks to play it, or
// offers to unlock it for a video.

#include <array>
#include <memory>
#include <vector>

#include "base/window_pattern.h"
#include "engine/ad_service.h"
#include "engine/audio_clip.h"
#include "engine/scroll_list.h"
#include "engine/sprite.h"
#include "menus/levels_page.h"
#include "menus/menu_cell_view.h"

namespace engine {
class Button;
class Image;
class NamedAnimation;
class Text;
}  // namespace engine
class TBusy_Image;
class TLevel_Data;

class TLevel_Data_Group : public engine::Behaviour {
 public:
  // FData is replaced before Update_Data runs, so the repaint reads the new level. A reused tile
  // gives up its share in the old record here.
  void SetData(std::shared_ptr<TLevel_Data> data) {
    FData = std::move(data);
    Update_Data();
  }
  void Update_Data();
  void Unlocked_Level_HandleShowResult(engine::AdResult result);
  const std::shared_ptr<TLevel_Data>& Data() const { return FData; }

  void Configure(const engine::LayoutFields& fields) override;

  engine::Text* Level_Text = nullptr;
  engine::Text* Play_Text = nullptr;
  engine::Image* Self_Image = nullptr;
  engine::Button* Self_Button = nullptr;
  // The braces set the three pointers to null; without them they could hold indeterminate values
  // until the elements are assigned.
  std::array<engine::Image*, 3> StarA_ary{};
  std::array<engine::Image*, 3> Star_ary{};
  engine::Image* Locked_Image = nullptr;
  engine::NamedAnimation* Locked_Image_Animation = nullptr;
  engine::GameObject* Data_Group = nullptr;
  TBusy_Image* Busy_Image = nullptr;
  engine::Image* Winner_Image = nullptr;
  std::vector<engine::SpriteRef> Bg_Sprite_ary;
  std::vector<engine::SpriteRef> Winner_Sprite_ary;
  engine::AudioClipRef Click_AudioClip, Block_AudioClip;

 protected:
  void OnCreate() override;

 private:
  void OnClick();
  void Refuse();
  void Open_Locked();

  bool FReady = false;
  std::shared_ptr<TLevel_Data> FData;
};

class TLevel_Datas_CellView : public TMenu_CellView<TLevel_Datas_CellView_Data> {
 public:
  static constexpr float CellViewSize = kRow_Cell_Size;
  // TMenus_Autoplay divides by 4 to find a level's row, so the two must change together.
  std::array<TLevel_Data_Group*, 4> Level_Data_Group{};

 protected:
  void OnCreate() override;
  void Paint() override;
};

class TLevels_Page_Window : public TWindow<TLevels_Page_Window>, public engine::ScrollListSource {
 public:
  static constexpr std::string_view Window_Name = "Levels_Page_Window";
  static constexpr std::string_view Resource_Path = "";

  // Pages count from 0, the value Select_Page falls back to.
  void Show(int _page);
  void Hide();

  int GetNumberOfCells(engine::ScrollList&) override { return static_cast<int>(FDatas.size()); }
  float GetCellViewSize(engine::ScrollList&, int dataIndex) override;
  engine::CellView* GetCellView(engine::ScrollList& list, int dataIndex, int cellIndex) override;

  void Configure(const engine::LayoutFields& fields) override;

  engine::AudioClipRef Show_AudioClip;
  engine::Button* Close_Button = nullptr;
  engine::Text* Close_Button_Text = nullptr;
  engine::Text* Page_Title_Text = nullptr;
  // A hundred levels up or down the grid (25 rows).
  engine::Button *Jump_Back_Button = nullptr, *Jump_Forward_Button = nullptr;
  engine::ScrollList* scroller = nullptr;
  TBusy_Image* Busy_Image = nullptr;
  const std::vector<TLevel_Row_Item>& Datas() const { return FDatas; }
  // The player's next level on the page: the first unlocked one not yet played, else the
  // last unlocked one; 0 when the page has no progress yet.
  int Next_Level() const;

 protected:
  void Setup(TSetup& s) override;
  bool OnBack() override;
  void OnDestroy() override;

 private:
  void Lay_Out();
  void Scroll_To_Next_Level();
  void Jump(int _levels);
  std::vector<TLevel_Row_Item> FDatas;
  int FPage = 0;
  bool FScroll_Pending = false;  // to the next level once the page's progress arrives
};
