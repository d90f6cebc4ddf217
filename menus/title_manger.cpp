// TTitle_Manger: start-up, the flow's state machine and its events.

#include "menus/title_manger.h"

#include "base/ad_image.h"
#include "account/streaming_assets_image.h"
#include "base/busy_window.h"
#include "base/fader_image.h"
#include "base/helper_ads.h"
#include "base/helper_audio.h"
#include "base/helper_settings.h"
#include "base/info_window.h"
#include "base/memo_window.h"
#include "base/message_toast.h"
#include "base/message_window.h"
#include "base/setup.h"
#include "base/text_datas.h"
#include "common/debug_log.h"
#include "common/state_reset.h"
#include "engine/button.h"
#include "engine/easing.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/layout_fields.h"
#include "engine/sprite_view.h"
#include "engine/text.h"
#include "engine/tween_runner.h"
#include "menus/challenger_user_window.h"
#include "menus/cover_swap.h"
#include "menus/leaderboard_window.h"
#include "menus/levels_page_window.h"
#include "menus/levels_window.h"
#include "menus/menus_partners.h"
#include "menus/play_hand_over.h"
#include "menus/play_link.h"
#include "menus/unlocked_level_window.h"
#include "net/client.h"
#include "net/event_args.h"
#include "net/send_cmd.h"
#include "net/title_client.h"
#include "net/user.h"

// When this reset runs, the level, challenger and flag return to 0 and the ready callback is
// dropped, so a later run inherits neither.
const quellor::StateReset kPlay_Link_Reset("TPlay_Link", [] {
  TPlay_Link::Instance() = TPlay_Link();
  TTitle_Manger::On_Menu_Ready = nullptr;
});

// Returns the cached manager if the reference still holds one, otherwise searches the scene root
// by root and caches what it finds. Null without an engine or a manager, so callers must test the
// result.
TTitle_Manger* TTitle_Manger::Instance() {
  if (TTitle_Manger* cached = FInstance.Get()) return cached;
  engine::Engine* current = engine::Engine::CurrentOrNull();
  if (!current) return nullptr;
  engine::World& world = current->Scene();
  for (size_t i = 0; i < world.RootCount(); ++i) {
    engine::GameObject* root = world.Root(i);
    TTitle_Manger* found = nullptr;
    // Each visit overwrites found, so the walk has to end at the first match; returning true asks
    // for that.
    root->VisitDepthFirst(true, [&](const engine::GameObject& o) {
      found = o.GetComponent<TTitle_Manger>();
      return found != nullptr;
    });
    if (found) {
      FInstance = found;
      return found;
    }
  }
  return nullptr;
}

void TTitle_Manger::Configure(const engine::LayoutFields& f) {
  Click_AudioClip = f.Clip("Click_AudioClip");
  Error_AudioClip = f.Clip("Error_AudioClip");
  Hints_AudioClip = f.Clip("Hints_AudioClip");
  Ready_AudioClip = f.Clip("Ready_AudioClip");
  Incorrect_AudioClip = f.Clip("Incorrect_AudioClip");
  Clock2_AudioClip = f.Clip("Clock2_AudioClip");
  Warning_AudioClip = f.Clip("Warning_AudioClip");
  Go_AudioClip = f.Clip("Go_AudioClip");
  StarIn_AudioClip = f.Clip("StarIn_AudioClip");
  StarOut_AudioClip = f.Clip("StarOut_AudioClip");
  Pa0_AudioClip = f.Clip("Pa0_AudioClip");
  Pa1_AudioClip = f.Clip("Pa1_AudioClip");
  Zuvo_AudioClip = f.Clip("Zuvo_AudioClip");
  Mission_Complete_AudioClip = f.Clip("Mission_Complete_AudioClip");
  SClick1_AudioClip = f.Clip("SClick1_AudioClip");
  Win_AudioClip = f.Clip("Win_AudioClip");
  Lost_AudioClip = f.Clip("Lost_AudioClip");
  Lost1_AudioClip = f.Clip("Lost1_AudioClip");
  Input_AudioClip = f.Clip("Input_AudioClip");
  Show_Hints_AudioClip = f.Clip("Show_Hints_AudioClip");
  Disappear_AudioClip_ary = f.Clips("Disappear_AudioClip_ary");
  // This list is filled by position, so its order must follow the members of TPlay_Clips. It
  // copies the references, so it has to come after the assignments above. SClick1, Lost and Input
  // are not part of it.
  Play_Clips = {Click_AudioClip,   Error_AudioClip,   Hints_AudioClip,   Ready_AudioClip,
                Incorrect_AudioClip, Clock2_AudioClip, Warning_AudioClip, Go_AudioClip,
                StarIn_AudioClip,  StarOut_AudioClip, Pa0_AudioClip,     Pa1_AudioClip,
                Zuvo_AudioClip,    Mission_Complete_AudioClip, Win_AudioClip, Lost1_AudioClip,
                Show_Hints_AudioClip, Disappear_AudioClip_ary};
}

