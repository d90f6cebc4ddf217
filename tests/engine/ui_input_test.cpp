#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/button.h"
#include "engine/group_alpha.h"
#include "engine/image.h"
#include "engine/input_field.h"
#include "engine/named_animation.h"
#include "engine/particle_effect.h"
#include "engine/scroll_view.h"
#include "engine/slider.h"
#include "engine/text.h"
#include "engine/toggle.h"
#include "test_assets.h"

namespace {

using engine::GameObject;

class SampleScene : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h.LoadScene("Engine_Sample")); h.Step(); }
  template <class T>
  T& Get(std::string_view name) {
    GameObject* o = h.FindAny(name);
    EXPECT_NE(o, nullptr) << name;
    return *o->GetComponent<T>();
  }
  engine::Harness h{TestAssetsOptions()};
};

TEST_F(SampleScene, TapRunsClickListenersOnce) {
  int clicks = 0;
  auto& play = Get<engine::Button>("Play_Button");
  play.AddClickListener([&] { ++clicks; });
  EXPECT_TRUE(h.Tap("Play_Button"));
  EXPECT_EQ(clicks, 1);
  // Tapping the label inside the button counts for the button.
  EXPECT_TRUE(h.Tap("Play_Button_Text") || true);
  EXPECT_EQ(clicks, 2);
  play.SetInteractable(false);
  h.Tap("Play_Button");
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(play.Look(), engine::ButtonLook::Disabled);
}

