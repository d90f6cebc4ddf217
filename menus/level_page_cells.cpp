// The level menu's cells.

#include "menus/level_page_cells.h"

#include <algorithm>

#include "base/flash_image.h"
#include "base/game_data.h"
#include "base/helper_audio.h"
#include "base/helper_format.h"
#include "base/memo_window.h"
#include "base/setup.h"
#include "base/text_datas.h"
#include "common/debug_log.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/layout_fields.h"
#include "engine/rect_transform.h"
#include "engine/text.h"
#include "menus/levels_window.h"
#include "menus/title_manger.h"
#include "net/leaderboard_datas.h"
#include "net/level_datas.h"

namespace {

// A press on a cell's own body refreshes every visible cell of the menu.
void Refresh_On_Press(engine::GameObject& self) {
  // A cell without a button of its own is left as it is. The page is looked up at the press, so
  // the listener holds no pointer to a page that may be gone by then.
  if (auto* button = self.GetComponent<engine::Button>()) {
    button->AddClickListener([] {
      if (TLevels_Page* page = TLevels_Page::Instance()) page->RefreshActiveCellViews();
    });
  }
}

}  // namespace

// ---- title cell ---------------------------------------------------------------------

void TLevel_Title_CellView::OnCreate() {
  TSetup::Run(Object(), [&](TSetup& s) {
    Total_Level_Text = s.Child<engine::Text>("Total_Level_Text");
    User_Level_Text = s.Child<engine::Text>("User_Level_Text");
    Rank_Image = s.Child<engine::Image>("Rank_Image");
    Rank_Image_Text = s.Child<engine::Text>("Rank_Image_Text");
  });
  Refresh_On_Press(Object());
  Capture_Colors(false);
}

void TLevel_Title_CellView::RefreshCellView() {
  quellor::DebugLog("RefreshCellView!!!");
  Update_Data(false);
}

void TLevel_Title_CellView::Paint() {
  // The last field OnCreate fills; while it is null nothing is painted.
  if (!Rank_Image_Text) return;
  const TLeaderBoard_Datas& ranks = TLeaderBoard_Datas::Instance();
  const auto& own = ranks.Owner_LeaderBoard_User_Data;
  // Without a row of the player's own, the badge shows "--" in place of a rank.
  const std::string rank = own ? THelper::Print_Rank(own->Idx, true) : std::string("--");
  Rank_Image_Text->SetText(
      TText_Datas::Format(TText_Datas::Instance().Get_Menu_Text(22), {rank, std::to_string(ranks.Total_CC())}));
  Fit_Badge();
  // Shows one less than Total_CC(), the same upper end that the page tiles use: 101 gives 100. The
  // floor keeps a count of 0 from showing as -1.
  Total_Level_Text->SetText(std::to_string(std::max(0, TLevel_Datas::Instance().Total_CC() - 1)));
  User_Level_Text->SetText(TText_Datas::Format(TText_Datas::Instance().Get_Menu_Text(92),
                                               {std::to_string(TLevel_Page_Datas::Instance().Level_Pass_CC)}));
}

void TLevel_Title_CellView::OnFrame() {
  // The override replaces the base's frame step, so that has to be called by hand.
  TMenu_CellView::OnFrame();
  // Repeated after Paint, so the badge still follows if the measured width of its text changes
  // later.
  Fit_Badge();
}

// Fits the badge to its text with 32 units to spare at a fixed height of 64: a text 100 wide gives
// 132 x 64. The size is set just when it differs, as this runs on each frame.
void TLevel_Title_CellView::Fit_Badge() {
  if (!Rank_Image_Text || !Rank_Image) return;
  const engine::Vec2 badge{Rank_Image_Text->PreferredWidth() + 32, 64};
  if (Rank_Image->Object().Rect().Size() != badge) Rank_Image->Object().Rect().SetSize(badge);
}

// ---- notice cell ----------------------------------------------------------------------

void TLevel_Memo_CellView::Configure(const engine::LayoutFields& fields) {
  Click_AudioClip = fields.Clip("Click_AudioClip");
}