// Publishes this object and installs the hand-over before the first frame, so both are in place
// when the flow starts.
void TTitle_Manger::OnCreate() {
  FInstance = this;
  Install_Play_Hand_Over();
  TSetup::Run(Object(), [&](TSetup& s) {
    engine::GameObject* background = s.Object("Background_Sprite");
    Background_Sprite_View = s.Child<engine::SpriteView>("Background_Sprite");
    Background_Sprite = s.Child<TStreamingAssets_Image>("Background_Sprite");
    // The resting place of the picture. The drift adds its offset to this stored position each
    // frame, not to the current one, so offsets do not pile up.
    Background_Def_Pos = background->Rect().WorldPosition();
    Dust_01 = s.Object("Dust_01");
  });
}

// The event handler captures this, so it must be removed before the object goes. The cache is
// cleared only if it still names this object; another manager that has registered itself since
// stays known.
void TTitle_Manger::OnDestroy() {
  TEventArgs::Remove_OnEventArgs(this);
  if (FInstance.Get() == this) FInstance = nullptr;
}

// Prepares ads, cover, frame rate and services, then queues the first state. The cover goes on
// before the windows are switched off and stays until the title data arrives and Enter_State fades
// it out.
void TTitle_Manger::OnFirstFrame() {
  engine::AdService& ads = engine::Engine::Current().Ads();
  if (!ads.Initialized()) ads.Initialize();
  THelper::Init_Admob_InterstitialAd();
  if (TFader_Image* fader = TFader_Image::Instance()) fader->Mask_On();
  THelper::Set_Screen_FrameRate(30);
  // Both services answer from the first reply on.
  TClient::Instance();
  TTitle_Client::Instance();
  // Replies reach the state machine only through this handler, so it is added before the first
  // request can be queued.
  TEventArgs::Add_OnEventArgs(this, [this](const TEventArgs& e) { OnEventArgs(e); });
  Switch_Windows_Off();
  Background_Off();
  // With a session already open the flow skips the request and goes on as if the login reply had
  // just come.
  if (TSend_Cmd::Is_Login()) {
    Next(TGameState::Ret_Login);
  } else {
    if (TBusy_Window* busy = TBusy_Window::Instance()) busy->Show();
    Next(TGameState::Req_Login);
  }
}

// Clears the screen at start-up and after a refused command. The levels window goes too;
// Ret_Title_Data shows it again.
void TTitle_Manger::Switch_Windows_Off() {
  TMenus_Partners& partners = TMenus_Partners::Current();
  partners.Off_Play_Others();
  partners.Off_Options();
  TMessage_Window::Off();
  TMemo_Window::Off();
  TMessage_Toast::Off();
  TLevels_Page_Window::Off();
  TInfo_Window::Off();
  TLevels_Window::Off();
  TBusy_Window::Off();
  TLeaderBoard_Window::Off();
  TUnlocked_Level_Window::Off();
  partners.Off_Login();
  TAD_Image::Off();
  partners.Off_Play();
  TChallenger_User_Window::Off();
}

