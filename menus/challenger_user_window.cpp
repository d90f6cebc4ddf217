// TChallenger_User_Window and its cards.

#include "menus/challenger_user_window.h"

#include "base/helper_ads.h"
#include "base/helper_audio.h"
#include "base/helper_format.h"
#include "base/setup.h"
#include "base/text_datas.h"
#include "common/random_source.h"
#include "engine/button.h"
#include "engine/easing.h"
#include "engine/group_alpha.h"
#include "engine/image.h"
#include "engine/scroll_view.h"
#include "engine/text.h"
#include "engine/tween_runner.h"
#include "menus/player_views.h"
#include "menus/title_manger.h"
#include "net/title_client.h"
#include "net/user.h"

namespace {

// Takes a user's id, or -1 from the single play button. Without a title manager the choice is
// dropped.
void Choose(int id) {
  if (TTitle_Manger* title = TTitle_Manger::Instance()) title->OnClick_Challenger_Button(id);
}

// Gives an empty list when the client holds none, so callers need no null check. The reference
// leads into the client's own list, so callers fetch it afresh each time and do not keep it.
const std::vector<std::shared_ptr<TUser>>& Candidates() {
  static const std::vector<std::shared_ptr<TUser>> none;
  const auto& ary = TTitle_Client::Instance().Challenger_User_ary;
  return ary ? *ary : none;
}

}  // namespace

// ---- a card ------------------------------------------------------------------------------

void TChallenger_User_Image::OnCreate() {
  // If the setup fails, FReady stays false: no listener is added, and Show leaves the contents
  // alone.
  FReady = TSetup::Run(Object(), [&](TSetup& s) {
    NickName_Text = s.Child<engine::Text>("NickName_Text");
    Level_Text = s.Child<engine::Text>("Level_Text");
    Winner_Text = s.Child<engine::Text>("Winner_Text");
    Icon_Image = s.Child<engine::Image>("Icon_Image");
    Challenger_Button = s.Child<engine::Button>("Challenger_Button");
    Challenger_Button_Text = s.Child<engine::Text>("Challenger_Button_Text");
    ProFile_Image = s.Child<engine::Image>("ProFile_Image");
    Flag_Image = s.Child<engine::Image>("Flag_Image");
    iOS_Image = s.Child<engine::Image>("iOS_Image");
    Android_Image = s.Child<engine::Image>("Android_Image");
    Desktop_Image = s.Child<engine::Image>("Desktop_Image");
    Rank_Text = s.Child<engine::Text>("Rank_Text");
  });
  if (FReady) {
    // FUser is read at the click, so a reused card always challenges the user it showed last.
    Challenger_Button->AddClickListener([this] {
      if (FUser) Choose(FUser->Id);
    });
  }
}

void TChallenger_User_Image::Show(const std::shared_ptr<TUser>& _user) {
  if (!Object().ActiveSelf()) Object().SetActive(true);
  if (!FReady || !_user) return;
  FUser = _user;
  const TTitle_Client& title = TTitle_Client::Instance();
  Show_Profile(ProFile_Image, _user.get());
  NickName_Text->SetText(_user->NickName.value_or(""));
  Show_Flag(Flag_Image, _user.get());
  Show_Platform(iOS_Image, Android_Image, Desktop_Image, _user.get());
  // Rank, level and wins are looked up in the title client by id, not read from the user object.
  Rank_Text->SetText(THelper::Print_Rank(title.Get_User_Rank(_user->Id), true));
  Level_Text->SetText("Lv" + std::to_string(title.Get_User_Level(_user->Id)));
  Winner_Text->SetText(" x " + std::to_string(title.Get_User_Win(_user->Id)));
  Challenger_Button_Text->SetText(TText_Datas::Instance().Get_Menu_Text(194));

  const auto& all = Candidates();
  int position = 0;
  // The card finds its own place by comparing pointers, so _user must be the same object as in the
  // list; otherwise it keeps place 0 and unfolds without delay.
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == _user) position = static_cast<int>(i);
  }
  // Stops the unfolding left from an earlier Show before the card is flattened to zero height
  // again.
  engine::Tweens().Kill(Object());
  Object().Rect().scale = {1, 0, 1};
  // The cards open one after another, 0.25 s per place: the third, at position 2, waits 0.5 s. The
  // sound is tied to the start of each card's own tween.
  engine::Tweens()
      .Scale(Object(), {1, 1, 1}, 0.5f)
      .SetEase(engine::Ease::OutElastic)
      .SetDelay(position * 0.25f)
      .OnStart([] {
        if (TTitle_Manger* manager = TTitle_Manger::Instance()) THelper::PlaySound(manager->Input_AudioClip);
      });
}

