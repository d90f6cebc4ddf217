/*
 * Shows the player's settings and profile and writes each change back at once; there is no apply
 * step. Setup wires the listeners once, except the sliders', which Show clears and adds anew after
 * filling in the values. The nickname and the picture both go to the server through
 * Req_Update_ProFile. A language click only stores the code: the texts are reloaded in Close,
 * which compares the language with the one noted by Show. Close then runs the opener's callback,
 * or hides the window if there is none.
 */
#include "account/options_window.h"

#include <algorithm>
#include <cmath>

#include "account/flag_image.h"
#include "account/profile_image.h"
#include "base/game_data.h"
#include "base/helper_ads.h"
#include "base/helper_audio.h"
#include "base/helper_scene.h"
#include "base/helper_settings.h"
#include "base/message_toast.h"
#include "base/music_manager.h"
#include "base/text_datas.h"
#include "common/debug_log.h"
#include "common/text_utf8.h"
#include "engine/button.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/image_codec.h"
#include "engine/input_field.h"
#include "engine/layout_fields.h"
#include "engine/slider.h"
#include "engine/text.h"
#include "engine/toggle.h"
#include "net/client.h"
#include "net/user.h"

namespace {

std::string Menu(int n) { return TText_Datas::Instance().Get_Menu_Text(n); }

constexpr engine::Color kSelected{1, 1, 1, 1};
constexpr engine::Color kUnselected{0.8f, 0.83f, 0.9f, 1};

// Menu texts of this screen's labels and its one failure.
enum TOptions_Text {
  Text_Title = 120,
  Text_NickName = 121,
  Text_Music = 122,
  Text_Sound = 123,
  Text_Language = 124,
  Text_Binding = 125,
  Text_Picture_Refused = 126,
  Text_Picture_Memo = 127,
  Text_Fullscreen = 128,
  Text_Reduce_Motion = 150,
  Text_On = 151,
  Text_Off = 152,
  Text_Text_Size = 153,
  Text_Percent = 154,
  Text_NickName_Blank = 170,
  Text_NickName_Too_Long = 171,
  Text_Picture_Drop = 172,
};

// The text sizes offered, in turn.
constexpr int kText_Sizes[] = {100, 125, 150};

// The store account the player signed in with, if any.
std::string Store_Binding(const std::string& kind) {
  // An empty result means no store account; Fill_Binding then falls back to the e-mail address or
  // to Guest.
  if (kind == TClient::GOOGLEPLAYER) return "Google";
  if (kind == TClient::FACEBOOKPLAYER) return "FaceBook";
  if (kind == TClient::APPLEPLAYER) return "Apple";
  return "";
}

void Set_If(engine::Text* text, int number) {
  if (text) text->SetText(Menu(number));
}

// The address with its name part cut short ("ann.lee.longn…@example.com") until it fits
// the label's width; the domain says which address it is, so it stays whole while it can.
std::string Fit_Email(engine::Text& label, const std::string& email) {
  const float width = label.Object().Rect().Size().x;
  // Measures by putting the candidate into the label itself, so the label is left holding the last
  // one tried; the caller sets the returned string afterwards, as Fill_Binding does.
  auto fits = [&](const std::string& s) {
    label.SetText(s);
    return label.PreferredWidth() <= width;
  };
  if (fits(email)) return email;
  const size_t at = email.rfind('@');
  std::string name = at == std::string::npos ? email : email.substr(0, at);
  const std::string domain = at == std::string::npos ? "" : email.substr(at);
  // Removes one whole UTF-8 character: first the continuation bytes, which have the form 10xxxxxx,
  // then the byte that leads them. For é, bytes C3 A9, the loop takes A9 and the last line C3, so
  // no broken sequence is left.
  auto drop_last = [](std::string& s) {
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    if (!s.empty()) s.pop_back();
  };
  while (!name.empty()) {
    drop_last(name);
    if (fits(name + "\u2026" + domain)) return name + "\u2026" + domain;
  }
  // Even the domain is too wide: its end goes too.
  std::string all = "\u2026" + domain;
  // The ellipsis takes 3 bytes in UTF-8, so the loop stops once only the leading one is left. The
  // result is then two ellipses, whether they fit or not, and the loop ends even for a label of
  // width 0.
  while (all.size() > 3 && !fits(all + "\u2026")) {
    drop_last(all);
  }
  return all + "\u2026";
}

}  // namespace

void TOptions_Window::Configure(const engine::LayoutFields& fields) {
  Show_AudioClip = fields.Clip("Show_AudioClip");
  Press_AudioClip = fields.Clip("Press_AudioClip");
}