// Takes up at most one queued state per frame, after the delay has run out. Next sets the delay to
// 0, so a state it queues is entered at the next call.
void TTitle_Manger::OnFrame() {
  if (FNext_Delay > 0) {
    FNext_Delay -= engine::Time().frame_time;
    if (FNext_Delay < 0) FNext_Delay = 0;
    else if (FNext_Delay != 0) return;
  }
  if (FNext_GameState == TGameState::None) return;
  FGameState = FNext_GameState;
  // Emptied before Enter_State runs, because that may queue the following state through Next;
  // clearing it afterwards would lose that step.
  FNext_GameState = TGameState::None;
  Enter_State();
}

// Does the work of a state once, on entry. Req_ states send a command and then wait: the reply
// event queues the matching Ret_ state. A fresh start runs Req_Login, Ret_Login, Req_Title_Data,
// Ret_Title_Data, and the last one shows the menu.
void TTitle_Manger::Enter_State() {
  auto show_busy = [] {
    if (TBusy_Window* busy = TBusy_Window::Instance()) busy->Show();
  };
  switch (FGameState) {
    case TGameState::Req_Login:
      // A session may have opened between queuing and entry; then no second login is sent.
      if (TSend_Cmd::Is_Login()) {
        Next(TGameState::Ret_Login);
      } else {
        show_busy();
        TClient::Instance().Req_Login();
      }
      break;
    case TGameState::Ret_Login:
      Next(TGameState::Req_Title_Data);
      break;
    case TGameState::Req_Title_Data:
      show_busy();
      TTitle_Client::Instance().Req_Title_Data();
      break;
    case TGameState::Ret_Title_Data: {
      TLevels_Window::Off();
      if (TBusy_Window* busy = TBusy_Window::Instance()) busy->Hide();
      if (TFader_Image* fader = TFader_Image::Instance()) {
        // The windows are in place: the lifting cover lets taps through to the menu.
        auto* cover = fader->Object().GetComponent<engine::Image>();
        if (cover) cover->receives_taps = false;
        // The fade ends later, when the image may be gone, so the callback holds a reference it
        // can test instead of a bare pointer. It turns taps back on so that the next cover blocks
        // them again.
        engine::Ref<engine::Image> cover_ref(cover);
        fader->FaderOut(1, [cover_ref] {
          if (engine::Image* image = cover_ref.Get()) image->receives_taps = true;
        });
      }
      if (TLevels_Window* levels = TLevels_Window::Instance()) levels->Show();
      // The title data is fetched again on later returns to the levels; the flag keeps the log
      // line and the callback to the first time.
      if (!FMenu_Ready_Logged) {
        FMenu_Ready_Logged = true;
        quellor::DebugLog("Title: menu ready");
        if (On_Menu_Ready) On_Menu_Ready();
      }
      break;
    }
    case TGameState::Req_Play_Game: {
      show_busy();
      TPlay_Link& play = TPlay_Link::Instance();
      // Level and challenger come from TPlay_Link, so whoever queues this state must fill them
      // first.
      TTitle_Client::Instance().Req_Play_Game(play.Level, play.Challenger_Id);
      break;
    }
    case TGameState::Ret_Play_Game:
      Enter_Ret_Play_Game();
      break;
    case TGameState::None:
    case TGameState::Play_Save_Game:
      break;
  }
}

