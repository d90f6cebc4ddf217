#pragma once
// The play window in a challenge: the real challenger board, effects, pause and result
// windows of the scene Gameplay_Challenge, the server link scripted as in PlayFixture.

#include <set>
#include <utility>

#include "core/zuvo_data.h"
#include "gameplay/autoplay.h"
#include "gameplay/challenger_group.h"
#include "gameplay/spa_image.h"
#include "net/user.h"
#include "play_fixture.h"

using TCells = std::set<std::pair<int, int>>;

class ChallengeFixture : public PlayFixture {
 public:
  std::string Scene_Name() const override { return "Gameplay_Challenge"; }

  TChallenger_Group* Group() const {
    engine::GameObject* o = window->Object().FindChild("Challenger_Group", true);
    return o ? o->GetComponent<TChallenger_Group>() : nullptr;
  }
  static std::shared_ptr<TUser> Opponent() {
    auto user = TUsers::Instance().Add(4242);
    user->NickName = "Mira";
    user->Country = "TW";
    user->OS = "Android";
    return user;
  }
  // A challenge against `record` (none: the computer) up to the first tap.
  void Start_Challenge(int level, const std::vector<TCell>& cells, const TZuvo_Data* record,
                       std::shared_ptr<TUser> user) {
    TZuvo::Instance().Pa_ary = cells;
    TZuvo::Instance().Png_Url.clear();
    TZuvo_Data::Instance0().Clear();
    if (record)
      for (const TCmd_Data& c : record->Zuvo_Cmd_List()) Append(TZuvo_Data::Instance0(), c);
    TZuvo_Data::Instance0().User = user;
    TTitle_Client::Instance().Play_Game_Cmd_State = 3;
    window->Level = level;
    window->Challenger_Flag = 1;
    window->Show();
    ASSERT_TRUE(Run_Until([&] { return window->IsNext(TGameState::Wait_Input); }, 300));
  }
  // The cells on which the small board shows a tile now.
  TCells Small_Board() const {
    TCells cells;
    for (TSPa_Image* spa : Group()->SPa_Image_ary)
      if (spa->Shown() && spa->IsDisplay()) cells.insert({spa->Index_X, spa->Index_Y});
    return cells;
  }
  static void Append(TZuvo_Data& r, const TCmd_Data& c) {
    switch (c.Cmd_Type) {
      case TCmd_Type::Zuvo: r.Add_Zuvo(c.Time_Tick, c.Pa, c.Pb); break;
      case TCmd_Type::MovePa: r.Add_MovePa(c.Time_Tick, c.Pa, c.Pb); break;
      case TCmd_Type::FallStar0: r.Add_FallStar0(c.Time_Tick); break;
      case TCmd_Type::FallStar1: r.Add_FallStar1(c.Time_Tick); break;
      case TCmd_Type::FallStar2: r.Add_FallStar2(c.Time_Tick); break;
      case TCmd_Type::Complete: r.Add_Complete(c.Time_Tick); break;
      default: break;
    }
  }
  // The game's own bot plays the level to the end, tapping where tiles are drawn; after
  // every frame in which the record grew, notes the board's cells at that time.
  std::vector<std::pair<float, TCells>> Autoplay_Recording() {
    std::vector<std::pair<float, TCells>> moments;
    size_t seen = 0;
    TAutoplay::Pace = 0.2f;
    engine::GameObject& bot = h->Scene().CreateObject("Autoplay");
    bot.AddComponent<TAutoplay>();
    for (int frame = 0; frame < 20000 && window->GameState() != TGameState::Display_Star_Score; ++frame) {
      h->Step();
      const auto& list = TZuvo_Data::Instance1().Zuvo_Cmd_List();
      if (list.size() != seen) {
        seen = list.size();
        TCells cells;
        for (int x = 0; x < 10; ++x)
          for (int y = 0; y < 10; ++y)
            if (window->Pa_Flag_ary().Get(x, y)) cells.insert({x, y});
        moments.emplace_back(list.back().Time_Tick, cells);
      }
    }
    bot.Destroy();
    h->Step();
    return moments;
  }
};
