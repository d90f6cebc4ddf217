#pragma once
// TMessage_Toast: a notice that drops in from above (1 s), stays (3 s) and flies away
// (1 s) while the music is paused. It rests at the screen's centre unless that covers a
// text field of the front window; then at the height that covers none, and as little of the
// window's words and buttons as it can. Toasts asked for while one is on screen wait in a
// queue and follow one after the other. Built from "Window/Message_Toast" when the
// scene has none.

#include <deque>
#include <string>
#include <vector>

#include "base/dialog_window.h"

struct TToast_Data {
  std::string Message;
  TAction Finish_callback;
  float Display_time = 5;
};

class TMessage_Toast : public TWindow<TMessage_Toast> {
 public:
  static constexpr std::string_view Window_Name = "Message_Toast";
  static constexpr std::string_view Resource_Path = "Window/Message_Toast";
  static void On_Instantiated(engine::GameObject& object) { object.SetActive(false); }

  enum class TGameState { None = 0, DisplayIn = 1, Display = 2, DisplayOut = 3, Hiden = 4 };

  // The display time is carried along; the on-screen timing is fixed.
  void Show(const std::string& _str, TAction _finish_callback, float _display_time);
  static void Add_Toast(const std::string& _str, TAction _finish_callback, float _display_time);
  void Hiden();
  void FaderColor(float _t);

  void Configure(const engine::LayoutFields& fields) override;

  TGameState State() const { return FGameState; }
  static size_t Queued() { return FToast_Queue.size(); }
  // Back to the start of a run: no toast waits.
  static void Reset() { FToast_Queue.clear(); }
  // The point the toast drops in from, above the screen.
  engine::Vec2 Start_Point() const;
  // Where it rests, chosen when it is shown.
  engine::Vec2 Rest_Point() const { return FRest_Point; }

  engine::Text* Message_Text = nullptr;
  engine::AudioClipRef Show_audioClip;

 protected:
  void Setup(TSetup& s) override;
  void OnFirstFrame() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void Enter_State();
  // The resting point nearest the centre that leaves the front window's fields clear.
  engine::Vec2 Clear_Rest_Point();

  static inline std::deque<TToast_Data> FToast_Queue;

  engine::RectTransform* FSelf_Rect = nullptr;
  engine::Image* FSelf_Image = nullptr;
  engine::Color FDefault_Color;
  std::vector<engine::Text*> FText_ary;
  std::vector<engine::Image*> FImage_ary;
  float FScreen_Rate = 1;
  engine::Vec2 FRest_Point{0, 0};
  TGameState FGameState = TGameState::None;
  TGameState FNext_GameState = TGameState::None;
  float FNext_Delay = 0;
  float FDisplay_Time = 0;
  TAction FFinish_callback;
};