// Acts on the server's answer. State 1 opens the choice of a challenger, whose click sends the
// request again. States 2, 3 and 4 start play with flags 0, 1 and 2, so 3 means a game against a
// challenger. Other values show a message whose button reloads the title data.
void TTitle_Manger::Enter_Ret_Play_Game() {
  if (TBusy_Window* busy = TBusy_Window::Instance()) busy->Hide();
  switch (TTitle_Client::Instance().Play_Game_Cmd_State) {
    case 1:
      if (TChallenger_User_Window* window = TChallenger_User_Window::Instance()) window->Show();
      break;
    case 2:
      Start_Play(0);
      break;
    case 3:
      Start_Play(1);
      break;
    case 4:
      Start_Play(2);
      break;
    default: {
      const TText_Datas& texts = TText_Datas::Instance();
      if (TMessage_Window* message = TMessage_Window::Instance()) {
        message->Show(texts.Get_Menu_Text(37), texts.Get_Menu_Text(38), [this] {
          TLevels_Window::Off();
          TMessage_Window::Off();
          Next(TGameState::Req_Title_Data);
        }, "", nullptr);
      }
      break;
    }
  }
}

void TTitle_Manger::Start_Play(int flag) {
  // Stored before the swap, since the play window reads the flag from TPlay_Link when it opens.
  TPlay_Link::Instance().Challenger_Flag = flag;
  Swap_Under_Cover([] {
    if (TLevels_Page_Window* grid = TLevels_Page_Window::Instance()) grid->Hide();
    if (TLevels_Window* levels = TLevels_Window::Instance()) levels->Hide();
    TMenus_Partners::Current().Show_Play();
  });
}

void TTitle_Manger::OnClick_Level_Button(int _level) {
  THelper::PlaySound(Click_AudioClip);
  TPlay_Link::Instance().Level = _level;
  // Clears a challenger left from an earlier game, so that it does not go along with this request.
  TPlay_Link::Instance().Challenger_Id = 0;
  Next(TGameState::Req_Play_Game);
}

void TTitle_Manger::OnClick_Play_Button() {
  THelper::PlaySound(Click_AudioClip);
  // No level was picked here, so the request carries level 0 and no challenger.
  TPlay_Link::Instance().Level = 0;
  TPlay_Link::Instance().Challenger_Id = 0;
  Next(TGameState::Req_Play_Game);
}

void TTitle_Manger::OnClick_Locked_Level_Button(int _level) {
  TPlay_Link::Instance().Level = _level;
  Next(TGameState::Req_Play_Game);
}

// Second half of the choice opened by state 1: Level keeps the value of the first request, so the
// same level is asked for again, now with a challenger.
void TTitle_Manger::OnClick_Challenger_Button(int _id) {
  TChallenger_User_Window::Off();
  TPlay_Link::Instance().Challenger_Id = _id;
  Next(TGameState::Req_Play_Game);
}

// Changes only the level; Challenger_Id keeps its value, unlike in OnClick_Level_Button.
void TTitle_Manger::OnNext_Req_Play_Game(int _level) {
  TPlay_Link::Instance().Level = _level;
  Next(TGameState::Req_Play_Game);
}

void TTitle_Manger::OnNext_Req_Title_Data() { Next(TGameState::Req_Title_Data); }

