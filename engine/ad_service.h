#pragma once
// The advertising stand-in: banner show and hide, interstitials with a close callback,
// rewarded videos for the placement "rewardedVideo" with the result Finished, Skipped
// or Failed, and the consent setting. On desktops an advert is a full-screen card (the
// root object "Advert_Card") counting down card_seconds: "Advert_Skip_Button" skips a
// video at once, "Advert_Close_Button" appears when the count reaches 0 and closes it.
// While a card is up it holds the keys (the back key skips or closes the advert, not
// the screen below). Tests script it: availability, and with show_card off the result of the next advert
// arrives in the next frame without a card.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ref.h"

namespace engine {

class GameObject;

enum class AdResult { Finished, Skipped, Failed };

inline constexpr std::string_view kRewardedPlacement = "rewardedVideo";

class AdService {
 public:
  struct Script {
    bool banner_available = true;
    bool interstitial_ready = true;
    bool rewarded_ready = true;
    bool show_card = true;
    AdResult result = AdResult::Finished;  // of scripted adverts (show_card off)
  };
  Script script;
  float card_seconds = 5;

  void Initialize() { initialized_ = true; }
  bool Initialized() const { return initialized_; }
  void SetConsent(bool personalised) { consent_ = personalised; }
  std::optional<bool> Consent() const { return consent_; }

  // Shown only while one is available (script.banner_available).
  void ShowBanner() { banner_ = script.banner_available; }
  void HideBanner() { banner_ = false; }
  bool BannerShown() const { return banner_; }

  bool InterstitialReady() const { return initialized_ && script.interstitial_ready && !CardShown(); }
  // Nothing happens (closed never runs) when none is ready.
  void ShowInterstitial(std::function<void()> closed);
  bool RewardedReady(std::string_view placement) const;
  // done runs once, on the main thread; Failed when the placement is not ready.
  void ShowRewarded(std::string_view placement, std::function<void(AdResult)> done);
  bool CardShown() const { return card_.Get() != nullptr; }

 private:
  void OpenCard(bool rewarded, std::function<void(AdResult)> done);

  bool initialized_ = false, banner_ = false;
  std::optional<bool> consent_;
  Ref<GameObject> card_;
};

}  // namespace engine
