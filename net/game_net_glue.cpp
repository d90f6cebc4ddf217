/*
 * Passes each request straight on to the engine's preferences, the TGameData singleton or
 * THelper's static members. No copy is kept in these methods, so each read asks the owner of the
 * value again.
 */
#include "net/game_net_glue.h"

#include "base/game_data.h"
#include "base/helper_ads.h"
#include "base/helper_settings.h"
#include "engine/engine.h"

std::string TGame_Net_Glue::Get_Preference(const std::string& key, const std::string& fallback) {
  return engine::Prefs().GetString(key, fallback);
}

void TGame_Net_Glue::Set_Preference(const std::string& key, const std::string& value) {
  engine::Prefs().SetString(key, value);
}

std::string TGame_Net_Glue::Login_Name() { return TGameData::Instance().Login_Name(); }
void TGame_Net_Glue::Set_Login_Name(const std::string& name) { TGameData::Instance().Set_Login_Name(name); }
std::string TGame_Net_Glue::Login_Key() { return TGameData::Instance().Login_Key(); }
void TGame_Net_Glue::Set_Login_Key(const std::string& key) { TGameData::Instance().Set_Login_Key(key); }

std::string TGame_Net_Glue::Device_Id() { return THelper::Get_Device_ID(); }
std::string TGame_Net_Glue::Banners_Id() { return THelper::ADMOB_BANNERS_AD_UNIT_ID; }
std::string TGame_Net_Glue::Intersrisials_Id() { return THelper::ADMOB_INTERSTISIALS_AD_UNIT_ID; }

// Both parts are overwritten together, so the caller must pass the whole state: a call with false
// and a new time also clears an earlier removal for good.
void TGame_Net_Glue::Set_Remove_AD(bool removed_for_good, std::int64_t until) {
  THelper::Remove_AD_Flag0 = removed_for_good;
  THelper::Remove_AD_Time = until;
}