// Mostly turns replies into the next state and leaves the work to OnFrame. Lost links, reconnects
// and granted items are handled here directly, because they can come in any state.
void TTitle_Manger::OnEventArgs(const TEventArgs& _e) {
  using IDs = TEventArgs::IDs;
  switch (_e.ID) {
    case IDs::Ret_Disconnect: {
      // One message at a time: later failures of requests still in flight add nothing.
      if (FDisconnected) break;
      FDisconnected = true;
      // A loss during a retry ends that retry: the busy window gives way to the message, and the
      // player has to choose again.
      FRetrying = false;
      if (TBusy_Window* busy = TBusy_Window::Instance()) busy->Hide();
      const TText_Datas& texts = TText_Datas::Instance();
      TMessage_Window* message = TMessage_Window::Instance();
      if (!message) break;
      // Without a "Refused" value the event counts as a lost link, not as a refusal.
      if (_e.Get<int>("Refused").value_or(0) == 1) {
        // The server judged the command and refused it: back to the levels.
        message->Show(texts.Get_Menu_Text(37), texts.Get_Menu_Text(38), [this] {
          FDisconnected = false;
          if (TMessage_Window* shown = TMessage_Window::Instance()) shown->Hide();
          Switch_Windows_Off();
          Next(TGameState::Req_Title_Data);
        }, "", nullptr);
        break;
      }
      // The link is lost; the commands wait and are tried again until it is back.
      const std::string& server = TSend_Cmd::Settings().JSON_Server_Url;
      const std::string reason = _e.Get<std::string>("Reason").value_or(TSend_Cmd::Offline_Reason());
      // Without a server address there is nothing to name, so a fixed text is shown; otherwise the
      // address and the reason are put into text 41.
      const std::string text =
          server.empty() ? texts.Get_Menu_Text(1)
                         : TText_Datas::With_Line_Breaks(TText_Datas::Format(texts.Get_Menu_Text(41), {server, reason}));
      message->Show(text, texts.Get_Menu_Text(16), [this] {
        // Both flags change before Retry_Now: the first lets a new failure open the message again,
        // the second tells Ret_Reconnect that the busy window belongs to this retry.
        FDisconnected = false;
        FRetrying = true;
        if (TMessage_Window* shown = TMessage_Window::Instance()) shown->Hide();
        if (TBusy_Window* busy = TBusy_Window::Instance()) busy->Show();
        TSend_Cmd::Retry_Now();
      }, texts.Get_Menu_Text(18), [] {
        // The fader gets the scene name to leave under cover; without a fader the scene is loaded
        // at once.
        if (TFader_Image* fader = TFader_Image::Instance()) fader->FaderIn(1, std::string("ExitGame"));
        else engine::Engine::Current().LoadScene("ExitGame");
      });
      break;
    }
    case IDs::Ret_Reconnect:
      if (FDisconnected) {
        FDisconnected = false;
        if (TMessage_Window* message = TMessage_Window::Instance()) message->Hide();
      }
      // Only a busy window raised by a retry is hidden here; one that stands for another request
      // is left alone.
      if (FRetrying) {
        FRetrying = false;
        if (TBusy_Window* busy = TBusy_Window::Instance()) busy->Hide();
      }
      break;
    case IDs::Ret_Login:
      Next(TGameState::Ret_Login);
      break;
    case IDs::Ret_Title_Data:
      Next(TGameState::Ret_Title_Data);
      break;
    case IDs::Ret_Play_Game:
      Next(TGameState::Ret_Play_Game);
      break;
    case IDs::Ret_Buy_Item: {
      const std::string item = _e.Get<std::string>("Item_Type").value_or("");
      // Picks the text number by item, for example "Free_Hints" gives 31. An unknown item gives 0
      // and so an empty text, but the toast is still added and its end still refreshes the hints.
      int no = item == "Remove_AD" ? 29 : item == "Free_Remove_AD" ? 30 : item == "Free_Hints" ? 31 : 0;
      const std::string text = no ? TText_Datas::Instance().Get_Menu_Text(no) : std::string();
      TMessage_Toast::Add_Toast(text, [this] { On_Toast_Finished(); }, 5);
      break;
    }
    default:
      break;
  }
}

// Brings the hint count up to date on whichever of the two screens is active, once the toast has
// finished. It runs for all item types, not just hints.
void TTitle_Manger::On_Toast_Finished() {
  if (TLevels_Window::Is_Active()) {
    if (TLevels_Window* levels = TLevels_Window::Instance(); levels && levels->Ready()) {
      levels->Hints_Button_Text->SetText(std::to_string(TUsers::Instance().Hints));
      engine::GameObject& button = levels->Hints_Button->Object();
      // A bounce still running from an earlier toast would fight over the scale, so it is stopped
      // before the button jumps to 1.5 and springs back to 1.
      engine::Tweens().Kill(button);
      button.Rect().scale = {1.5f, 1.5f, 1};
      engine::Tweens().Scale(button, {1, 1, 1}, 1).SetEase(engine::Ease::OutElastic);
    }
  }
  TMenus_Partners& partners = TMenus_Partners::Current();
  if (partners.Play_Is_Active()) partners.Update_Hints_Button();
}
