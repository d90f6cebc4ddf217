// The frame loop rests when nothing moves: a frame is drawn only when what it shows
// changed (or a redraw was asked for), never while drawing is suspended; the canvas
// takes the screen's shape with the design size whole inside it; and the task runner
// says how long the loop may sleep before a timed task is due.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/graphic_effect.h"
#include "engine/group_alpha.h"
#include "engine/headless/harness.h"
#include "engine/image.h"
#include "engine/particle_effect.h"
#include "engine/text.h"
#include "test_assets.h"

namespace {

using engine::GameObject;

// Stands in for a renderer: it draws nothing and only counts calls, so the counts tell which
// frames the engine drew.
struct Counter : engine::RenderBackend {
  int draws = 0, overlays = 0;
  void Draw(engine::World&) override { ++draws; }
  void DrawOverlay(const engine::UiOverlay&) override { ++overlays; }
};

// A canvas with an image, a label with an outline, a faded group and a particle effect.
struct Scene {
  GameObject* image = nullptr;
  GameObject* label = nullptr;
  GameObject* group = nullptr;
  GameObject* sparks = nullptr;
};

// One change to the scene and what the next two frames should do. The test reads moving only when
// drawn is set.
struct Change_Case {
  const char* name;
  std::function<void(Scene&, engine::Harness&)> change;  // null: nothing changes
  bool drawn;
  bool moving = false;  // it goes on changing (living particles age every frame)
};
void PrintTo(const Change_Case& c, std::ostream* os) { *os << c.name; }

// Gives each case a fresh harness, so a change or a suspension cannot reach the next case. The
// counter is shared with the engine through the options, and the test keeps its own pointer to
// read the counts.
class Frame_Rest : public ::testing::TestWithParam<Change_Case> {
 protected:
  void SetUp() override {
    auto options = TestAssetsOptions();
    options.renderer = counter;
    h = std::make_unique<engine::Harness>(options);
    GameObject& canvas = h->Scene().CreateObject("Canvas");
    canvas.SetCanvas(true);
    s.group = &h->Scene().CreateObject("Group", &canvas);
    s.group->AddComponent<engine::GroupAlpha>();
    s.image = &h->Scene().CreateObject("Image", s.group);
    s.image->AddComponent<engine::Image>();
    s.label = &h->Scene().CreateObject("Label", &canvas);
    s.label->AddComponent<engine::Text>().SetText("Level 1");
    s.label->AddComponent<engine::Outline>();
    s.sparks = &h->Scene().CreateObject("Sparks", &canvas);
    s.sparks->SetActive(false);  // shown only once it is told not to play at once
    // With looping or play on show left on, living particles could change the picture in every
    // frame and spoil the still scene the cases start from.
    auto* effect = &s.sparks->AddComponent<engine::ParticleEffect>();
    effect->loop = false;
    effect->play_when_shown = false;
    s.sparks->SetActive(true);
    // The first step draws the new scene and the second finds nothing to draw, which leaves the
    // count at 1 for the case to start from.
    h->Step(2);
  }
  std::shared_ptr<Counter> counter = std::make_shared<Counter>();
  std::unique_ptr<engine::Harness> h;
  Scene s;
};

// Counts draws over two steps after the change. A still change such as "moved" gives 2 and stays
// at 2; "sparkled" gives 2, then 3; "nothing" and "suspended" stay at 1.
TEST_P(Frame_Rest, DrawnOnlyWhenWhatItShowsChanged) {
  const Change_Case& c = GetParam();
  ASSERT_EQ(counter->draws, 1) << "the first frame is drawn, the second showed nothing new";
  // Calling an empty std::function would throw, so the case without a change skips the call.
  if (c.change) c.change(s, *h);
  h->Step();
  EXPECT_EQ(counter->draws, c.drawn ? 2 : 1);
  EXPECT_EQ(counter->overlays, counter->draws) << "the overlay goes with its frame";
  EXPECT_EQ(h->GetEngine().FrameDrawn(), c.drawn);
  h->Step();
  EXPECT_EQ(counter->draws, c.drawn ? (c.moving ? 3 : 2) : 1) << "the frame after shows nothing new, unless it moves";
}

// The lambdas take the scene as an argument because this table is built before SetUp has made any
// objects. The names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Changes, Frame_Rest,
    ::testing::Values(
        Change_Case{"nothing", nullptr, false},
        Change_Case{"moved", [](Scene& s, engine::Harness&) { s.image->Rect().anchored_position.x += 1; }, true},
        Change_Case{"resized", [](Scene& s, engine::Harness&) { s.image->Rect().SetWidth(120); }, true},
        Change_Case{"turned", [](Scene& s, engine::Harness&) { s.image->Rect().rotation = 5; }, true},
        Change_Case{"coloured",
                    [](Scene& s, engine::Harness&) { s.image->GetComponent<engine::Image>()->color.a = 0.5f; }, true},
        Change_Case{"filled",
                    [](Scene& s, engine::Harness&) { s.image->GetComponent<engine::Image>()->fill_amount = 0.5f; },
                    true},
        Change_Case{"relabelled",
                    [](Scene& s, engine::Harness&) { s.label->GetComponent<engine::Text>()->SetText("Level 2"); }, true},
        Change_Case{"outlined",
                    [](Scene& s, engine::Harness&) { s.label->GetComponent<engine::Outline>()->effect_color.a = 1; },
                    true},
        Change_Case{"faded", [](Scene& s, engine::Harness&) { s.group->GetComponent<engine::GroupAlpha>()->alpha = 0.3f; },
                    true},
        Change_Case{"hidden", [](Scene& s, engine::Harness&) { s.label->SetActive(false); }, true},
        Change_Case{"sparkled",
                    [](Scene& s, engine::Harness&) {
                      // The burst count goes in before Play. The particles are still alive in the
                      // second step, hence the case's second true.
                      auto* effect = s.sparks->GetComponent<engine::ParticleEffect>();
                      effect->burst = 3;
                      effect->Play();
                    },
                    true, true},
        Change_Case{"reshaped", [](Scene&, engine::Harness& h) { h.GetEngine().SetScreenSize(1280, 720); }, true},
        Change_Case{"asked", [](Scene&, engine::Harness& h) { h.GetEngine().RequestRedraw(); }, true},
        Change_Case{"suspended",
                    [](Scene& s, engine::Harness& h) {
                      // The image moves after the suspension, so the case shows that suspension
                      // wins over a real change, not just that a still scene is left undrawn.
                      h.GetEngine().SuspendDrawing(true);
                      s.image->Rect().anchored_position.x += 1;
                    },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// Draws once, then steps five suspended frames without a draw. Lifting the suspension must itself
// cause the second draw, as no object is touched.
TEST(Frame_Rest_Suspended, TheWholeFrameIsDrawnWhenShownAgain) {
  auto counter = std::make_shared<Counter>();
  auto options = TestAssetsOptions();
  options.renderer = counter;
  engine::Harness h(options);
  h.Step();
  h.GetEngine().SuspendDrawing(true);
  h.Step(5);
  EXPECT_EQ(counter->draws, 1);
  h.GetEngine().SuspendDrawing(false);
  h.Step();
  EXPECT_EQ(counter->draws, 2) << "nothing changed meanwhile, yet the window needs its picture again";
}

struct Shape_Case {
  int width, height;
  float canvas_width, canvas_height;
};
void PrintTo(const Shape_Case& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class Canvas_Shape : public ::testing::TestWithParam<Shape_Case> {};

// The design size (800 x 1422.2) fits whole: the canvas is 800 wide on a screen taller
// than 9:16 and 1422.2 high on a wider one; the screen's corners are the canvas's.
TEST_P(Canvas_Shape, TheDesignSizeFitsWholeAndTheCornersMeet) {
  // 1080 x 2400 is taller than 9:16, so the width stays 800 and the height becomes 800 * 2400 /
  // 1080 = 1777.8. For 1280 x 720 the height stays 1422.2 and the width becomes 1422.2 * 1280 /
  // 720 = 2528.4.
  const Shape_Case& c = GetParam();
  auto options = TestAssetsOptions();
  options.screen_width = c.width;
  options.screen_height = c.height;
  engine::Harness h(options);
  const engine::Vec2 canvas = h.Scene().ReferenceSize();
  EXPECT_NEAR(canvas.x, c.canvas_width, 0.1);
  EXPECT_NEAR(canvas.y, c.canvas_height, 0.1);
  // The screen counts from its top left corner with y going down, the canvas from its centre with
  // y going up. On 720 x 1280 the screen's (0, 0) is therefore about (-400, 711.1).
  const engine::Vec2 top_left = h.GetEngine().ScreenToCanvas({0, 0});
  EXPECT_NEAR(top_left.x, -canvas.x / 2, 1e-2);
  EXPECT_NEAR(top_left.y, canvas.y / 2, 1e-2);
  const engine::Vec2 corner = h.GetEngine().CanvasToScreen({canvas.x / 2, -canvas.y / 2});
  EXPECT_NEAR(corner.x, c.width, 1e-2);
  EXPECT_NEAR(corner.y, c.height, 1e-2);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Canvas_Shape,
                         ::testing::Values(Shape_Case{720, 1280, 800, 1422.2f}, Shape_Case{450, 800, 800, 1422.2f},
                                           Shape_Case{1080, 2400, 800, 1777.8f}, Shape_Case{600, 800, 1066.7f, 1422.2f},
                                           Shape_Case{1280, 720, 2528.4f, 1422.2f},
                                           Shape_Case{2560, 1080, 3371.2f, 1422.2f},
                                           Shape_Case{1280, 1024, 1777.8f, 1422.2f}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

struct Due_Case {
  const char* name;
  std::function<void(engine::TaskRunner&)> add;
  float time_scale;
  // Real seconds: 1e9 means that no timed task will come due, 0 that the loop may not sleep at
  // all.
  double seconds;  // until the first is due
};
void PrintTo(const Due_Case& c, std::ostream* os) { *os << c.name; }

class Next_Due : public ::testing::TestWithParam<Due_Case> {};

TEST_P(Next_Due, SecondsUntilTheFirstTimedTask) {
  const Due_Case& c = GetParam();
  engine::Harness h(TestAssetsOptions());
  h.Step();
  h.GetEngine().Time().time_scale = c.time_scale;
  c.add(h.GetEngine().Tasks());
  EXPECT_NEAR(h.GetEngine().Tasks().SecondsToNextDue(), c.seconds, 1e-4);
}

// A wait of 0.5 s of game time at scale 0.5 takes 0.5 / 0.5 = 1 real second; at scale 0 it never
// ends, so the answer is the same 1e9 as with no task. Tasks waiting for frames or a condition
// give 0, because they need frames to run.
INSTANTIATE_TEST_SUITE_P(
    Tasks, Next_Due,
    ::testing::Values(
        Due_Case{"none", [](engine::TaskRunner&) {}, 1, 1e9},
        Due_Case{"game_time", [](engine::TaskRunner& t) { t.After(0.5f, [] {}); }, 1, 0.5},
        Due_Case{"slowed_game_time", [](engine::TaskRunner& t) { t.After(0.5f, [] {}); }, 0.5f, 1.0},
        Due_Case{"stopped_game_time", [](engine::TaskRunner& t) { t.After(0.5f, [] {}); }, 0, 1e9},
        Due_Case{"real_time_first",
                 [](engine::TaskRunner& t) {
                   // The later task is added first, so the answer must be the smaller time over
                   // both clocks, not that of the first one added.
                   t.After(0.5f, [] {});
                   t.AfterRealTime(0.2f, [] {});
                 },
                 1, 0.2},
        Due_Case{"frames", [](engine::TaskRunner& t) { t.AfterFrames(5, [] {}); }, 1, 0},
        Due_Case{"condition", [](engine::TaskRunner& t) { t.When([] { return false; }, [] {}); }, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