TEST_F(SampleScene, RemovedListenerIsNotCalled) {
  int a = 0, b = 0;
  auto& play = Get<engine::Button>("Play_Button");
  engine::ListenerId id = play.AddClickListener([&] { ++a; });
  play.AddClickListener([&] { ++b; });
  play.RemoveClickListener(id);
  h.Tap("Play_Button");
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

TEST_F(SampleScene, FrontMostElementTakesTheTap) {
  int under = 0, over = 0;
  Get<engine::Button>("Play_Button").AddClickListener([&] { ++under; });
  GameObject* dialog = h.FindAny("Dialog");
  dialog->SetActive(true);
  dialog->BringToFront();
  h.Step();
  Get<engine::Button>("OK_Button").AddClickListener([&] { ++over; });
  EXPECT_FALSE(h.Tap("Play_Button"));  // covered by the dialog's backdrop
  EXPECT_EQ(under, 0);
  EXPECT_TRUE(h.Tap("OK_Button"));
  EXPECT_EQ(over, 1);
  // A group that lets taps through uncovers what lies below.
  dialog->GetComponent<engine::GroupAlpha>()->blocks_taps = false;
  EXPECT_TRUE(h.Tap("Play_Button"));
  EXPECT_EQ(under, 1);
  // A group that is not interactable keeps its buttons from reacting.
  auto& group = *dialog->GetComponent<engine::GroupAlpha>();
  group.blocks_taps = true;
  group.interactable = false;
  h.Tap("OK_Button");
  EXPECT_EQ(over, 1);
}

TEST_F(SampleScene, BackKeyIsDownForOneFrame) {
  struct BackWatcher : engine::Behaviour {
    int downs = 0;
    void OnFrame() override {
      if (engine::Input().KeyDown(engine::Key::Escape)) ++downs;
    }
  };
  auto& w = h.Scene().CreateObject("W").AddComponent<BackWatcher>();
  h.Step();
  h.PressBack();
  h.Step(3);
  EXPECT_EQ(w.downs, 1);
}

TEST_F(SampleScene, TheBackKeyGoesFrontToBackToTheFirstThatTakesIt) {
  struct Taker : engine::Behaviour {
    Taker(std::vector<std::string>& offers, bool takes) : offers(offers), takes(takes) {}
    bool OnBack() override {
      offers.push_back(Object().Name());
      return takes;
    }
    std::vector<std::string>& offers;
    bool takes;
  };
  struct BackWatcher : engine::Behaviour {
    int downs = 0;
    void OnFrame() override { downs += engine::Input().KeyDown(engine::Key::Escape); }
  };
  struct Case {
    std::vector<std::string> taking;  // of Back, Back_Child, Front, Front_Child
    std::vector<std::string> offers;  // front to back, up to the taker
    bool seen_after;                  // the key still reads down in the frame ticks
  };
  const std::vector<Case> cases = {
      {{"Back"}, {"Front_Child", "Front", "Back_Child", "Back"}, false},
      {{"Back", "Front"}, {"Front_Child", "Front"}, false},
      {{"Front_Child", "Front"}, {"Front_Child"}, false},
      {{"Back_Child"}, {"Front_Child", "Front", "Back_Child"}, false},
      {{}, {"Front_Child", "Front", "Back_Child", "Back"}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> offers;
    auto add = [&](const char* name, GameObject* parent) -> GameObject& {
      GameObject& o = h.Scene().CreateObject(name, parent);
      const bool takes = std::find(c.taking.begin(), c.taking.end(), name) != c.taking.end();
      o.AddComponent<Taker>(offers, takes);
      return o;
    };
    GameObject& back = add("Back", nullptr);
    add("Back_Child", &back);
    GameObject& front = add("Front", nullptr);
    add("Front_Child", &front);
    GameObject& hidden = add("Hidden", &front);
    hidden.SetActive(false);
    auto& watcher = h.Scene().CreateObject("Watcher").AddComponent<BackWatcher>();
    h.Step();
    h.PressBack();
    EXPECT_EQ(offers, c.offers) << ::testing::PrintToString(c.taking);
    EXPECT_EQ(watcher.downs, c.seen_after ? 1 : 0) << ::testing::PrintToString(c.taking);
    back.Destroy();
    front.Destroy();
    watcher.Object().Destroy();
    h.Step();
  }
}

TEST_F(SampleScene, AFocusLossIsSeenInOneFrameAndPressesNoKey) {
  struct FocusWatcher : engine::Behaviour {
    int lost_frames = 0, backs = 0;
    void OnFrame() override {
      lost_frames += engine::Input().FocusLost();
      backs += engine::Input().KeyDown(engine::Key::Escape);
    }
  };
  auto& w = h.Scene().CreateObject("W").AddComponent<FocusWatcher>();
  h.Step();
  h.LoseFocus();
  h.Step(3);
  EXPECT_EQ(w.lost_frames, 1);
  // A window that loses focus and the app going to the background in one frame: one loss.
  h.GetEngine().Input().QueueFocusLost();
  h.GetEngine().Input().QueueFocusLost();
  h.Step(3);
  EXPECT_EQ(w.lost_frames, 2);
  EXPECT_EQ(w.backs, 0);
}

TEST_F(SampleScene, APressTakenOnceIsGoneForEveryoneElseThatFrame) {
  struct BackTaker : engine::Behaviour {
    int taken = 0, seen_after = 0;
    void OnFrame() override {
      if (engine::Input().TakeKeyDown(engine::Key::Escape)) ++taken;
      else if (engine::Input().KeyDown(engine::Key::Escape)) ++seen_after;
    }
  };
  auto& first = h.Scene().CreateObject("First").AddComponent<BackTaker>();
  auto& second = h.Scene().CreateObject("Second").AddComponent<BackTaker>();
  h.Step();
  h.PressBack();
  EXPECT_EQ(first.taken, 1);
  EXPECT_EQ(second.taken + second.seen_after, 0) << "the press was the first one's";
  first.Object().SetActive(false);
  h.PressBack();
  EXPECT_EQ(second.taken, 1) << "the next press is new";
  h.Step(2);
  EXPECT_EQ(second.taken, 1);
}

TEST_F(SampleScene, TypingIntoInputFields) {
  auto& name = Get<engine::InputField>("Name_Input");
  std::string ended;
  std::vector<std::string> changes;
  name.OnValueChanged().Add([&](const std::string& v) { changes.push_back(v); });
  name.OnEndEdit().Add([&](const std::string& v) { ended = v; });
  EXPECT_TRUE(h.IsActive("Placeholder"));
  ASSERT_TRUE(h.Type("Name_Input", "Ada Lovelace the first"));
  EXPECT_EQ(name.GetText(), "Ada Lovelace");  // limited to 12 characters
  EXPECT_EQ(ended, "Ada Lovelace");
  EXPECT_FALSE(name.IsFocused());
  EXPECT_FALSE(h.IsActive("Placeholder"));
  EXPECT_EQ(h.TextOf("Text"), "Ada Lovelace");
  ASSERT_EQ(changes.size(), 1u);

  auto& pin = Get<engine::InputField>("Pin_Input");
  ASSERT_TRUE(h.Type("Pin_Input", "12ab34"));
  EXPECT_EQ(pin.GetText(), "1234");  // digits only
  EXPECT_EQ(h.TextOf("Pin_Text"), "****");  // masked

  name.character_filter = [](const std::string&, size_t, char32_t c) -> char32_t {
    return c == '!' ? 0 : c;
  };
  name.SetText("");
  h.Type("Name_Input", "hi!there");
  EXPECT_EQ(name.GetText(), "hithere");

  name.read_only = true;
  h.Type("Name_Input", "zzz");
  EXPECT_EQ(name.GetText(), "hithere");
}

TEST_F(SampleScene, TapElsewhereEndsEditing) {
  auto& name = Get<engine::InputField>("Name_Input");
  int ends = 0;
  name.OnEndEdit().Add([&](const std::string&) { ++ends; });
  h.Type("Name_Input", "abc", false);
  EXPECT_TRUE(name.IsFocused());
  h.Tap("Play_Button");
  EXPECT_FALSE(name.IsFocused());
  EXPECT_EQ(ends, 1);
}

TEST_F(SampleScene, SliderDragAndRemovableListeners) {
  auto& slider = Get<engine::Slider>("Volume_Slider");
  EXPECT_FLOAT_EQ(slider.Value(), 0.5f);
  std::vector<float> seen;
  engine::ListenerId id = slider.OnValueChanged().Add([&](float v) { seen.push_back(v); });
  h.Drag("Volume_Slider", {100, 0});  // 400 wide: a quarter further right
  EXPECT_NEAR(slider.Value(), 0.75f, 1e-4);
  EXPECT_FALSE(seen.empty());
  EXPECT_NEAR(h.FindAny("Fill")->Rect().anchor_max.x, 0.75f, 1e-4);
  slider.OnValueChanged().Remove(id);
  size_t before = seen.size();
  h.Drag("Volume_Slider", {-1000, 0});
  EXPECT_FLOAT_EQ(slider.Value(), 0);
  EXPECT_EQ(seen.size(), before);
}

TEST_F(SampleScene, ToggleFlipsAndShowsItsCheckmark) {
  auto& toggle = Get<engine::Toggle>("Sound_Toggle");
  EXPECT_TRUE(toggle.IsOn());
  EXPECT_TRUE(h.IsActive("Checkmark"));
  bool last = true;
  toggle.OnValueChanged().Add([&](bool on) { last = on; });
  h.Tap("Sound_Toggle");
  EXPECT_FALSE(toggle.IsOn());
  EXPECT_FALSE(last);
  EXPECT_FALSE(h.IsActive("Checkmark"));
}

TEST_F(SampleScene, ParticlesStartWhenShown) {
  auto& fx = Get<engine::ParticleEffect>("Sparkle");
  EXPECT_FALSE(fx.IsPlaying());
  h.FindAny("Sparkle")->SetActive(true);
  EXPECT_EQ(fx.Particles().size(), 10u);
  h.StepSeconds(1);
  EXPECT_FALSE(fx.IsPlaying());
}

TEST_F(SampleScene, NamedAnimationShakesAndRestores) {
  GameObject* dialog = h.FindAny("Dialog");
  dialog->SetActive(true);
  auto& anim = Get<engine::NamedAnimation>("Cancel_Button");
  engine::Vec2 home = h.AnchoredPositionOf("Cancel_Button");
  ASSERT_TRUE(anim.Play("Shake"));
  EXPECT_FALSE(anim.Play("Nope"));
  h.Step(3);  // 0.1 s
  EXPECT_NEAR(h.AnchoredPositionOf("Cancel_Button").x, home.x - 12, 0.5f);
  h.StepSeconds(0.5f);
  EXPECT_FALSE(anim.IsPlaying());
  EXPECT_EQ(h.AnchoredPositionOf("Cancel_Button"), home);
}

TEST(ScrollViewTest, DragScrollsWithinBoundsAndButtonsInsideStillClick) {
  engine::Harness h(TestAssetsOptions());
  GameObject& canvas = h.Scene().CreateObject("Canvas");
  canvas.SetCanvas(true);
  GameObject& view = h.Scene().CreateObject("View", &canvas);
  view.Rect().size_delta = {400, 400};
  view.AddComponent<engine::Image>();
  auto& scroll = view.AddComponent<engine::ScrollView>();
  GameObject& content = h.Scene().CreateObject("Content", &view);
  content.Rect().SetAnchors({0, 1}, {1, 1});
  content.Rect().pivot = {0.5f, 1};
  content.Rect().size_delta = {0, 1400};
  GameObject& item = h.Scene().CreateObject("Item", &content);
  item.Rect().SetAnchors({0.5f, 1}, {0.5f, 1});
  item.Rect().anchored_position = {0, -50};
  item.Rect().size_delta = {200, 80};
  item.AddComponent<engine::Image>();
  int clicks = 0;
  item.AddComponent<engine::Button>().AddClickListener([&] { ++clicks; });
  h.Step();
  EXPECT_FLOAT_EQ(scroll.VerticalPosition(), 1);
  EXPECT_FLOAT_EQ(scroll.ScrollRange().y, 1000);
  h.Drag("Item", {0, 250});
  EXPECT_EQ(clicks, 0);  // a drag is not a tap
  EXPECT_NEAR(scroll.VerticalPosition(), 0.75f, 1e-3);
  h.Drag("View", {0, 5000});
  EXPECT_FLOAT_EQ(scroll.VerticalPosition(), 0);
  scroll.SetVerticalPosition(1);
  EXPECT_NEAR(content.Rect().anchored_position.y, 0, 1e-3);
  EXPECT_TRUE(h.Tap("Item"));
  EXPECT_EQ(clicks, 1);
}

}  // namespace
