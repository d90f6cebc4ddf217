/*
 * Plays the end-of-level card from a few flags and countdowns. Show resets them, submits the
 * result and starts the entrance; OnFrame then lets Stars_Frame bring in the stars, after which
 * the confetti and the waiting image appear. The server's answer comes separately through
 * TEventArgs to On_Reply, which fills the ranking lines and sets the advert and button countdowns.
 * These run only while the waiting image is active, so the buttons need both the finished stars
 * and the answer. FWaiting ties an answer to the current submission, and FHiding stops the frame
 * work while the card fades out.
 */
#include "gameplay/star_score_window.h"

#include <algorithm>

#include "base/ad_image.h"
#include "base/helper_ads.h"
#include "base/helper_audio.h"
#include "base/helper_scene.h"
#include "base/text_datas.h"
#include "core/zuvo_data.h"
#include "engine/button.h"
#include "engine/easing.h"
#include "engine/engine.h"
#include "engine/group_alpha.h"
#include "engine/image.h"
#include "engine/layout_fields.h"
#include "engine/particle_effect.h"
#include "engine/rect_transform.h"
#include "engine/text.h"
#include "engine/tween_runner.h"
#include "gameplay/fx_camera.h"
#include "gameplay/play_game_window.h"
#include "net/event_args.h"
#include "net/send_cmd.h"
#include "net/leaderboard_datas.h"
#include "net/level_datas.h"
#include "net/title_client.h"

namespace {
std::string Text(int n) { return TText_Datas::Instance().Get_Menu_Text(n); }

// Interstitials only where a deployment has configured an advert network.
bool Interstitials_Configured() {
  // Either of the two unit ids is enough; with both empty no interstitial is requested.
  return !THelper::Ad_Settings.interstitial_unit_id.empty() || !THelper::ADMOB_INTERSTISIALS_AD_UNIT_ID.empty();
}

// When the record's board was cleared: its completion's time, or never. A record that
// ends before its completion (a truncated one) never completed, whatever its last time.
double Completion_Time(const TZuvo_Data& record) {
  // The first completion counts; later commands in the record are not looked at.
  for (const TCmd_Data& c : record.Zuvo_Cmd_List())
    if (c.Cmd_Type == TCmd_Type::Complete) return c.Time_Tick;
  return TZuvo_Data::kNever_Completes;
}
}  // namespace

void TStar_Score_Window::Configure(const engine::LayoutFields& f) {
  Star_AudioClip = f.Clip("Star_AudioClip");
  Winner_AudioClip = f.Clip("Winner_AudioClip");
}

void TStar_Score_Window::Setup(TSetup& s) {
  FSelf_Rect = &Object().Rect();
  FGroup = s.Own<engine::GroupAlpha>();
  Back_Button = s.Child<engine::Button>("Back_Button");
  Retry_Button = s.Child<engine::Button>("Retry_Button");
  Next_Button = s.Child<engine::Button>("Next_Button");
  Back_Button_Text = s.Child<engine::Text>("Back_Button_Text");
  Retry_Button_Text = s.Child<engine::Text>("Retry_Button_Text");
  Next_Button_Text = s.Child<engine::Text>("Next_Button_Text");
  for (int i = 0; i < 3; ++i) Star_Image_ary[static_cast<size_t>(i)] = s.Child<engine::Image>("Star" + std::to_string(i));
  Old_Stars_Text = s.Child<engine::Text>("Old_Stars_Text");
  Rank_Image_Text = s.Child<engine::Text>("Rank_Image_Text");
  Play_Time_Text = s.Child<engine::Text>("Play_Time_Text");
  Play_Win_Text0 = s.Child<engine::Text>("Play_Win_Text0");
  Play_Win_Text1 = s.Child<engine::Text>("Play_Win_Text1");
  SpeedLine_Image = s.Child<engine::Image>("SpeedLine_Image");
  Waiting_Image = s.Child<engine::Image>("Waiting_Image");
  Waiting_Image_Text = s.Child<engine::Text>("Waiting_Image_Text");
  FConfetti = s.Object("Confetti_FX");
  // The confetti is switched off after its emitters are warmed up, and comes on when the last star
  // has finished.
  Warm_Up_Emitters(FConfetti->GetComponentsInChildren<engine::ParticleEffect>(true));
  FConfetti->SetActive(false);
  // The listener holds a pointer to the member, not the function itself, because Show fills the
  // callbacks long after Setup. The local copy keeps the running function alive if the callback
  // leads to the member being replaced.
  auto press = [this](std::function<void()> TStar_Score_Window::*callback) {
    return [this, callback] {
      if (auto call = this->*callback) call();
      Hide();
    };
  };
  Back_Button->AddClickListener(press(&TStar_Score_Window::FBack_callback));
  Retry_Button->AddClickListener(press(&TStar_Score_Window::FRetry_callback));
  Next_Button->AddClickListener(press(&TStar_Score_Window::FNext_callback));
  // Taken before On_Reply can paint the line in FLost_Color, so a later win gets the layout's
  // colour back.
  FWin_Color = Play_Win_Text0->color;
  // Switched on in the layout to be found; shown by the reply only.
  Play_Win_Text0->Object().SetActive(false);
  Play_Win_Text1->Object().SetActive(false);
}

