// TMenus_Autoplay: what it looks at on each screen and where it taps.

#include "menus/menus_autoplay.h"

#include <cstdio>
#include <iostream>

#include "base/fader_image.h"
#include "base/game_data.h"
#include "base/helper_scene.h"
#include "base/message_window.h"
#include "common/debug_log.h"
#include "core/zuvo_data.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/input_state.h"
#include "engine/scroll_view.h"
#include "gameplay/autoplay.h"
#include "gameplay/pa_image.h"
#include "gameplay/play_game_window.h"
#include "gameplay/star_score_window.h"
#include "menus/challenger_user_window.h"
#include "menus/leaderboard_window.h"
#include "menus/level_page_cells.h"
#include "menus/levels_page_window.h"
#include "menus/levels_window.h"
#include "net/level_datas.h"
#include "net/send_cmd.h"

namespace {

using TGameState = TPlay_Game_Window::TGameState;

// Plays whole games by queuing pointer presses at the centres of buttons and tiles on screen.
// OnFrame runs one step per frame by what is in front: a message first, then the result card, the
// board, and last the menus. All but the message step wait while FWait runs, the fader is on or a
// request is pending. A landed tap sets FWait as the pause before the next step and clears FStuck,
// which ends the run once it passes Give_Up_After. Cleared counts distinct levels, steers the
// detours and ends the run on reaching Levels.
engine::Vec2 Centre(const engine::GameObject& o) {
  const engine::Bounds b = o.Rect().WorldRect();
  return {(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2};
}

// Compares heights only, as the grid is scrolled vertically; a tile cut by the top or bottom edge
// counts as outside and gets scrolled to first.
bool Inside(const engine::GameObject& o, const engine::GameObject& view) {
  const engine::Bounds b = o.Rect().WorldRect(), v = view.Rect().WorldRect();
  return b.min.y >= v.min.y && b.max.y <= v.max.y;
}

// The lowest open level not yet cleared, by the records the grid holds; 1 with none.
int Next_Level() {
  const TLevel_Datas& levels = TLevel_Datas::Instance();
  for (int level = 1; level < levels.Total_CC(); ++level) {
    // Levels without a record or still locked are passed over; a Play_Time of 0 marks an open
    // level as not cleared.
    const auto data = levels.Get_Level_Data(level);
    if (data && data->Unlocked != 0 && data->Play_Time == 0) return level;
  }
  return 1;
}

bool Covered() { return TFader_Image::Is_Active() || TSend_Cmd::Pending_Count() > 0; }

}  // namespace

bool TMenus_Autoplay::Tap(const engine::GameObject* element) {
  if (!element || !element->ActiveInScene()) return false;
  const engine::Vec2 at = Centre(*element);
  bool lands = false;
  // The hit is usually a child such as a label, so the walk goes up its parents. If another window
  // covers the point, element is not among them and nothing is queued, so the caller can try again
  // on a later frame.
  for (engine::GameObject* hit = engine::InputState::HitTest(engine::Engine::Current().Scene(), at); hit;
       hit = hit->Parent()) {
    lands = lands || hit == element;
  }
  if (!lands) return false;
  engine::Input().QueuePointerDown(at);
  engine::Input().QueuePointerUp(at);
  FWait = Pace;
  FStuck = 0;
  return true;
}

void TMenus_Autoplay::Finish(int status, const std::string& line) {
  // Frames may still run after Exit; the flag makes OnFrame return at once, so the outcome is
  // reported once.
  FDone = true;
  Exit_Status = status;
  std::cout << line << std::endl;
  quellor::DebugLog(line);
  THelper::Exit();
}

void TMenus_Autoplay::On_Result() {
  auto* card = TStar_Score_Window::Instance();
  // The first call for a card only counts and prints; a later one, after the pause, presses a
  // button. With Cleared at 2 that is Retry; the replay leaves Cleared at 2, so Next follows, and
  // at 3 Back.
  if (!FResult_Seen) {
    FResult_Seen = true;
    const std::string line = TAutoplay::Cleared_Line();
    // A retried level is printed again but counts once.
    if (FCounted.insert(card->Level()).second) ++Cleared;
    if (Cleared >= Levels) {
      Finish(0, line);
      return;
    }
    std::cout << line << std::endl;
    quellor::DebugLog(line);
    FWait = Pace;
    return;
  }
  // Next, mostly; a retry once; back through the menus every third level.
  engine::GameObject& root = card->Object();
  const char* button = "Next_Button";
  if (Cleared == 2 && !FRetried) {
    FRetried = true;
    button = "Retry_Button";
  } else if (Cleared % 3 == 0) {
    button = "Back_Button";
  }
  // The flag falls only when the tap landed, so a missed tap is repeated without printing the same
  // card twice.
  if (Tap(THelper::GetChild_Object(&root, button, false))) FResult_Seen = false;
}

bool TMenus_Autoplay::On_Board() {
  TPlay_Game_Window* window = TPlay_Game_Window::Instance();
  if (!window->IsNext(TGameState::Wait_Input) || !THelper::IsTop_Transform(&window->Object())) return true;
  TPa_Image* tile = TAutoplay::Next_Tile(*window);
  if (!tile) return true;
  TAutoplay::Tap(*tile);
  // A pair takes two tile taps, so half the pace each: 0.3 s twice for a Pace of 0.6.
  FWait = Pace / 2;
  FStuck = 0;
  return true;
}

bool TMenus_Autoplay::On_Menus() {
  if (TChallenger_User_Window::Is_Active()) {
    // A challenger now and then, else alone.
    auto* window = TChallenger_User_Window::Instance();
    auto* card = window->Challenger_User_Image_ary[0];
    // The scale test waits until the card is at nearly full height; before that, the single-play
    // button is taken.
    if (Cleared % 2 == 1 && card->Object().ActiveSelf() && card->Object().Rect().scale.y > 0.99f) {
      return Tap(&card->Challenger_Button->Object());
    }
    return Tap(&window->Single_Play_Button->Object());
  }
  if (TLeaderBoard_Window::Is_Active()) {
    FRanking_Time += Pace;
    if (FRanking_Time < 2) return true;
    return Tap(&TLeaderBoard_Window::Instance()->Close_Button->Object());
  }
  if (TLevels_Page_Window::Is_Active()) {
    auto* grid = TLevels_Page_Window::Instance();
    const int level = Next_Level();
    for (auto* group : grid->Object().GetComponentsInChildren<TLevel_Data_Group>()) {
      if (group->Data() && group->Data()->Level == level && group->Object().ActiveInScene() &&
          Inside(group->Object(), grid->scroller->Object())) {
        return Tap(&group->Object());
      }
    }
    // Not in view: scroll its row to the top, as a drag would.
    const int row = (level - 1) % kLevels_Per_Page / 4;
    const float range = grid->scroller->View()->ScrollRange().y;
    // The position is a share of the scroll range, so it is capped at 1 for the last rows, which
    // cannot reach the top; the test on range avoids dividing by zero.
    if (range > 0) grid->scroller->SetScrollPosition(std::min(1.0f, row * (kRow_Cell_Size + 8) / range));
    FWait = Pace;
    return true;
  }
  if (TLevels_Window::Is_Active()) {
    auto* levels = TLevels_Window::Instance();
    if (!THelper::IsTop_Transform(&levels->Object())) return false;
    if (Cleared >= 1 && !FRanking_Visited) {
      FRanking_Visited = true;
      FRanking_Time = 0;
      return Tap(&levels->Rank_Button->Object());
    }
    if (!TGameData::Instance().Display_All_Level_Flag()) {
      return Tap(levels->Object().FindChild("Dispay_All_Level_Button"));
    }
    // Levels count from 1 and pages from 0, hence the subtraction: the last level of a page would
    // otherwise fall on the next one.
    const int page = (Next_Level() - 1) / kLevels_Per_Page;
    for (auto* group : levels->Object().GetComponentsInChildren<TLevel_Page_Group>()) {
      if (group->Page() == page && group->Object().ActiveInScene()) return Tap(&group->Object());
    }
  }
  return false;
}

void TMenus_Autoplay::OnFrame() {
  if (FDone) return;
  const float dt = engine::Time().frame_time;
  FStuck += dt;
  if (FStuck > Give_Up_After) {
    Finish(1, "autoplay: failed: no progress for " + std::to_string(static_cast<int>(Give_Up_After)) + " s");
    return;
  }
  if (TMessage_Window::Is_Active()) {
    auto* message = TMessage_Window::Instance();
    if (!TSend_Cmd::Is_Online()) {
      // The link is lost: wait as a player would, trying again now and then.
      FRetry_Wait -= dt;
      // A landed tap also clears FStuck, so an outage does not end the run while retries land.
      if (FRetry_Wait <= 0 && Tap(&message->OK_Button->Object())) FRetry_Wait = 3;
      return;
    }
    // Otherwise only a refused game raises a message in this walk.
    Finish(1, "autoplay: failed: " + message->Message_Text->GetText());
    return;
  }
  if (FWait > 0) {
    FWait -= dt;
    return;
  }
  if (Covered()) return;
  if (TStar_Score_Window::Is_Active() && TStar_Score_Window::Instance()->Acknowledged()) {
    On_Result();
    return;
  }
  // The challenger window is handled by On_Menus even when the play window is active.
  if (TPlay_Game_Window::Is_Active() && !TChallenger_User_Window::Is_Active()) {
    On_Board();
    return;
  }
  On_Menus();
}
