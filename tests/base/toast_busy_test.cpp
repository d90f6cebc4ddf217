// The toast's timing and queue, the information line and the busy indicators.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/busy_window.h"
#include "base/info_window.h"
#include "base/message_toast.h"
#include "base_scene.h"
#include "engine/group_alpha.h"
#include "engine/image.h"
#include "engine/text.h"
#include "engine/tween_runner.h"

namespace {

using State = TMessage_Toast::TGameState;

class Toasts : public BaseScene {
 protected:
  // Frames until the toast's state changes, at most max_frames.
  int FramesUntilStateChanges(TMessage_Toast* toast, int max_frames = 400) {
    // Counts from the state at the time of the call, so calls made one after another measure one
    // phase each. The -1 for no change lies far from every expected count and fails the
    // comparison.
    const State before = toast->State();
    for (int i = 1; i <= max_frames; ++i) {
      h.Step();
      if (toast->State() != before) return i;
    }
    return -1;
  }
};

TEST_F(Toasts, BuiltFromItsResourceSwitchedOff) {
  EXPECT_EQ(h.FindAny("Message_Toast"), nullptr);
  // The first call builds the toast, which is why the search before it finds nothing. It hangs
  // under the canvas and stays inactive until something is shown.
  TMessage_Toast* toast = TMessage_Toast::Instance();
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->Object().Parent(), &Get("Canvas"));
  EXPECT_EQ(toast->Object().Name(), "Message_Toast");
  EXPECT_FALSE(toast->Object().ActiveSelf());
  EXPECT_EQ(TMessage_Toast::Instance(), toast) << "one instance";
}

TEST_F(Toasts, DropsInStaysAndFliesAwayInOneThreeAndOneSecond) {
  int finished = 0;
  TMessage_Toast::Add_Toast("Free hints received!", [&] { ++finished; }, 5);
  TMessage_Toast* toast = TMessage_Toast::Instance();
  EXPECT_EQ(h.TextOf("Message_Text"), "Free hints received!");
  const engine::Vec2 start = toast->Start_Point();
  EXPECT_EQ(toast->Object().Rect().anchored_position, start);

  // The first frame only leaves the starting state; the one-second drop is counted from there.
  EXPECT_EQ(FramesUntilStateChanges(toast), 1);
  EXPECT_EQ(toast->State(), State::DisplayIn);
  // One frame of tolerance, because frame times are added up in floating point and may reach the
  // limit a frame early or late.
  EXPECT_NEAR(FramesUntilStateChanges(toast), Frames(1), 1);
  EXPECT_EQ(toast->State(), State::Display);
  EXPECT_EQ(toast->Object().Rect().anchored_position, (engine::Vec2{0, 0}));
  EXPECT_FLOAT_EQ(toast->Object().Rect().scale.x, 1);
  EXPECT_FLOAT_EQ(toast->Message_Text->color.a, 1);
  EXPECT_NEAR(FramesUntilStateChanges(toast), Frames(3), 1);
  EXPECT_EQ(toast->State(), State::DisplayOut);
  // Still zero after the drop and the stay: the callback runs when the toast has flown away and is
  // hidden, not when its text has been read.
  EXPECT_EQ(finished, 0);
  EXPECT_NEAR(FramesUntilStateChanges(toast), Frames(1), 1);
  EXPECT_EQ(toast->State(), State::Hiden);
  EXPECT_FALSE(toast->Object().ActiveSelf());
  EXPECT_EQ(finished, 1);
}

TEST_F(Toasts, StartPointIsAboveTheScreenScaledToItsHeight) {
  TMessage_Toast::Add_Toast("x", nullptr, 5);
  h.Step();
  // 1920 px high: rate 1.5, half height 960, so 1.5 x 960 + 240.
  EXPECT_EQ(TMessage_Toast::Instance()->Start_Point(), (engine::Vec2{0, 1680}));
  EXPECT_GT(1680 - 60, h.Scene().ReferenceSize().y / 2) << "the whole plate starts off screen";
}

TEST_F(Toasts, MusicIsPausedWhileTheToastIsOnScreen) {
  TMessage_Toast::Add_Toast("Account restored. Welcome back!", nullptr, 5);
  EXPECT_TRUE(THelper::FPauseMusic);
  // Four seconds are the drop and the stay, so the toast is just flying away and the music must
  // still be paused. The next 1.2 s go past the full five.
  h.StepSeconds(4);
  EXPECT_TRUE(THelper::FPauseMusic);
  h.StepSeconds(1.2f);
  EXPECT_FALSE(h.IsActive("Message_Toast"));
  EXPECT_FALSE(THelper::FPauseMusic);
}

