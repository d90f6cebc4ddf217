// TLevels_Page_Window: the grid of one level page, its rows and its level tiles.

#include "menus/levels_page_window.h"

#include <algorithm>

#include "base/ad_image.h"
#include "base/busy_window.h"
#include "base/helper_ads.h"
#include "base/helper_audio.h"
#include "base/setup.h"
#include "base/text_datas.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/layout_fields.h"
#include "engine/named_animation.h"
#include "engine/text.h"
#include "menus/cover_swap.h"
#include "menus/levels_window.h"
#include "menus/title_manger.h"
#include "menus/unlocked_level_window.h"
#include "net/event_args.h"
#include "net/level_datas.h"
#include "net/title_client.h"
#include "net/user.h"

namespace {

// Shows one page of levels as a scrolling grid and turns a press on a tile into a request to play
// or unlock that level. Show asks the title client for the page's progress, fills the list with
// rows of level offsets and scrolls to the player's next level, or leaves that scroll pending
// until the progress event arrives. The list fetches cells through GetCellView, and each row's
// Paint turns its offsets into level numbers and hands the records to its four tiles. Rows take
// their page from TLevels_Window::Select_Page while the title and the scrolling use FPage, so the
// selected page has to be stored before Show is called with it.
void Show_If(engine::Image* image, bool shown) {
  if (image) image->Object().SetActive(shown);
}

}  // namespace

// ---- one level tile -------------------------------------------------------------------

void TLevel_Data_Group::Configure(const engine::LayoutFields& fields) {
  Bg_Sprite_ary = fields.Sprites("Bg_Sprite_ary");
  Winner_Sprite_ary = fields.Sprites("Winner_Sprite_ary");
  Click_AudioClip = fields.Clip("Click_AudioClip");
  Block_AudioClip = fields.Clip("Block_AudioClip");
}

void TLevel_Data_Group::OnCreate() {
  // FReady keeps the outcome of the lookup; without it the tile gets no click listener and
  // Update_Data returns before touching the widgets.
  FReady = TSetup::Run(Object(), [&](TSetup& s) {
    Level_Text = s.Child<engine::Text>("Level_Text");
    Play_Text = s.Child<engine::Text>("Play_Text");
    Self_Image = s.Own<engine::Image>();
    Self_Button = s.Own<engine::Button>();
    for (int i = 0; i < 3; ++i) {
      StarA_ary[i] = s.Child<engine::Image>("StarA_" + std::to_string(i));
      Star_ary[i] = s.Child<engine::Image>("Star" + std::to_string(i));
    }
    Locked_Image = s.Child<engine::Image>("Locked_Image");
    Locked_Image_Animation = s.Child<engine::NamedAnimation>("Locked_Image");
    Data_Group = s.Object("Data_Group");
    Busy_Image = s.Child<TBusy_Image>("Busy_Image");
    Winner_Image = s.Child<engine::Image>("Winner_Image");
  });
  if (FReady) Self_Button->AddClickListener([this] { OnClick(); });
}

// Picks one of four looks, tested in this order: no record, locked, open but not played, played.
// Tiles are reused while the list scrolls, so the branches set the lock, the star frames, the play
// word and the winner mark both ways; a part left out would keep the look of the previous level.
void TLevel_Data_Group::Update_Data() {
  if (!FReady) return;
  Busy_Image->Hide();
  if (!FData) {
    Data_Group->SetActive(false);
    return;
  }
  Data_Group->SetActive(true);
  Level_Text->SetText(std::to_string(FData->Level));
  // A sprite index beyond the configured array leaves the current background in place.
  auto background = [this](size_t i) {
    if (i < Bg_Sprite_ary.size()) Self_Image->sprite = Bg_Sprite_ary[i];
  };
  if (FData->Unlocked == 0) {
    Show_If(Locked_Image, true);
    for (auto* frame : StarA_ary) Show_If(frame, false);
    Play_Text->Object().SetActive(false);
    background(2);
    Show_If(Winner_Image, false);
  } else if (FData->Play_Time == 0) {
    Show_If(Locked_Image, false);
    for (auto* frame : StarA_ary) Show_If(frame, false);
    Show_If(Winner_Image, false);
    Play_Text->Object().SetActive(true);
    background(0);
  } else {
    Show_If(Locked_Image, false);
    Play_Text->Object().SetActive(false);
    for (int i = 0; i < 3; ++i) {
      Show_If(StarA_ary[i], true);
      // With Star at 2, images 0 and 1 are shown and image 2 is hidden.
      Show_If(Star_ary[i], FData->Star > i);
    }
    background(1);
    Show_If(Winner_Image, true);
    // Winner 0 selects the first mark, and any other value the second.
    const size_t mark = FData->Winner == 0 ? 0 : 1;
    if (mark < Winner_Sprite_ary.size()) Winner_Image->sprite = Winner_Sprite_ary[mark];
  }
}

void TLevel_Data_Group::Refuse() {
  THelper::PlaySound(Block_AudioClip);
  Locked_Image_Animation->Play("Shake");
}

