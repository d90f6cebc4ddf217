// The title flow's side of the play window.

#include "menus/play_hand_over.h"

#include <memory>

#include "base/fader_image.h"
#include "gameplay/play_game_window.h"
#include "gameplay/play_stand_in.h"
#include "gameplay/fx_camera.h"
#include "gameplay/pause_game_window.h"
#include "gameplay/star_score_window.h"
#include "menus/cover_swap.h"
#include "menus/play_link.h"
#include "menus/title_manger.h"
#include "net/game_net_glue.h"

namespace {

// The play window's partners in the title scene: the pause and result windows, the effects
// and the challenger board stay the play room's own; the rest is the title manager's.
class TTitle_Play_Partners : public TPlay_Stand_In {
 public:
  void Background_On(const std::string& file_name) override {
    if (TTitle_Manger* title = TTitle_Manger::Instance()) title->Background_On(file_name);
  }
  void Background_FaderGray() override {
    if (TTitle_Manger* title = TTitle_Manger::Instance()) title->Background_FaderGray();
  }
  void Background_FaderWhite() override {
    if (TTitle_Manger* title = TTitle_Manger::Instance()) title->Background_FaderWhite();
  }
  void Background_LateUpdate() override {
    if (TTitle_Manger* title = TTitle_Manger::Instance()) title->Background_LateUpdate();
  }
  // Back to the levels: the cover hides the swap, the title data's arrival lifts it.
  void Go_Title_Data() override {
    Cover([] {
      Close_Play();
      if (TTitle_Manger* title = TTitle_Manger::Instance()) title->OnNext_Req_Title_Data();
    });
  }
  // Retry or next: the answer to the play request opens what it calls for.
  void Play_Level(int level) override {
    TStar_Score_Window::Off();
    if (TTitle_Manger* title = TTitle_Manger::Instance()) title->OnNext_Req_Play_Game(level);
  }
  const TPlay_Clips& Clips() override {
    TTitle_Manger* title = TTitle_Manger::Instance();
    return title ? title->Play_Clips : TPlay_Stand_In::Clips();
  }

  static void Close_Play() {
    TStar_Score_Window::Off();
    TPlay_Game_Window::Off();
    if (TTitle_Manger* title = TTitle_Manger::Instance()) title->Background_Off();
  }

 private:
  static void Cover(std::function<void()> then) {
    if (TFader_Image* fader = TFader_Image::Instance()) fader->FaderIn(kSwap_Fade, std::move(then));
    else then();
  }
};

}  // namespace

void Install_Play_Hand_Over() {
  TPlay_Game_Window::Set_Partners(std::make_shared<TTitle_Play_Partners>());
  TPlay_Link& link = TPlay_Link::Instance();
  link.Show = [] {
    TPlay_Game_Window* window = TPlay_Game_Window::Instance();
    if (!window) return;
    TPlay_Link& play = TPlay_Link::Instance();
    // The level the server answered with (a request for level 0 is the server's choice).
    int level = play.Level;
    if (auto* glue = dynamic_cast<TGame_Net_Glue*>(&TNet_Glue::Current())) {
      level = glue->Play_Level;
      window->Level_Data = glue->Play_Level_Data;
    }
    TStar_Score_Window::Off();
    window->Level = level;
    window->Challenger_Id = play.Challenger_Id;
    window->Challenger_Flag = play.Challenger_Flag;
    window->Show();
  };
  link.Off = [] { TPlay_Game_Window::Off(); };
  link.Off_Others = [] {
    TPause_Game_Window::Off();
    TStar_Score_Window::Off();
    TFX_Camera::Off();
  };
  link.Is_Active = [] { return TPlay_Game_Window::Is_Active(); };
  link.Update_Hints_Button = [] {
    if (TPlay_Game_Window* window = TPlay_Game_Window::Instance()) window->Update_Hints_Button_Text();
  };
}