void TStar_Score_Window::OnFirstFrame() {
  if (!Ready()) return;
  TEventArgs::Add_OnEventArgs(this, [this](const TEventArgs& e) {
    // Only the answer to this window's own submission (a late one for an earlier board
    // would overwrite the lines of the current one).
    if (e.ID == TEventArgs::IDs::Ret_Update_LeaderBoard && FWaiting) On_Reply();
    // The lost link's message stands alone: the upload notice waits for the link.
    if (e.ID == TEventArgs::IDs::Ret_Disconnect) {
      FOffline = true;
      Waiting_Image->Object().SetActive(false);
    }
    if (e.ID == TEventArgs::IDs::Ret_Reconnect) {
      FOffline = false;
      // Restored only while an answer is outstanding and the stars are done. If the stars are
      // still running, Stars_Frame switches the image on itself when it finishes.
      if (FWaiting && !FDisp_Star_Flag && !Next_Button->Object().ActiveSelf()) Waiting_Image->Object().SetActive(true);
    }
  });
}

// The handler captures this, so it must be gone before the window is.
void TStar_Score_Window::OnDestroy() { TEventArgs::Remove_OnEventArgs(this); }

// Switched off without Hide (the title flow's Off): the confetti goes with it.
void TStar_Score_Window::OnDeactivate() {
  // A leftover FHiding would block OnFrame and OnBack, and a leftover FWaiting would let a late
  // answer write into a closed card.
  FHiding = false;
  FWaiting = false;
  Display_Confetti(false);
}

void TStar_Score_Window::Display_Confetti(bool on) {
  // FConfetti is set in Setup, so nothing may touch it before the window is ready.
  if (Ready()) FConfetti->SetActive(on);
}

bool TStar_Score_Window::Buttons_Shown() const { return Ready() && Next_Button->Object().ActiveSelf(); }

void TStar_Score_Window::Show(TPlay_Result r) {
  Show(r.Level, r.Star, r.Play_Time, r.Old_Stars, std::move(r.Back), std::move(r.Retry), std::move(r.Next));
}

