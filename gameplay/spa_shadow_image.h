#pragma once
// TSPaShadow_Image: a small tile's shadow on the challenger's board; it marks the
// opponent's starting shape and fades out when the opponent has won. The board's own
// shadow at the small board's positions.

#include "gameplay/pa_shadow_image.h"

class TSPaShadow_Image : public TPaShadow_Image {
 public:
  void Show(int _idx_x, int _idx_y);
};
