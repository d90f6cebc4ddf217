#pragma once
// A swap of windows hidden by the screen's cover: it fades in over a quarter of a
// second, the swap runs while the screen is dark, and the cover lifts again.

#include <functional>

#include "base/fader_image.h"

inline constexpr float kSwap_Fade = 0.25f;

inline void Swap_Under_Cover(std::function<void()> swap) {
  TFader_Image* fader = TFader_Image::Instance();
  if (!fader) {
    swap();
    return;
  }
  fader->FaderIn(kSwap_Fade, [swap = std::move(swap)] {
    swap();
    if (TFader_Image* cover = TFader_Image::Instance()) cover->FaderOut(kSwap_Fade, nullptr);
  });
}
