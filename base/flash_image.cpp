// TFlash_Image and TFlash_Text.

#include "base/flash_image.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/helper_settings.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/layout_fields.h"
#include "engine/text.h"

namespace {
// Whole hundredths of the period elapsed, modulo 100.
int Hundredths(double periods) {
  // Converting an infinite or NaN value to an integer is undefined, so such input counts as the
  // start of a period.
  if (!std::isfinite(periods)) return 0;
  // 2.75 periods give 275 and then 75.
  return static_cast<int>(static_cast<int64_t>(periods * 100) % 100);
}

// Switched on first, so that an element never shown before has found its part. With
// reduced motion it shows steadily instead of blinking.
template <class Flash>
void Show_Flash(Flash& flash, bool flag, bool& action_flag, double& shown_at) {
  flash.Object().SetActive(true);
  action_flag = flag && !THelper::Reduce_Motion();
  shown_at = engine::Time().real_time;
  if (auto* element = flash.Element(); !action_flag && element) element->color.a = 1;
}

// The alpha of a blinking element at `periods` blink periods, or none once it has drawn
// the eye long enough: shown and left alone that long, it stays steady (and the game
// can rest) until the next input.
std::optional<float> Blink_Alpha(double periods, double shown_at) {
  engine::Engine& game = engine::Engine::Current();
  const double quiet = std::min(game.SecondsSinceInput(), game.Time().real_time - shown_at);
  if (quiet >= TFlash_Image::Blink_Seconds) return std::nullopt;
  return Flash_Alpha(Hundredths(periods));
}
}  // namespace

// The fade is linear: 80 gives 1, 90 gives 0.5 and 99 gives 0.05, so alpha never quite reaches 0
// before the next period.
float Flash_Alpha(int c) { return c <= 80 ? 1.0f : static_cast<float>(100 - c) / 20.0f; }

void TFlash_Image::OnCreate() { Self_Image = Object().GetComponent<engine::Image>(); }
void TFlash_Image::Show(bool _flag) { Show_Flash(*this, _flag, FAction_Flag, Shown_At); }
void TFlash_Image::Hide() { Object().SetActive(false); }
engine::Color TFlash_Image::color() const { return Self_Image ? Self_Image->color : engine::Color{}; }

void TFlash_Image::OnFrame() {
  if (!FAction_Flag || !Self_Image) return;
  Self_Image->color.a = Blink_Alpha(engine::Time().game_time, Shown_At).value_or(1.0f);
}

void TFlash_Text::Configure(const engine::LayoutFields& fields) {
  Flash_Time = fields.Float("Flash_Time", Flash_Time);
}

void TFlash_Text::OnCreate() { Self_Text = Object().GetComponent<engine::Text>(); }
void TFlash_Text::Show(bool _flag) { Show_Flash(*this, _flag, FAction_Flag, Shown_At); }
void TFlash_Text::Hiden() { Object().SetActive(false); }
engine::Color TFlash_Text::color() const { return Self_Text ? Self_Text->color : engine::Color{}; }

void TFlash_Text::OnFrame() {
  if (!FAction_Flag || !Self_Text) return;
  const double period = Flash_Time > 0 ? Flash_Time : 1.0;
  Self_Text->color.a = Blink_Alpha(engine::Time().game_time / period, Shown_At).value_or(1.0f);
}
