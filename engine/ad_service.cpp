/*
 * Runs adverts and hands their outcome to a callback. ShowInterstitial and ShowRewarded check
 * readiness, wrap the caller's callback and pass it to OpenCard, which either posts the scripted
 * result as a task or builds an AdvertCard. The card counts down in OnFrame, and its buttons and
 * the back key all finish through End. While card_ refers to a live card, both readiness checks
 * fail, so adverts do not overlap.
 */
#include "engine/ad_service.h"

#include <cmath>

#include "engine/button.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/task_runner.h"
#include "engine/text.h"

namespace engine {
namespace {

// The desktop advert: counts down, then offers closing; a video may be skipped.
class AdvertCard : public Behaviour {
 public:
  AdvertCard(bool rewarded, float seconds, std::function<void(AdResult)> done)
      : rewarded_(rewarded), left_(seconds), done_(std::move(done)) {}

  void Build() {
    GameObject& o = Object();
    o.SetCanvas(true);
    o.SetSurvivesSceneChange(true);
    auto& backdrop = o.AddComponent<Image>();
    backdrop.color = {0, 0, 0, 0.92f};
    World& w = o.Scene();
    GameObject& label = w.CreateObject("Advert_Text", &o);
    label.Rect().size_delta = {700, 200};
    auto& text = label.AddComponent<Text>();
    text.font_size = 48;
    text.SetText(rewarded_ ? "Advert video" : "Advert");
    GameObject& count = w.CreateObject("Advert_Countdown_Text", &o);
    count.Rect().anchored_position = {0, -150};
    count.Rect().size_delta = {300, 80};
    countdown_ = &count.AddComponent<Text>();
    close_ = &MakeButton("Advert_Close_Button", "Close", {250, 500}, [this] { End(AdResult::Finished); });
    close_->SetActive(false);
    if (rewarded_) MakeButton("Advert_Skip_Button", "Skip", {-250, 500}, [this] { End(AdResult::Skipped); });
    UpdateCountdown();
    // The screens underneath must not react to the back key meant for the advert.
    Input().CaptureKeys(*this);
  }

 protected:
  void OnFrame() override {
    if (left_ > 0) {
      // Clamping makes the last step land on exactly 0, which the comparisons with 0 here and in
      // OnBack rely on; the close button appears in that same frame.
      left_ = std::max(0.0f, left_ - Time().unscaled_frame_time);
      UpdateCountdown();
      if (left_ == 0) close_->SetActive(true);
    }
  }

  // The back key skips a video, closes a card whose time is up, and is kept from the
  // screens below in any case.
  bool OnBack() override {
    // With time left on an advert that is not rewarded, neither branch applies: the key is
    // swallowed and the card stays.
    if (rewarded_ && left_ > 0) End(AdResult::Skipped);
    else if (left_ == 0) End(AdResult::Finished);
    return true;
  }

 private:
  GameObject& MakeButton(const char* name, const char* label, Vec2 at, std::function<void()> press) {
    World& w = Object().Scene();
    GameObject& b = w.CreateObject(name, &Object());
    b.Rect().anchored_position = at;
    b.Rect().size_delta = {220, 90};
    b.AddComponent<Image>().color = {0.3f, 0.3f, 0.3f, 1};
    b.AddComponent<Button>().AddClickListener(std::move(press));
    GameObject& t = w.CreateObject(std::string(name) + "_Text", &b);
    t.Rect().Stretch();
    t.AddComponent<Text>().SetText(label);
    return b;
  }

  void UpdateCountdown() {
    // Rounding up keeps the last second visible: 4.2 s left shows 5, 0.3 s shows 1, and 0 shows
    // nothing.
    countdown_->SetText(left_ > 0 ? std::to_string(static_cast<int>(std::ceil(left_))) : "");
  }

  void End(AdResult result) {
    if (ended_) return;
    // The card outlives this call until the frame ends, so a second click or back key can still
    // arrive; the flag keeps the callback to one run and the first result stands.
    ended_ = true;
    Object().Destroy();  // the keys are free again once it is gone, after this frame
    auto done = std::move(done_);
    if (done) done(result);
  }

  bool rewarded_;
  float left_;
  std::function<void(AdResult)> done_;
  Text* countdown_ = nullptr;
  GameObject* close_ = nullptr;
  bool ended_ = false;
};

}  // namespace

void AdService::OpenCard(bool rewarded, std::function<void(AdResult)> done) {
  if (!script.show_card) {
    // The result is copied now, so changing the script before the task runs does not alter this
    // advert. The task calls done unchecked because both callers pass a wrapper that is never
    // empty and tests the inner callback itself.
    AdResult result = script.result;
    Tasks().Post([done = std::move(done), result] { done(result); });
    return;
  }
  GameObject& o = Scene().CreateObject("Advert_Card");
  auto& card = o.AddComponent<AdvertCard>(rewarded, card_seconds, std::move(done));
  // Build comes after AddComponent because it hangs the texts and buttons on the object the card
  // is attached to.
  card.Build();
  card_ = &o;
}

void AdService::ShowInterstitial(std::function<void()> closed) {
  if (!InterstitialReady()) return;
  OpenCard(false, [closed = std::move(closed)](AdResult) { if (closed) closed(); });
}

bool AdService::RewardedReady(std::string_view placement) const {
  return initialized_ && placement == kRewardedPlacement && script.rewarded_ready && !CardShown();
}

void AdService::ShowRewarded(std::string_view placement, std::function<void(AdResult)> done) {
  if (!RewardedReady(placement)) {
    // Failure is posted too, so the caller gets its answer from a task, as with a scripted result,
    // and not from inside this call.
    Tasks().Post([done = std::move(done)] { if (done) done(AdResult::Failed); });
    return;
  }
  OpenCard(true, [done = std::move(done)](AdResult r) { if (done) done(r); });
}

}  // namespace engine
