// Every screen in every window shape, from a 9:16 phone to a 21:9 monitor: each button
// the screen offers lies inside the window and is the element a tap where it is drawn
// reaches, no text leaves its box or the window, and the play window's board with its
// ring (one cell round the shape, where links run) lies inside the window.
//
// With QUELLOR_SCREENSHOT_DIR set, each screen is also drawn by the SDL backend
// offscreen and written there as <screen>-<W>x<H>.png.

#include <cstdlib>
#include <cstdio>
#include <ostream>
#include <set>
#include <vector>

#include "base/fader_image.h"
#include "base/helper_settings.h"
#include "engine/button.h"
#include "engine/group_alpha.h"
#include "engine/input_state.h"
#include "engine/scroll_view.h"
#include "engine/sdl/sdl_image_codec.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/sdl/ttf_text_measurer.h"
#include "gameplay/autoplay.h"
#include "gameplay/pa_image.h"
#include "gameplay/pause_game_window.h"
#include "gameplay/play_game_window.h"
#include "gameplay/play_level_flow.h"
#include "gameplay/star_score_window.h"
#include "menus/challenger_user_window.h"
#include "menus/leaderboard_window.h"
#include "menus/levels_page_window.h"
#include "menus/unlocked_level_window.h"
#include "menus_fixture.h"
#include "text_fit.h"

namespace {

struct TShape {
  int width, height;
  int text_size = 100;  // percent
};
void PrintTo(const TShape& s, std::ostream* os) { *os << s.width << "x" << s.height << " text " << s.text_size << "%"; }

bool Empty(const engine::Bounds& b) { return b.max.x <= b.min.x || b.max.y <= b.min.y; }
bool Inside(const engine::Bounds& inner, const engine::Bounds& outer) {
  constexpr float kSlack = 0.5f;
  return inner.min.x >= outer.min.x - kSlack && inner.max.x <= outer.max.x + kSlack &&
         inner.min.y >= outer.min.y - kSlack && inner.max.y <= outer.max.y + kSlack;
}
std::string Str(const engine::Bounds& b) {
  return "[" + std::to_string(b.min.x) + ", " + std::to_string(b.min.y) + " .. " + std::to_string(b.max.x) + ", " +
         std::to_string(b.max.y) + "]";
}

// The part of an element a scrolling list lets show: its rectangle cut to the view of
// every scroll view above it.
engine::Bounds Shown_Part(const engine::GameObject& o) {
  engine::Bounds b = o.Rect().WorldRect();
  for (const engine::GameObject* p = o.Parent(); p; p = p->Parent()) {
    if (!p->GetComponent<engine::ScrollView>()) continue;
    const engine::Bounds view = p->Rect().WorldRect();
    b.min = {std::max(b.min.x, view.min.x), std::max(b.min.y, view.min.y)};
    b.max = {std::min(b.max.x, view.max.x), std::min(b.max.y, view.max.y)};
  }
  return b;
}

class WindowShapes : public MenusTest, public ::testing::WithParamInterface<TShape> {
 protected:
  void SetUp() override {
    if (!std::getenv("QUELLOR_SCREENSHOT_DIR")) return;
    engine::sdl::WindowOptions wo;
    wo.headless = true;
    wo.width = GetParam().width;
    wo.height = GetParam().height;
    std::string error;
    shot_window = engine::sdl::SdlWindow::Open(wo, error);
    ASSERT_TRUE(shot_window) << error;
    renderer = std::make_shared<engine::sdl::SdlRenderer>(shot_window->Renderer(),
                                                          std::make_shared<engine::sdl::TtfTextMeasurer>());
  }
  void TearDown() override {
    h.reset();
    renderer.reset();
    shot_window.reset();
  }

  void Start_Game(bool wait_menu) {
    TMenus_Seed seed;
    seed.ranked_players = 5;
    seed.owner_cleared = 1234;
    seed.record_level = {1235};
    Start(seed, 10, wait_menu, renderer, GetParam().width, GetParam().height);
    THelper::Set_Text_Size(GetParam().text_size);
  }

