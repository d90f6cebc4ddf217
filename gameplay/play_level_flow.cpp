/*
 * Carries one level from the login to the open play window, driven by the network events it
 * subscribes to. Play either parks the level until the login reply or sends the request; the reply
 * event then leads to On_Play_Game, which may send a second request naming a challenger before it
 * checks the board and shows the window. Refusals, unplayable boards and a lost connection all end
 * in Fail, which acts on the first reason only.
 */
#include "gameplay/play_level_flow.h"

#include "base/helper_scene.h"
#include "base/message_window.h"
#include "base/text_datas.h"
#include "common/debug_log.h"
#include "core/zuvo.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "gameplay/play_game_window.h"
#include "gameplay/play_stand_in.h"
#include "net/client.h"
#include "net/event_args.h"
#include "net/game_net_glue.h"
#include "net/title_client.h"
#include "net/user.h"

namespace {
engine::Ref<TPlay_Level_Flow> g_flow;

// The level number is read from whichever glue is current; with neither of the two known kinds,
// the number asked for stands.
int Replied_Level(int asked) {
  if (auto* glue = dynamic_cast<TGame_Net_Glue*>(&TNet_Glue::Current())) return glue->Play_Level;
  if (auto* glue = dynamic_cast<TMemory_Net_Glue*>(&TNet_Glue::Current())) return glue->Play_Level;
  return asked;
}

// A board the window can deal: at least one pair, whole pairs, at most the pool, each
// cell on the board once.
bool Playable(const std::vector<TCell>& cells) {
  // Zero is even, so the empty board needs its own test. 3 cells fail as an odd count, 100 still
  // pass, 102 exceed the pool.
  if (cells.empty() || cells.size() % 2 != 0 || cells.size() > TPlay_Game_Window::kPool) return false;
  TBoard_Mask seen(10, 10);
  for (const TCell c : cells) {
    // Contains comes first, so Get and Set see only cells on the 10 by 10 mask; a cell already
    // marked is a duplicate.
    if (!seen.Contains(c.x, c.y) || seen.Get(c.x, c.y)) return false;
    seen.Set(c.x, c.y, true);
  }
  return true;
}
}  // namespace

TPlay_Level_Flow* TPlay_Level_Flow::Instance() { return g_flow.Get(); }

void TPlay_Level_Flow::OnFirstFrame() {
  g_flow = this;
  TPlay_Stand_In::On_Play_Level = [](int level) {
    if (auto* flow = Instance()) flow->Play(level);
  };
  TPlay_Stand_In::On_Title_Data = [] { THelper::Exit(); };
  TTitle_Client::Instance();
  // Subscribed before Req_Login below, so the login reply cannot arrive unheard.
  TEventArgs::Add_OnEventArgs(this, [this](const TEventArgs& e) {
    switch (e.ID) {
      case TEventArgs::IDs::Ret_Login:
        FLogged_In = true;
        // -1 means no level is waiting. Play resets it, so a repeated login reply does not start
        // the level again.
        if (FPending_Level >= 0) Play(FPending_Level);
        // No menus came first: the player's own ranking row (the stars the result card
        // counts on from) comes with the title data.
        if (!FAsked_Title_Data) {
          FAsked_Title_Data = true;
          TTitle_Client::Instance().Req_Title_Data();
        }
        break;
      case TEventArgs::IDs::Ret_Play_Game:
        On_Play_Game();
        break;
      case TEventArgs::IDs::Ret_Disconnect:
        Fail(1, "the connection to the game server was lost");
        break;
      default:
        break;
    }
  });
  // Must be set before the login request, since the Ret_Login handler reads it.
  FPending_Level = Requested_Level;
  TClient::Instance().Req_Login();
}

void TPlay_Level_Flow::OnDestroy() {
  // The handler captures this, so it must not outlive the flow.
  TEventArgs::Remove_OnEventArgs(this);
  TPlay_Stand_In::On_Play_Level = nullptr;
  TPlay_Stand_In::On_Title_Data = nullptr;
}

void TPlay_Level_Flow::Play(int level) {
  if (!FLogged_In) {
    FPending_Level = level;
    return;
  }
  FPending_Level = -1;
  FAsked_Level = level;
  // A plain game asks for no challenger; a challenge lets the server offer them.
  TTitle_Client::Instance().Req_Play_Game(level, Challenge ? 0 : -1);
}

void TPlay_Level_Flow::On_Play_Game() {
  auto& title = TTitle_Client::Instance();
  const int state = title.Play_Game_Cmd_State;
  // In a challenge, state 1 is only the first reply: the second request brings another
  // Ret_Play_Game, which comes back here. Without Challenge, state 1 counts as a refusal.
  if (state == 1 && Challenge) {
    // The first one offered; none offered: alone.
    const auto& offered = title.Challenger_User_ary;
    // A missing list, an empty one or a null first entry all give -1, the id a plain game sends.
    const int id = offered && !offered->empty() && offered->front() ? offered->front()->Id : -1;
    title.Req_Play_Game(Replied_Level(FAsked_Level), id);
    return;
  }
  if (state != 2 && state != 3 && state != 4) {
    Fail(37, "the server refused the play (state " + std::to_string(state) + ")");
    return;
  }
  if (!Playable(TZuvo::Instance().Pa_ary)) {
    Fail(37, "the level's text does not give a playable board");
    return;
  }
  auto* window = TPlay_Game_Window::Instance();
  if (!window) {
    Fail(37, "the play window is missing");
    return;
  }
  // The fields are filled before Show, which starts the game from Level.
  window->Level = Replied_Level(FAsked_Level);
  window->Challenger_Id = 0;
  // State 3 gives flag 1, state 4 gives 2, and state 2 gives 0.
  window->Challenger_Flag = state == 3 ? 1 : state == 4 ? 2 : 0;
  quellor::DebugLog("Play: level " + std::to_string(window->Level));
  window->Show();
}

void TPlay_Level_Flow::Fail(int text, const std::string& reason) {
  // A second failure, such as a disconnect after a refusal, neither replaces the reason nor opens
  // another message.
  if (!FFailure.empty()) return;
  FFailure = reason;
  quellor::DebugLog("Play: " + reason);
  TPlay_Game_Window::Off();
  auto* message = TMessage_Window::Instance();
  if (!message) {
    THelper::Exit();
    return;
  }
  auto& texts = TText_Datas::Instance();
  // Captures nothing and looks the message window up when it runs, so it holds no pointer that
  // could go stale.
  auto back = [] {
    if (auto* m = TMessage_Window::Instance()) m->Hide();
    TPlay_Game_Window::Partners().Go_Title_Data();
  };
  message->Show(texts.Get_Menu_Text(text), texts.Get_Menu_Text(38), back, "", back);
}