void TOptions_Window::Setup(TSetup& s) {
  Cancel_Button = s.Child<engine::Button>("Cancel_Button");
  Cancel_Button_Text = s.Child<engine::Text>("Cancel_Button_Text");
  ID_Text = s.Child<engine::Text>("ID_Text");
  NickName_Label_Text = s.Child<engine::Text>("NickName_Label_Text");
  NickName_InputField = s.Child<engine::InputField>("NickName_InputField");
  ProFile_Image = s.Child<TProFile_Image>("ProFile_Image");
  ProFile_Image_Button = s.Child<engine::Button>("ProFile_Image");
  Sound_Button = s.Child<engine::Button>("Sound_Button");
  Sound_Disabled_Image = s.Child<engine::Image>("Sound_Disabled_Image");
  Sound_Slider = s.Child<engine::Slider>("Sound_Slider");
  Music_Button = s.Child<engine::Button>("Music_Button");
  Music_Disabled_Image = s.Child<engine::Image>("Music_Disabled_Image");
  Music_Slider = s.Child<engine::Slider>("Music_Slider");
  Binding_Text = s.Child<engine::Text>("Binding_Text");
  Flag_Image = s.Child<TFlag_Image>("Flag_Image");
  zh_TW_Button = s.Child<engine::Button>("zh_TW_Button");
  zh_CN_Button = s.Child<engine::Button>("zh_CN_Button");
  en_US_Button = s.Child<engine::Button>("en_US_Button");
  zh_TW_Button_Text = s.Child<engine::Text>("zh_TW_Button_Text");
  zh_CN_Button_Text = s.Child<engine::Text>("zh_CN_Button_Text");
  en_US_Button_Text = s.Child<engine::Text>("en_US_Button_Text");
  // Parts fetched with Optional may be null, so every later use tests for that or goes through
  // Set_If.
  Title_Text = s.Optional<engine::Text>("Title_Text");
  Music_Label_Text = s.Optional<engine::Text>("Music_Label_Text");
  Sound_Label_Text = s.Optional<engine::Text>("Sound_Label_Text");
  Language_Label_Text = s.Optional<engine::Text>("Language_Label_Text");
  Binding_Label_Text = s.Optional<engine::Text>("Binding_Label_Text");
  ID_Label_Text = s.Optional<engine::Text>("ID_Label_Text");
  Picture_Memo_Text = s.Optional<engine::Text>("Picture_Memo_Text");
  Motion_Label_Text = s.Optional<engine::Text>("Motion_Label_Text");
  Motion_Button = s.Optional<engine::Button>("Motion_Button");
  Motion_Button_Text = s.Optional<engine::Text>("Motion_Button_Text");
  Text_Size_Label_Text = s.Optional<engine::Text>("Text_Size_Label_Text");
  Text_Size_Button = s.Optional<engine::Button>("Text_Size_Button");
  Text_Size_Button_Text = s.Optional<engine::Text>("Text_Size_Button_Text");
  Fullscreen_Toggle = s.Optional<engine::Toggle>("Fullscreen_Toggle");
  Fullscreen_Label_Text = s.Optional<engine::Text>("Fullscreen_Label_Text");
  Display_Section = s.Optional<engine::Image>("Display_Section");

  // Listeners last, once every part is there.
  Cancel_Button->AddClickListener([this] { Close(); });
  Music_Button->AddClickListener([this] {
    THelper::Set_Music_Flag(!THelper::Music_Flag());
    Music_Disabled_Image->Object().SetActive(!THelper::Music_Flag());
    Apply_Music_Volume();
  });
  Sound_Button->AddClickListener([this] {
    THelper::Set_Sound_Flag(!THelper::Sound_Flag());
    Sound_Disabled_Image->Object().SetActive(!THelper::Sound_Flag());
  });
  NickName_InputField->OnEndEdit().Add([this](const std::string& text) { NickName_Edited(text); });
  // Announces the limit, so the player is not left with keys that seem to do nothing.
  NickName_InputField->OnLimitReached().Add([] {
    Say(TText_Datas::Format(Menu(Text_NickName_Too_Long), {std::to_string(Max_NickName_Length)}));
  });
  ProFile_Image_Button->AddClickListener([this] { PickImage(-1); });
  if (Motion_Button) {
    Motion_Button->AddClickListener([this] {
      THelper::Set_Reduce_Motion(!THelper::Reduce_Motion());
      Fill_Labels();
    });
  }
  if (Text_Size_Button) {
    Text_Size_Button->AddClickListener([this] {
      // Steps through the sizes in a ring: from 100 to 125, from 125 to 150, and from 150, where
      // now + 1 is the end of the array, back to 100.
      const int* now = std::find(std::begin(kText_Sizes), std::end(kText_Sizes), THelper::Text_Size());
      const int* next = now + 1 < std::end(kText_Sizes) ? now + 1 : std::begin(kText_Sizes);
      THelper::Set_Text_Size(*next);
      Fill_Labels();
    });
  }
  zh_TW_Button->AddClickListener([this] { Set_Language(TGameData::Chinese_Traditional); });
  zh_CN_Button->AddClickListener([this] { Set_Language(TGameData::Chinese_Simplified); });
  en_US_Button->AddClickListener([this] { Set_Language(TGameData::English); });
  if (Fullscreen_Toggle)
    Fullscreen_Toggle->OnValueChanged().Add([](bool on) { engine::Engine::Current().Device().SetFullscreen(on); });
}

