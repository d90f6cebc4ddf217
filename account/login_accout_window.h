#pragma once
// TLogin_Accout_Window: ties the account to a login name (an e-mail address) and a
// numeric key, restores an account on another device, and asks for help with a
// forgotten key; three pages chosen by three tabs. It validates the input, sends
// through the account service and shows each reply's outcome with a coloured,
// flashing message, a sound and (on success) a toast. The key field is masked and
// takes digits only; the key is never logged and lives only in protected storage.
// Opened by the levels window:
//   TLogin_Accout_Window::Instance()->Show([] { ...IsChange_UId()... });

#include <functional>
#include <string>

#include "account/language_switch.h"
#include "base/window_pattern.h"
#include "engine/audio_clip.h"

namespace engine {
class Button;
class Image;
class InputField;
class Text;
}
class TBusy_Image;
class TEventArgs;
class TFlash_Text;

class TLogin_Accout_Window : public TWindow<TLogin_Accout_Window>, public TLocalised {
 public:
  static constexpr std::string_view Window_Name = "TLogin_Accout_Window";
  static constexpr std::string_view Resource_Path = "Window/Login_Accout_Window";

  void Show(std::function<void()> _close_callback);
  void Hide();
  bool IsChange_UId() const;
  void Update_Page(int _page);
  void Check_Login_Button();
  int Page() const { return FPage; }

  void Update_Texts() override;
  void Configure(const engine::LayoutFields& fields) override;

  engine::Text* Login_Account_Memo_Text = nullptr;
  engine::GameObject* Login_Account_Memo_Content = nullptr;
  engine::Text* Login_ID_Label_Text = nullptr;
  engine::Text* Login_ID_Text = nullptr;
  engine::Text* Login_Name_Label_Text = nullptr;
  engine::Text* Login_Name_Memo_Text = nullptr;
  engine::InputField* Login_Name_InputField = nullptr;
  engine::Text* Login_Key_Label_Text = nullptr;
  engine::Text* Login_Key_Memo_Text = nullptr;
  engine::InputField* Login_Key_InputField = nullptr;
  engine::Button* Login_Button = nullptr;
  engine::Text* Login_Button_Text = nullptr;
  engine::Button* Close_Button = nullptr;
  engine::Text* Close_Button_Text = nullptr;
  engine::Button* Set_Account_Button = nullptr;
  engine::Button* Get_Account_Button = nullptr;
  engine::Button* Forget_Account_Button = nullptr;
  engine::Text* Set_Account_Button_Text = nullptr;
  engine::Text* Get_Account_Button_Text = nullptr;
  engine::Text* Forget_Account_Button_Text = nullptr;
  engine::GameObject* Group1 = nullptr;
  engine::GameObject* Group3 = nullptr;
  engine::Text* Message_Text = nullptr;
  TBusy_Image* Busy_Image = nullptr;
  // The shared success and failure sounds.
  engine::AudioClipRef Hints_AudioClip, Error_AudioClip;

  static constexpr engine::Color Green{0.18f, 0.62f, 0.31f, 1};
  static constexpr engine::Color Red{0.85f, 0.27f, 0.23f, 1};

 protected:
  void Setup(TSetup& s) override;
  void OnFrame() override;
  bool OnBack() override;
  void OnDestroy() override;

 private:
  void OnEvent(const TEventArgs& e);
  void Outcome(bool success, int message, int toast);
  // Sends the page's request.
  void Send();
  // Page 1 asks before sending: the device's progress would be replaced.
  void Confirm_Restore();
  void Forget_Old_Account();
  void Set_Tab_Texts();
  // The memo and the send button's words for the page (the memo's box follows).
  void Fill_Page_Texts();
  void Set_Message(int number);

  engine::Image* FSelf_Image = nullptr;
  TFlash_Text* FMessage_Flash = nullptr;
  TFlash_Text* FID_Flash = nullptr;
  float FAction_Time0 = 0, FAction_Time1 = 0;
  std::function<void()> FClose_callback;
  int FOld_UId = 0;
  int FPage = 1;
  int FMessage_No = 0;
};
