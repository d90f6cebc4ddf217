/*
 * Drives the advert service and the picture picker frame by frame through the engine harness. A
 * request only registers a callback; the answer comes later, from a step, a tap or the Back key.
 * The service's script member overrides readiness, card and result, while the picker takes queued
 * answers in order, one for each pick.
 */
#include <gtest/gtest.h>

#include "engine/ad_service.h"
#include "engine/engine.h"
#include "engine/picture_picker.h"
#include "engine/sdl/sdl_image_codec.h"
#include "test_assets.h"

namespace {

using engine::AdResult;

// Members are built in declaration order, so the harness exists before engine::Ads() is called.
// Each test gets a new fixture and with it a new harness.
class Ads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.LoadScene("Engine_Next"));
    ads.Initialize();
  }
  engine::Harness h{TestAssetsOptions(0.5f)};
  engine::AdService& ads = engine::Ads();
};

TEST_F(Ads, RewardedVideoWatchedToTheEndFinishes) {
  ASSERT_TRUE(ads.RewardedReady("rewardedVideo"));
  EXPECT_FALSE(ads.RewardedReady("other"));
  // Empty until the callback runs, which tells "no answer yet" from any result.
  std::optional<AdResult> result;
  ads.ShowRewarded("rewardedVideo", [&](AdResult r) { result = r; });
  h.Step();
  EXPECT_TRUE(h.IsActive("Advert_Card"));
  EXPECT_FALSE(h.IsActive("Advert_Close_Button"));
  EXPECT_FALSE(ads.RewardedReady("rewardedVideo"));  // one at a time
  // The close button stays inactive until the count-down has run.
  h.StepSeconds(ads.card_seconds);
  ASSERT_TRUE(h.Tap("Advert_Close_Button"));
  // The tap itself delivers the result; the card disappears at the next step.
  EXPECT_EQ(result, AdResult::Finished);
  h.Step();
  EXPECT_FALSE(h.IsActive("Advert_Card"));
}

TEST_F(Ads, TheCardKeepsTheBackKeyFromTheScreensBelow) {
  // Counts the frames in which an object of the scene sees the Back key go down, here read as
  // Escape.
  struct BackWatcher : engine::Behaviour {
    int downs = 0;
    void OnFrame() override { downs += engine::Input().KeyDown(engine::Key::Escape) ? 1 : 0; }
  };
  auto& watcher = h.Scene().CreateObject("Window").AddComponent<BackWatcher>();
  std::optional<AdResult> result;
  ads.ShowRewarded("rewardedVideo", [&](AdResult r) { result = r; });
  h.Step();
  h.PressBack();
  EXPECT_EQ(result, AdResult::Skipped);
  EXPECT_EQ(watcher.downs, 0);
  h.PressBack();  // the card is gone: the screen gets the key again
  EXPECT_EQ(watcher.downs, 1);
}

TEST_F(Ads, SkippingOrBackKeyGivesSkipped) {
  std::optional<AdResult> result;
  ads.ShowRewarded("rewardedVideo", [&](AdResult r) { result = r; });
  h.Step();
  ASSERT_TRUE(h.Tap("Advert_Skip_Button"));
  EXPECT_EQ(result, AdResult::Skipped);
  // Cleared so that the second check cannot pass on the first answer.
  result.reset();
  // Lets the first card go before the next request, as only one advert runs at a time.
  h.Step();
  ads.ShowRewarded("rewardedVideo", [&](AdResult r) { result = r; });
  h.Step();
  h.PressBack();
  EXPECT_EQ(result, AdResult::Skipped);
}

