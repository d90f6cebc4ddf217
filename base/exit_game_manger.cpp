// TExitGame_Manger and TFPSDisplay.

#include "base/exit_game_manger.h"

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>

#include <cmath>
#include <cstdio>

#include "base/helper_scene.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/text.h"

void TExitGame_Manger::OnFirstFrame() { THelper::Exit(); }

// A zero or negative time shows 0 FPS rather than dividing by it. For example, 0.02 s and 3145728
// bytes give "50 FPS 3.00Mb".
std::string TFPSDisplay::Format(float delta_time, double allocated_bytes) {
  const double fps = delta_time > 0 ? 1.0 / delta_time : 0.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f FPS %.2fMb", fps, allocated_bytes / (1024.0 * 1024.0));
  return buf;
}

double TFPSDisplay::Allocated_Bytes() {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator keeps its own books.
  return static_cast<double>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<double>(engine::DeviceInfo::AllocatedBytes());
#endif
}

// Only the look is set here; place, size and text follow in OnUiPass, since they depend on the
// current screen.
void TFPSDisplay::OnCreate() {
  engine::GameObject& label = Object().Scene().CreateObject("FPS_Text", &Object());
  FLabel = &label.AddComponent<engine::Text>();
  FLabel->color = engine::Color{1, 1, 0, 1};
  FLabel->alignment = engine::TextAlign::UpperLeft;
  FLabel->rich_text = false;
  FLabel->wrap = false;
}

// Moves a tenth of the way to the newest frame time. From the initial 0, steady 0.02 s frames give
// 0.002 first, so the display starts near 500 FPS and settles towards 50.
void TFPSDisplay::OnFrame() { deltaTime += (engine::Time().unscaled_frame_time - deltaTime) * 0.1f; }

void TFPSDisplay::OnUiPass() {
  if (!FLabel) return;
  engine::Engine& current = engine::Engine::Current();
  const int width = current.ScreenWidth(), height = current.ScreenHeight();
  if (width <= 0) return;
  // Pixel sizes of the screen, in the UI's reference units.
  const float units_per_pixel = 1 / current.Scene().PixelsPerUnit();
  auto& rect = FLabel->Object().Rect();
  // Anchored to both top corners, so a size_delta width of 0 spans the parent and only the height
  // is given.
  rect.SetAnchors({0, 1}, {1, 1});
  rect.pivot = {0.5f, 1};
  rect.anchored_position = {0, 0};
  rect.size_delta = {0, static_cast<float>(height * 5 / 100) * units_per_pixel};
  // At a height of 1080 and 0.5 units per pixel, 27 pixels become 13.5 and round to 14; the floor
  // of 1 keeps a tiny screen from giving size 0.
  FLabel->font_size = std::max(1, static_cast<int>(std::lround(height * 5 / 200 * units_per_pixel)));
  FLabel->SetText(Format(deltaTime, Allocated_Bytes()));
  FLabel->Object().BringToFront();
}
