// TAD_Image.

#include "base/ad_image.h"

#include "base/helper_ads.h"

void TAD_Image::Lay_Out(int height) {
  auto& rect = Object().Rect();
  // Both anchors lie on the parent's top edge, so the strip spans its full width and hangs down:
  // height 50 gives vertical offsets from -50 to 0.
  rect.SetAnchors({0, 1}, {1, 1});
  rect.SetOffsetMax({0, 0});
  rect.SetOffsetMin({0, -static_cast<float>(height)});
}

void TAD_Image::Show() {
  if (THelper::Remove_AD_Flag()) {
    Hide();
    return;
  }
  if (!Prepare()) return;
  THelper::Show_AdMob_Banner();
  Object().SetActive(true);
  Lay_Out(THelper::AD_Height());
  Object().BringToFront();
}

void TAD_Image::Hide() {
  // Read before Hide_AdMob_Banner() below, so the room measured is that of the state being left.
  const int height = THelper::AD_Height();  // with the banner flag as it was
  if (height != 0) {
    Object().SetActive(true);
    Lay_Out(height);
  } else {
    Object().SetActive(false);
  }
  THelper::Hide_AdMob_Banner();
}

void TAD_Image::Off() {
  if (TAD_Image* strip = Instance()) strip->Hide();
}
