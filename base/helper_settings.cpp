// THelper's stored settings: audio switches and volumes, frame rate, device id.

#include <algorithm>

#include "base/helper_settings.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/preferences.h"

namespace {

// Reads a flag, storing 1 first when it is missing.
bool ReadFlag(const char* key) {
  engine::Preferences& prefs = engine::Prefs();
  if (!prefs.HasKey(key)) prefs.SetInt(key, 1);
  return prefs.GetInt(key, 1) != 0;
}

float ReadVolume(const char* key) {
  engine::Preferences& prefs = engine::Prefs();
  if (!prefs.HasKey(key)) prefs.SetFloat(key, 1);
  return prefs.GetFloat(key, 1);
}

}  // namespace

bool THelper::Music_Flag() { return ReadFlag("Music_Flag"); }
void THelper::Set_Music_Flag(bool value) { engine::Prefs().SetInt("Music_Flag", value ? 1 : 0); }
float THelper::Music_Silder_Volume() { return ReadVolume("Music_Volume"); }
void THelper::Set_Music_Silder_Volume(float value) { engine::Prefs().SetFloat("Music_Volume", value); }
float THelper::Music_Volume() { return Music_Flag() ? Music_Silder_Volume() : 0; }

bool THelper::Reduce_Motion() { return engine::Prefs().GetInt("Reduce_Motion", 0) == 1; }
void THelper::Set_Reduce_Motion(bool value) { engine::Prefs().SetInt("Reduce_Motion", value ? 1 : 0); }

int THelper::Text_Size() {
  const int percent = engine::Prefs().GetInt("Text_Size", 100);
  return percent == 125 || percent == 150 ? percent : 100;
}
void THelper::Set_Text_Size(int percent) {
  engine::Prefs().SetInt("Text_Size", percent);
  Apply_Text_Size();
}
void THelper::Apply_Text_Size() {
  engine::Engine::Current().SetTextScale(static_cast<float>(Text_Size()) / 100.0f);
}

bool THelper::Sound_Flag() { return ReadFlag("Sound_Flag"); }
void THelper::Set_Sound_Flag(bool value) { engine::Prefs().SetInt("Sound_Flag", value ? 1 : 0); }
float THelper::Sound_Silder_Volume() { return ReadVolume("Sound_Volume"); }
void THelper::Set_Sound_Silder_Volume(float value) { engine::Prefs().SetFloat("Sound_Volume", value); }
float THelper::Sound_Volume() { return Sound_Flag() ? Sound_Silder_Volume() : 0; }

float THelper::soundVolume() {
  if (!mLoaded) {
    mGlobalVolume = engine::Prefs().GetFloat("Sound", 1);
    mLoaded = true;
  }
  return mGlobalVolume;
}

void THelper::Set_Screen_FrameRate(int value) {
  const int rate = std::clamp(value, 15, 60);
  engine::Prefs().SetInt("Screen_FrameRate", rate);
  engine::Clock& clock = engine::Time();
  clock.vsync = false;
  clock.target_frame_rate = rate;
}

int THelper::Screen_FrameRate() { return engine::Prefs().GetInt("Screen_FrameRate", engine::Time().target_frame_rate); }

std::string THelper::Get_Device_ID() { return engine::Device().Identifier(); }
