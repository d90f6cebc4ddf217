#pragma once
// TMessage_Window: the shared notice or question ("Message_Window" under "Canvas").

#include "base/dialog_window.h"

class TMessage_Window : public TDialog_Window<TMessage_Window> {
 public:
  static constexpr std::string_view Window_Name = "Message_Window";
  static constexpr std::string_view Resource_Path = "";

  engine::Image* Background_Image = nullptr;

 protected:
  void Setup_More(TSetup& s) override { Background_Image = s.Child<engine::Image>("Background_Image"); }
};