void TOptions_Window::OnFrame() {
  // F11 switches too: the switch shows what the window is.
  const engine::DeviceInfo& device = engine::Engine::Current().Device();
  // Set without notifying, as the toggle's listener would otherwise call SetFullscreen for a state
  // the device already has.
  if (Fullscreen_Toggle && Fullscreen_Toggle->IsOn() != device.Fullscreen())
    Fullscreen_Toggle->SetIsOnWithoutNotify(device.Fullscreen());
}

void TOptions_Window::Show(std::function<void()> _close_callback) {
  if (!Prepare()) return;
  FClose_callback = std::move(_close_callback);
  THelper::PlaySound(Show_AudioClip);
  Object().Rect().Stretch({0, 0}, {0, -static_cast<float>(THelper::AD_Height())});
  Object().SetActive(true);
  Object().BringToFront();
  FDefault_SystemLanguage = TGameData::Instance().systemLanguage();

  const auto owner = TUsers::Instance().Owner;
  if (owner) {
    ID_Text->SetText(std::to_string(owner->Id));
    NickName_InputField->SetText(owner->NickName.value_or(""));
    // Undoes the read-only state that an earlier opening without an owner may have left.
    NickName_InputField->read_only = false;
    Fill_Binding();
    ProFile_Image->Show(*owner);
  } else {
    ID_Text->SetText("");
    NickName_InputField->SetText("");
    NickName_InputField->read_only = true;
    Binding_Text->SetText("");
  }
  Fill_Labels();
  Update_Language_Button();
  // The full-screen row, where the window can switch (a desktop window, not a phone).
  const engine::DeviceInfo& device = engine::Engine::Current().Device();
  for (engine::Component* part : std::initializer_list<engine::Component*>{Fullscreen_Toggle, Fullscreen_Label_Text, Display_Section})
    if (part) part->Object().SetActive(device.CanSwitchFullscreen());
  if (Fullscreen_Toggle) Fullscreen_Toggle->SetIsOnWithoutNotify(device.Fullscreen());

  // Values first, listeners after: setting up is no change.
  Music_Slider->OnValueChanged().Clear();
  Sound_Slider->OnValueChanged().Clear();
  Music_Disabled_Image->Object().SetActive(!THelper::Music_Flag());
  Sound_Disabled_Image->Object().SetActive(!THelper::Sound_Flag());
  Music_Slider->SetValueWithoutNotify(THelper::Music_Silder_Volume());
  Sound_Slider->SetValueWithoutNotify(THelper::Sound_Silder_Volume());
  // Added at each opening, which is why the lists are cleared first: without that, after a second
  // opening one move of the slider would run SliderOnValueChanged twice.
  Music_Slider->OnValueChanged().Add([this](float) { SliderOnValueChanged(Music_Slider); });
  Sound_Slider->OnValueChanged().Add([this](float) { SliderOnValueChanged(Sound_Slider); });

  // No country, no flag: an empty box would look like a missing picture.
  const std::string country = owner ? owner->Country.value_or("") : "";
  Flag_Image->Object().SetActive(!country.empty());
  if (!country.empty()) Flag_Image->Country_Code(country);
}

// The store account wins over the e-mail address, and Guest stands for having neither. Show calls
// this only when there is an owner.
void TOptions_Window::Fill_Binding() {
  const std::string store = Store_Binding(TClient::Instance().Binding_Account());
  const std::string email = TGameData::Instance().Login_Name();
  if (!store.empty()) Binding_Text->SetText(store);
  else if (!email.empty()) Binding_Text->SetText(Fit_Email(*Binding_Text, email));
  else Binding_Text->SetText("Guest");
}

