/*
 * Each frame makes one decision. OnFrame tests the ways a run can end first (a flow failure, an
 * acknowledged result card, then the time limit) and considers a tap only when none holds.
 * Next_Tile picks the tile from the window's present selection and hint, Tap queues its pointer
 * events, and FWait spaces the taps. Finish sets FDone, after which frames only count down the
 * linger before the exit.
 */
#include "gameplay/autoplay.h"

#include <cstdio>
#include <iostream>

#include "base/helper_scene.h"
#include "common/debug_log.h"
#include "core/zuvo_data.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/input_state.h"
#include "engine/rect_transform.h"
#include "gameplay/pa_image.h"
#include "gameplay/play_game_window.h"
#include "gameplay/play_level_flow.h"
#include "gameplay/star_score_window.h"

using TGameState = TPlay_Game_Window::TGameState;

void TAutoplay::Tap(const TPa_Image& tile) {
  const engine::Vec3 at = tile.Rect().WorldPosition();
  engine::Input().QueuePointerDown({at.x, at.y});
  engine::Input().QueuePointerUp({at.x, at.y});
}

TPa_Image* TAutoplay::Next_Tile(TPlay_Game_Window& window) {
  if (window.Select_B() || !window.Check_Can_Zuvo()) return nullptr;
  TPa_Image* first = window.Select_A();
  if (!first) return window.Hint_Pa();
  // Only Hint_Pa is compared, so a selection that happens to be Hint_Pb is also tapped again. With
  // hint (P, Q) and nothing selected, P is returned; once P is selected, the next call returns Q.
  TPa_Image* partner = window.Hint_Pa() == first ? window.Hint_Pb() : nullptr;
  return partner ? partner : first;
}

std::string TAutoplay::Cleared_Line() {
  // The card is used without a null test: callers must know the result window exists, as OnFrame
  // does.
  const TStar_Score_Window* card = TStar_Score_Window::Instance();
  int pairs = 0;
  for (const auto& cmd : TZuvo_Data::Instance1().Zuvo_Cmd_List()) pairs += cmd.Cmd_Type == TCmd_Type::Zuvo;
  char line[160];
  std::snprintf(line, sizeof line, "autoplay: level %d cleared in %.2f s, %d stars, %d pairs", card->Level(),
                static_cast<double>(card->Play_Time()), card->Star(), pairs);
  return line;
}

void TAutoplay::Finish(int status, const std::string& line) {
  FDone = true;
  Exit_Status = status;
  Summary = line;
  std::cout << line << std::endl;
  quellor::DebugLog(line);
  // A cleared level's end card stays a moment, for whoever watches (or takes a picture).
  FLinger = status == 0 ? Linger : 0;
  if (FLinger <= 0) THelper::Exit();
}

void TAutoplay::OnFrame() {
  const float dt = engine::Time().frame_time;
  if (FDone) {
    if (FLinger > 0 && (FLinger -= dt) <= 0) THelper::Exit();
    return;
  }
  FElapsed += dt;
  if (auto* flow = TPlay_Level_Flow::Instance(); flow && !flow->Failure().empty()) {
    Finish(1, "autoplay: failed: " + flow->Failure());
    return;
  }
  if (auto* card = TStar_Score_Window::Instance(); card && TStar_Score_Window::Is_Active() && card->Acknowledged()) {
    Finish(0, Cleared_Line());
    return;
  }
  if (FElapsed > Give_Up_After) {
    Finish(1, "autoplay: failed: the level was not finished in time");
    return;
  }
  TPlay_Game_Window* window = TPlay_Game_Window::Is_Active() ? TPlay_Game_Window::Instance() : nullptr;
  if (!window || !window->IsNext(TGameState::Wait_Input) || !window->Is_Front()) return;
  if (FWait > 0) {
    // This counts down only on frames when the board waits for input, so time spent in animations
    // comes on top of it. At Pace 0.6 the wait is 0.3 s, and the frame that uses it up does not
    // tap yet.
    FWait -= dt;
    return;
  }
  TPa_Image* tile = Next_Tile(*window);
  if (!tile) return;
  Tap(*tile);
  FWait = Pace / 2;
}
