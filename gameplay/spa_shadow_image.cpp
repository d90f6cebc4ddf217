/*
 * Shows the shadow as the base class does, then sets its small-board position.
 */
#include "gameplay/spa_shadow_image.h"

#include "engine/rect_transform.h"
#include "gameplay/spa_image.h"

void TSPaShadow_Image::Show(int _idx_x, int _idx_y) {
  TPaShadow_Image::Show(_idx_x, _idx_y);
  Rect().anchored_position = ToSPa_Pos(_idx_x, _idx_y);
}
