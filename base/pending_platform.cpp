// Until the engine's sound model and device facts are merged: effects and music stay
// silent and the device reports no notch.

#include "base/helper.h"

void THelper::PlaySound(const engine::AudioClipRef&) {}
void THelper::PlaySound(const engine::AudioClipRef&, float) {}
void THelper::PauseMusic() {}
void THelper::UnpauseMusic() {}

bool THelper::Have_Notch() {
  if (FNotch_Flag < 0) FNotch_Flag = 0;
  return FNotch_Flag == 1;
}