  // Lets the screen's animations end, then checks it under its window object root.
  // (The pause window is shown over the cover, which stays until play goes on.)
  void Check(const std::string& screen, std::string_view root_name, bool covered = false) {
    if (!covered) { ASSERT_TRUE(Until([&] { return !h->IsActive("Fader_Image"); })) << screen; }
    h->StepSeconds(1.5f);
    SCOPED_TRACE(screen);
    engine::GameObject* root = h->Find(root_name);
    ASSERT_NE(root, nullptr) << root_name << " is not shown";
    const engine::Bounds window = h->FindAny("Canvas")->Rect().WorldRect();
    int offered = 0;
    for (engine::Button* button : root->GetComponentsInChildren<engine::Button>()) {
      const engine::GameObject& o = button->Object();
      if (!button->ActiveAndEnabled() || !button->Interactable() || engine::GroupAlpha::EffectiveAlpha(o) < 0.01f)
        continue;
      const engine::Bounds shown = Shown_Part(o);
      if (Empty(shown)) continue;  // scrolled out of its list
      ++offered;
      EXPECT_TRUE(Inside(shown, window)) << o.Name() << " " << Str(shown) << " in " << Str(window);
      const engine::Vec2 centre{(shown.min.x + shown.max.x) / 2, (shown.min.y + shown.max.y) / 2};
      bool reached = false;
      for (engine::GameObject* hit = engine::InputState::HitTest(h->Scene(), centre); hit; hit = hit->Parent())
        reached = reached || hit == &o;
      EXPECT_TRUE(reached) << o.Name() << ": a tap where it is drawn reaches another element";
    }
    EXPECT_GT(offered, 0) << "no button to tap";
    for (const auto& line : Overflowing_Texts(*root, screen)) ADD_FAILURE() << line;
    for (engine::Text* text : root->GetComponentsInChildren<engine::Text>()) {
      if (text->ShownText().empty()) continue;
      const engine::Bounds shown = Shown_Part(text->Object());
      if (Empty(shown)) continue;
      EXPECT_TRUE(Inside(shown, window)) << text->Object().Name() << " " << Str(shown) << " in " << Str(window);
    }
    Check_Text_Growth(screen, *root);
    Save(screen);
  }

  // A larger text size must show: the screens whose layouts make room for it keep their
  // median label near the size asked, so a box grown too tight again cannot hide the gain.
  void Check_Text_Growth(const std::string& screen, const engine::GameObject& root) {
    const float share = Median_Text_Size_Share(root);
    std::printf("text growth %s %dx%d %d%%: %.2f\n", screen.c_str(), GetParam().width, GetParam().height,
                GetParam().text_size, share);
    static const std::set<std::string> kRoomy = {"levels",  "page list",            "level grid",      "leaderboard",
                                                 "options", "challenger selection", "play full board", "play small shape"};
    if (GetParam().text_size > 100 && kRoomy.count(screen)) {
      EXPECT_GE(share, 0.8f) << "the median label reaches " << share << " of the size asked";
    }
  }

  // The board's tiles and the ring round them, inside the window.
  void Check_Board(const std::string& screen) {
    SCOPED_TRACE(screen);
    TPlay_Game_Window* play = TPlay_Game_Window::Instance();
    ASSERT_NE(play, nullptr);
    const float cell = 74 * h->FindAny("Game_Content")->Rect().WorldScale().x;
    engine::Bounds ring{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    int tiles = 0;
    for (const TPa_Image* pa : play->Pa_Image_ary) {
      if (!pa->Active_Flag()) continue;
      ++tiles;
      const engine::Vec3 p = pa->Rect().WorldPosition();
      ring.min = {std::min(ring.min.x, p.x), std::min(ring.min.y, p.y)};
      ring.max = {std::max(ring.max.x, p.x), std::max(ring.max.y, p.y)};
    }
    ASSERT_GT(tiles, 0);
    // From the outer tiles' centres to the far edges of the ring's cells.
    ring.min = ring.min - engine::Vec2{1.5f * cell, 1.5f * cell};
    ring.max = ring.max + engine::Vec2{1.5f * cell, 1.5f * cell};
    const engine::Bounds window = h->FindAny("Canvas")->Rect().WorldRect();
    EXPECT_TRUE(Inside(ring, window)) << "ring " << Str(ring) << " in " << Str(window);
  }

  void Save(const std::string& screen) {
    if (!shot_window) return;
    std::string name = screen;
    for (char& c : name) c = c == ' ' ? '_' : c;
    const auto file = std::filesystem::path(std::getenv("QUELLOR_SCREENSHOT_DIR")) /
                      (name + "-" + std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) +
                       (GetParam().text_size == 100 ? "" : "-" + std::to_string(GetParam().text_size)) + ".png");
    // The last frame may have drawn nothing new: draw it for the picture.
    renderer->Draw(h->Scene());
    engine::sdl::SdlImageCodec codec;
    std::string why;
    EXPECT_TRUE(shot_window->SaveScreenshot(file, codec, why)) << why;
  }