TEST_F(Toasts, DropInNeverPassesTheRestPoint) {
  TMessage_Toast::Add_Toast("Hello", nullptr, 5);
  TMessage_Toast* toast = TMessage_Toast::Instance();
  float lowest = toast->Start_Point().y;
  float smallest_scale = 2;
  // Looks at every frame, since an easing curve that overshoots would dip below the rest point in
  // the middle of the move and be back by its end.
  while (toast->State() != State::Display) {
    h.Step();
    lowest = std::min(lowest, toast->Object().Rect().anchored_position.y);
    smallest_scale = std::min(smallest_scale, toast->Object().Rect().scale.x);
  }
  EXPECT_GE(lowest, 0);
  EXPECT_GE(smallest_scale, 1);
}

TEST_F(Toasts, ASecondToastWaitsUntilTheFirstHasGone) {
  std::vector<std::string> finished;
  TMessage_Toast::Add_Toast("first", [&] { finished.push_back("first"); }, 5);
  // Show while a toast is running puts the new one in the queue and leaves the visible text alone.
  TMessage_Toast::Instance()->Show("second", [&] { finished.push_back("second"); }, 5);
  EXPECT_EQ(TMessage_Toast::Queued(), 1u);
  EXPECT_EQ(h.TextOf("Message_Text"), "first");

  int frames = 0;
  while (finished.empty() && frames < 400) {
    h.Step();
    ++frames;
  }
  // One, three and one second, with a frame of tolerance for each of the three phases.
  EXPECT_NEAR(frames, Frames(5), 3);
  EXPECT_EQ(finished, std::vector<std::string>{"first"});
  // The loop ends in the very frame that called the first callback, so the second toast must have
  // been started within that same frame.
  EXPECT_TRUE(h.IsActive("Message_Toast")) << "the queued toast follows at once";
  EXPECT_EQ(h.TextOf("Message_Text"), "second");
  EXPECT_EQ(TMessage_Toast::Queued(), 0u);
  h.StepSeconds(5.2f);
  EXPECT_EQ(finished, (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(h.IsActive("Message_Toast"));
}

TEST_F(Toasts, OffStopsWithoutTheCallbackAndShowStartsOver) {
  int finished = 0;
  TMessage_Toast::Add_Toast("one", [&] { ++finished; }, 5);
  h.StepSeconds(2);
  TMessage_Toast::Off();
  // Off came two seconds into a five-second run, so five more would be enough for the callback if
  // the toast were still going.
  h.StepSeconds(5);
  EXPECT_EQ(finished, 0);
  TMessage_Toast::Add_Toast("two", [&] { ++finished; }, 5);
  TMessage_Toast* toast = TMessage_Toast::Instance();
  h.Step();
  // The new toast begins with the drop again and does not resume the phase in which the first one
  // was stopped.
  EXPECT_EQ(toast->State(), State::DisplayIn);
  EXPECT_EQ(h.TextOf("Message_Text"), "two");
}

TEST_F(Toasts, FaderColorKeepsColoursAndSetsAlpha) {
  TMessage_Toast* toast = TMessage_Toast::Instance();
  toast->Object().SetActive(true);
  const auto before = toast->Message_Text->color;
  toast->FaderColor(0.25f);
  EXPECT_EQ(toast->Message_Text->color, before.WithAlpha(0.25f));
  EXPECT_FLOAT_EQ(toast->Object().GetComponent<engine::Image>()->color.a, 0.25f);
}

class InfoLine : public BaseScene {
 protected:
  // The group's alpha fades the whole window. It is separate from the alpha in the text's colour,
  // which is the one that fades when a line is replaced.
  float WindowAlpha() {
    return TInfo_Window::Instance()->Object().GetComponent<engine::GroupAlpha>()->alpha;
  }
};

TEST_F(InfoLine, PopsInWithScaleAndFade) {
  TInfo_Window* info = TInfo_Window::Instance();
  ASSERT_NE(info, nullptr);
  info->Show("No more moves!");
  EXPECT_TRUE(h.IsActive("Info_Window"));
  EXPECT_EQ(h.TextOf("Info_Text"), "No more moves!");
  // Read before any frame has run: Show itself must set the starting alpha and scale, or the line
  // would flash at full size first.
  EXPECT_FLOAT_EQ(WindowAlpha(), 0);
  const float plate = info->Info_Text_Image->Object().Rect().Size().x;
  EXPECT_FLOAT_EQ(plate, info->Info_Text->PreferredWidth() + 48);
  // From twice its size, or as much bigger as the window's width allows.
  const float room = h.Scene().ReferenceSize().x - 2 * TInfo_Window::kEdge_Margin;
  // The plate may start at most as wide as the window less its two margins. For example, with room
  // for 1000 and a plate of 800 it starts at 1.25 times its size, and with a plate of 400 at 2.
  EXPECT_FLOAT_EQ(h.ScaleOf("Info_Window").x, std::min(2.0f, room / plate));
  h.StepSeconds(0.6f);
  EXPECT_NEAR(h.ScaleOf("Info_Window").x, 1, 1e-4);
  EXPECT_NEAR(WindowAlpha(), 1, 1e-4);
}

TEST_F(InfoLine, ShowingAgainOnlyFadesTheTextIn) {
  TInfo_Window* info = TInfo_Window::Instance();
  info->Show("Shuffling...");
  h.StepSeconds(0.6f);
  info->Show("Tiles shuffled!");
  EXPECT_EQ(h.TextOf("Info_Text"), "Tiles shuffled!");
  // With the window already up, only the text restarts from clear; the plate keeps its scale.
  EXPECT_FLOAT_EQ(info->Info_Text->color.a, 0);
  h.Step();
  EXPECT_FLOAT_EQ(h.ScaleOf("Info_Window").x, 1) << "no scale animation the second time";
  h.StepSeconds(0.6f);
  EXPECT_NEAR(info->Info_Text->color.a, 1, 1e-4);
}

TEST_F(InfoLine, HideFadesOutThenSwitchesOff) {
  TInfo_Window* info = TInfo_Window::Instance();
  info->Hide();  // not on screen: nothing to do
  info->Show("Hint!");
  h.StepSeconds(0.6f);
  info->Hide();
  // A tenth of a second is still inside the fade, so the window must be active; 0.35 s in all is
  // past its end.
  h.StepSeconds(0.1f);
  EXPECT_TRUE(h.IsActive("Info_Window"));
  h.StepSeconds(0.25f);
  EXPECT_FALSE(h.IsActive("Info_Window"));
  EXPECT_NEAR(info->Object().Rect().scale.x, 2, 1e-4);
}

TEST_F(InfoLine, ShowDuringTheFadeOutKeepsItOnScreen) {
  TInfo_Window* info = TInfo_Window::Instance();
  info->Show("Hint!");
  h.StepSeconds(0.6f);
  info->Hide();
  h.StepSeconds(0.1f);
  info->Show("Bombs away!");
  // Long enough for the earlier fade to have ended, so a switch-off left over from Hide would show
  // up here. Show has to cancel it and also bring alpha and scale back to 1.
  h.StepSeconds(1);
  EXPECT_TRUE(h.IsActive("Info_Window"));
  EXPECT_FLOAT_EQ(WindowAlpha(), 1);
  EXPECT_FLOAT_EQ(h.ScaleOf("Info_Window").x, 1);
}

class Busy : public BaseScene {};

TEST_F(Busy, ShowCoversEverythingOnceAndHideRemovesIt) {
  TBusy_Window* busy = TBusy_Window::Instance();
  ASSERT_NE(busy, nullptr);
  busy->Show();
  EXPECT_TRUE(h.IsActive("Busy_Window"));
  // The last sibling is drawn in front of the others, which is how the window covers the screen.
  EXPECT_EQ(busy->Object().SiblingIndex(), static_cast<int>(Get("Canvas").ChildCount()) - 1);
  EXPECT_FALSE(h.Tap("Screen_B")) << "the busy window blocks taps";

  // Puts another object in front on purpose; a second Show that reordered the children would push
  // it back.
  Get("Screen_A").BringToFront();
  busy->Show();  // already on screen: not brought forward again
  EXPECT_EQ(Get("Screen_A").SiblingIndex(), static_cast<int>(Get("Canvas").ChildCount()) - 1);
  // One Hide is enough after two calls to Show: the calls are not counted.
  busy->Hide();
  EXPECT_FALSE(h.IsActive("Busy_Window"));
}

TEST_F(Busy, SpinnerBrightestImageMovesTwelveTimesASecond) {
  TLoading_Images images{};
  // Owns the images, since the array holds plain pointers; it must live as long as the loop that
  // uses them.
  std::vector<std::unique_ptr<engine::Image>> owned;
  for (auto& image : images) {
    owned.push_back(std::make_unique<engine::Image>());
    image = owned.back().get();
  }
  struct Case {
    double time;
    size_t brightest;
    size_t darkest;
  };
  // The time is cut to twelfths of a second. The darkest image has the step's number modulo 12 and
  // the brightest is the one before it: 0.5 s is step 6, so 6 is black and 5 is brightest, and at
  // 1 s the count wraps to 0. The small addition keeps rounding from leaving a time in the step
  // before.
  const std::vector<Case> cases = {{0.0, 11, 0}, {1.0 / 12 + 1e-6, 0, 1}, {0.5 + 1e-6, 5, 6}, {1.0 + 1e-6, 11, 0}};
  for (const auto& c : cases) {
    Spin_Loading_Images(images, c.time);
    EXPECT_NEAR(images[c.brightest]->color.r, 11.0f / 12, 1e-6) << c.time;
    EXPECT_EQ(images[c.darkest]->color, engine::Color::Black()) << c.time;
  }
}

TEST_F(Busy, LocalSpinnerShowsInFrontOfItsSiblings) {
  auto* spinner = Get("Local_Busy").GetComponent<TBusy_Image>();
  ASSERT_NE(spinner, nullptr);
  spinner->Show();
  h.Step();
  EXPECT_TRUE(h.IsActive("Local_Busy"));
  EXPECT_EQ(Get("Local_Busy").SiblingIndex(), static_cast<int>(Get("Canvas").ChildCount()) - 1);
  EXPECT_NE(spinner->Loading_Image_ary[11], nullptr);
  spinner->Hide();
  EXPECT_FALSE(h.IsActive("Local_Busy"));
}

}  // namespace

// However long the line and narrow the window, the line's plate stays inside the window
// while it pops in and while it grows away.
struct TInfo_Case {
  const char* name;
  const char* text;
  int width, height;
};
// GoogleTest calls this to print a parameter, so a failure shows the case's name and not the bytes
// of the struct.
void PrintTo(const TInfo_Case& c, std::ostream* os) { *os << c.name; }

class InfoLineEdges : public ::testing::TestWithParam<TInfo_Case> {};

TEST_P(InfoLineEdges, ThePlateNeverPassesTheWindowsEdges) {
  const TInfo_Case& c = GetParam();
  RegisterBaseBehaviours();
  engine::ComponentRegistry::Global().Add<TBack_Counter>("TBack_Counter");
  auto options = BaseSceneOptions();
  options.screen_width = c.width;
  options.screen_height = c.height;
  // Built in the test and not in a fixture, because the screen size differs by case and has to be
  // in the options beforehand.
  engine::Harness h(options);
  ASSERT_TRUE(h.LoadScene("Base_Windows"));
  h.Step();
  TInfo_Window* info = TInfo_Window::Instance();
  ASSERT_NE(info, nullptr);
  const engine::Bounds window = h.FindAny("Canvas")->Rect().WorldRect();
  auto check = [&](const char* when) {
    const engine::Bounds plate = info->Info_Text_Image->Object().Rect().WorldRect();
    EXPECT_GE(plate.min.x, window.min.x) << when;
    EXPECT_LE(plate.max.x, window.max.x) << when;
  };
  info->Show(c.text);
  // The check comes before each step, so the first one sees the pose Show has just set, when the
  // plate is at its widest.
  for (int frame = 0; frame < 20; ++frame, h.Step()) check("popping in");
  info->Hide();
  for (int frame = 0; frame < 10; ++frame, h.Step()) check("growing away");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, InfoLineEdges,
    ::testing::Values(TInfo_Case{"short_phone", "Hint!", 360, 640},
                      TInfo_Case{"level_phone", "Level 1234", 360, 640},
                      TInfo_Case{"complete_phone", "Mission Complete", 450, 800},
                      TInfo_Case{"complete_tall_phone", "Mission Complete", 1080, 2400},
                      TInfo_Case{"moves_phone", "No more moves!", 360, 640},
                      TInfo_Case{"complete_landscape", "Mission Complete", 1280, 720}),
    [](const auto& info) { return std::string(info.param.name); });
