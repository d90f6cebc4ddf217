// The banner strip's height, banner removal, the notch, the strip itself, interstitials
// and the reward for a video.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ad_image.h"
#include "base/message_toast.h"
#include "base/message_window.h"
#include "base/text_datas.h"
#include "base_scene.h"
#include "engine/ad_service.h"
#include "engine/device_info.h"

namespace {

class Ads : public BaseScene {
 protected:
  void SetUp() override {
    BaseScene::SetUp();
    THelper::Ad_Settings.banner_unit_id = "banner-unit";  // a deployment with an advert network
    ads().script.show_card = false;
    ads().Initialize();
  }
  engine::AdService& ads() { return h.GetEngine().Ads(); }
  TAD_Image* Strip() { return TAD_Image::Instance(); }
  // Reads the strip's laid-out rectangle, not AD_Height, so a test can tell whether the computed
  // height really reached the screen element.
  float StripHeight() { return Get("TAD_Image").Rect().Size().y; }
};

TEST_F(Ads, StripHeightForA1080PixelWide480DpiScreen) {
  THelper::Show_AdMob_Banner_Flag = true;
  EXPECT_EQ(THelper::AD_Height(), 116);
  THelper::Development_Environment = true;
  EXPECT_EQ(THelper::AD_Height(), 0) << "no banner in a developer's run";
}

// Without a banner unit no banner can show: its room is not kept.
TEST_F(Ads, NoBannerUnitKeepsNoBannerRoom) {
  THelper::Ad_Settings.banner_unit_id.clear();
  THelper::Show_AdMob_Banner_Flag = true;
  EXPECT_EQ(THelper::AD_Height(), 0);
  // Show followed by Hide normally leaves the strip standing to hold the banner's room; without a
  // unit there is no room to hold, so it has to end switched off.
  Strip()->Show();
  Strip()->Hide();
  EXPECT_FALSE(h.IsActive("TAD_Image")) << "a dark strip over nothing";
  THelper::Ad_Settings.banner_unit_id = "banner-unit";
  THelper::Show_AdMob_Banner_Flag = true;
  EXPECT_EQ(THelper::AD_Height(), 116) << "the same with a banner unit";
}

TEST_F(Ads, NoNotchAndBannerRemovedUsesTheFullScreen) {
  THelper::Show_AdMob_Banner_Flag = true;
  THelper::Remove_AD_Flag0 = true;
  EXPECT_EQ(THelper::AD_Height(), 0);
  TMessage_Window::Instance()->Show("x", "OK", nullptr, "", nullptr);
  // The window's top edge shows the effect: an offset of 0 from its anchor means that nothing was
  // taken off for a banner or a notch.
  EXPECT_FLOAT_EQ(Get("Message_Window").Rect().OffsetMax().y, 0);
}

TEST_F(Ads, BannerRemovalForGoodOrUntilATime) {
  struct Case {
    bool for_good;
    int64_t until_offset;  // seconds from now; 0 for none
    bool removed;
  };
  // The two ways of removal are joined by "or": a time that has run out does not undo the flag, as
  // in the last case, while a time alone counts until it passes.
  const std::vector<Case> cases = {
      {false, 0, false}, {true, 0, true}, {false, 3600, true}, {false, -3600, false}, {true, -3600, true}};
  for (const auto& c : cases) {
    THelper::Remove_AD_Flag0 = c.for_good;
    // An offset of 0 stores a plain 0, meaning no time at all, and not the present second. The
    // other offsets are an hour away, so a slow run cannot change the answer.
    THelper::Remove_AD_Time = c.until_offset ? THelper::UnixTimeNow() + c.until_offset : 0;
    EXPECT_EQ(THelper::Remove_AD_Flag(), c.removed) << c.for_good << " " << c.until_offset;
  }
}

TEST_F(Ads, NotchByModelNameComputedOnce) {
  // The name has to start with a known model: "XiPhone10" holds one further in and still counts as
  // no notch.
  const std::vector<std::pair<std::string, bool>> models = {
      {"iPhone11,2", true}, {"iPhone10,3", true}, {"iPhone12,1", false},
      {"XiPhone10", false}, {"Generic PC", false}, {"", false}};
  for (const auto& [model, notch] : models) EXPECT_EQ(THelper::Have_Notch_For(model), notch) << model;

  h.GetEngine().Device().SetModel("iPhone11,8");
  EXPECT_TRUE(THelper::Have_Notch());
  // This model would give false if it were asked afresh, so the true below can come only from the
  // kept answer.
  h.GetEngine().Device().SetModel("Generic PC");
  EXPECT_TRUE(THelper::Have_Notch()) << "kept from the first time";
  // At 480 dpi one dp is 480 / 160 = 3 pixels, so 50 dp are 150 pixels. The canvas maps 1080
  // pixels to 800 units: 150 * 800 / 1080 = 111.1, which becomes 111.
  EXPECT_EQ(THelper::AD_Height(), 111);  // the notch's 50 dp alone
}

TEST_F(Ads, StripShowsTheBannerAtTheTop) {
  ASSERT_NE(Strip(), nullptr);
  Strip()->Show();
  EXPECT_TRUE(THelper::Show_AdMob_Banner_Flag);
  EXPECT_TRUE(ads().BannerShown());
  EXPECT_TRUE(h.IsActive("TAD_Image"));
  const auto& rect = Get("TAD_Image").Rect();
  // Both anchors lie on the parent's top edge and span its width, so the vertical offsets are
  // distances from the top: 0 for the upper edge and -116 for the lower one.
  EXPECT_EQ(rect.anchor_min, (engine::Vec2{0, 1}));
  EXPECT_EQ(rect.anchor_max, (engine::Vec2{1, 1}));
  EXPECT_FLOAT_EQ(rect.OffsetMax().y, 0);
  EXPECT_FLOAT_EQ(rect.OffsetMin().y, -116);
  EXPECT_EQ(Get("TAD_Image").SiblingIndex(), static_cast<int>(Get("Canvas").ChildCount()) - 1);
}

TEST_F(Ads, HidingKeepsTheBannersRoomUntilShownOrHiddenAgain) {
  Strip()->Show();
  Strip()->Hide();
  EXPECT_FALSE(ads().BannerShown());
  EXPECT_FALSE(THelper::Show_AdMob_Banner_Flag);
  EXPECT_TRUE(h.IsActive("TAD_Image"));
  EXPECT_FLOAT_EQ(StripHeight(), 116);
  // Hide takes the banner away but leaves the strip active at its full height; Off looks at what
  // still needs room and, with neither banner nor notch, switches the strip off.
  TAD_Image::Off();
  EXPECT_FALSE(h.IsActive("TAD_Image")) << "no banner and no notch: no strip";
}

TEST_F(Ads, RemovedBannerIsNotShownAndOnlyTheNotchKeepsRoom) {
  THelper::Remove_AD_Time = THelper::UnixTimeNow() + 3600;
  Strip()->Show();
  EXPECT_FALSE(ads().BannerShown());
  EXPECT_FALSE(h.IsActive("TAD_Image"));

  // Sets the notch answer directly, without a model name. The strip then appears for the notch
  // alone, at 111 where a banner would make it 116.
  THelper::FNotch_Flag = 1;
  Strip()->Show();
  EXPECT_FALSE(ads().BannerShown());
  EXPECT_TRUE(h.IsActive("TAD_Image"));
  EXPECT_FLOAT_EQ(StripHeight(), 111);
}

TEST_F(Ads, StripAboveAWindowDoesNotTakeTheBackKey) {
  int cancelled = 0;
  TMessage_Window::Instance()->Show("Quit?", "OK", nullptr, "Cancel", [&] { ++cancelled; });
  Strip()->Show();
  // The test means something only with the strip in front of the window, so that order is asserted
  // before the key is pressed.
  ASSERT_GT(Get("TAD_Image").SiblingIndex(), Get("Message_Window").SiblingIndex());
  h.PressBack();
  EXPECT_EQ(cancelled, 1);
}

TEST_F(Ads, InterstitialCallbackRunsOnlyWhenOneWasShown) {
  int closed = 0;
  THelper::Show_Admob_InterstitialAd([&] { ++closed; });
  // The callback is looked for after frames have run, not straight after the call.
  h.Step(2);
  EXPECT_EQ(closed, 1);
  ads().script.interstitial_ready = false;
  THelper::Show_Admob_InterstitialAd([&] { ++closed; });
  h.Step(2);
  EXPECT_EQ(closed, 1);
}

TEST_F(Ads, RemovedBannerDoesNotStopInterstitials) {
  THelper::Remove_AD_Flag0 = true;
  int closed = 0;
  THelper::Show_Admob_InterstitialAd([&] { ++closed; });
  h.Step(2);
  EXPECT_EQ(closed, 1);
}

// Being offered and being granted are separate: a skipped or failed video was offered, so no toast
// appears, yet it grants 0. The granted count also catches a reward paid twice.
struct RewardCase {
  bool video_ready;
  engine::AdResult result;
  bool interstitial_ready;
  int granted;
  bool offered;  // something was shown; else a toast says no video is available
};

TEST_F(Ads, RewardOnlyForAFinishedVideoOrAClosedInterstitial) {
  const std::vector<RewardCase> cases = {
      {true, engine::AdResult::Finished, true, 1, true},
      {true, engine::AdResult::Skipped, true, 0, true},
      {true, engine::AdResult::Failed, true, 0, true},
      {false, engine::AdResult::Finished, true, 1, true},  // the interstitial stands in
      {false, engine::AdResult::Finished, false, 0, false},
  };
  const std::string no_video = TText_Datas::Instance().Get_Menu_Text(130);
  // An empty text could match an empty label, which would make the toast comparison below
  // worthless.
  ASSERT_FALSE(no_video.empty());
  for (const auto& c : cases) {
    ads().script.rewarded_ready = c.video_ready;
    ads().script.result = c.result;
    ads().script.interstitial_ready = c.interstitial_ready;
    // The cases share one scene, so the toast is put away before each of them.
    TMessage_Toast::Off();
    int granted = 0;
    EXPECT_EQ(THelper::Reward_For_Video([&] { ++granted; }), c.offered) << c.video_ready << c.interstitial_ready;
    h.Step(3);
    EXPECT_EQ(granted, c.granted) << c.video_ready << " " << static_cast<int>(c.result) << " "
                                  << c.interstitial_ready;
    // Compares two truth values, so it fails both when the toast is missing and when it shows
    // without need.
    EXPECT_EQ(h.TextOf("Message_Text") == no_video, !c.offered) << "the toast says no video is available";
  }
}

TEST_F(Ads, VideoAloneOffersNothingWhenNotReady) {
  ads().script.rewarded_ready = false;
  int granted = 0;
  // The scripted interstitial is ready unless a test says otherwise, yet it does not stand in
  // here; that replacement belongs to Reward_For_Video.
  EXPECT_FALSE(THelper::Show_Reward_Video([&] { ++granted; }));
  h.Step(3);
  EXPECT_EQ(granted, 0);
}

TEST_F(Ads, InitTakesTheSettingsAndRecordsNonPersonalisedConsentOnlyWhenUnset) {
  THelper::Ad_Settings.banner_unit_id = "banner-1";
  THelper::Ad_Settings.rewarded_unit_id = "video-1";
  THelper::Init_Admob_InterstitialAd();
  EXPECT_EQ(THelper::ADMOB_BANNERS_AD_UNIT_ID, "banner-1");
  EXPECT_EQ(THelper::ADMOB_REWARDEDVIDEO_UNIT_ID, "video-1");
  EXPECT_TRUE(ads().Initialized());
  EXPECT_EQ(ads().Consent(), std::optional<bool>(false));
  // The first call found no answer and stored false. With true stored by hand, the second call
  // must leave it alone, which shows that it writes only into an empty consent.
  ads().SetConsent(true);
  THelper::Init_Admob_InterstitialAd();
  EXPECT_EQ(ads().Consent(), std::optional<bool>(true)) << "the player's answer stands";
}

}  // namespace
