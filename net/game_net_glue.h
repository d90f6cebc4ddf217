#pragma once
// The services' glue to the game's own parts: stored preferences through the engine,
// the login identity through TGameData (the key in protected storage), device and ad
// facts and the remove-ads state through THelper. The app installs it at start-up:
//   TNet_Glue::Set_Current(std::make_shared<TGame_Net_Glue>());

#include "net/net_glue.h"

class TGame_Net_Glue : public TNet_Glue {
 public:
  std::string Get_Preference(const std::string& key, const std::string& fallback) override;
  void Set_Preference(const std::string& key, const std::string& value) override;

  std::string Login_Name() override;
  void Set_Login_Name(const std::string& name) override;
  std::string Login_Key() override;
  void Set_Login_Key(const std::string& key) override;

  std::string Device_Id() override;
  std::string Banners_Id() override;
  std::string Intersrisials_Id() override;

  void Set_Remove_AD(bool removed_for_good, std::int64_t until) override;
  // The game keeps no use for the day count beyond the flag and expiry; it is kept here.
  void Set_Remove_AD_Day(int days) override { Remove_AD_Day = days; }

  // Kept until the play window reads them when it starts the game.
  void Set_Play_Level(int level, const std::optional<std::string>& level_data) override {
    Play_Level = level;
    Play_Level_Data = level_data;
  }

  int Remove_AD_Day = 0;
  int Play_Level = 0;
  std::optional<std::string> Play_Level_Data;
};
