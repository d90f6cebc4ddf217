// TLeaderBoard_User_Page: the ranking list, its cells and the row fetching.

#include "menus/leaderboard_user_page.h"

#include <algorithm>
#include <chrono>

#include "base/busy_window.h"
#include "base/helper_audio.h"
#include "base/helper_format.h"
#include "base/setup.h"
#include "base/text_datas.h"
#include "common/state_reset.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/text.h"
#include "menus/leaderboard_window.h"
#include "menus/player_views.h"
#include "menus/title_manger.h"
#include "net/event_args.h"
#include "net/leaderboard_datas.h"
#include "net/title_client.h"

namespace {

// The server writes the Unix epoch for a time that never came (the win of a player who
// has not won yet): such a row shows no date rather than one in 1970.
std::optional<std::string> Shown_Time(const std::optional<std::string>& text) {
  // A missing time stays missing, and a text that does not parse is returned unchanged, since the
  // test below needs a parsed value.
  if (!text) return std::nullopt;
  const auto parsed = THelper::Parse_DateTime(*text);
  // The limit lies a whole year after the epoch, so an epoch time shifted by a time zone still
  // counts as never: 1970-01-01 09:00 is dropped, 1971-01-01 00:00 is kept.
  if (parsed && *parsed < std::chrono::local_days{std::chrono::year{1971} / 1 / 1}) return std::nullopt;
  return text;
}

// Flattens either kind of row into one view, so the cells and the detail panel need no code per
// row type. A null row gives a view with exists false. The user pointer is borrowed from the row,
// so a view is meant to be used at once and not kept.
template <class TRow>
TRanking_Row_View View_Of(const TRow* row) {
  TRanking_Row_View v;
  if (!row) return v;
  v.exists = true;
  v.flag = row->Flag;
  v.idx = row->Idx;
  v.user = row->User_Data.get();
  v.play_time = row->Play_Time;
  v.update_time = Shown_Time(row->Update_DateTime);
  // The branch not taken is discarded at compile time, so a win row needs no Star or Level and a
  // level row needs no Win.
  if constexpr (std::is_same_v<TRow, TLeaderBoard_Data>) {
    v.star = row->Star;
    v.level = row->Level;
  } else {
    v.win = row->Win;
  }
  return v;
}

}  // namespace

TRanking_Row_View Ranking_Row_View(const TLeaderBoard_Data* row) { return View_Of(row); }
TRanking_Row_View Ranking_Row_View(const TLeaderBoard_Win_Data* row) { return View_Of(row); }

// The selection is static and OnDestroy leaves it alone, so it outlives the page object and has to
// be cleared through this reset.
const quellor::StateReset kLeaderBoard_User_Page_Reset("TLeaderBoard_User_Page", [] { TLeaderBoard_User_Page::Reset(); });

// ---- cells -----------------------------------------------------------------------------

void TLeaderBoard_CellView::OnCreate() {
  FReady = TSetup::Run(Object(), [&](TSetup& s) {
    FSelf_Image = s.Own<engine::Image>();
    FSelf_Button = s.Own<engine::Button>();
    auto text = [&](std::string_view name) { return s.Child<engine::Text>(name); };
    auto image = [&](std::string_view name) { return s.Child<engine::Image>(name); };
    Data_Group = s.Object("Data_Group");
    Busy_Image = s.Child<TBusy_Image>("Busy_Image");
    ProFile_Image = image("ProFile_Image");
    Flag_Image = image("Flag_Image");
    Rank_Text = text("Rank_Text");
    NickName_Text = text("NickName_Text");
    // Fields that a kind of cell does not look up stay null, so Update_Data repeats the same FWin
    // and FHeader tests before it touches them.
    if (FWin) Win_Text = text("Win_Text");
    else Star_Text = text("Star_Text"), Level_Text = text("Level_Text");
    Play_Time_Text = text("Play_Time_Text");
    Update_DateTime_Text = text("Update_DateTime_Text");
    if (FHeader) Your_Lebel_Text = text("Your_Lebel_Text");
    iOS_Image = image("iOS_Image");
    Android_Image = image("Android_Image");
    Desktop_Image = image("Desktop_Image");
  });
  // The lines below dereference the image and the button, so a failed lookup has to leave here;
  // Update_Data tests FReady for the same reason.
  if (!FReady) return;
  FDefault_Color = FSelf_Image->color;
  FFader.Capture(Object(), false);
  FSelf_Button->AddClickListener([this] { OnClick(); });
}

