#pragma once
// What the services need from the rest of the game: stored preferences, the stored
// login, device and ad facts, the remove-ads state, and the play window's level. The
// app wires the game's own parts in; until then, and in tests, an in-memory stand-in
// answers.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

class TNet_Glue {
 public:
  virtual ~TNet_Glue() = default;

  virtual std::string Get_Preference(const std::string& key, const std::string& fallback) = 0;
  virtual void Set_Preference(const std::string& key, const std::string& value) = 0;

  virtual std::string Login_Name() = 0;
  virtual void Set_Login_Name(const std::string& name) = 0;
  // The key lives in protected storage; it is never logged.
  virtual std::string Login_Key() = 0;
  virtual void Set_Login_Key(const std::string& key) = 0;

  virtual std::string Device_Id() = 0;
  virtual std::string Banners_Id() = 0;
  virtual std::string Intersrisials_Id() = 0;

  // Remove-ads state: removed for good, removed until a unix time, and the days count.
  virtual void Set_Remove_AD(bool removed_for_good, std::int64_t until) = 0;
  virtual void Set_Remove_AD_Day(int days) = 0;

  // The level the play window plays next, and its definition text.
  virtual void Set_Play_Level(int level, const std::optional<std::string>& level_data) = 0;

  static TNet_Glue& Current();
  // Replaces the glue; null goes back to the in-memory stand-in.
  static void Set_Current(std::shared_ptr<TNet_Glue> glue);
};

// Keeps everything in memory.
class TMemory_Net_Glue : public TNet_Glue {
 public:
  std::string Get_Preference(const std::string& key, const std::string& fallback) override {
    const auto it = Preferences.find(key);
    return it == Preferences.end() ? fallback : it->second;
  }
  void Set_Preference(const std::string& key, const std::string& value) override {
    Preferences[key] = value;
  }
  std::string Login_Name() override { return Stored_Login_Name; }
  void Set_Login_Name(const std::string& name) override { Stored_Login_Name = name; }
  std::string Login_Key() override { return Stored_Login_Key; }
  void Set_Login_Key(const std::string& key) override { Stored_Login_Key = key; }
  std::string Device_Id() override { return Device; }
  std::string Banners_Id() override { return Banners; }
  std::string Intersrisials_Id() override { return Intersrisials; }
  void Set_Remove_AD(bool removed_for_good, std::int64_t until) override {
    Remove_AD_Flag0 = removed_for_good;
    Remove_AD_Time = until;
  }
  void Set_Remove_AD_Day(int days) override { Remove_AD_Day = days; }
  void Set_Play_Level(int level, const std::optional<std::string>& level_data) override {
    Play_Level = level;
    Play_Level_Data = level_data;
  }

  std::map<std::string, std::string> Preferences;
  std::string Stored_Login_Name, Stored_Login_Key;
  std::string Device, Banners, Intersrisials;
  bool Remove_AD_Flag0 = false;
  std::int64_t Remove_AD_Time = 0;
  int Remove_AD_Day = 0;
  int Play_Level = 0;
  std::optional<std::string> Play_Level_Data;
};
