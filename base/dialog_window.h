#pragma once
// What the message and memo windows share: a text with up to two buttons over a
// backdrop that darkens from clear to black in 0.25 s. Neither closes itself: each
// callback closes the window as its caller decides. The back key, when the window is
// the front-most, presses Cancel (even when that button is hidden).

#include <algorithm>
#include <functional>
#include <string>

#include "base/helper_ads.h"
#include "base/helper_audio.h"
#include "base/helper_scene.h"
#include "base/window_pattern.h"
#include "engine/audio_clip.h"
#include "engine/button.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/layout_fields.h"
#include "engine/text.h"

using TAction = std::function<void()>;

// Runs a copy, so that a callback which shows the window again with new callbacks
// does not replace the function while it runs.
inline void Run_Action(const TAction& action) {
  if (!action) return;
  TAction copy = action;
  copy();
}

template <class T>
class TDialog_Window : public TWindow<T> {
 public:
  // An empty label hides its button.
  void Show(const std::string& _message, const std::string& _ok_label, TAction _ok_callback,
            const std::string& _cancel_label, TAction _cancel_callback) {
    if (!this->Prepare()) return;
    engine::GameObject& self = this->Object();
    self.Rect().Stretch({0, 0}, {0, -static_cast<float>(THelper::AD_Height())});
    self.BringToFront();

    FMessage = _message;
    FOK_Label = _ok_label;
    FOK_callback = std::move(_ok_callback);
    FCancel_Label = _cancel_label;
    FCancel_callback = std::move(_cancel_callback);
    Message_Text->SetText(FMessage);
    OK_Button_Text->SetText(FOK_Label);
    Cancel_Button_Text->SetText(FCancel_Label);
    After_Text();
    const bool ok_shown = !FOK_Label.empty(), cancel_shown = !FCancel_Label.empty();
    OK_Button->Object().SetActive(ok_shown);
    Cancel_Button->Object().SetActive(cancel_shown);
    // A lone button stands in the middle, not in its half of the pair's row.
    OK_Button->Object().Rect().anchored_position.x = ok_shown && !cancel_shown ? 0 : FOK_X;
    Cancel_Button->Object().Rect().anchored_position.x = cancel_shown && !ok_shown ? 0 : FCancel_X;

    FAction_Time0 = FAction_Time1 = 0.25f;
    if (FSelf_Image) FSelf_Image->color = engine::Color{0, 0, 0, 0};
    THelper::PlaySound(Show_AudioClip);
    self.SetActive(true);
  }
  void Hide() { this->Object().SetActive(false); }

  void Configure(const engine::LayoutFields& fields) override {
    Show_AudioClip = fields.Clip("Show_AudioClip");
  }

  engine::Button* OK_Button = nullptr;
  engine::Text* OK_Button_Text = nullptr;
  engine::Button* Cancel_Button = nullptr;
  engine::Text* Cancel_Button_Text = nullptr;
  engine::Text* Message_Text = nullptr;
  engine::AudioClipRef Show_AudioClip;

 protected:
  void Setup(TSetup& s) override {
    FSelf_Image = this->Object().template GetComponent<engine::Image>();
    OK_Button = s.Child<engine::Button>("OK_Button");
    OK_Button_Text = s.Child<engine::Text>("OK_Button_Text");
    Cancel_Button = s.Child<engine::Button>("Cancel_Button");
    Cancel_Button_Text = s.Child<engine::Text>("Cancel_Button_Text");
    Message_Text = s.Child<engine::Text>("Message_Text");
    FOK_X = OK_Button->Object().Rect().anchored_position.x;
    FCancel_X = Cancel_Button->Object().Rect().anchored_position.x;
    Setup_More(s);
    OK_Button->AddClickListener([this] {
      Before_Button();
      Run_Action(FOK_callback);
    });
    Cancel_Button->AddClickListener([this] {
      Before_Button();
      Run_Action(FCancel_callback);
    });
  }

  // The back key is Cancel.
  bool OnBack() override {
    if (this->Ready()) Run_Action(FCancel_callback);
    return true;
  }

  void OnFrame() override {
    if (!this->Ready()) return;
    if (FAction_Time1 > 0) {
      FAction_Time1 = std::max(0.0f, FAction_Time1 - engine::Time().frame_time);
      if (FSelf_Image) FSelf_Image->color = engine::Color{0, 0, 0, 1 - FAction_Time1 / FAction_Time0};
    }
  }

  // Hooks for the memo window.
  virtual void Setup_More(TSetup&) {}
  virtual void After_Text() {}
  virtual void Before_Button() {}

  engine::Image* FSelf_Image = nullptr;
  std::string FMessage, FOK_Label, FCancel_Label;
  TAction FOK_callback, FCancel_callback;
  float FAction_Time0 = 0, FAction_Time1 = 0;
  float FOK_X = 0, FCancel_X = 0;  // the pair's places in the layout
};