void TStar_Score_Window::Show(int _level, int _star, float _play_time, int _old_stars,
                              std::function<void()> _back_callback, std::function<void()> _retry_callback,
                              std::function<void()> _next_callback) {
  if (!Prepare()) return;
  // A card that is fading out counts as off screen, so it gets a full new entrance; one that is
  // fully shown only has its contents replaced.
  const bool on_screen = Object().ActiveSelf() && !FHiding;
  TAD_Image::Off();
  // The speed lines fade in over this one second: with 0.25 s left their alpha is 1 - 0.25 / 1 =
  // 0.75.
  FColor_Time0 = FColor_Time1 = 1;
  THelper::PlaySound(Winner_AudioClip);

  // Both countdowns rest at zero until On_Reply sets them.
  FButton_Delay_Time = 0;
  FAdmob_Delay_Time = 0;
  FInterstitial_Asked = false;
  // Next_Button's active state also serves as the sign that the buttons are out, read by
  // Buttons_Shown, Stars_Frame and the reconnect handler.
  for (engine::Button* b : {Back_Button, Retry_Button, Next_Button}) b->Object().SetActive(false);
  Waiting_Image_Text->SetText(Text(51));
  Waiting_Image->Object().SetActive(false);
  Rank_Image_Text->SetText("");
  Play_Win_Text0->Object().SetActive(false);
  Play_Win_Text1->Object().SetActive(false);

  const auto& owner = TLeaderBoard_Datas::Instance().Owner_LeaderBoard_User_Data;
  // This is the ceiling for the star counter. Without an owner row it is the level's own stars,
  // and On_Reply replaces it when the answer has a row.
  FNew_Star = owner ? owner->Star : _star;
  FOld_Stars = _old_stars;

  // Won: against a record, finished strictly before the opponent; without one, cleared.
  FGame_State = 0;
  // Flag 2 is a win outright. With flag 1 the player's record, Instance1, is compared with the
  // opponent's, Instance0: 41.5 s against 43 s gives 1, while equal times leave 0. Without a play
  // window the state stays 0.
  if (TPlay_Game_Window* window = TPlay_Game_Window::Instance()) {
    if (window->Challenger_Flag == 2) FGame_State = 1;
    if (window->Challenger_Flag == 1 &&
        Completion_Time(TZuvo_Data::Instance1()) < Completion_Time(TZuvo_Data::Instance0()))
      FGame_State = 1;
  }
  // These members and FWaiting are set before the request goes out, since On_Reply works from them
  // and not from the event.
  FLevel = _level;
  FStar = _star;
  FPlay_Time = _play_time;
  FWaiting = true;
  FAcknowledged = false;
  // Events report only later changes of the link, so its present state is read here.
  FOffline = !TSend_Cmd::Is_Online();
  TTitle_Client::Instance().Req_Update_LeaderBoard(_level, _star, _play_time, TZuvo_Data::Instance1().Encode_Data(),
                                                   FGame_State);

  Play_Time_Text->SetText(TPlay_Game_Window::Print_Timer(_play_time, 40, false));
  Old_Stars_Text->SetText(std::to_string(FOld_Stars));
  for (int i = 0; i < 3; ++i) {
    engine::Image* star = Star_Image_ary[static_cast<size_t>(i)];
    star->Object().SetActive(i < _star);
    star->Rect().scale = {0, 0, 1};
    // Each star starts as the one before it ends: they wait 0.25, 0.75 and 1.25 s and then grow
    // for 0.5 s, so three stars take about 1.75 s.
    Star_Delay_Time_ary[static_cast<size_t>(i)] = 0.25f + 0.5f * static_cast<float>(i);
    Star_Time_ary[static_cast<size_t>(i)] = 0.5f;
  }
  // Set even for zero stars: the first Stars_Frame then finds nothing to animate and goes straight
  // on to the confetti.
  FDisp_Star_Flag = true;

  FBack_callback = std::move(_back_callback);
  FRetry_callback = std::move(_retry_callback);
  FNext_callback = std::move(_next_callback);
  FSelf_Rect->Stretch({0, 0}, {0, 0});
  SpeedLine_Image->color = {1, 1, 1, 0};
  Back_Button_Text->SetText(Text(32));
  Retry_Button_Text->SetText(Text(33));
  Next_Button_Text->SetText(Text(34));
  if (!on_screen) {
    // A running Hide must be stopped first, or its completion would switch the newly shown card
    // off.
    engine::Tweens().Kill(Object());
    FHiding = false;
    FGroup->alpha = 0;
    FSelf_Rect->scale = {2, 2, 1};
    engine::Tweens().Fade(Object(), 1, 0.5f);
    engine::Tweens().Scale(Object(), {1, 1, 1}, 0.5f).SetEase(engine::Ease::OutElastic);
    Object().SetActive(true);
  }
  Object().BringToFront();
}

void TStar_Score_Window::Hide() {
  // A second press during the fade does nothing, so the fade is not restarted.
  if (!Object().ActiveSelf() || FHiding) return;
  // Cleared at once, so an answer arriving during the 0.25 s fade is ignored.
  FWaiting = false;
  Display_Confetti(false);
  FHiding = true;
  // Ends an entrance that is still running, which would otherwise pull scale and alpha the other
  // way.
  engine::Tweens().Kill(Object());
  engine::Tweens().Scale(Object(), {2, 2, 1}, 0.25f);
  engine::Tweens().Fade(Object(), 0, 0.25f).OnComplete([this] {
    FHiding = false;
    Object().SetActive(false);
  });
}

void TStar_Score_Window::On_Reply() {
  FWaiting = false;
  FAcknowledged = true;
  // The clear is noted locally only now that the server has answered, with the values that were
  // submitted.
  TLevel_Datas::Instance().Note_Cleared(FLevel, FStar, FPlay_Time);
  const auto& ranks = TLeaderBoard_Datas::Instance();
  const auto& owner = ranks.Owner_LeaderBoard_User_Data;
  if (owner) FNew_Star = owner->Star;
  // Idx counts from zero, so an Idx of 4 is shown as place 5; 0 stands for no row.
  Rank_Image_Text->SetText(TText_Datas::Format(
      Text(35), {std::to_string(ranks.Total_CC()), std::to_string(owner ? owner->Idx + 1 : 0)}));
  Play_Win_Text0->Object().SetActive(true);
  TPlay_Game_Window* window = TPlay_Game_Window::Instance();
  // A nonzero flag implies that the window exists, which is why the challenge branch uses it
  // without another check.
  const int flag = window ? window->Challenger_Flag : 0;
  if (flag == 0) {
    Play_Win_Text0->SetText(Text(192));
    Play_Win_Text0->color = FWin_Color;
    Play_Win_Text1->Object().SetActive(false);
  } else {
    const bool won = flag == 2 || window->Is_You_Win();
    Play_Win_Text0->SetText(Text(flag == 2 ? 200 : won ? 190 : 191));
    Play_Win_Text0->color = won ? FWin_Color : FLost_Color;
    // After a challenge the second line comes from the win ranking: its total, the player's wins
    // and place, with zeros when there is no row.
    const auto& wins = TLeaderBoard_Win_Datas::Instance();
    const auto& row = wins.Owner_LeaderBoard_User_Data;
    Play_Win_Text1->SetText(TText_Datas::Format(
        Text(40), {std::to_string(wins.Total_CC()), std::to_string(row ? row->Win : 0),
                   std::to_string(row ? row->Idx + 1 : 0)}));
    Play_Win_Text1->Object().SetActive(true);
  }
  // From level 2 on the advert is due after 3 s and the buttons after 5, whether or not a network
  // is configured. Below that the buttons take 3 s, and the zero advert delay means none is asked
  // for.
  if (FLevel >= 2) {
    FButton_Delay_Time = 5;
    FAdmob_Delay_Time = 3;
  } else {
    FButton_Delay_Time = 3;
    FAdmob_Delay_Time = 0;
  }
}