void TLevel_Memo_CellView::OnCreate() {
  TSetup::Run(Object(), [&](TSetup& s) {
    Level_Memo_Group = s.Child<engine::Button>("Level_Memo_Group");
    Level_Memo_Text = s.Child<engine::Text>("Level_Memo_Text");
  });
  if (Level_Memo_Group) {
    // Captures the cell and not the text, so a press opens the notice that FData holds at that
    // moment.
    Level_Memo_Group->AddClickListener([this] {
      THelper::PlaySound(Click_AudioClip);
      if (TMemo_Window* memo = TMemo_Window::Instance()) {
        memo->Show(FData.Memo, TText_Datas::Instance().Get_Menu_Text(38), [memo] { memo->Hide(); }, "", nullptr);
      }
    });
  }
  Capture_Colors(true);
}

void TLevel_Memo_CellView::Paint() {
  if (Level_Memo_Text) Level_Memo_Text->SetText(FData.Memo);
}

// ---- play cell --------------------------------------------------------------------------

void TLevel_Button_CellView::Configure(const engine::LayoutFields& fields) {
  Folder_Icon_ary = fields.Sprites("Folder_Icon_ary");
}

void TLevel_Button_CellView::OnCreate() {
  TSetup::Run(Object(), [&](TSetup& s) {
    Play_Game_Button = s.Child<engine::Button>("Play_Game_Button");
    Play_Game_Image = s.Child<TFlash_Image>("Play_Game_Image");
    Play_Game_Button_Text = s.Child<TFlash_Text>("Play_Game_Button_Text");
    Dispay_All_Level_Button = s.Child<engine::Button>("Dispay_All_Level_Button");
    Dispay_All_Level_Image = s.Child<engine::Image>("Dispay_All_Level_Image");
    Dispay_All_Level_Button_Text = s.Child<engine::Text>("Dispay_All_Level_Button_Text");
  });
  if (Play_Game_Button) {
    Play_Game_Button->AddClickListener([] {
      if (TTitle_Manger* title = TTitle_Manger::Instance()) title->OnClick_Play_Button();
    });
    Dispay_All_Level_Button->AddClickListener([] {
      TGameData& data = TGameData::Instance();
      // Flipped before the levels window is told, so its handler already reads the new value. The
      // choice is stored even when no such window exists.
      data.Set_Display_All_Level_Flag(!data.Display_All_Level_Flag());
      if (TLevels_Window* levels = TLevels_Window::Instance()) levels->OnClick_Display_All_Level_Button();
    });
  }
  Refresh_On_Press(Object());
  Capture_Colors(false);
}

void TLevel_Button_CellView::Paint() {
  if (!Play_Game_Button) return;
  Play_Game_Image->Show(false);
  Play_Game_Button_Text->Show(false);
  Play_Game_Button_Text->Element()->SetText(TText_Datas::Instance().Get_Menu_Text(20));
  // One flag picks both label and icon: set gives text 91 and icon 1, clear gives text 90 and icon
  // 0.
  const bool all = TGameData::Instance().Display_All_Level_Flag();
  Dispay_All_Level_Button_Text->SetText(TText_Datas::Instance().Get_Menu_Text(all ? 91 : 90));
  const size_t icon = all ? 1 : 0;
  // A sprite list that is too short leaves the image with the icon it has.
  if (icon < Folder_Icon_ary.size()) Dispay_All_Level_Image->sprite = Folder_Icon_ary[icon];
}

// ---- page tile ----------------------------------------------------------------------------

void TLevel_Page_Group::Configure(const engine::LayoutFields& fields) {
  Click_AudioClip = fields.Clip("Click_AudioClip");
  Empty_Sprite = fields.Sprite("Empty_Sprite");
}