// Looks the row up in the data store on each call instead of keeping it, so a repaint shows what
// has arrived since. Position 5 of the list reads the row with Idx 4; a header reads the player's
// own row instead.
TRanking_Row_View TLeaderBoard_CellView::Row() const {
  if (FWin) {
    auto& h = TLeaderBoard_Win_Datas::Instance();
    return View_Of(FHeader ? h.Owner_LeaderBoard_User_Data.get() : h.Get_By_Idx(FData.Idx()).get());
  }
  auto& h = TLeaderBoard_Datas::Instance();
  return View_Of(FHeader ? h.Owner_LeaderBoard_User_Data.get() : h.Get_By_Idx(FData.Idx()).get());
}

// FData goes first: Row() and the selection test in Update_Data both read it.
void TLeaderBoard_CellView::Show_Entry(const TLeaderBoard_Entry& entry, bool fade) {
  FData = entry;
  Update_Data(fade);
}

// Paints one of three states: no row hides both the busy sign and the data, a row below
// kRow_Filled shows the busy sign, and a filled row shows its data.
void TLeaderBoard_CellView::Update_Data(bool _fader_flag) {
  if (!FReady) return;
  const TRanking_Row_View row = Row();
  // An entry holds its page as well as its position, so a selection at position 3 of the level
  // ranking does not light position 3 of the win ranking. With no selection the comparison is
  // false.
  const bool selected = TLeaderBoard_User_Page::Select_Data() == FData;
  if (FHeader) Your_Lebel_Text->SetText(TText_Datas::Instance().Get_Menu_Text(28));
  if (!row.exists) {
    Busy_Image->Hide();
    Data_Group->SetActive(false);
  } else if (row.flag < kRow_Filled) {
    Busy_Image->Show();
    Data_Group->SetActive(false);
    // A pending row already has its request under way, so asking is left to placeholders. The
    // header does not ask here, as Want() takes rows of the ranking.
    if (!FHeader && row.flag == kRow_Placeholder) {
      if (TLeaderBoard_User_Page* page = TLeaderBoard_User_Page::Instance()) page->Want(row.idx);
    }
  } else {
    Busy_Image->Hide();
    Data_Group->SetActive(true);
    Rank_Text->SetText(THelper::Print_Rank(row.idx, false));
    if (FWin) {
      Win_Text->SetText(" x " + std::to_string(row.win));
    } else {
      Star_Text->SetText("\u2605 x " + std::to_string(row.star));
      Level_Text->SetText("Lv x " + std::to_string(row.level));
    }
    Play_Time_Text->SetText(THelper::Print_Timer(row.play_time));
    if (row.user) {
      NickName_Text->SetText(row.user->NickName.value_or(""));
      Show_Profile(ProFile_Image, row.user);
      Show_Flag(Flag_Image, row.user);
    }
    Show_Platform(iOS_Image, Android_Image, Desktop_Image, row.user);
    Update_DateTime_Text->SetText(row.update_time ? THelper::Print_DateTime(*row.update_time) : std::string());
  }
  if (FHeader || (row.exists && row.user)) {
    // Unselected rows are dimmed only a little: their grey and brown words stay readable.
    const float v = selected ? 1.0f : 0.9f;
    FDefault_Color = {v, v, v, 1};
    FSelf_Image->color = FDefault_Color;
    // The fader made its capture in OnCreate, before this tint was chosen, so it is given the new
    // colour before Start() below.
    FFader.Set_Default(FSelf_Image, FDefault_Color);
  }
  // Newly placed cells and rows that have just arrived fade in; RefreshCellView passes false, so a
  // change of selection does not restart the fade.
  if (_fader_flag) FFader.Start();
}