// Reads FData unchecked, so callers make sure a record is set first.
void TLevel_Data_Group::Open_Locked() {
  if (TTitle_Manger* title = TTitle_Manger::Instance()) title->OnClick_Locked_Level_Button(FData->Level);
}

// An unlocked level goes straight to the title manager. A locked one needs both the offer window
// and a loaded rewarded ad; if either is missing the tile shakes and nothing is offered.
void TLevel_Data_Group::OnClick() {
  if (!FData) return;
  if (FData->Unlocked != 0) {
    if (TTitle_Manger* title = TTitle_Manger::Instance()) title->OnClick_Level_Button(FData->Level);
    return;
  }
  TUnlocked_Level_Window* offer = TUnlocked_Level_Window::Instance();
  if (!offer || !engine::Engine::Current().Ads().RewardedReady(engine::kRewardedPlacement)) {
    Refuse();
    return;
  }
  THelper::PlaySound(Click_AudioClip);
  // The tile may be recycled for another level while the offer is up: keep this one.
  std::weak_ptr<TLevel_Data> level = FData;
  engine::Ref<TLevel_Data_Group> self(this);
  offer->Show(
      [self, level] {
        // The weak pointer does not keep the record alive; if it has been released by now,
        // accepting the offer does nothing.
        auto data = level.lock();
        if (!data) return;
        // Admins get the unlock without watching a video.
        if (TUsers::Instance().Admin_Flag) {
          if (TTitle_Manger* title = TTitle_Manger::Instance()) title->OnClick_Locked_Level_Button(data->Level);
          return;
        }
        engine::Engine::Current().Ads().ShowRewarded(engine::kRewardedPlacement, [level](engine::AdResult result) {
          // Locked a second time because the record may have gone while the video played. A video
          // that did not finish unlocks nothing.
          auto played = level.lock();
          if (result != engine::AdResult::Finished || !played) return;
          if (TTitle_Manger* title = TTitle_Manger::Instance()) title->OnClick_Locked_Level_Button(played->Level);
        });
      },
      [self] {
        if (TLevel_Data_Group* group = self.Get()) group->Refuse();
      });
}

void TLevel_Data_Group::Unlocked_Level_HandleShowResult(engine::AdResult result) {
  if (result == engine::AdResult::Finished && FData) Open_Locked();
}

// ---- a row of four tiles ------------------------------------------------------------------

void TLevel_Datas_CellView::OnCreate() {
  TSetup::Run(Object(), [&](TSetup& s) {
    for (int k = 0; k < 4; ++k) {
      Level_Data_Group[k] =
          s.Child<TLevel_Data_Group>("Level_Data_Group" + std::to_string(k));
    }
  });
  Capture_Colors(true);
}

void TLevel_Datas_CellView::Paint() {
  // The fourth tile is looked up last, so while it is null the row is not set up and cannot be
  // painted.
  if (!Level_Data_Group[3]) return;
  // Level numbers start at 1: with 1000 levels a page, page 2 starts at 2001 and offset 5 is level
  // 2006.
  const int first = TLevels_Window::Select_Page() * kLevels_Per_Page + 1;
  const int idx[4] = {FData.Idx0, FData.Idx1, FData.Idx2, FData.Idx3};
  for (int k = 0; k < 4; ++k) Level_Data_Group[k]->SetData(TLevel_Datas::Instance().Get_Level_Data(first + idx[k]));
}

// ---- the window ------------------------------------------------------------------------------

void TLevels_Page_Window::Configure(const engine::LayoutFields& fields) {
  Show_AudioClip = fields.Clip("Show_AudioClip");
}

void TLevels_Page_Window::Setup(TSetup& s) {
  Close_Button = s.Child<engine::Button>("Close_Button");
  Close_Button_Text = s.Child<engine::Text>("Close_Button_Text");
  Page_Title_Text = s.Optional<engine::Text>("Page_Title_Text");
  scroller = s.Child<engine::ScrollList>("Scroller");
  Busy_Image = s.Child<TBusy_Image>("Busy_Image");
  Jump_Back_Button = s.Optional<engine::Button>("Jump_Back_Button");
  Jump_Forward_Button = s.Optional<engine::Button>("Jump_Forward_Button");
  scroller->source = this;
  if (Jump_Back_Button) Jump_Back_Button->AddClickListener([this] { Jump(-100); });
  if (Jump_Forward_Button) Jump_Forward_Button->AddClickListener([this] { Jump(100); });
  Busy_Image->Hide();
  // The swap runs its callback later, so the window is held through a Ref and checked again before
  // it is hidden.
  Close_Button->AddClickListener([this] {
    engine::Ref<TLevels_Page_Window> self(this);
    Swap_Under_Cover([self] {
      if (TLevels_Page_Window* grid = self.Get()) grid->Hide();
      if (TLevels_Window* levels = TLevels_Window::Instance()) levels->Show();
    });
  });
  TEventArgs::Add_OnEventArgs(this, [this](const TEventArgs& e) {
    if (e.ID != TEventArgs::IDs::Ret_Level_Page_Data) return;
    Busy_Image->Hide();
    scroller->RefreshActiveCellViews();
    // The flag is set only when Show found no progress, so later answers repaint the tiles without
    // moving the list under the player.
    if (FScroll_Pending) Scroll_To_Next_Level();
  });
}

