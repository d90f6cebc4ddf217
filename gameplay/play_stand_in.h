#pragma once
// TPlay_Stand_In: what the play window gets from the screens around it: the effects
// layer (TFX_Camera), the challenger's small board (TChallenger_Group), the pause
// window and the result window, the shared clips by resource name; and, until the title
// flow answers them, a background picture behind the board and the title flow's moves
// handed to whoever starts games (TPlay_Level_Flow).

#include <functional>

#include "common/state_reset.h"
#include "gameplay/play_partners.h"

class TPlay_Stand_In : public TPlay_Partners {
 public:
  void Show_Effects() override;
  void Display_Words_OK(engine::Vec3, float) override;
  void Diplay_Fire_Work(engine::Vec3, float) override;
  void Diplay_AirExplode(engine::Vec3, float) override;
  void Diplay_Aim(engine::Vec3, float) override;
  void Display_UI_Press_FX(engine::Vec3, float) override;
  void Challenger_Show(const std::shared_ptr<TUser>& user) override;
  void Challenger_Service_Update() override;
  void Challenger_Display_You_Win() override;
  bool Challenger_Is_You_Win() override;
  void Show_Pause(std::function<void()> back, std::function<void()> retry, std::function<void()> resume) override;
  void Show_Result(TPlay_Result result) override;
  void Background_On(const std::string& file_name) override;
  void Background_FaderGray() override;
  void Background_FaderWhite() override;
  void Go_Title_Data() override;
  void Play_Level(int level) override;
  const TPlay_Clips& Clips() override;

  // Where back and a new game go (the --play-level flow sets these).
  static inline std::function<void()> On_Title_Data;
  static inline std::function<void(int)> On_Play_Level;
  static inline const quellor::StateReset Hooks_Reset{"TPlay_Stand_In hooks", [] {
    On_Title_Data = nullptr;
    On_Play_Level = nullptr;
  }};

 private:
  bool FClips_Loaded = false;
  TPlay_Clips FClips;
};