  std::unique_ptr<engine::sdl::SdlWindow> shot_window;
  std::shared_ptr<engine::sdl::SdlRenderer> renderer;
};

TEST_P(WindowShapes, MenuScreens) {
  Start_Game(true);
  Visit_Menu_Screens([this](const std::string& screen, std::string_view root) { Check(screen, root); });
  if (HasFatalFailure()) return;

  // The leave-the-game question: the shared message dialog.
  ASSERT_TRUE(h->Tap("Exit_Button"));
  ASSERT_TRUE(Until([&] { return h->IsActive("Message_Window"); })) << Log_Text();
  Check("message", "Message_Window");
  h->PressBack();
  ASSERT_TRUE(Until([&] { return !h->IsActive("Message_Window"); }));

  // A desktop window: the options offer the full-screen switch.
  bool full = false;
  h->GetEngine().Device().SetFullscreenControl([&] { return full; }, [&](bool on) { full = on; });
  ASSERT_TRUE(h->Tap("Options_Button"));
  ASSERT_TRUE(Until([&] { return h->IsActive("Options_Window"); })) << Log_Text();
  Check("options", "Options_Window");
  EXPECT_TRUE(h->Tap("Fullscreen_Toggle"));
  EXPECT_TRUE(full);
  h->PressBack();
  ASSERT_TRUE(Until([&] { return !h->IsActive("Options_Window") && !TFader_Image::Is_Active(); }));

  ASSERT_TRUE(h->Tap("Binding_Account_Button"));
  ASSERT_TRUE(Until([&] { return h->IsActive("TLogin_Accout_Window"); })) << Log_Text();
  Check("login", "TLogin_Accout_Window");
  h->PressBack();
  ASSERT_TRUE(Until([&] { return !h->IsActive("TLogin_Accout_Window"); }));

  TTitle_Manger::Instance()->OnClick_Level_Button(1235);
  ASSERT_TRUE(Until([] { return TChallenger_User_Window::Is_Active(); })) << Log_Text();
  ASSERT_TRUE(Settle());
  Check("challenger selection", "TChallenger_User_Window");
}

TEST_P(WindowShapes, PlayScreens) {
  Start_Game(false);
  Play(600);  // the full board
  Check("play full board", "TPlay_Game_Window");
  Check_Board("play full board");

  Play(1);  // a small shape
  Check("play small shape", "TPlay_Game_Window");
  Check_Board("play small shape");
  Visit_Pause_And_Result([this](const std::string& screen, std::string_view root) {
    Check(screen, root, screen == "pause");
  });
}

// Every shape at every text size the options offer.
std::vector<TShape> Shapes_And_Text_Sizes() {
  std::vector<TShape> all;
  for (int text_size : {100, 125, 150}) {
    for (TShape s : {TShape{360, 640}, TShape{450, 800}, TShape{800, 600}, TShape{1280, 720}, TShape{1920, 1080},
                     TShape{2560, 1080}, TShape{1080, 1920}, TShape{960, 540}}) {
      s.text_size = text_size;
      all.push_back(s);
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowShapes, ::testing::ValuesIn(Shapes_And_Text_Sizes()),
                         [](const ::testing::TestParamInfo<TShape>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                  (info.param.text_size == 100 ? "" : "_text" + std::to_string(info.param.text_size));
                         });

}  // namespace