void TChallenger_User_Image::Hide() { Object().SetActive(false); }

// ---- the window ------------------------------------------------------------------------

void TChallenger_User_Window::Setup(TSetup& s) {
  Cancel_Button = s.Child<engine::Button>("Cancel_Button");
  // The layout holds five fixed cards, numbered 0 to 4 in their names; Show reuses them and
  // creates none.
  for (int i = 0; i < 5; ++i) {
    Challenger_User_Image_ary[i] = s.Child<TChallenger_User_Image>("Challenger_User_Image (" + std::to_string(i) + ")");
  }
  Scroll_View = s.Child<engine::ScrollView>("Scroll_View");
  Title_Text = s.Child<engine::Text>("Title_Text");
  Single_Play_Button = s.Child<engine::Button>("Single_Play_Button");
  Single_Play_Button_Text = s.Child<engine::Text>("Single_Play_Button_Text");
  Challenger_Play_Button = s.Child<engine::Button>("Challenger_Play_Button");
  Challenger_Play_Button_Text =
      s.Child<engine::Text>("Challenger_Play_Button_Text");
  Cancel_Button->AddClickListener([this] { Hide(); });
  Single_Play_Button->AddClickListener([] { Choose(-1); });
  // Draws from the whole candidate list, including users beyond the five cards. The empty check
  // comes first because there is then no index to draw.
  Challenger_Play_Button->AddClickListener([] {
    const auto& all = Candidates();
    if (all.empty()) return;
    Choose(all[RandomSource::Shared().NextBelow(static_cast<int>(all.size()))]->Id);
  });
}

void TChallenger_User_Window::Show() {
  if (!Prepare()) return;
  THelper::PlayMusic("Bgm/Palmtrees", 1, 1, true);
  // The advert height is read at each Show, so the window keeps that space free even if it has
  // changed since.
  Object().Rect().Stretch({0, 0}, {0, -static_cast<float>(THelper::AD_Height())});
  Object().BringToFront();
  Object().SetActive(true);

  const auto& all = Candidates();
  // Seven candidates fill the five cards and the rest get none; two candidates leave three cards
  // hidden.
  const size_t n = std::min<size_t>(all.size(), Challenger_User_Image_ary.size());
  for (size_t i = 0; i < Challenger_User_Image_ary.size(); ++i) {
    if (i < n) Challenger_User_Image_ary[i]->Show(all[i]);
    else Challenger_User_Image_ary[i]->Hide();
  }
  // The container is sized to the cards in use, three giving 3 * kCard_Size + 8, so the hidden
  // ones leave no blank stretch to scroll through.
  if (engine::GameObject* container = Challenger_User_Image_ary[0]->Object().Parent()) {
    container->Rect().SetHeight(static_cast<float>(n) * kCard_Size + 8);
  }
  if (auto* group = Object().GetComponent<engine::GroupAlpha>()) {
    // Ends a fade still running from an earlier Show, so that only the new one drives the alpha.
    engine::Tweens().Kill(Object());
    group->alpha = 0;
    engine::Tweens().Fade(Object(), 1, 0.5f);
  }
  // Reset after the container has its new height, so the list opens at the same end however it was
  // left.
  Scroll_View->SetVerticalPosition(1);
  const TText_Datas& texts = TText_Datas::Instance();
  Title_Text->SetText(texts.Get_Menu_Text(195));
  Single_Play_Button_Text->SetText(texts.Get_Menu_Text(196));
  Challenger_Play_Button_Text->SetText(texts.Get_Menu_Text(197));
}

void TChallenger_User_Window::Hide() { Object().SetActive(false); }

bool TChallenger_User_Window::OnBack() {
  // Back goes through the Cancel button's click, so both ways out share one listener. Before the
  // window is ready the button may not be set.
  if (Ready()) Cancel_Button->Click();
  return true;
}