void TStar_Score_Window::Stars_Frame(float dt) {
  bool animating = false;
  for (size_t i = 0; i < 3; ++i) {
    engine::Image* star = Star_Image_ary[i];
    // Skips stars that were not earned and those that have finished growing.
    if (!star->Object().ActiveSelf() || Star_Time_ary[i] <= 0) continue;
    animating = true;
    if (Star_Delay_Time_ary[i] > 0) {
      Star_Delay_Time_ary[i] = std::max(0.0f, Star_Delay_Time_ary[i] - dt);
      // The counter rises once per star as its wait ends, but never past FNew_Star: from 10 to a
      // total of 12, three stars give two ticks and two sounds.
      if (Star_Delay_Time_ary[i] <= 0 && FOld_Stars < FNew_Star) {
        THelper::PlaySound(Star_AudioClip);
        ++FOld_Stars;
        Old_Stars_Text->SetText(std::to_string(FOld_Stars));
      }
      continue;
    }
    Star_Time_ary[i] = std::max(0.0f, Star_Time_ary[i] - dt);
    // The factor 2 is one over the 0.5 s growth time set in Show, so 0.25 s left gives a progress
    // of 0.5; change both together.
    const float s = engine::EaseValue(engine::Ease::OutElastic, 0, 1, 1 - 2 * Star_Time_ary[i]);
    star->Rect().scale = {s, s, 1};
  }
  if (animating) return;
  Display_Confetti(true);
  // Showing the image also releases the countdowns, including those set by an answer that came
  // while the stars were still running.
  if (!Next_Button->Object().ActiveSelf() && !FOffline) Waiting_Image->Object().SetActive(true);
  FDisp_Star_Flag = false;
  THelper::PlayMusic("Bgm/Waiting", 2, 2, true);
}

bool TStar_Score_Window::OnBack() {
  // The FHiding test keeps a second back press from running Next twice.
  if (!Ready() || FHiding || !Next_Button->Interactable()) return true;
  // Next's action even while the button is still hidden (a hidden button takes no click).
  if (auto call = FNext_callback) call();
  Hide();
  return true;
}

void TStar_Score_Window::OnFrame() {
  if (!Ready() || FHiding) return;
  const float dt = engine::Time().frame_time;
  if (FDisp_Star_Flag) Stars_Frame(dt);
  // While the image is hidden both countdowns stand still and later resume where they stopped.
  if (Waiting_Image->Object().ActiveSelf()) {
    if (FAdmob_Delay_Time > 0) {
      FAdmob_Delay_Time = std::max(0.0f, FAdmob_Delay_Time - dt);
      // The countdown reaches zero in a single frame, so the advert is asked for once. Its
      // callback is empty because the buttons follow their own countdown and do not wait for it.
      if (FAdmob_Delay_Time <= 0 && Interstitials_Configured()) {
        FInterstitial_Asked = true;
        THelper::Show_Admob_InterstitialAd([] {});
      }
    }
    if (FButton_Delay_Time > 0) {
      FButton_Delay_Time = std::max(0.0f, FButton_Delay_Time - dt);
      if (FButton_Delay_Time <= 0) {
        for (engine::Button* b : {Back_Button, Retry_Button, Next_Button}) b->Object().SetActive(true);
        Waiting_Image->Object().SetActive(false);
      }
    }
  }
  if (FColor_Time1 > 0) {
    FColor_Time1 = std::max(0.0f, FColor_Time1 - dt);
    SpeedLine_Image->color = {1, 1, 1, 1 - FColor_Time1 / FColor_Time0};
  }
}
