// The menus' partners on the real windows.

#include "menus/menus_hand_over.h"

#include "account/login_accout_window.h"
#include "account/options_window.h"
#include "common/state_reset.h"
#include "gameplay/fx_camera.h"
#include "gameplay/pause_game_window.h"
#include "gameplay/play_game_window.h"
#include "gameplay/star_score_window.h"
#include "menus/play_link.h"
#include "net/game_net_glue.h"

namespace {
// Keeps the partners object the menus talk to and forwards their calls to the play, options and
// login windows. Current hands out the installed object or, while the slot is empty, a do-nothing
// default. Show_Play fills the play window from TPlay_Link and the network glue before showing it.
// The slot is a function-local static, so it exists on first use whatever the order of static
// initialisation.
std::shared_ptr<TMenus_Partners>& Partners_Slot() {
  static std::shared_ptr<TMenus_Partners> partners;
  return partners;
}
// A state reset empties the slot, which puts Current back on the defaults until Set is called
// again.
const quellor::StateReset kMenus_Partners_Reset("TMenus_Partners", [] { Partners_Slot().reset(); });
}  // namespace

TMenus_Partners& TMenus_Partners::Current() {
  static TMenus_Partners defaults;
  auto& slot = Partners_Slot();
  return slot ? *slot : defaults;
}

// The slot shares ownership, so replacing the partners can destroy the old ones; a reference from
// Current should not be kept across this call.
void TMenus_Partners::Set(std::shared_ptr<TMenus_Partners> partners) { Partners_Slot() = std::move(partners); }

void TMenus_Hand_Over::Show_Play() {
  TPlay_Game_Window* window = TPlay_Game_Window::Instance();
  if (!window) return;
  const TPlay_Link& play = TPlay_Link::Instance();
  // The level the server answered with (a request for level 0 is the server's choice).
  int level = play.Level;
  // With another kind of glue the cast gives null, and the requested level and the window's
  // present Level_Data stay. Otherwise a request for level 0 answered with 12 opens level 12.
  if (auto* glue = dynamic_cast<TGame_Net_Glue*>(&TNet_Glue::Current())) {
    level = glue->Play_Level;
    window->Level_Data = glue->Play_Level_Data;
  }
  TStar_Score_Window::Off();
  window->Level = level;
  window->Challenger_Id = play.Challenger_Id;
  window->Challenger_Flag = play.Challenger_Flag;
  // Comes last, so that the window opens with the level and challenger set above.
  window->Show();
}

void TMenus_Hand_Over::Off_Play() { TPlay_Game_Window::Off(); }
bool TMenus_Hand_Over::Play_Is_Active() { return TPlay_Game_Window::Is_Active(); }

void TMenus_Hand_Over::Update_Hints_Button() {
  if (TPlay_Game_Window* window = TPlay_Game_Window::Instance()) window->Update_Hints_Button_Text();
}

void TMenus_Hand_Over::Off_Play_Others() {
  TPause_Game_Window::Off();
  TStar_Score_Window::Off();
  TFX_Camera::Off();
}

void TMenus_Hand_Over::Show_Options(std::function<void()> closed) {
  // Without a window, closed is dropped and never runs, so nothing may depend on it being called.
  if (TOptions_Window* window = TOptions_Window::Instance()) window->Show(std::move(closed));
}

void TMenus_Hand_Over::Off_Options() { TOptions_Window::Off(); }

bool TMenus_Hand_Over::Change_SystemLanguage() {
  // The title's play partners ask this before they call Off_Options, while the window can still
  // answer.
  TOptions_Window* window = TOptions_Window::Instance();
  return window && window->Change_SystemLanguage();
}

void TMenus_Hand_Over::Show_Login(std::function<void()> closed) {
  if (TLogin_Accout_Window* window = TLogin_Accout_Window::Instance()) window->Show(std::move(closed));
}

void TMenus_Hand_Over::Off_Login() { TLogin_Accout_Window::Off(); }

bool TMenus_Hand_Over::IsChange_UId() {
  TLogin_Accout_Window* window = TLogin_Accout_Window::Instance();
  return window && window->IsChange_UId();
}
