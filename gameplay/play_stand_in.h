#pragma once
// TPlay_Stand_In: what the play window gets from the screens around it until those
// exist: the shared clips by resource name, a plain pause question, the end card
// (TResult_Card, which submits the result so the play is ranked), a background picture
// behind the board, and the title flow's moves handed to whoever starts games
// (TPlay_Level_Flow). Effects and the challenger board do nothing yet.

#include <functional>

#include "common/state_reset.h"
#include "gameplay/play_partners.h"

class TPlay_Stand_In : public TPlay_Partners {
 public:
  void Show_Pause(std::function<void()> back, std::function<void()> retry, std::function<void()> resume) override;
  void Show_Result(TPlay_Result result) override;
  // Without the small board, the records judge: the player won when their completion
  // comes before the opponent's (a record that never completes never wins).
  bool Challenger_Is_You_Win() override;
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