// Stores the selection first, which repaints the visible cells, then opens the detail panel. A row
// still being fetched can be selected too, but Open_Detail ignores it.
void TLeaderBoard_CellView::OnClick() {
  TLeaderBoard_User_Page::Set_Select_Data(FData);
  if (TTitle_Manger* title = TTitle_Manger::Instance()) THelper::PlaySound(title->Click_AudioClip);
  TLeaderBoard_Window* window = TLeaderBoard_Window::Instance();
  if (!window) return;
  if (FWin) {
    auto& h = TLeaderBoard_Win_Datas::Instance();
    auto row = FHeader ? h.Owner_LeaderBoard_User_Data : h.Get_By_Idx(FData.Idx());
    if (row) window->Show_LeaderBorad_User_Image(row.get());
  } else {
    auto& h = TLeaderBoard_Datas::Instance();
    auto row = FHeader ? h.Owner_LeaderBoard_User_Data : h.Get_By_Idx(FData.Idx());
    if (row) window->Show_LeaderBorad_User_Image(row.get());
  }
}

// ---- the list ------------------------------------------------------------------------------

TLeaderBoard_User_Page* TLeaderBoard_User_Page::Instance() {
  if (TLeaderBoard_User_Page* cached = FInstance.Get()) return cached;
  TLeaderBoard_User_Page* found = THelper::Get_Component<TLeaderBoard_User_Page>("LeaderBoard_User_Page", false);
  // A failed lookup is not stored, so the next call searches again.
  if (found) FInstance = found;
  return found;
}

void TLeaderBoard_User_Page::Set_Select_Data(const std::optional<TLeaderBoard_Entry>& entry) {
  FSelect_Data = entry;
  // The refresh dims the row selected before and lights the new one. Without a page or scroller
  // the selection is still kept for the next paint.
  if (TLeaderBoard_User_Page* page = Instance(); page && page->scroller) page->scroller->RefreshActiveCellViews();
}

void TLeaderBoard_User_Page::OnCreate() {
  FInstance = this;
  TSetup::Run(Object(), [&](TSetup& s) {
    scroller = s.Child<engine::ScrollList>("Scroller");
    scroller->source = this;
  });
  // The listener captures this, so OnDestroy has to remove it before the page goes away.
  TEventArgs::Add_OnEventArgs(this, [this](const TEventArgs& e) {
    const bool level = e.ID == TEventArgs::IDs::Ret_LeaderBoard_Data;
    const bool win = e.ID == TEventArgs::IDs::Ret_LeaderBoard_Data1;
    if (!level && !win) return;
    // Replies of both rankings free a slot, whichever is shown: with four level requests out and
    // the win tab opened, the win rows could not be asked for if level replies went uncounted. The
    // floor of 0 covers replies to requests this page did not send.
    FIn_Flight = std::max(0, FIn_Flight - 1);
    const TPage_Type type = level ? TPage_Type::Level_Page : TPage_Type::Win_Page;
    // An index alone does not tell the rankings apart, so a late reply for the other page must not
    // repaint a row here.
    if (type == FPage) {
      if (auto idx = e.Get<int>("Idx")) On_Row(*idx);
    }
    Send_Wanted();
  });
}

void TLeaderBoard_User_Page::OnDestroy() {
  TEventArgs::Remove_OnEventArgs(this);
  // Another page may have registered itself since; its entry is left in place.
  if (FInstance.Get() == this) FInstance = nullptr;
}

void TLeaderBoard_User_Page::Show(TPage_Type _page) {
  if (!scroller) return;
  const bool win = _page == TPage_Type::Win_Page;
  // A reference into the data store, so clearing it further down marks the new total as taken
  // over.
  bool& changed = win ? TLeaderBoard_Win_Datas::Instance().Update_Total_CC_Flag
                      : TLeaderBoard_Datas::Instance().Update_Total_CC_Flag;
  Object().Rect().Stretch({0, 96}, {0, 0});
  Object().SetActive(true);
  // Reopening the same ranking with an unchanged total just repaints, which keeps the scroll
  // position. FCount is 0 until the first load, so that one goes on to ReloadData.
  if (_page == FPage && FCount > 0 && !changed) {
    scroller->RefreshActiveCellViews();
    return;
  }
  FPage = _page;
  changed = false;
  // The queue holds bare indices and Send_Wanted reads them against FPage, so leftovers would be
  // requested from the wrong ranking. FIn_Flight is kept, because the replies are still to come.
  FWanted.clear();
  const int total = win ? TLeaderBoard_Win_Datas::Instance().Total_CC() : TLeaderBoard_Datas::Instance().Total_CC();
  // One cell more than the rows, for the header: 25 players give 26 cells, and a total of 0 or
  // less still shows the header.
  FCount = 1 + std::max(0, total);
  scroller->ReloadData(0);
}