void TOptions_Window::Say(const std::string& words) {
  // The same words are not added again while their toast is up, so typing on against the length
  // limit does not pile up toasts.
  if (TMessage_Toast::Is_Active() && TMessage_Toast::Instance()->Message_Text->GetText() == words) return;
  TMessage_Toast::Add_Toast(words, nullptr, 5);
}

void TOptions_Window::NickName_Edited(const std::string& text) {
  auto owner = TUsers::Instance().Owner;
  // An emptied field is passed over without a word and nothing is sent; a field of blanks only
  // goes on to the refusal below.
  if (text.empty() || !owner) return;
  // Refused here rather than by the server's silence: the player learns why, and the
  // field goes back to the name that is kept.
  const size_t length = quellor::utf8::Length(quellor::utf8::Trim(text));
  // Measured on the trimmed text: three spaces come to 0 and are refused as blank, while a length
  // of exactly Max_NickName_Length is still accepted.
  const int refusal = length == 0                     ? Text_NickName_Blank
                      : length > Max_NickName_Length ? Text_NickName_Too_Long
                                                     : 0;
  if (refusal) {
    Say(TText_Datas::Format(Menu(refusal), {std::to_string(Max_NickName_Length)}));
    NickName_InputField->SetText(owner->NickName.value_or(""));
    return;
  }
  // Stored locally without waiting for a reply, so a later refusal or a new opening starts from
  // this name.
  owner->NickName = text;
  // The nullopt stands for no picture; PickImage uses the same request with one.
  TClient::Instance().Req_Update_ProFile(text, 0, std::nullopt);
}

// Also run by the motion and text-size buttons, whose own captions show the present setting, so a
// press has to redraw them. It reads the settings and changes none.
void TOptions_Window::Fill_Labels() {
  Cancel_Button_Text->SetText(Menu(4));
  Set_If(NickName_Label_Text, Text_NickName);
  Set_If(Title_Text, Text_Title);
  Set_If(Music_Label_Text, Text_Music);
  Set_If(Sound_Label_Text, Text_Sound);
  Set_If(Language_Label_Text, Text_Language);
  Set_If(Fullscreen_Label_Text, Text_Fullscreen);
  Set_If(Binding_Label_Text, Text_Binding);
  Set_If(ID_Label_Text, 61);
  Set_If(Picture_Memo_Text, Text_Picture_Memo);
  Set_If(Motion_Label_Text, Text_Reduce_Motion);
  Set_If(Motion_Button_Text, THelper::Reduce_Motion() ? Text_On : Text_Off);
  Set_If(Text_Size_Label_Text, Text_Text_Size);
  if (Text_Size_Button_Text) {
    Text_Size_Button_Text->SetText(TText_Datas::Format(Menu(Text_Percent), {std::to_string(THelper::Text_Size())}));
  }
}

void TOptions_Window::Update_Texts() {
  if (Ready()) Fill_Labels();
}

// Only hides: neither the opener's callback nor the language switch runs here. The player's ways
// out go through Close.
void TOptions_Window::Hiden() { Object().SetActive(false); }

// Compares with the language at opening, not with the last press: switching to another language
// and back again gives false, and Close reloads nothing.
bool TOptions_Window::Change_SystemLanguage() const {
  return TGameData::Instance().systemLanguage() != FDefault_SystemLanguage;
}

void TOptions_Window::Close() {
  // Every open window speaks the new language before the opener's action runs (which
  // may reload the texts once more; that is harmless).
  if (Change_SystemLanguage()) Switch_Language_Texts();
  if (FClose_callback) {
    // A copy, so that the function lives through its own call if FClose_callback is replaced
    // meanwhile. With a callback set, hiding the window is left to it.
    auto action = FClose_callback;
    action();
  } else {
    // Opened without a close action: nobody else would ever close it.
    Hiden();
  }
}

bool TOptions_Window::OnBack() {
  if (Ready()) Close();
  return true;
}

// Reads the stored music settings, so callers store the new flag or slider value first. A music
// volume of 0.8 gives a level of 0.2.
void TOptions_Window::Apply_Music_Volume() {
  // The level a named track plays at (a quarter of the music volume), so that moving
  // the slider never makes the music jump louder.
  MusicManager::setVolume(THelper::Music_Volume() * 0.25f, 0);
}

