#pragma once
// THelper's stored settings: audio switches and volumes, the frame rate, the device id.
// Each is a stored preference, written the moment it changes.

#include <string>

#include "common/state_reset.h"

namespace THelper {

// Flags and slider positions; a missing flag or volume reads (and is stored as) 1.
bool Music_Flag();
void Set_Music_Flag(bool value);
float Music_Silder_Volume();
void Set_Music_Silder_Volume(float value);
// The slider's volume while music is on, else 0.
float Music_Volume();
bool Sound_Flag();
void Set_Sound_Flag(bool value);
float Sound_Silder_Volume();
void Set_Sound_Silder_Volume(float value);
float Sound_Volume();
// The global factor of every effect, "Sound" (default 1), read once per run.
float soundVolume();
inline float mGlobalVolume = 1;
inline bool mLoaded = false;
// Back to the start of a run; registered beside the fields, so every file that uses
// them carries the registration (common/state_reset.h).
inline const quellor::StateReset Settings_State_Reset("THelper settings", [] {
  mGlobalVolume = 1;
  mLoaded = false;
});
// Clamped to 15..60, stored, and applied with vertical sync off.
void Set_Screen_FrameRate(int value);
int Screen_FrameRate();
// The install's identifier for the login request: 128 random bits (32 hex digits)
// made at the first start and kept in the data folder's protected storage, so two
// data folders, or two users of one machine, are two players. An install that logged
// in before it was kept (its stored login exists) keeps the id it used then, the
// device's identifier (on a desktop, the first Ethernet interface's hardware address).
std::string Get_Device_ID();

}  // namespace THelper
