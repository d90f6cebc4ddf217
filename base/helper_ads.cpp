// THelper's advertising glue: banner removal, the notch and the strip's height.

#include <cmath>
#include <limits>

#include "base/helper.h"
#include "engine/engine.h"

bool THelper::Remove_AD_Flag() { return Remove_AD_Flag0 || UnixTimeNow() < Remove_AD_Time; }

bool THelper::Have_Notch_For(std::string_view model) {
  return model.starts_with("iPhone10") || model.starts_with("iPhone11");
}

int THelper::AD_Height() {
  const bool banner = !Remove_AD_Flag() && !Development_Environment && Show_AdMob_Banner_Flag;
  engine::Engine& current = engine::Engine::Current();
  return AD_Height_For(Have_Notch(), banner, current.Options().screen_dpi, current.ScreenWidth());
}

int THelper::AD_Height_For(bool notch, bool banner_counts, float screen_dpi, int screen_width) {
  float a = notch ? 50.0f : 0.0f;
  if (banner_counts) a += 52.0f;
  if (a == 0.0f || screen_width <= 0 || !std::isfinite(screen_dpi)) return 0;
  const float units = a * (screen_dpi / 160.0f) * 800.0f / static_cast<float>(screen_width);
  // nearbyint rounds half to even in the default rounding mode.
  const double rounded = std::nearbyint(static_cast<double>(units));
  if (rounded >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (rounded <= 0) return 0;
  return static_cast<int>(rounded);
}