void TOptions_Window::SliderOnValueChanged(engine::Slider* slider) {
  const float value = slider->Value();
  if (slider == Music_Slider) {
    // A real move of the slider turns muted music on again. The comparison must come before the
    // new value is stored, or the two would be equal and the flag would not be set.
    if (value != THelper::Music_Silder_Volume()) THelper::Set_Music_Flag(true);
    THelper::Set_Music_Silder_Volume(value);
    Music_Disabled_Image->Object().SetActive(!THelper::Music_Flag());
    Apply_Music_Volume();
  } else if (slider == Sound_Slider) {
    // The same unmuting by movement, again tested before the value is stored.
    if (value != THelper::Sound_Silder_Volume()) THelper::Set_Sound_Flag(true);
    THelper::Set_Sound_Silder_Volume(value);
    Sound_Disabled_Image->Object().SetActive(!THelper::Sound_Flag());
  }
}

// The words on screen stay in the old language until Close; for now only the stored code and the
// highlighted button change.
void TOptions_Window::Set_Language(int code) {
  THelper::PlaySound(Press_AudioClip);
  TGameData::Instance().Set_systemLanguage(code);
  Update_Language_Button();
}

void TOptions_Window::Update_Language_Button() {
  const int language = TGameData::Instance().systemLanguage();
  zh_TW_Button_Text->color = language == TGameData::Chinese_Traditional ? kSelected : kUnselected;
  zh_CN_Button_Text->color = language == TGameData::Chinese_Simplified ? kSelected : kUnselected;
  en_US_Button_Text->color = language == TGameData::English ? kSelected : kUnselected;
}

// Cuts the middle out of the source at the target's proportions and resamples it, so nothing is
// stretched.
engine::Picture TOptions_Window::ClipTexture(const engine::Picture& source, float W, float H) {
  const int tw = static_cast<int>(W), th = static_cast<int>(H);
  engine::Picture target(tw, th);
  const float w = static_cast<float>(source.Width()), h = static_cast<float>(source.Height());
  // Returns before the divisions below, where a source without width or height would divide by
  // zero.
  if (source.Empty() || tw <= 0 || th <= 0) return target;
  // The larger ratio makes the scaled picture cover the target on both axes, and the surplus is
  // split evenly between the two sides. For 400x200 into 128x128, s = max(0.32, 0.64) = 0.64, the
  // scaled size is 256x128, x0 = 64 and y0 = 0. Column 0 then samples at 64/256 = 0.25 and column
  // 127 at 191/256, about 0.75: the middle half of the source.
  const float s = std::max(W / w, H / h);
  const float ws = w * s, hs = h * s;
  const float x0 = (ws - W) / 2, y0 = (hs - H) / 2;
  for (int i = 0; i < th; ++i)
    for (int j = 0; j < tw; ++j) target.SetPixel(j, i, source.Sample((x0 + j) / ws, (y0 + i) / hs));
  return target;
}

void TOptions_Window::PickImage(int maxSize) {
  auto& picker = engine::Picker();
  // A positive maxSize can only lower the cap: anything above Max_Pick_Pixels is cut to it, and 0
  // or less, such as the picture button's -1, means the cap itself.
  picker.max_pixels = maxSize > 0 ? std::min<int64_t>(maxSize, Max_Pick_Pixels) : Max_Pick_Pixels;
  picker.Pick(
      [this](std::optional<engine::Picture> picture) {
        if (!picture) {
          // Cancelled: nothing. Chosen but unusable: say so; nothing is sent either way.
          if (engine::Picker().LastChosen()) {
            quellor::DebugLog("Couldn't load texture from the chosen file");
            TMessage_Toast::Add_Toast(Menu(Text_Picture_Refused), nullptr, 5);
          }
          return;
        }
        quellor::DebugLog("Image picked: " + std::to_string(picture->Width()) + "x" + std::to_string(picture->Height()));
        auto cropped = std::make_shared<engine::Picture>(ClipTexture(*picture, 128, 128));
        // Through the view, so that a download it still waits for cannot cover it.
        ProFile_Image->Show(engine::Sprite::Whole(cropped, "", 100));
        auto* codec = engine::Engine::Current().Codec();
        // Without a codec, or if encoding fails, there is no jpeg and no request goes out.
        auto jpeg = codec ? codec->EncodeJpeg(*cropped, 80) : std::nullopt;
        if (!jpeg) return;
        // Asked for now and not when the picker opened, since the owner may have changed
        // meanwhile. The name goes along because the request carries name and picture together;
        // without an owner it is empty.
        auto owner = TUsers::Instance().Owner;
        TClient::Instance().Req_Update_ProFile(owner ? owner->NickName.value_or("") : "", 0,
                                               std::string(jpeg->begin(), jpeg->end()));
      },
      this);
  // Nothing will open for the player to choose with: say how else to give a picture.
  if (picker.WaitingForDrop()) Say(Menu(Text_Picture_Drop));
}
