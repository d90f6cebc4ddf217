#pragma once
// TGameData: the account's login identity, the display language and the levels
// window's show-all switch, in the stored preferences. The login key is a secret: it
// lives in the engine's protected storage under "Login_Key", never among the plain
// preferences and never in the log.

#include <memory>
#include <string>

class TGameData {
 public:
  // Language codes stored under "SystemLanguage".
  static constexpr int English = 10;
  static constexpr int Chinese_Simplified = 40;
  static constexpr int Chinese_Traditional = 41;

  static TGameData& Instance();
  // Back to the start of a run: the next Instance() is a new one.
  static void Reset() { FInstance.reset(); }

  std::string Login_Name() const;
  void Set_Login_Name(const std::string& value);
  std::string Login_Key() const;
  // An empty key removes the stored one.
  void Set_Login_Key(const std::string& value);

  // The stored code as it is (unchecked); on the first run chosen from the device's
  // language and stored.
  int systemLanguage();
  void Set_systemLanguage(int value);
  // "en_US" for 10, "zh_CN" for 40, "zh_TW" for any other code.
  std::string LanguageFolder();

  bool Display_All_Level_Flag() const;
  void Set_Display_All_Level_Flag(bool value);

 private:
  TGameData() = default;
  static inline std::unique_ptr<TGameData> FInstance;
  int FSystemLanguage = Chinese_Traditional;
};