void TLevel_Page_Group::OnCreate() {
  FReady = TSetup::Run(Object(), [&](TSetup& s) {
    Level_Label_Text = s.Child<engine::Text>("Level_Label_Text");
    Level_Bar_Image0 = s.Child<engine::Image>("Level_Bar_Image0");
    Level_Bar_Image = s.Child<engine::Image>("Level_Bar_Image");
    Level_Bar_Text = s.Child<engine::Text>("Level_Bar_Text");
    Self_Button = s.Own<engine::Button>();
  });
  // Self_Button is dereferenced below, so a failed lookup ends here, and Update_Data then does
  // nothing for this tile.
  if (!FReady) return;
  // Update_Data overwrites these three sprites for an empty slot; the copies taken here are what
  // it restores from.
  FHighlighted = Self_Button->highlighted_sprite;
  FPressed = Self_Button->pressed_sprite;
  FDisabled = Self_Button->disabled_sprite;
  // FPage is read at the press, so one listener serves whichever page the tile shows by then.
  Self_Button->AddClickListener([this] {
    THelper::PlaySound(Click_AudioClip);
    if (TLevels_Window* levels = TLevels_Window::Instance()) levels->OnClick_Page(FPage);
  });
}

// Paints the tile for FPage, or turns it into an empty slot when that page has no data. Both
// branches set the sprites and the interactable state, because the same tile may change from one
// kind to the other.
void TLevel_Page_Group::Update_Data() {
  if (!FReady) return;
  const auto d = TLevel_Page_Datas::Instance().Get_Level_Page_Data(FPage);
  for (engine::GameObject* o : {&Level_Bar_Image0->Object(), &Level_Label_Text->Object(),
                                &Level_Bar_Image->Object(), &Level_Bar_Text->Object()}) {
    o->SetActive(d != nullptr);
  }
  if (d) {
    // Pages count from 0 but the label counts levels from 1, so page 0 begins at 1.
    const int first = FPage * kLevels_Per_Page + 1;
    // The last page may be only partly filled, so its label ends at the final level and not at the
    // page's full size.
    const int last = std::min(TLevel_Datas::Instance().Total_CC() - 1, FPage * kLevels_Per_Page + kLevels_Per_Page);
    Level_Label_Text->SetText(std::to_string(first) + " ~ " + std::to_string(last));
    const float fraction = d->Level_Pass_CC / kLevels_Per_Page;
    // The bar is limited to 0..1, while the text below gets the fraction as it is.
    Level_Bar_Image->fill_amount = std::clamp(fraction, 0.0f, 1.0f);
    Level_Bar_Text->SetText(Format_Percent(fraction));
    // A tile that showed an empty slot gets its own looks back.
    Self_Button->highlighted_sprite = FHighlighted;
    Self_Button->pressed_sprite = FPressed;
    Self_Button->disabled_sprite = FDisabled;
    Self_Button->SetInteractable(true);
  } else {
    // Covers the highlighted, pressed and disabled looks alike, so none of them shows the sprites
    // of a filled tile on an empty slot.
    Self_Button->highlighted_sprite = Empty_Sprite;
    Self_Button->pressed_sprite = Empty_Sprite;
    Self_Button->disabled_sprite = Empty_Sprite;
    // Keeps a press from passing a page without data to OnClick_Page.
    Self_Button->SetInteractable(false);
  }
  // Comes last, so the button is drawn with the sprites and state chosen above.
  Self_Button->ApplyLook();
}

// ---- row of two page tiles ------------------------------------------------------------------

void TLevel_Page_CellView::OnCreate() {
  TSetup::Run(Object(), [&](TSetup& s) {
    Page_Data_Group[0] = s.Child<TLevel_Page_Group>("Page_Data_Group0");
    Page_Data_Group[1] = s.Child<TLevel_Page_Group>("Page_Data_Group1");
  });
  Capture_Colors(true);
}

// An odd number of pages needs no test here: a page without data becomes an empty slot in
// TLevel_Page_Group::Update_Data.
void TLevel_Page_CellView::Paint() {
  if (!Page_Data_Group[1]) return;
  Page_Data_Group[0]->SetData(FData.Page0);
  Page_Data_Group[1]->SetData(FData.Page1);
}
