#pragma once
// TOptions_Window: the settings screen. Shows the player's id, nickname, profile
// picture, flag and account kind; switches and volumes of music and sound; reduced
// motion; the text size; the language. Every change is stored the moment it is made; there is no OK step. The
// nickname is sent when its editing ends; a picture from the picker is cropped to
// 128 x 128 and sent as JPEG. The window does not hide itself: Cancel (or the back
// key) runs the opener's close action, after the texts of every open window have
// followed a change of language. Opened by the levels and play windows:
//   TOptions_Window::Instance()->Show([] { ...; TOptions_Window::Off(); });

#include <functional>
#include <optional>
#include <string>

#include "account/language_switch.h"
#include "base/window_pattern.h"
#include "engine/audio_clip.h"
#include "engine/picture.h"

namespace engine {
class Button;
class Image;
class InputField;
class Slider;
class Text;
class Toggle;
}
class TFlag_Image;
class TProFile_Image;

class TOptions_Window : public TWindow<TOptions_Window>, public TLocalised {
 public:
  static constexpr std::string_view Window_Name = "Options_Window";
  static constexpr std::string_view Resource_Path = "Window/Options_Window";

  void Show(std::function<void()> _close_callback);
  void Hiden();
  bool Change_SystemLanguage() const;
  void SliderOnValueChanged(engine::Slider* slider);
  void Update_Language_Button();
  static engine::Picture ClipTexture(const engine::Picture& source, float W, float H);
  void PickImage(int maxSize);

  void Update_Texts() override;
  void Configure(const engine::LayoutFields& fields) override;

  engine::Button* Cancel_Button = nullptr;
  engine::Text* Cancel_Button_Text = nullptr;
  engine::AudioClipRef Show_AudioClip, Press_AudioClip;
  engine::Text* ID_Text = nullptr;
  engine::Text* NickName_Label_Text = nullptr;
  engine::InputField* NickName_InputField = nullptr;
  TProFile_Image* ProFile_Image = nullptr;
  engine::Button* ProFile_Image_Button = nullptr;
  engine::Button* Sound_Button = nullptr;
  engine::Image* Sound_Disabled_Image = nullptr;
  engine::Slider* Sound_Slider = nullptr;
  engine::Button* Music_Button = nullptr;
  engine::Image* Music_Disabled_Image = nullptr;
  engine::Slider* Music_Slider = nullptr;
  engine::Text* Binding_Text = nullptr;
  TFlag_Image* Flag_Image = nullptr;
  engine::Button* zh_TW_Button = nullptr;
  engine::Button* zh_CN_Button = nullptr;
  engine::Button* en_US_Button = nullptr;
  engine::Text* zh_TW_Button_Text = nullptr;
  engine::Text* zh_CN_Button_Text = nullptr;
  engine::Text* en_US_Button_Text = nullptr;
  // Labels of the screen's own (title, sections); optional in a layout.
  engine::Text* Title_Text = nullptr;
  engine::Text* Music_Label_Text = nullptr;
  engine::Text* Sound_Label_Text = nullptr;
  engine::Text* Language_Label_Text = nullptr;
  engine::Text* Binding_Label_Text = nullptr;
  engine::Text* ID_Label_Text = nullptr;
  engine::Text* Picture_Memo_Text = nullptr;
  // Reduce motion, on or off (no screen shake, no flashing).
  engine::Text* Motion_Label_Text = nullptr;
  engine::Button* Motion_Button = nullptr;
  engine::Text* Motion_Button_Text = nullptr;
  // Text size: 100, 125, 150 %, in turn.
  engine::Text* Text_Size_Label_Text = nullptr;
  engine::Button* Text_Size_Button = nullptr;
  engine::Text* Text_Size_Button_Text = nullptr;
  // The full-screen switch and its row, shown where the window can switch.
  engine::Toggle* Fullscreen_Toggle = nullptr;
  engine::Text* Fullscreen_Label_Text = nullptr;
  engine::Image* Display_Section = nullptr;

  // Pictures of more pixels are refused by the picker (menu text, nothing sent).
  static constexpr int64_t Max_Pick_Pixels = 4096 * 4096;
  // The longest nickname the server keeps, in characters.
  static constexpr size_t Max_NickName_Length = 24;
  // What the account row shows: the binding's name, the bound e-mail address shortened
  // to the row's width, or "Guest".
  void Fill_Binding();

 protected:
  void Setup(TSetup& s) override;
  bool OnBack() override;
  void OnFrame() override;

 private:
  void Close();
  void Set_Language(int code);
  void Apply_Music_Volume();
  void Fill_Labels();
  void NickName_Edited(const std::string& text);
  // A toast, unless the same words are on screen already.
  static void Say(const std::string& words);

  int FDefault_SystemLanguage = 0;
  std::function<void()> FClose_callback;
};