float TLeaderBoard_User_Page::GetCellViewSize(engine::ScrollList&, int dataIndex) {
  return dataIndex == 0 ? TLeaderBoard_CellView::HeaderViewSize : TLeaderBoard_CellView::CellViewSize;
}

// The data index doubles as the entry's position, so 0 is the header. Filling the cell here may
// already queue its row through Want().
engine::CellView* TLeaderBoard_User_Page::GetCellView(engine::ScrollList& list, int dataIndex, int) {
  if (dataIndex < 0 || dataIndex >= FCount) return nullptr;
  const bool win = FPage == TPage_Type::Win_Page;
  const bool header = dataIndex == 0;
  const char* path = header ? (win ? "Window/LeaderBoard_Title_CellView1" : "Window/LeaderBoard_Title_CellView")
                            : (win ? "Window/LeaderBoard_User_CellView1" : "Window/LeaderBoard_User_CellView");
  auto* cell = list.DequeueAs<TLeaderBoard_CellView>(path);
  if (cell) cell->Show_Entry({FPage, dataIndex}, true);
  return cell;
}

void TLeaderBoard_User_Page::Want(int idx) {
  // Sent from the next frame tick on: the list places the cell after handing it out.
  FWanted.push_back(idx);
}

bool TLeaderBoard_User_Page::In_View(int idx) const {
  for (const engine::CellView* cell : scroller->ActiveCellViews()) {
    // Cells count the header as 0, so row 7 sits at data index 8.
    if (cell->DataIndex() == idx + 1) return true;
  }
  return false;
}

void TLeaderBoard_User_Page::Send_Wanted() {
  const bool win = FPage == TPage_Type::Win_Page;
  // The newest wishes are the rows on screen now: those go first.
  while (FIn_Flight < kMax_In_Flight && !FWanted.empty()) {
    const int idx = FWanted.back();
    FWanted.pop_back();
    // A wish whose row has left the view is dropped without using a slot.
    if (!In_View(idx)) continue;
    if (win) {
      auto row = TLeaderBoard_Win_Datas::Instance().Get_By_Idx(idx);
      // Repaints can queue the same index twice; the first one sent turns the flag to pending, and
      // the second is skipped here.
      if (!row || row->Flag != kRow_Placeholder) continue;
      row->Flag = kRow_Pending;
      TTitle_Client::Instance().Req_LeaderBoard_Data1(idx);
    } else {
      auto row = TLeaderBoard_Datas::Instance().Get_By_Idx(idx);
      if (!row || row->Flag != kRow_Placeholder) continue;
      row->Flag = kRow_Pending;
      TTitle_Client::Instance().Req_LeaderBoard_Data(idx);
    }
    ++FIn_Flight;
  }
}

// Trims from the front, where the oldest wishes are: of 70 queued, the first 6 go and the newest
// 64 stay for Send_Wanted, which takes from the back.
void TLeaderBoard_User_Page::OnFrame() {
  // Rows that scrolled away before their turn are forgotten; they ask again in view.
  if (FWanted.size() > 64) FWanted.erase(FWanted.begin(), FWanted.end() - 64);
  Send_Wanted();
}

void TLeaderBoard_User_Page::On_Row(int idx) {
  for (engine::CellView* cell : scroller->ActiveCellViews()) {
    auto* row = dynamic_cast<TLeaderBoard_CellView*>(cell);
    // The header shares the cell type but shows the player's own row, so it is passed over. If the
    // row has scrolled away nothing is painted; its cell reads the stored row when it returns.
    if (row && !row->Entry().Header() && row->Entry().Idx() == idx) row->Update_Data(true);
  }
}
