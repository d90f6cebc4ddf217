#pragma once
// TMemo_Window: the message window for long texts ("Memo_Window" under "Canvas"):
// the text sits in "Content", which grows to the text's height so that it scrolls.
// Each button plays the click sound before its callback.

#include "base/dialog_window.h"

class TMemo_Window : public TDialog_Window<TMemo_Window> {
 public:
  static constexpr std::string_view Window_Name = "Memo_Window";
  static constexpr std::string_view Resource_Path = "";

  void Configure(const engine::LayoutFields& fields) override {
    TDialog_Window::Configure(fields);
    Click_AudioClip = fields.Clip("Click_AudioClip");
  }

  engine::GameObject* Content = nullptr;
  // The shared click sound (the same clip the title scene's sounds hold).
  engine::AudioClipRef Click_AudioClip;

 protected:
  void Setup_More(TSetup& s) override { Content = s.Object("Content"); }
  void After_Text() override { Content->Rect().SetHeight(Message_Text->PreferredHeight()); }
  void Before_Button() override { THelper::PlaySound(Click_AudioClip); }
};
