// THelper's stored settings: audio switches and volumes, frame rate, device id.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "base/helper_settings.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/preferences.h"
#include "engine/protected_storage.h"
#include "common/debug_log.h"
#include "common/state_reset.h"

namespace {

// The id of this run when protected storage would not keep it.
std::string& Unkept_Device_Id() {
  static std::string id;
  return id;
}
const quellor::StateReset kUnkept_Device_Id_Reset("THelper device id", [] { Unkept_Device_Id().clear(); });

// Reads a flag, storing 1 first when it is missing.
bool ReadFlag(const char* key) {
  engine::Preferences& prefs = engine::Prefs();
  // The default is written as well as returned, so the key exists from the first read on.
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
// Switching music off gives 0 but leaves the stored slider value alone, so switching it on again
// brings the old volume back.
float THelper::Music_Volume() { return Music_Flag() ? Music_Silder_Volume() : 0; }

bool THelper::Sound_Flag() { return ReadFlag("Sound_Flag"); }
void THelper::Set_Sound_Flag(bool value) { engine::Prefs().SetInt("Sound_Flag", value ? 1 : 0); }
float THelper::Sound_Silder_Volume() { return ReadVolume("Sound_Volume"); }
void THelper::Set_Sound_Silder_Volume(float value) { engine::Prefs().SetFloat("Sound_Volume", value); }
float THelper::Sound_Volume() { return Sound_Flag() ? Sound_Silder_Volume() : 0; }

float THelper::soundVolume() {
  // Read from the preferences once and then kept, so a later change of the "Sound" key has no
  // effect while mLoaded stays set. Unlike the volumes above, a missing key counts as 1 without
  // being stored.
  if (!mLoaded) {
    mGlobalVolume = engine::Prefs().GetFloat("Sound", 1);
    mLoaded = true;
  }
  return mGlobalVolume;
}

void THelper::Set_Screen_FrameRate(int value) {
  // Limited before it is stored: 10 becomes 15 and 120 becomes 60.
  const int rate = std::clamp(value, 15, 60);
  engine::Prefs().SetInt("Screen_FrameRate", rate);
  engine::Clock& clock = engine::Time();
  clock.vsync = false;
  clock.target_frame_rate = rate;
}

// With nothing stored, the clock's current target is the answer, and it is not written back.
int THelper::Screen_FrameRate() { return engine::Prefs().GetInt("Screen_FrameRate", engine::Time().target_frame_rate); }

std::string THelper::Get_Device_ID() {
  engine::Engine& engine = engine::Engine::Current();
  engine::ProtectedStorage& secrets = engine.Secrets();
  // A keyring is the user's, not the folder's: the folder goes into its key.
  const std::string key = secrets.Kind() == "file"
                              ? std::string("Device_Id")
                              : "Device_Id:" + std::filesystem::absolute(engine.Paths().data).lexically_normal().string();
  if (auto id = secrets.Get(key); id && !id->empty()) return *id;
  if (!Unkept_Device_Id().empty()) return Unkept_Device_Id();
  // Every login stores the login name (empty for a guest): its preference is the mark
  // of an install that logged in with the old id.
  std::string id = engine.Prefs().HasKey("Login_Name") ? engine.Device().Identifier() : std::string();
  if (id.empty()) {
    std::random_device random;
    for (int i = 0; i < 4; ++i) {
      char part[9];
      std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
      id += part;
    }
  }
  if (!secrets.Set(key, id)) {
    quellor::DebugLog("Device id: it could not be kept; the next start logs in as a new player");
    Unkept_Device_Id() = id;
  }
  return id;
}