// The event listener holds a bare this, so it has to be removed before the window is gone.
void TLevels_Page_Window::OnDestroy() { TEventArgs::Remove_OnEventArgs(this); }

void TLevels_Page_Window::Lay_Out() {
  Object().Rect().Stretch({0, 0}, {0, -static_cast<float>(THelper::AD_Height())});
  Object().BringToFront();
}

void TLevels_Page_Window::Show(int _page) {
  if (!Prepare()) return;
  TAD_Image::Off();
  Lay_Out();
  Close_Button_Text->SetText(TText_Datas::Instance().Get_Menu_Text(4));
  if (Page_Title_Text) {
    const int first = _page * kLevels_Per_Page + 1;
    // The highest level is taken as Total_CC() - 1. For page 1 and a total of 1501 the title reads
    // "1001 ~ 1500"; the max below keeps the second number from falling under the first.
    const int last = std::min(TLevel_Datas::Instance().Total_CC() - 1, _page * kLevels_Per_Page + kLevels_Per_Page);
    Page_Title_Text->SetText(std::to_string(first) + " ~ " + std::to_string(std::max(first, last)));
  }
  FPage = _page;
  // True means the progress is already at hand; otherwise the busy image stays until
  // Ret_Level_Page_Data arrives.
  const bool have_progress = TTitle_Client::Instance().Req_Level_Page_Data(_page);
  if (have_progress) Busy_Image->Hide();
  else Busy_Image->Show();
  Object().SetActive(true);
  // Rows hold offsets within a page, 0 to 3 up to 996 to 999, so they are built once and serve
  // every page; another page only needs a repaint.
  if (FDatas.empty()) {
    for (int off = 0; off < kLevels_Per_Page; off += 4) {
      FDatas.emplace_back(TLevel_Datas_CellView_Data{off, off + 1, off + 2, off + 3});
    }
    scroller->ReloadData(0);
  } else {
    scroller->RefreshActiveCellViews();
  }
  // Drops the position left from the page shown before, which would otherwise remain when there is
  // no next level to scroll to.
  scroller->ScrollToTop();
  FScroll_Pending = !have_progress;
  if (have_progress) Scroll_To_Next_Level();
  THelper::PlaySound(Show_AudioClip);
}

int TLevels_Page_Window::Next_Level() const {
  const auto& levels = TLevel_Datas::Instance();
  const int first = FPage * kLevels_Per_Page + 1;
  int last_unlocked = 0;
  for (int level = first; level < first + kLevels_Per_Page; ++level) {
    const auto record = levels.Get_Level_Data(level);
    // A missing record ends the scan, while a locked level is only passed over, since a later one
    // may have been unlocked on its own: with 1 to 5 played, 6 to 8 locked and 9 open, the result
    // is 9.
    if (!record) break;
    if (record->Unlocked == 0) continue;
    if (record->Play_Time == 0) return level;
    last_unlocked = level;
  }
  return last_unlocked;
}

void TLevels_Page_Window::Scroll_To_Next_Level() {
  FScroll_Pending = false;
  const int next = Next_Level();
  if (next <= 0) return;
  // One row of what was played above it, so the player sees where they stand.
  const int row = (next - (FPage * kLevels_Per_Page + 1)) / 4;
  scroller->ScrollToIndex(std::max(0, row - 1));
}

// Four levels make a row, so 100 levels move the list 25 rows: from row 40 to 65 or 15. A negative
// first visible index counts as row 0.
void TLevels_Page_Window::Jump(int _levels) {
  const int first = std::max(0, scroller->FirstVisibleIndex());
  scroller->ScrollToIndex(first + _levels / 4);
}

void TLevels_Page_Window::Hide() { Object().SetActive(false); }

float TLevels_Page_Window::GetCellViewSize(engine::ScrollList&, int dataIndex) {
  if (dataIndex < 0 || dataIndex >= static_cast<int>(FDatas.size())) return kRow_Cell_Size;
  return Level_Row_Size(FDatas[dataIndex]);
}

engine::CellView* TLevels_Page_Window::GetCellView(engine::ScrollList& list, int dataIndex, int) {
  if (dataIndex < 0 || dataIndex >= static_cast<int>(FDatas.size())) return nullptr;
  const auto* row = std::get_if<TLevel_Datas_CellView_Data>(&FDatas[dataIndex]);
  // Passes the row's offsets to a Level_Datas cell; an index out of range or a row of another kind
  // gives the list no cell.
  return row ? Cell_For<TLevel_Datas_CellView>(list, "Window/Level_Datas_CellView", *row) : nullptr;
}

bool TLevels_Page_Window::OnBack() {
  // Clicking the button runs the same covered swap back to the level menu as a press on it.
  if (Ready()) Close_Button->Click();
  return true;
}
