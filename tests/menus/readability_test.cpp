// The menus' windows readable by everyone, measured on the SDL backend's own pictures
// (tests/readability.h): every text shown stands out from what is under it (small ones
// and disabled buttons by 4.5:1, large ones by 3:1), and on every button, switch and
// slider the keyboard cursor's mark stands out by 3:1 for a good part of it.

#include <set>
#include <string>

#include "base/fader_image.h"
#include "base/menu_cursor.h"
#include "gameplay/autoplay.h"
#include "gameplay/pause_game_window.h"
#include "gameplay/play_game_window.h"
#include "gameplay/play_level_flow.h"
#include "gameplay/star_score_window.h"
#include "menus/challenger_user_window.h"
#include "menus/leaderboard_window.h"
#include "menus/levels_page_window.h"
#include "menus/unlocked_level_window.h"
#include "menus_fixture.h"
#include "tests/offscreen_window.h"
#include "tests/readability.h"

namespace {

class MenusReadability : public MenusTest {
 protected:
  void SetUp() override { ASSERT_TRUE(offscreen.window) << offscreen.error; }
  void TearDown() override { h.reset(); }

  void Start_Game(bool wait_menu) {
    TMenus_Seed seed;
    seed.ranked_players = 5;
    seed.owner_cleared = 1234;
    seed.record_level = {1235};
    Start(seed, 10, wait_menu, offscreen.renderer, 450, 800);
  }
  // The frame as it stands, drawn again without time passing: confetti and speed lines
  // would otherwise count as what was measured.
  engine::Picture Shot() {
    offscreen.renderer->Draw(h->Scene());
    auto picture = offscreen.window->ReadPixels();
    EXPECT_TRUE(picture);
    return picture ? std::move(*picture) : engine::Picture(1, 1);
  }
  void Press(engine::Key key) {
    h->GetEngine().Input().QueueKeyDown(key);
    h->GetEngine().Input().QueueKeyUp(key);
    h->Step();
  }

  // The screen's texts, then the cursor's mark on what the arrows reach (sweeping each
  // row, then down).
  void Check(const std::string& screen, std::string_view root_name, bool covered = false) {
    if (!covered) {
      ASSERT_TRUE(Until([&] { return !h->IsActive("Fader_Image"); })) << screen;
    }
    h->StepSeconds(1.5f);
    SCOPED_TRACE(screen);
    engine::GameObject* root = h->Find(root_name);
    ASSERT_NE(root, nullptr) << root_name << " is not shown";
    for (const std::string& line : quellor::test::Faint_Texts(*root, [this] { return Shot(); }))
      ADD_FAILURE() << screen << ": " << line;

    std::set<const engine::GameObject*> measured;
    for (int row = 0; row < 6; ++row) {
      for (engine::Key key : {engine::Key::Down, engine::Key::Right, engine::Key::Right, engine::Key::Left,
                              engine::Key::Left, engine::Key::Left}) {
        Press(key);
        engine::GameObject* mark_object = h->FindAny("Menu_Cursor_Mark");
        if (!mark_object || !mark_object->ActiveInScene()) continue;
        if (!measured.insert(mark_object->Parent()).second) continue;
        auto* mark = mark_object->GetComponent<engine::Image>();
        const auto c = quellor::test::Mark_Contrast(*mark, [this] { return Shot(); });
        const std::string on = mark_object->Parent()->Name();
        EXPECT_GT(c.drawn, 200) << on << ": the mark is drawn";
        EXPECT_GE(c.strong * 3, c.drawn) << on << ": " << c.strong << " of " << c.drawn << " at 3:1";
      }
    }
    EXPECT_GT(measured.size(), 0u) << "the arrows reach nothing";
  }

  TOffscreen_Window offscreen{450, 800};
};

TEST_F(MenusReadability, EveryTextAndTheCursorStandOutInTheMenus) {
  Start_Game(true);
  Visit_Menu_Screens([this](const std::string& screen, std::string_view root) { Check(screen, root); });
  if (HasFatalFailure()) return;

  TTitle_Manger::Instance()->OnClick_Level_Button(1235);
  ASSERT_TRUE(Until([] { return TChallenger_User_Window::Is_Active(); })) << Log_Text();
  ASSERT_TRUE(Settle());
  Check("challenger selection", "TChallenger_User_Window");
}

TEST_F(MenusReadability, EveryTextAndTheCursorStandOutInThePauseAndResultWindows) {
  Start_Game(false);
  Play(1);
  Visit_Pause_And_Result([this](const std::string& screen, std::string_view root) {
    Check(screen, root, screen == "pause");
  });
}

}  // namespace
