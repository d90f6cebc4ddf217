// The title flow's side of the play window.

#include "menus/play_hand_over.h"

#include <memory>

#include "base/fader_image.h"
#include "base/text_datas.h"
#include "gameplay/play_game_window.h"
#include "gameplay/play_stand_in.h"
#include "gameplay/fx_camera.h"
#include "gameplay/pause_game_window.h"
#include "gameplay/star_score_window.h"
#include "menus/cover_swap.h"
#include "menus/menus_hand_over.h"
#include "menus/title_manger.h"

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
  // The options window, through the menus' partners.
  void Show_Options(std::function<void()> closed) override {
    TMenus_Partners& menus = TMenus_Partners::Current();
    if (!menus.Has_Account_Windows()) return TPlay_Stand_In::Show_Options(std::move(closed));
    menus.Show_Options(std::move(closed));
  }
  void Off_Options() override {
    TMenus_Partners& menus = TMenus_Partners::Current();
    if (menus.Change_SystemLanguage()) TText_Datas::Instance().Init();
    menus.Off_Options();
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
  TMenus_Partners::Set(std::make_shared<TMenus_Hand_Over>());
}
