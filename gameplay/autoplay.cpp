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
    int pairs = 0;
    for (const auto& cmd : TZuvo_Data::Instance1().Zuvo_Cmd_List()) pairs += cmd.Cmd_Type == TCmd_Type::Zuvo;
    char line[160];
    std::snprintf(line, sizeof line, "autoplay: level %d cleared in %.2f s, %d stars, %d pairs", card->Level(),
                  static_cast<double>(card->Play_Time()), card->Star(), pairs);
    Finish(0, line);
    return;
  }
  if (FElapsed > Give_Up_After) {
    Finish(1, "autoplay: failed: the level was not finished in time");
    return;
  }
  TPlay_Game_Window* window = TPlay_Game_Window::Is_Active() ? TPlay_Game_Window::Instance() : nullptr;
  if (!window || !window->IsNext(TGameState::Wait_Input) || !window->Is_Front()) return;
  if (FWait > 0) {
    FWait -= dt;
    return;
  }
  TPa_Image* first = window->Select_A();
  if (window->Select_B()) return;
  if (!first) {
    if (!window->Check_Can_Zuvo()) return;  // the window reshuffles by itself
    Tap(*window->Hint_Pa());
  } else {
    // The partner the hint would pick for the tile already chosen.
    if (!window->Check_Can_Zuvo()) return;
    TPa_Image* partner = window->Hint_Pa() == first ? window->Hint_Pb() : nullptr;
    Tap(partner ? *partner : *first);  // a stray first tile is tapped again: a failed link
  }
  FWait = Pace / 2;
}
