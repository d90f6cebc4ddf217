// The fader, the flashing elements and the scene look-ups with their error texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/exit_game_manger.h"
#include "base/fader_image.h"
#include "base/flash_image.h"
#include "base/helper_settings.h"
#include "base/message_window.h"
#include "base/setup.h"
#include "base_scene.h"
#include "common/debug_log.h"
#include "engine/engine.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/text.h"

namespace {

class Fader : public BaseScene {
 protected:
  // Get also finds switched-off objects, so the alpha can be read whether or not the fader is on.
  float Alpha() { return Get("Fader_Image").GetComponent<engine::Image>()->color.a; }
};

TEST_F(Fader, MaskOnCoversAtOnceInTheSceneColour) {
  TFader_Image* fader = TFader_Image::Instance();
  ASSERT_NE(fader, nullptr);
  // Puts another element on top first, so that the sibling check below proves that Mask_On itself
  // moves the fader to the front.
  Get("Screen_A").BringToFront();
  fader->Mask_On();
  EXPECT_TRUE(h.IsActive("Fader_Image"));
  EXPECT_EQ(Get("Fader_Image").SiblingIndex(), static_cast<int>(Get("Canvas").ChildCount()) - 1);
  const auto color = Get("Fader_Image").GetComponent<engine::Image>()->color;
  EXPECT_NEAR(color.r, 0x0B / 255.0f, 1e-6);
  EXPECT_FLOAT_EQ(color.a, 1);
}

TEST_F(Fader, FadeInAlongRealTimeThenTheCallback) {
  int done = 0;
  TFader_Image::Instance()->FaderIn(1, [&] { ++done; });
  h.Step();
  // One frame of 1/30 s in a fade of 1 s gives 1/30, about 0.033.
  EXPECT_NEAR(Alpha(), 1.0f / 30, 1e-4) << "the first step comes after the first frame is drawn";
  EXPECT_TRUE(TFader_Image::Instance()->Busy());
  h.StepSeconds(0.5f);
  // 15 more frames make 16 in all: 16/30, about 0.533.
  EXPECT_NEAR(Alpha(), 0.5f + 1.0f / 30, 1e-3);
  EXPECT_EQ(done, 0);
  h.StepSeconds(0.5f);
  // 31 frames have now run for a fade that needs 30, so the alpha has to stop at 1 and the
  // callback must have run once, not once per extra frame.
  EXPECT_FLOAT_EQ(Alpha(), 1);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(TFader_Image::Instance()->Busy());
  EXPECT_TRUE(h.IsActive("Fader_Image")) << "a fade-in leaves the screen covered";
}

TEST_F(Fader, FadeInWhenAlreadyCoveredRunsTheCallbackAtOnce) {
  TFader_Image* fader = TFader_Image::Instance();
  fader->Mask_On();
  int done = 0;
  fader->FaderIn(1, [&] { ++done; });
  // Checked before a frame has run: with the cover already complete there is nothing to wait for,
  // so FaderIn calls back before it returns.
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(fader->Busy());
  h.Step();
  EXPECT_FLOAT_EQ(Alpha(), 1);
}

TEST_F(Fader, FadeOutWhileOffStartsFullyCoveredAndEndsSwitchedOff) {
  int done = 0;
  TFader_Image::Instance()->FaderOut(0.5f, [&] { ++done; });
  EXPECT_TRUE(h.IsActive("Fader_Image"));
  h.Step();
  // The fade starts from 1, and one frame takes away (1/30) / 0.5, about 0.067, leaving 0.933.
  EXPECT_NEAR(Alpha(), 1 - (1.0f / 30) / 0.5f, 1e-3);
  h.StepSeconds(0.5f);
  EXPECT_FALSE(h.IsActive("Fader_Image"));
  EXPECT_EQ(done, 1);
}

TEST_F(Fader, FadeInToASceneLoadsIt) {
  TFader_Image::Instance()->FaderIn(0.5f, std::string("Base_Windows"));
  // Kept only to compare addresses; after the reload the old object must not be used through it.
  engine::GameObject* before = h.Find("Screen_A");
  // The fade takes 15 frames and 0.6 s gives 18, which leaves a few for the scene change.
  h.StepSeconds(0.6f);
  EXPECT_EQ(h.GetEngine().SceneName(), "Base_Windows");
  EXPECT_NE(h.Find("Screen_A"), before) << "the scene was built again";
}

TEST_F(Fader, ZeroLengthFadeEndsAtOnce) {
  int done = 0;
  // A length of 0 has no meaningful share of time elapsed, so the fade has to end by itself
  // instead of working out an alpha from it.
  TFader_Image::Instance()->FaderOut(0, [&] { ++done; });
  h.Step();
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(h.IsActive("Fader_Image"));
}

struct BlinkCase {
  int hundredths;
  float alpha;
};

TEST(FlashAlpha, FullForFourFifthsThenFading) {
  const std::vector<BlinkCase> cases = {{0, 1}, {50, 1}, {80, 1}, {81, 0.95f}, {90, 0.5f}, {99, 0.05f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Flash_Alpha(c.hundredths), c.alpha) << c.hundredths;
}

class Flash : public BaseScene {
 protected:
  // Runs frames until the game time reaches `time`.
  void StepTo(double time) {
    while (h.GetEngine().Time().game_time + 1e-9 < time) h.Step();
  }
};

TEST_F(Flash, ImageBlinksOncePerSecond) {
  auto* flash = Get("Flash_Image").GetComponent<TFlash_Image>();
  flash->Show(true);
  StepTo(2.9);
  // The expected value is worked out from the clock itself, because cutting 2.9 * 100 to a whole
  // number may give 289 or 290, and so 89 or 90 hundredths.
  EXPECT_NEAR(flash->color().a, Flash_Alpha(static_cast<int>(h.GetEngine().Time().game_time * 100) % 100), 1e-6);
  EXPECT_LT(flash->color().a, 1);
  StepTo(3.5);
  EXPECT_FLOAT_EQ(flash->color().a, 1);
}

TEST_F(Flash, TextBlinksOverItsFlashTimeAndZeroCountsAsOne) {
  auto* slow = Get("Flash_Text").GetComponent<TFlash_Text>();
  auto* zero = Get("Flash_Text_Zero").GetComponent<TFlash_Text>();
  slow->Show(true);
  zero->Show(true);
  StepTo(1.9);  // 0.95 of a 2 s period, 0.9 of a 1 s one
  // 95 hundredths of the slow period give an alpha of 0.25, and 90 of the short one give 0.5. The
  // second bound is loose since 0.5 itself would be on the edge.
  EXPECT_LT(slow->color().a, 0.5f);
  EXPECT_LT(zero->color().a, 1);
  StepTo(2.5);  // a quarter of the 2 s period, half of the 1 s one
  EXPECT_FLOAT_EQ(slow->color().a, 1);
  EXPECT_FLOAT_EQ(zero->color().a, 1);
}

TEST_F(Flash, ShowFalseLeavesItSteadyAndVisible) {
  auto* flash = Get("Flash_Text").GetComponent<TFlash_Text>();
  flash->Show(true);
  StepTo(1.95);
  // 1.95 s is about 97 hundredths of the 2 s period, deep in the fading part, so the jump to 1
  // below is the work of Show(false) and needs no frame.
  ASSERT_LT(flash->color().a, 1);
  flash->Show(false);
  EXPECT_FLOAT_EQ(flash->color().a, 1);
  // 3.9 s is 95 hundredths of the second period, where an element still blinking would be down at
  // 0.25.
  StepTo(3.9);
  EXPECT_FLOAT_EQ(flash->color().a, 1);
  flash->Hiden();
  EXPECT_FALSE(h.IsActive("Flash_Text"));
  // False asks for a steady element, not a hidden one: Show switches the object on again after
  // Hiden has switched it off.
  flash->Show(false);
  EXPECT_TRUE(h.IsActive("Flash_Text"));
}

// The lowest alpha of both blinking elements over `seconds` of frames.
float LowestAlpha(engine::Harness& h, TFlash_Image& image, TFlash_Text& text, double seconds) {
  // Starting at full alpha makes a result of 1 mean that both elements stayed steady throughout. A
  // low result means that at least one of them faded, not necessarily both.
  float lowest = 1;
  const double end = h.GetEngine().Time().game_time + seconds;
  while (h.GetEngine().Time().game_time < end) {
    h.Step();
    lowest = std::min({lowest, image.color().a, text.color().a});
  }
  return lowest;
}

// Left alone, a blink comes to rest fully visible (nothing changes, so nothing is drawn);
// the next input, or showing it again, starts it anew.
TEST_F(Flash, BlinkingRestsWithoutInputAndWakesOnInput) {
  auto* image = Get("Flash_Image").GetComponent<TFlash_Image>();
  auto* text = Get("Flash_Text").GetComponent<TFlash_Text>();
  image->Show(true);
  text->Show(true);
  // 2.5 s covers a whole period of the 2 s text as well as of the 1 s image, so the faded last
  // fifth is met wherever the measuring starts.
  EXPECT_LT(LowestAlpha(h, *image, *text, 2.5), 0.5f) << "blinks at first";
  // Counted from now, so the full blinking time has gone by since Show, with no input in between.
  StepTo(h.GetEngine().Time().game_time + TFlash_Image::Blink_Seconds);
  EXPECT_FLOAT_EQ(LowestAlpha(h, *image, *text, 2.5), 1) << "at rest with nobody there";
  h.PressKey(engine::Key::Tab);
  EXPECT_LT(LowestAlpha(h, *image, *text, 2.5), 0.5f) << "a key wakes it";
  StepTo(h.GetEngine().Time().game_time + TFlash_Image::Blink_Seconds);
  ASSERT_FLOAT_EQ(LowestAlpha(h, *image, *text, 2.5), 1);
  // No key is pressed this time, so the blinking can come back only through Show.
  image->Show(true);
  text->Show(true);
  EXPECT_LT(LowestAlpha(h, *image, *text, 2.5), 0.5f) << "shown again, it blinks again";
}

// With reduced motion a blinking element shows steadily; without, it blinks.
TEST_F(Flash, ReducedMotionShowsBlinkingElementsSteadily) {
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduced" : "full");
    // The setting is changed before Show in each pass, and the full-motion pass proves that the
    // same elements do blink when they are allowed to.
    THelper::Set_Reduce_Motion(reduce);
    auto* image = Get("Flash_Image").GetComponent<TFlash_Image>();
    auto* text = Get("Flash_Text").GetComponent<TFlash_Text>();
    image->Show(true);
    text->Show(true);
    const float lowest = LowestAlpha(h, *image, *text, 2.5);
    if (reduce) EXPECT_FLOAT_EQ(lowest, 1);
    else EXPECT_LT(lowest, 0.5f);
  }
}

class LookUps : public BaseScene {};

// A screen that looks a required child up in its frame tick, outside its set-up.
class TLate_Lookup : public engine::Behaviour {
 public:
  // Counts the frames in which the look-up gave null and control came back; an exception out of
  // OnFrame would leave it behind the number of steps.
  int frames = 0;

