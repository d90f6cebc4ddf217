// The window pattern, the message and memo windows and the back-key rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ad_image.h"
#include "base/memo_window.h"
#include "base/message_window.h"
#include "base_scene.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/text.h"

namespace {

// Shows the message and memo windows on the scene that BaseScene sets up, then taps buttons,
// presses back and reads the scene's objects by name. The windows are reached through their static
// Instance, while the screens behind them count the back presses they receive, which tells who got
// the key. THelper's front-most look-ups are also asked directly, because window stacking and the
// back key both depend on sibling order under the canvas.
class Windows : public BaseScene {};

struct ButtonCase {
  const char* ok_label;
  const char* cancel_label;
  bool ok_shown;
  bool cancel_shown;
};

// The rows run on one scene, so each Show must undo what the one before left. The last row repeats
// the first after the row without labels: both buttons have to come back and return from the
// middle to their side places.
TEST_F(Windows, MessageShowsAButtonOnlyForALabel) {
  const std::vector<ButtonCase> cases = {
      {"OK", "Cancel", true, true}, {"OK", "", true, false}, {"", "Cancel", false, true},
      {"", "", false, false},       {"OK", "Cancel", true, true}};
  for (const auto& c : cases) {
    TMessage_Window* window = TMessage_Window::Instance();
    ASSERT_NE(window, nullptr);
    window->Show("Quit?", c.ok_label, nullptr, c.cancel_label, nullptr);
    h.Step();
    EXPECT_TRUE(h.IsActive("Message_Window"));
    EXPECT_EQ(h.TextOf("Message_Text"), "Quit?");
    EXPECT_EQ(h.IsActive("OK_Button"), c.ok_shown) << c.ok_label << "|" << c.cancel_label;
    EXPECT_EQ(h.IsActive("Cancel_Button"), c.cancel_shown) << c.ok_label << "|" << c.cancel_label;
    if (c.ok_shown) {
      EXPECT_EQ(h.TextOf("OK_Button_Text"), c.ok_label);
    }
    // A pair stands side by side, OK on the left; a lone button in the middle.
    const float ok_x = h.AnchoredPositionOf("OK_Button").x, cancel_x = h.AnchoredPositionOf("Cancel_Button").x;
    if (c.ok_shown && c.cancel_shown) {
      // Only a minimum distance is fixed for OK, while Cancel must mirror it exactly: OK at -120
      // asks for Cancel at 120.
      EXPECT_LT(ok_x, -50);
      EXPECT_FLOAT_EQ(cancel_x, -ok_x);
    } else if (c.ok_shown) {
      EXPECT_FLOAT_EQ(ok_x, 0);
    } else if (c.cancel_shown) {
      EXPECT_FLOAT_EQ(cancel_x, 0);
    }
    window->Hide();
    h.Step();
    EXPECT_FALSE(h.IsActive("Message_Window"));
  }
}

TEST_F(Windows, ButtonsRunTheirCallbacksAndLeaveClosingToThem) {
  std::vector<std::string> ran;
  TMessage_Window::Instance()->Show(
      "Rate us?", "OK", [&] { ran.push_back("ok"); }, "Cancel",
      [&] {
        // Cancel's handler closes the window from inside its own tap. OK's handler only records,
        // so the two together show that closing is left to the callback.
        ran.push_back("cancel");
        TMessage_Window::Off();
      });
  h.Step();
  ASSERT_TRUE(h.Tap("OK_Button"));
  EXPECT_EQ(ran, std::vector<std::string>{"ok"});
  EXPECT_TRUE(h.IsActive("Message_Window")) << "OK does not close the window itself";
  ASSERT_TRUE(h.Tap("Cancel_Button"));
  EXPECT_EQ(ran, (std::vector<std::string>{"ok", "cancel"}));
  EXPECT_FALSE(h.IsActive("Message_Window"));
}

TEST_F(Windows, CallbackMayShowTheWindowAgain) {
  int second = 0;
  // The inner Show replaces the window's text and OK callback while the old OK callback is still
  // running. The window must neither drop the new callback once the old one returns nor close
  // itself; the second tap proves that the new one is in place.
  TMessage_Window::Instance()->Show("First", "Next", [&] {
    TMessage_Window::Instance()->Show("Second", "OK", [&] { ++second; }, "", nullptr);
  }, "", nullptr);
  h.Step();
  ASSERT_TRUE(h.Tap("OK_Button"));
  EXPECT_EQ(h.TextOf("Message_Text"), "Second");
  ASSERT_TRUE(h.Tap("OK_Button"));
  EXPECT_EQ(second, 1);
}

TEST_F(Windows, BackKeyReachesOnlyTheFrontMostWindow) {
  int cancelled = 0;
  h.PressBack();
  EXPECT_EQ(BackPresses("Screen_B"), 1) << "the last screen switched on is in front";
  EXPECT_EQ(BackPresses("Screen_A"), 0);

  // No button at all: only the back key can answer, and it runs Cancel's callback.
  TMessage_Window::Instance()->Show("Wait", "", nullptr, "", [&] { ++cancelled; });
  h.Step();
  h.PressBack();
  EXPECT_EQ(cancelled, 1);
  // The counts add up over the whole test, so a count still at 1 means that this second press did
  // not reach the screen.
  EXPECT_EQ(BackPresses("Screen_B"), 1) << "the screen behind the message saw nothing";

  TMessage_Window::Off();
  // With the message and Screen_B both off, Screen_A is the front-most active screen left and gets
  // its first press.
  Get("Screen_B").SetActive(false);
  h.PressBack();
  EXPECT_EQ(BackPresses("Screen_A"), 1) << "switched-off siblings do not count";
}

TEST_F(Windows, BannerStripAboveAWindowDoesNotTakeTheTop) {
  // The strip is looked past for what it is, not for its name.
  engine::GameObject& strip = h.Scene().CreateObject("Banner_Strip", &Get("Canvas"));
  // This component is what makes the object a banner strip. Without it, the newest child of the
  // canvas would count as the front one.
  strip.AddComponent<TAD_Image>();
  EXPECT_TRUE(THelper::IsTop_Transform(&Get("Screen_B")));
  EXPECT_EQ(THelper::Front_Child(&Get("Canvas")), &Get("Screen_B"));
  h.PressBack();
  EXPECT_EQ(BackPresses("Screen_B"), 1);
  h.Scene().CreateObject("TAD_Image", &Get("Canvas"));  // a plain element bearing the strip's name
  // The top check and the back key part ways here: the plain element takes the top place from
  // Screen_B, yet the key still gets through to it.
  EXPECT_FALSE(THelper::IsTop_Transform(&Get("Screen_B")));
  h.PressBack();
  EXPECT_EQ(BackPresses("Screen_B"), 2) << "an element that takes no back key lets it through";
}

TEST_F(Windows, IsTopIsFalseWithoutAnyActiveSibling) {
  engine::GameObject& lone = h.Scene().CreateObject("Lone", &Get("Screen_A"));
  lone.SetActive(false);
  // An inactive object is not its own front sibling, and a null pointer is a permitted argument
  // that answers false.
  EXPECT_FALSE(THelper::IsTop_Transform(&lone));
  EXPECT_FALSE(THelper::IsTop_Transform(nullptr));
}

TEST_F(Windows, MessageBackdropDarkensInAQuarterSecond) {
  TMessage_Window::Instance()->Show("Hi", "OK", nullptr, "", nullptr);
  auto* backdrop = Get("Message_Window").GetComponent<engine::Image>();
  EXPECT_FLOAT_EQ(backdrop->color.a, 0);
  h.StepSeconds(0.125f);
  // Half of the 0.25 s fade gives an alpha of 0.5. The tolerance of 0.07 equals 17.5 ms of the
  // fade, room for a reading that is off by about one frame.
  EXPECT_NEAR(backdrop->color.a, 0.5f, 0.07f);
  h.StepSeconds(0.125f);
  EXPECT_NEAR(backdrop->color.a, 1.0f, 1e-5f);
  EXPECT_EQ(backdrop->color.r, 0);
}

TEST_F(Windows, MessageLeavesTheBannerStripFree) {
  THelper::Ad_Settings.banner_unit_id = "banner-unit";
  THelper::Show_AdMob_Banner_Flag = true;
  TMessage_Window::Instance()->Show("Hi", "OK", nullptr, "", nullptr);
  const auto& rect = Get("Message_Window").Rect();
  EXPECT_EQ(rect.anchor_min, (engine::Vec2{0, 0}));
  EXPECT_EQ(rect.anchor_max, (engine::Vec2{1, 1}));
  EXPECT_FLOAT_EQ(rect.OffsetMin().y, 0);
  // The anchors stretch the window over its parent and the offsets count from them. A top offset
  // of -116 therefore pulls the upper edge 116 units down, while 0 keeps the lower edge at the
  // bottom.
  EXPECT_FLOAT_EQ(rect.OffsetMax().y, -116);  // 1080 px wide at 480 dpi
  EXPECT_EQ(Get("Message_Window").SiblingIndex(),
            static_cast<int>(Get("Canvas").ChildCount()) - 1);
}

TEST_F(Windows, MemoContentGrowsWithItsText) {
  std::string long_text;
  for (int i = 0; i < 60; ++i) long_text += "Line of the notice number " + std::to_string(i) + ".\n";
  int ok = 0;
  TMemo_Window::Instance()->Show(long_text, "OK", [&] { ++ok; }, "", nullptr);
  h.Step();
  auto* window = TMemo_Window::Instance();
  const float preferred = window->Message_Text->PreferredHeight();
  EXPECT_GT(preferred, 760) << "sixty lines overflow the view";
  // The content must be exactly as tall as the text wants to be; any less would leave the last
  // lines out of the scroll range.
  EXPECT_FLOAT_EQ(window->Content->Rect().Size().y, preferred);
  ASSERT_TRUE(h.Tap("OK_Button"));
  EXPECT_EQ(ok, 1);
  h.PressBack();  // no cancel callback: nothing happens, nothing breaks
  EXPECT_TRUE(h.IsActive("Memo_Window"));
}

TEST_F(Windows, InstanceFindsWindowsSwitchedOffAndOffNeedsNoWindow) {
  EXPECT_FALSE(TMessage_Window::Is_Active());
  ASSERT_NE(TMessage_Window::Instance(), nullptr);
  // Finding the window must not switch it on.
  EXPECT_FALSE(TMessage_Window::Is_Active());
  TMessage_Window::Instance()->Show("x", "OK", nullptr, "", nullptr);
  EXPECT_TRUE(TMessage_Window::Is_Active());
  TMessage_Window::Off();
  EXPECT_FALSE(TMessage_Window::Is_Active());

  Get("Memo_Window").Destroy();
  h.Step();
  EXPECT_EQ(TMemo_Window::Instance(), nullptr) << "no resource: no window";
  TMemo_Window::Off();
  EXPECT_FALSE(TMemo_Window::Is_Active());
}

TEST_F(Windows, MissingCanvasGivesNoInstanceAndLogsTheLookUp) {
  // The canvas is switched off, not destroyed, and its look-up still reports null. Windows differ:
  // Instance finds them while they are inactive.
  Get("Canvas").SetActive(false);
  EXPECT_EQ(TMessage_Window::Instance(), nullptr);
  EXPECT_TRUE(h.LogContains("Canvas(game object) is null !!!"));
}

}  // namespace
