// TGameData on the engine's preferences and protected storage.

#include "base/game_data.h"

#include "common/debug_log.h"
#include "common/state_reset.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/preferences.h"
#include "engine/protected_storage.h"

namespace {
// These are the names under which values are stored on the device; changing one makes the value
// saved under the old name unreachable.
constexpr const char* kLogin_Name = "Login_Name";
constexpr const char* kLogin_Key = "Login_Key";
constexpr const char* kSystemLanguage = "SystemLanguage";
constexpr const char* kDisplay_All_Level_Flag = "Display_All_Level_Flag";
}  // namespace

TGameData& TGameData::Instance() {
  if (!FInstance) FInstance.reset(new TGameData());
  return *FInstance;
}

// Dropping the instance loses only the language code held in memory; stored preferences and the
// login key stay and are read again by the next instance.
const quellor::StateReset kGameData_Reset("TGameData", [] { TGameData::Reset(); });

std::string TGameData::Login_Name() const { return engine::Prefs().GetString(kLogin_Name); }

void TGameData::Set_Login_Name(const std::string& value) { engine::Prefs().SetString(kLogin_Name, value); }

std::string TGameData::Login_Key() const { return engine::Secrets().Get(kLogin_Key).value_or(""); }

void TGameData::Set_Login_Key(const std::string& value) {
  engine::ProtectedStorage& secrets = engine::Secrets();
  // An empty key removes the entry instead of storing an empty one; Login_Key() then returns an
  // empty string because the entry is absent.
  const bool ok = value.empty() ? secrets.Remove(kLogin_Key) : secrets.Set(kLogin_Key, value);
  // The key itself never reaches the log.
  if (!ok) quellor::DebugLog("TGameData: the login key could not be stored");
}

int TGameData::systemLanguage() {
  engine::Preferences& prefs = engine::Prefs();
  // A stored code wins over the device's language, even one that is not among the three constants.
  if (prefs.HasKey(kSystemLanguage)) {
    FSystemLanguage = prefs.GetInt(kSystemLanguage, FSystemLanguage);
    return FSystemLanguage;
  }
  switch (engine::Device().Language()) {
    case engine::DeviceLanguage::English:
      FSystemLanguage = English;
      break;
    case engine::DeviceLanguage::ChineseSimplified:
      FSystemLanguage = Chinese_Simplified;
      break;
    default:  // Traditional Chinese, Chinese without a script, any other language
      FSystemLanguage = Chinese_Traditional;
      break;
  }
  // Storing the choice makes it final: a later change of the device's language has no effect while
  // the key exists.
  prefs.SetInt(kSystemLanguage, FSystemLanguage);
  return FSystemLanguage;
}

void TGameData::Set_systemLanguage(int value) {
  FSystemLanguage = value;
  engine::Prefs().SetInt(kSystemLanguage, value);
}

std::string TGameData::LanguageFolder() {
  // Going through systemLanguage() means that the first call may also choose and store the
  // language. An unknown stored code such as 7 ends in the default branch.
  switch (systemLanguage()) {
    case English:
      return "en_US";
    case Chinese_Simplified:
      return "zh_CN";
    default:
      return "zh_TW";
  }
}

bool TGameData::Display_All_Level_Flag() const {
  // A missing entry reads as 0, so the switch starts off.
  return engine::Prefs().GetInt(kDisplay_All_Level_Flag, 0) != 0;
}

// Preferences are written to disk on every change, so this is flushed at once.
void TGameData::Set_Display_All_Level_Flag(bool value) {
  engine::Prefs().SetInt(kDisplay_All_Level_Flag, value ? 1 : 0);
}
