// THelper's advertising glue: banner removal, the notch, the strip's height, and the
// calls on the engine's advertising layer.

#include <cmath>
#include <limits>

#include "base/helper_ads.h"
#include "base/helper_format.h"
#include "base/message_toast.h"
#include "base/text_datas.h"
#include "engine/ad_service.h"
#include "engine/device_info.h"
#include "engine/engine.h"

namespace {
constexpr int kNo_Video_Text = 130;  // "No video is available right now..."
}  // namespace

// Keeps the banner-removal, banner and notch state, turns it into the height of the free strip,
// and passes advert requests on to the engine's ad service. The removal holds with the permanent
// flag or while the clock is still before the stored time. Showing or hiding the banner sets the
// flag that AD_Height reads on its next call, so the height follows the request and not what is
// really on screen. Reward_For_Video tries the rewarded video first and falls back to an
// interstitial.
bool THelper::Remove_AD_Flag() { return Remove_AD_Flag0 || UnixTimeNow() < Remove_AD_Time; }

bool THelper::Have_Notch_For(std::string_view model) {
  return model.starts_with("iPhone10") || model.starts_with("iPhone11");
}

bool THelper::Have_Notch() {
  if (FNotch_Flag < 0) FNotch_Flag = Have_Notch_For(engine::Device().Model()) ? 1 : 0;
  return FNotch_Flag == 1;
}

bool THelper::Banner_Configured() { return !ADMOB_BANNERS_AD_UNIT_ID.empty() || !Ad_Settings.banner_unit_id.empty(); }

int THelper::AD_Height() {
  const bool banner = !Remove_AD_Flag() && !Development_Environment && Show_AdMob_Banner_Flag && Banner_Configured();
  const engine::DeviceInfo& device = engine::Device();
  // The formula reads the screen as 800 units wide; on a screen wider than the design
  // shape the units are larger, as if the screen were this many pixels wide.
  engine::Engine* current = engine::Engine::CurrentOrNull();
  const int width = current ? static_cast<int>(std::lround(800 * current->Scene().PixelsPerUnit())) : device.ScreenWidth();
  return AD_Height_For(Have_Notch(), banner, device.ScreenDpi(), width);
}

int THelper::AD_Height_For(bool notch, bool banner_counts, float screen_dpi, int screen_width) {
  float a = notch ? 50.0f : 0.0f;
  if (banner_counts) a += 52.0f;
  if (a == 0.0f || screen_width <= 0 || !std::isfinite(screen_dpi)) return 0;
  // From dp to pixels at the screen's density, then to UI units: a banner alone at 320 dpi on 1080
  // pixels gives 52 * 2 * 800 / 1080 = 77.04, so 77.
  const float units = a * (screen_dpi / 160.0f) * 800.0f / static_cast<float>(screen_width);
  // nearbyint rounds half to even in the default rounding mode.
  const double rounded = std::nearbyint(static_cast<double>(units));
  // Compared as doubles before the cast, because converting an out-of-range value to int is
  // undefined.
  if (rounded >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (rounded <= 0) return 0;
  return static_cast<int>(rounded);
}

void THelper::Init_Admob_InterstitialAd() {
  ADMOB_BANNERS_AD_UNIT_ID = Ad_Settings.banner_unit_id;
  ADMOB_INTERSTISIALS_AD_UNIT_ID = Ad_Settings.interstitial_unit_id;
  ADMOB_REWARDEDVIDEO_UNIT_ID = Ad_Settings.rewarded_unit_id;
  engine::AdService& ads = engine::Ads();
  // Personalised adverts only where the deployment allows it without asking.
  if (!ads.Consent().has_value()) ads.SetConsent(Ad_Settings.personalised_by_default);
  ads.Initialize();
}

void THelper::Show_AdMob_Banner() {
  Show_AdMob_Banner_Flag = true;
  engine::AdService& ads = engine::Ads();
  if (ads.script.banner_available) ads.ShowBanner();
}

void THelper::Hide_AdMob_Banner() {
  Show_AdMob_Banner_Flag = false;
  engine::Ads().HideBanner();
}

void THelper::Show_Admob_InterstitialAd(std::function<void()> _callBack) {
  engine::AdService& ads = engine::Ads();
  if (!ads.InterstitialReady()) return;
  ads.ShowInterstitial(std::move(_callBack));
}

bool THelper::Show_Reward_Video(std::function<void()> grant) {
  engine::AdService& ads = engine::Ads();
  if (!ads.RewardedReady(engine::kRewardedPlacement)) return false;
  ads.ShowRewarded(engine::kRewardedPlacement, [grant = std::move(grant)](engine::AdResult result) {
    if (result == engine::AdResult::Finished && grant) grant();
  });
  return true;
}

bool THelper::Reward_For_Video(std::function<void()> grant) {
  if (Show_Reward_Video(grant)) return true;
  if (engine::Ads().InterstitialReady()) {
    Show_Admob_InterstitialAd(std::move(grant));
    return true;
  }
  // The offer was made; leaving it with no answer would look like a broken button.
  TMessage_Toast::Add_Toast(TText_Datas::Instance().Get_Menu_Text(kNo_Video_Text), nullptr, 3);
  return false;
}
