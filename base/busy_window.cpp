// The busy window and busy image.

#include "base/busy_window.h"

#include <string>

#include "engine/image.h"

TLoading_Images Find_Loading_Images(TSetup& s) {
  TLoading_Images images{};
  for (size_t i = 0; i < images.size(); ++i) images[i] = s.Child<engine::Image>("Loading_Image" + std::to_string(i));
  return images;
}

void Spin_Loading_Images(const TLoading_Images& images, double running_time) {
  // At 1.5 s a is 18, so i = 0 paints image 6 black and i = 11 paints image 5 the brightest, 11/12
  // of the way to white. The running time must not be negative, since the remainder serves as an
  // array index.
  const auto a = static_cast<int64_t>(running_time * 12);
  for (int64_t i = 0; i < 12; ++i) {
    engine::Image* image = images[static_cast<size_t>((a + i) % 12)];
    if (image) image->color = engine::Lerp(engine::Color::Black(), engine::Color::White(), static_cast<float>(i) / 12);
  }
}

void TBusy_Window::Show() {
  // Both conditions count: a window that is active but not yet set up still has to go through
  // Prepare().
  if (Object().ActiveSelf() && Ready()) return;
  if (!Prepare()) return;
  Object().Rect().Stretch({0, 0}, {0, 0});
  Object().Rect().anchored_position = {0, 0};
  Object().SetActive(true);
  Object().BringToFront();
}

void TBusy_Window::Hide() { Object().SetActive(false); }

void TBusy_Window::OnFrame() {
  // Until Setup has looked the images up there is nothing to spin.
  if (Ready()) Spin_Loading_Images(Loading_Image_ary, engine::Time().game_time);
}

void TBusy_Image::Show() {
  Object().BringToFront();
  Object().SetActive(true);
}

void TBusy_Image::Hide() { Object().SetActive(false); }

void TBusy_Image::OnFrame() {
  if (Ready()) Spin_Loading_Images(Loading_Image_ary, engine::Time().game_time);
}