 protected:
  void OnFrame() override {
    if (!THelper::GetChild_Component<engine::Button>(&Object(), "Missing_Button", true)) ++frames;
  }
};

TEST_F(LookUps, ErrorTextsNameWhatIsMissing) {
  engine::GameObject* canvas = &Get("Canvas");
  engine::GameObject* screen = &Get("Screen_A");
  struct Case {
    // The same look-up outside a set-up (logs, gives null) and inside one (throws).
    std::function<void*()> helper;
    // The object that the set-up works on. Its name opens the text for a missing child, as in
    // "Canvas Child Nowhere".
    engine::GameObject* self;
    std::function<void(TSetup&)> setup;
    std::string text;
  };
  // The texts are compared whole. A scene object without the wanted component is reported just
  // like a missing object, as "Screen_A(game object)". A child found without it gives a different
  // text, with the child's own name in both places and no "(game object)".
  const std::vector<Case> cases = {
      {[] { return THelper::Get_Object("Nowhere", true); }, canvas,
       [](TSetup& s) { s.Scene_Object("Nowhere"); }, "Nowhere(game object) is null !!!"},
      {[] { return THelper::Get_Component<engine::Button>("Nowhere", true); }, canvas,
       [](TSetup& s) { s.Scene_Component<engine::Button>("Nowhere"); }, "Nowhere(game object) is null !!!"},
      {[] { return THelper::Get_Component<engine::Button>("Screen_A", true); }, canvas,
       [](TSetup& s) { s.Scene_Component<engine::Button>("Screen_A"); }, "Screen_A(game object) is null !!!"},
      {[=] { return THelper::GetChild_Object(canvas, "Nowhere", true); }, canvas,
       [](TSetup& s) { s.Object("Nowhere"); }, "Canvas Child Nowhere(game object) is null !!!"},
      {[=] { return THelper::GetChild_Component<engine::Text>(canvas, "Nowhere", true); }, canvas,
       [](TSetup& s) { s.Child<engine::Text>("Nowhere"); }, "Canvas Child Nowhere(game object) is null !!!"},
      {[=] { return THelper::GetChild_Component<engine::Text>(canvas, "Screen_A", true); }, canvas,
       [](TSetup& s) { s.Child<engine::Text>("Screen_A"); }, "Screen_A Child Screen_A is null !!!"},
      {[=] { return THelper::GetChild_Object(screen, "Message_Window", true); }, screen,
       [](TSetup& s) { s.Object("Message_Window"); }, "Screen_A Child Message_Window(game object) is null !!!"},
      {[=] { return THelper::Get_Component<engine::Button>("Screen_A", true); }, screen,
       [](TSetup& s) { s.Own<engine::Button>(); }, "Screen_A(game object) is null !!!"},
  };
  for (const auto& c : cases) {
    const size_t before = h.Log().size();
    EXPECT_EQ(c.helper(), nullptr) << c.text;
    // Each route may add one line: the helper takes the log from before to before + 1 and the
    // set-up to before + 2, so a fault reported twice fails here.
    ASSERT_EQ(h.Log().size(), before + 1) << c.text;
    EXPECT_EQ(h.Log().back(), c.text);
    // The look-up throws inside the set-up; Run catches that, logs the text and returns false, so
    // no exception reaches the test.
    EXPECT_FALSE(TSetup::Run(*c.self, c.setup)) << c.text;
    ASSERT_EQ(h.Log().size(), before + 2) << c.text;
    EXPECT_EQ(h.Log().back(), c.text);
  }
}

TEST_F(LookUps, RequiredLookUpOutsideSetUpLogsAndTheGameGoesOn) {
  auto& late = Get("Screen_A").AddComponent<TLate_Lookup>();
  h.Step(3);
  EXPECT_EQ(late.frames, 3);
  EXPECT_TRUE(h.LogContains("Screen_A Child Missing_Button(game object) is null !!!"));
}

TEST_F(LookUps, WithoutThrowErrorMissingGivesNull) {
  EXPECT_EQ(THelper::Get_Object("Nowhere", false), nullptr);
  EXPECT_EQ(THelper::Get_Component<engine::Button>("Screen_A", false), nullptr);
  // A null parent is accepted and counts as nothing found.
  EXPECT_EQ(THelper::GetChild_Object(nullptr, "Screen_A", false), nullptr);
  EXPECT_EQ(THelper::GetChild_Component<engine::Text>(&Get("Canvas"), "Screen_A", false), nullptr);
}

TEST(LookUpsWithoutEngine, LogAndGiveNull) {
  // A plain TEST without the fixture, because the fixture's harness would bring an engine with it.
  ASSERT_EQ(engine::Engine::CurrentOrNull(), nullptr) << "no game runs between tests";
  std::vector<std::string> lines;
  // There is no harness log here, so a sink of its own collects the lines. It refers to a local
  // vector and has to be replaced before the test ends.
  quellor::DebugLogSink before =
      quellor::SetDebugLogSink([&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(THelper::Get_Object("Canvas", true), nullptr);
  EXPECT_EQ(THelper::Get_Component<engine::Button>("OK_Button", true), nullptr);
  EXPECT_EQ(THelper::Get_Object("Canvas", false), nullptr);
  quellor::SetDebugLogSink(before);
  // Three look-ups but two lines: the one passing false stays silent.
  EXPECT_EQ(lines, (std::vector<std::string>{"Canvas(game object) is null !!!", "OK_Button(game object) is null !!!"}));
}

TEST_F(LookUps, OnlySwitchedOnElementsAreSeenAndTheParentCounts) {
  engine::GameObject* canvas = &Get("Canvas");
  // The search begins with the given object itself, so a parent can be found under its own name.
  EXPECT_EQ(THelper::GetChild_Object(canvas, "Canvas", false), canvas);
  EXPECT_EQ(THelper::GetChild_Object(canvas, "Message_Window", false), nullptr) << "switched off";
  EXPECT_EQ(THelper::GetChild_Object(canvas, "OK_Button", false), nullptr) << "under a switched-off window";
  EXPECT_EQ(THelper::Get_Object("Message_Window", false), nullptr);
  EXPECT_NE(THelper::Get_Component<engine::Image>("Screen_A", false), nullptr);
  EXPECT_TRUE(THelper::GetActive(&Get("Screen_A")));
  // The button's own switch is not enough: its window is off, so the button counts as inactive.
  EXPECT_FALSE(THelper::GetActive(h.FindAny("OK_Button")));
  auto* counter = Get("Screen_A").GetComponent<TBack_Counter>();
  EXPECT_TRUE(THelper::GetActive(counter));
  // A component needs its own switch on as well; here the object stays active and only the
  // component is disabled.
  counter->SetEnabled(false);
  EXPECT_FALSE(THelper::GetActive(counter));
  // The cast picks the version that takes a component, which has to answer false for null.
  EXPECT_FALSE(THelper::GetActive(static_cast<engine::Component*>(nullptr)));
}

TEST_F(LookUps, SetUpFindsWhatIsThereAndStopsAtTheFirstMissingPart) {
  engine::GameObject& canvas = Get("Canvas");
  engine::Image* found = nullptr;
  // A non-null filler that is never followed, so that null afterwards proves that Optional gave
  // the value.
  engine::Text* optional = reinterpret_cast<engine::Text*>(&canvas);
  bool after_missing = false;
  EXPECT_TRUE(TSetup::Run(canvas, [&](TSetup& s) {
    found = s.Child<engine::Image>("Screen_A");
    optional = s.Optional<engine::Text>("Nowhere");
  }));
  EXPECT_EQ(found, Get("Screen_A").GetComponent<engine::Image>());
  EXPECT_EQ(optional, nullptr);
  EXPECT_FALSE(h.LogContains("Nowhere")) << "an optional part is not reported";
  EXPECT_FALSE(TSetup::Run(canvas, [&](TSetup& s) {
    s.Object("Nowhere");
    // Runs only if Object returns; the throw for the missing child has to skip it.
    after_missing = true;
  }));
  EXPECT_FALSE(after_missing);
}

TEST_F(LookUps, WindowWithoutARequiredChildDoesNothing) {
  // The scene's own message window loses its OK button before it is ever created.
  h.FindAny("OK_Button")->Destroy();
  h.Step();
  TMessage_Window* window = TMessage_Window::Instance();
  // Instance still gives the window although its set-up cannot succeed, so callers get an object
  // whose Show does nothing and whose Ready is false.
  ASSERT_NE(window, nullptr);
  window->Show("x", "OK", nullptr, "", nullptr);
  EXPECT_FALSE(window->Ready());
  EXPECT_TRUE(h.LogContains("Message_Window Child OK_Button(game object) is null !!!"));
  h.Step();  // and nothing crashes afterwards
}

}  // namespace

namespace {

class SceneHelpers : public BaseScene {};

TEST_F(SceneHelpers, ExitSceneQuitsOnItsFirstFrame) {
  EXPECT_FALSE(h.GetEngine().QuitRequested());
  ASSERT_TRUE(h.LoadScene("ExitGame"));
  h.Step();
  EXPECT_TRUE(h.GetEngine().QuitRequested());
}

TEST(FPSDisplay, FormatsRateAndMemory) {
  EXPECT_EQ(TFPSDisplay::Format(1.0f / 30, 0), "30 FPS 0.00Mb");
  EXPECT_EQ(TFPSDisplay::Format(0.02f, 3.5 * 1024 * 1024), "50 FPS 3.50Mb");
  // A frame time of 0 has no rate and shows 0 instead of dividing by it. 1024 bytes are about
  // 0.001 Mb, which two decimals turn into 0.00.
  EXPECT_EQ(TFPSDisplay::Format(0, 1024), "0 FPS 0.00Mb");
  EXPECT_GT(TFPSDisplay::Allocated_Bytes(), 0);
}

TEST_F(SceneHelpers, FPSLineSmoothsTheFrameTimeAndSitsOnTop) {
  auto* fps = Get("FPS_Display").GetComponent<TFPSDisplay>();
  ASSERT_NE(fps, nullptr);
  // Starting from 0 makes the smoothed value predictable whatever earlier frames left in it.
  fps->deltaTime = 0;
  h.Step(10);
  // Each frame moves deltaTime a tenth of the way to the real frame time, so 0.9^10, about 0.35,
  // of the gap is left after ten frames: 0.65 / 30, about 0.0217.
  EXPECT_NEAR(fps->deltaTime, (1.0f / 30) * (1 - std::pow(0.9f, 10)), 1e-5);
  const std::string shown = h.TextOf("FPS_Text");
  EXPECT_NE(shown.find(" FPS "), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 2), "Mb");
  const auto& rect = Get("FPS_Text").Rect();
  // The line is 5 % of the screen height: 1920 * 5 / 100 = 96 pixels, and at 800 canvas units to
  // 1080 pixels about 71.1 units.
  EXPECT_FLOAT_EQ(rect.Size().y, 1920 * 5 / 100 * (800.0f / 1080));
}

}  // namespace
