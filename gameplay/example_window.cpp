// TExample_Window.

#include "gameplay/example_window.h"

#include <string>

#include "base/busy_window.h"
#include "base/helper_ads.h"
#include "base/helper_scene.h"
#include "base/text_datas.h"
#include "engine/button.h"
#include "engine/engine.h"
#include "engine/task_runner.h"
#include "engine/text.h"
#include "net/client.h"
#include "net/event_args.h"
#include "net/user.h"

namespace {
constexpr int kPlayer_Id_Text = 61;  // "Player ID"
constexpr int kClose_Text = 4;       // "Close"
}  // namespace

void TExample_Window::Setup(TSetup& s) {
  Title_Text = s.Child<engine::Text>("Title_Text");
  Player_Id_Text = s.Child<engine::Text>("Player_Id_Text");
  Close_Button = s.Child<engine::Button>("Close_Button");
  Close_Button_Text = s.Child<engine::Text>("Close_Button_Text");
  Busy_Image = s.Child<TBusy_Image>("Busy_Image");
  // Added last, once every part is there; the window owns both and they go with it.
  Close_Button->AddClickListener([this] { Hide(); });
  // Reacts to a login reply whoever asked for it, but only while the window is open; one that
  // arrives after Hide changes nothing.
  TEventArgs::Add_OnEventArgs(this, [this](const TEventArgs& e) {
    if (e.ID == TEventArgs::IDs::Ret_Login && Object().ActiveSelf()) Show_Player();
  });
}

// The listener holds this pointer, so it must not outlive the window.
void TExample_Window::OnDestroy() { TEventArgs::Remove_OnEventArgs(this); }

void TExample_Window::Show() {
  if (!Prepare()) return;
  Object().Rect().Stretch({0, 0}, {0, -static_cast<float>(THelper::AD_Height())});
  const TText_Datas& texts = TText_Datas::Instance();
  Title_Text->SetText(texts.Get_Menu_Text(kPlayer_Id_Text));
  Close_Button_Text->SetText(texts.Get_Menu_Text(kClose_Text));
  Player_Id_Text->SetText("");
  Busy_Image->Hide();
  // Showing the window twice would otherwise overwrite the first task's id, and that spinner could
  // no longer be cancelled.
  engine::Tasks().Cancel(FSpinner_Task);
  FSpinner_Task = engine::Tasks().After(Spinner_Delay, [this] { Busy_Image->Show(); }, this);
  // The window is made active before the request goes out, because the listener ignores replies
  // while it is inactive.
  Object().SetActive(true);
  Object().BringToFront();
  TClient::Instance().Req_Login();
}

void TExample_Window::Hide() {
  // A spinner still waiting for its delay would otherwise turn on inside the closed window.
  engine::Tasks().Cancel(FSpinner_Task);
  Object().SetActive(false);
}

// Cancelling covers a reply that beats the spinner's delay, hiding covers a slower one. Without an
// owner the id stays blank.
void TExample_Window::Show_Player() {
  engine::Tasks().Cancel(FSpinner_Task);
  Busy_Image->Hide();
  const auto& owner = TUsers::Instance().Owner;
  Player_Id_Text->SetText(owner ? std::to_string(owner->Id) : std::string());
}

bool TExample_Window::OnBack() {
  if (Ready()) Hide();
  return true;
}
