#pragma once
// The play window on its real layout in the headless harness: the server link scripted
// (every post is kept, none answered unless the test does), the level set straight on
// the puzzle model, taps landing where the tiles are drawn.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../net/net_fixture.h"
#include "base/base_behaviours.h"
#include "core/zuvo.h"
#include "core/zuvo_data.h"
#include "engine/engine.h"
#include "engine/headless/harness.h"
#include "engine/rect_transform.h"
#include "gameplay/gameplay_behaviours.h"
#include "gameplay/pa_image.h"
#include "gameplay/play_game_window.h"

using TGameState = TPlay_Game_Window::TGameState;

inline std::string Source_Dir() { return std::getenv("QUELLOR_SOURCE_DIR"); }

class PlayFixture : public NetFixture {
 public:
  void SetUp() override {
    NetFixture::SetUp();
    RegisterBaseBehaviours();
    RegisterGameplayBehaviours();
    TPlay_Game_Window::Set_Partners(nullptr);
    engine::HarnessOptions options;
    options.screen_width = 450;
    options.screen_height = 800;
    options.extra_resource_roots.push_back(Source_Dir() + "/assets/test/gameplay/resources");
    options.extra_scene_roots.push_back(Source_Dir() + "/assets/test/gameplay/scenes");
    More_Options(options);
    h = std::make_unique<engine::Harness>(options);
    ASSERT_TRUE(h->LoadScene(Scene_Name()));
    h->Step();
    quellor::SetDebugLogSink([this](std::string_view line) { log.emplace_back(line); });
    window = TPlay_Game_Window::Instance();
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    h.reset();
    TPlay_Game_Window::Set_Partners(nullptr);
    NetFixture::TearDown();
  }
  virtual std::string Scene_Name() const { return "Gameplay_Board"; }
  virtual void More_Options(engine::HarnessOptions&) {}

  // Deals the level and runs the intro until the window waits for taps.
  void Start(int level, const std::vector<TCell>& cells, int hints = 0) {
    TZuvo::Instance().Pa_ary = cells;
    TZuvo::Instance().Png_Url.clear();
    TUsers::Instance().Hints = hints;
    window->Level = level;
    window->Challenger_Flag = 0;
    window->Show();
    ASSERT_TRUE(Run_Until([&] { return window->IsNext(TGameState::Wait_Input); }, 300));
  }
  // Steps frame by frame, noting every state entered, until done() or max frames.
  bool Run_Until(const std::function<bool()>& done, int max_frames = 600) {
    for (int i = 0; i < max_frames; ++i) {
      if (done()) return true;
      h->Step();
      Note_State();
    }
    return done();
  }
  void Note_State() {
    if (states.empty() || states.back() != window->GameState()) states.push_back(window->GameState());
  }
  // Taps the tile on a cell where it is drawn, one frame.
  void Tap_Cell(int x, int y) {
    TPa_Image* pa = window->Pa_At(x, y);
    ASSERT_NE(pa, nullptr) << "no tile on (" << x << ", " << y << ")";
    const engine::Vec3 at = pa->Rect().WorldPosition();
    h->TapAt({at.x, at.y});
    Note_State();
  }
  // The job ids of the commands posted so far.
  std::vector<std::string> Sent_Jobs() const {
    std::vector<std::string> jobs;
    for (size_t i = 0; i < poster->posts.size(); ++i) {
      const std::string cmd = Sent_Cmd(i);
      const auto at = cmd.find("\"Job_Id\":\"");
      jobs.push_back(at == std::string::npos ? "" : cmd.substr(at + 10, cmd.find('"', at + 10) - at - 10));
    }
    return jobs;
  }

  std::unique_ptr<engine::Harness> h;
  TPlay_Game_Window* window = nullptr;
  std::vector<TGameState> states;
};

// True when want appears in got in this order (other states may lie between).
inline bool Passes_Through(const std::vector<TGameState>& got, const std::vector<TGameState>& want) {
  size_t k = 0;
  for (TGameState s : got) {
    if (k < want.size() && s == want[k]) ++k;
  }
  return k == want.size();
}

inline std::string Names(const std::vector<TGameState>& states) {
  std::string out;
  for (TGameState s : states) out += std::string(out.empty() ? "" : " ") + TPlay_Game_Window::State_Name(s);
  return out;
}
