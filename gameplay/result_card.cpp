/*
 * Submits a cleared level's result and shows it in two steps. Show sends the request and fills the
 * card with its buttons hidden; the reply event, taken only while FWaiting is set, writes the
 * ranking line and brings the buttons out. Meanwhile OnFrame pops the stars in, whether or not the
 * reply has come. A button hides the card and runs the callback stored in FResult, and Escape
 * clicks Next, but only after the reply.
 */
#include "gameplay/result_card.h"

#include "base/helper_ads.h"
#include "base/helper_scene.h"
#include "base/text_datas.h"
#include "core/zuvo_data.h"
#include "engine/button.h"
#include "engine/easing.h"
#include "engine/image.h"
#include "engine/rect_transform.h"
#include "engine/text.h"
#include "gameplay/play_game_window.h"
#include "net/event_args.h"
#include "net/leaderboard_datas.h"
#include "net/title_client.h"

void TResult_Card::Setup(TSetup& s) {
  Title_Text = s.Child<engine::Text>("Title_Text");
  Play_Time_Text = s.Child<engine::Text>("Play_Time_Text");
  Rank_Text = s.Child<engine::Text>("Rank_Image_Text");
  Back_Button = s.Child<engine::Button>("Back_Button");
  Retry_Button = s.Child<engine::Button>("Retry_Button");
  Next_Button = s.Child<engine::Button>("Next_Button");
  Back_Button_Text = s.Child<engine::Text>("Back_Button_Text");
  Retry_Button_Text = s.Child<engine::Text>("Retry_Button_Text");
  Next_Button_Text = s.Child<engine::Text>("Next_Button_Text");
  for (int i = 0; i < 3; ++i) Star_Image_ary[i] = s.Child<engine::Image>("Star" + std::to_string(i));
  // Takes a pointer to the member, not the callback itself: Setup runs before Show has filled
  // FResult, so the callback must be looked up at the time of the click.
  auto run = [this](std::function<void()> TPlay_Result::*action) {
    return [this, action] {
      // Copied, and the card hidden, before the call. The callback may lead to another Show, which
      // replaces FResult and switches the card on again; hiding afterwards would take that new
      // card down.
      auto call = FResult.*action;
      Hide();
      if (call) call();
    };
  };
  Back_Button->AddClickListener(run(&TPlay_Result::Back));
  Retry_Button->AddClickListener(run(&TPlay_Result::Retry));
  Next_Button->AddClickListener(run(&TPlay_Result::Next));
}

void TResult_Card::OnFirstFrame() {
  TEventArgs::Add_OnEventArgs(this, [this](const TEventArgs& e) {
    if (e.ID == TEventArgs::IDs::Ret_Update_LeaderBoard && FWaiting) On_Reply();
  });
}

// The listener captures this object, so it must be gone before the object is.
void TResult_Card::OnDestroy() { TEventArgs::Remove_OnEventArgs(this); }

void TResult_Card::Show(TPlay_Result result) {
  // If the card cannot be prepared, nothing is submitted and the callbacks in the result are never
  // run.
  if (!Prepare()) return;
  FResult = std::move(result);
  auto& texts = TText_Datas::Instance();
  // A won challenge: against a record, finished before the opponent; without one, cleared.
  FGame_State = 0;
  if (auto* window = TPlay_Game_Window::Instance()) {
    if (window->Challenger_Flag == 2) FGame_State = 1;
    if (window->Challenger_Flag == 1 &&
        TZuvo_Data::Instance1().Complete_Time() < TZuvo_Data::Instance0().Complete_Time())
      FGame_State = 1;
  }
  TTitle_Client::Instance().Req_Update_LeaderBoard(FResult.Level, FResult.Star, FResult.Play_Time,
                                                   TZuvo_Data::Instance1().Encode_Data(), FGame_State);
  FWaiting = true;
  FAcknowledged = false;
  Title_Text->SetText(TText_Datas::Format("Level {0}", {std::to_string(FResult.Level)}));
  Play_Time_Text->SetText(TPlay_Game_Window::Print_Timer(FResult.Play_Time, 40, false));
  Rank_Text->SetText(texts.Get_Menu_Text(51));
  Back_Button_Text->SetText(texts.Get_Menu_Text(32));
  Retry_Button_Text->SetText(texts.Get_Menu_Text(33));
  Next_Button_Text->SetText(texts.Get_Menu_Text(34));
  for (engine::Button* b : {Back_Button, Retry_Button, Next_Button}) b->Object().SetActive(false);
  for (int i = 0; i < 3; ++i) {
    // Stars that were not earned stay visible but faint: a result of 2 gives the alphas 1, 1 and
    // 0.25.
    Star_Image_ary[i]->color.a = i < FResult.Star ? 1.0f : 0.25f;
    Star_Image_ary[i]->Rect().scale = {0, 0, 1};
  }
  FStar_Time = 0;
  Object().Rect().Stretch({0, 0}, {0, -static_cast<float>(THelper::AD_Height())});
  Object().BringToFront();
  Object().SetActive(true);
}

void TResult_Card::OnFrame() {
  if (!Ready()) return;
  // Stars pop in one after the other.
  FStar_Time += engine::Time().frame_time;
  for (int i = 0; i < 3; ++i) {
    // Star i starts at 0.25 + 0.35 * i seconds and grows for 0.5, so the last one runs from 0.95
    // to 1.45. The clamp holds the scale at 0 before that and at 1 after it.
    const float t = std::clamp((FStar_Time - 0.25f - 0.35f * i) / 0.5f, 0.0f, 1.0f);
    const float s = engine::EaseValue(engine::Ease::OutElastic, 0, 1, t);
    Star_Image_ary[i]->Rect().scale = {s, s, 1};
  }
  if (FAcknowledged && THelper::GetTop_KeyDown(&Object(), engine::Key::Escape)) Next_Button->Click();
}

void TResult_Card::On_Reply() {
  FWaiting = false;
  FAcknowledged = true;
  auto& texts = TText_Datas::Instance();
  const auto& rows = TLeaderBoard_Datas::Instance();
  const auto& owner = rows.Owner_LeaderBoard_User_Data;
  std::string line = texts.Get_Menu_Text(192);
  // Without a row for the player only the first line appears. Idx counts from zero, so Idx 0 is
  // shown as place 1.
  if (owner) {
    line += "\n" + TText_Datas::Format(texts.Get_Menu_Text(35),
                                       {std::to_string(rows.Total_CC()), std::to_string(owner->Idx + 1)});
  }
  Rank_Text->SetText(line);
  for (engine::Button* b : {Back_Button, Retry_Button, Next_Button}) b->Object().SetActive(true);
}