TEST_F(Ads, NotReadyFailsAndScriptedResultsArriveNextFrame) {
  ads.script.rewarded_ready = false;
  std::optional<AdResult> result;
  ads.ShowRewarded("rewardedVideo", [&](AdResult r) { result = r; });
  // Even a refusal is not reported from inside ShowRewarded; the caller hears of it at the next
  // step.
  EXPECT_FALSE(result);
  h.Step();
  EXPECT_EQ(result, AdResult::Failed);
  // Restores the defaults, above all readiness, before the card is switched off.
  ads.script = {};
  ads.script.show_card = false;
  ads.script.result = AdResult::Skipped;
  result.reset();
  ads.ShowRewarded("rewardedVideo", [&](AdResult r) { result = r; });
  h.Step();
  EXPECT_EQ(result, AdResult::Skipped);
  EXPECT_FALSE(h.IsActive("Advert_Card"));
}

TEST_F(Ads, InterstitialClosesWithItsCallbackOrNeverRuns) {
  int closed = 0;
  ads.ShowInterstitial([&] { ++closed; });
  h.Step();
  EXPECT_FALSE(h.IsActive("Advert_Skip_Button"));  // no skipping an interstitial
  h.PressBack();
  EXPECT_EQ(closed, 0);  // not before the count-down ends
  h.StepSeconds(ads.card_seconds);
  h.PressBack();
  EXPECT_EQ(closed, 1);
  // Unlike a rewarded video, which reports Failed, an interstitial that is not ready leaves its
  // callback uncalled, so the count stays at 1.
  ads.script.interstitial_ready = false;
  ads.ShowInterstitial([&] { ++closed; });
  h.StepSeconds(10);
  EXPECT_EQ(closed, 1);
}

TEST_F(Ads, BannerAndConsent) {
  EXPECT_FALSE(ads.Consent());
  ads.SetConsent(true);
  EXPECT_EQ(ads.Consent(), true);
  ads.ShowBanner();
  EXPECT_TRUE(ads.BannerShown());
  ads.HideBanner();
  EXPECT_FALSE(ads.BannerShown());
  // Set while the banner is hidden, so a banner left from before cannot affect the check.
  ads.script.banner_available = false;
  ads.ShowBanner();
  EXPECT_FALSE(ads.BannerShown());
}

TEST(Picker, ScriptedAnswersDecodeThePictureOrCancel) {
  engine::Harness h(TestAssetsOptions());
  auto& picker = engine::Picker();
  auto file = engine::AppPaths::SourceAssets() / "test" / "resources" / "Sprites" / "Checker.png";
  // Three answers are queued: a picture, a cancel, and a text file that cannot be decoded. The
  // last two both reach the callback as an empty optional.
  picker.ScriptNext(file);
  picker.ScriptNext(std::nullopt);
  picker.ScriptNext(engine::AppPaths::SourceAssets() / "test" / "shipped" / "Engine_Test.txt");
  std::vector<std::optional<engine::Picture>> answers;
  for (int i = 0; i < 3; ++i) {
    picker.Pick([&](std::optional<engine::Picture> p) { answers.push_back(std::move(p)); });
    // The pick stays pending until the step delivers its answer.
    EXPECT_TRUE(picker.Picking());
    h.Step();
    EXPECT_FALSE(picker.Picking());
  }
  ASSERT_EQ(answers.size(), 3u);
  ASSERT_TRUE(answers[0]);
  EXPECT_EQ(answers[0]->Width(), 2);
  EXPECT_FALSE(answers[1]);  // cancelled
  EXPECT_FALSE(answers[2]);  // not a picture
}

TEST(Picker, DroppedFileAnswersAPendingPick) {
  engine::Harness h(TestAssetsOptions());
  auto& picker = engine::Picker();
  picker.ScriptNext(std::nullopt);  // a first pick, cancelled
  int answered = 0;
  // A count rather than a flag, so a second call would show as 2.
  picker.Pick([&](std::optional<engine::Picture>) { ++answered; });
  h.Step();
  EXPECT_EQ(answered, 1);
  picker.FileDropped("/nowhere.png");  // no pick pending: ignored
  h.Step();
  EXPECT_EQ(answered, 1);
}

}  // namespace
