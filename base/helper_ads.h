#pragma once
// THelper's advertising glue: banner removal, the notch, the height of the strip every
// full-screen window leaves free, and the calls on the engine's advertising layer.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/state_reset.h"

// The ad network's unit identifiers and consent default: deployment settings.
struct TAd_Settings {
  std::string banner_unit_id, interstitial_unit_id, rewarded_unit_id;
  // Whether adverts may be personalised when the player has not been asked yet.
  bool personalised_by_default = false;
};

namespace THelper {

// The account has the banner removed for good / until this Unix time.
inline bool Remove_AD_Flag0 = false;
inline int64_t Remove_AD_Time = 0;
// -1 not known yet, 0 no, 1 yes.
inline int FNotch_Flag = -1;
inline bool Show_AdMob_Banner_Flag = false;
// Set where the banner never shows (a developer's run); the strip then leaves no room.
inline bool Development_Environment = false;

// The ad network's unit identifiers (settings; the app fills Ad_Settings from its
// settings file, Init_Admob_InterstitialAd copies them here).
inline TAd_Settings Ad_Settings;
inline std::string ADMOB_BANNERS_AD_UNIT_ID;
inline std::string ADMOB_INTERSTISIALS_AD_UNIT_ID;
inline std::string ADMOB_REWARDEDVIDEO_UNIT_ID;
// Back to the start of a run (common/state_reset.h).
inline const quellor::StateReset Ads_State_Reset("THelper ads", [] {
  Remove_AD_Flag0 = false;
  Remove_AD_Time = 0;
  FNotch_Flag = -1;
  Show_AdMob_Banner_Flag = false;
  Development_Environment = false;
  Ad_Settings = {};
  ADMOB_BANNERS_AD_UNIT_ID.clear();
  ADMOB_INTERSTISIALS_AD_UNIT_ID.clear();
  ADMOB_REWARDEDVIDEO_UNIT_ID.clear();
});

bool Remove_AD_Flag();
bool Have_Notch();
// Models whose screens have a notch.
bool Have_Notch_For(std::string_view model);
// Whether the deployment has a banner unit: without one no banner can ever show, so
// its room is not kept (a desktop build without an advert network has no dead strip).
bool Banner_Configured();
// Height in UI units of the strip every full-screen window leaves free at the top.
int AD_Height();
// The figure itself: 50 dp for a notch, 52 dp more while a banner counts, in the
// 800-unit UI space, rounded half to even.
int AD_Height_For(bool notch, bool banner_counts, float screen_dpi, int screen_width);

void Init_Admob_InterstitialAd();
void Show_AdMob_Banner();
void Hide_AdMob_Banner();
// Shows an interstitial when one is ready; _callBack runs when it has been closed.
// Otherwise nothing happens and _callBack never runs.
void Show_Admob_InterstitialAd(std::function<void()> _callBack);
// The reward for watching: the rewarded video when it is ready (granted only when it
// was watched to the end), else an interstitial (granted when it closes). With
// neither, a toast says that no video is available now, and false is returned.
bool Reward_For_Video(std::function<void()> grant);
// The rewarded video alone; false (and nothing shown) when it is not ready.
bool Show_Reward_Video(std::function<void()> grant);

}  // namespace THelper
