#pragma once
// TTitle_Manger: the title scene's object that runs the game's flow outside the
// board: start-up, log-in, title data, the request to play and the screen its answer
// calls for, the lost connection and granted items. The same object carries the
// shared sound clips and the picture behind the board (title_background.cpp).

#include <functional>
#include <string>
#include <vector>

#include "engine/audio_clip.h"
#include "engine/component.h"
#include "engine/geometry.h"
#include "engine/ref.h"
#include "engine/sprite.h"
#include "gameplay/play_partners.h"

namespace engine {
class GameObject;
class SpriteView;
}  // namespace engine
class TEventArgs;
class TStreamingAssets_Image;

class TTitle_Manger : public engine::Behaviour {
 public:
  enum class TGameState {
    None = 0,
    Req_Login = 1,
    Ret_Login = 2,
    Req_Title_Data = 3,
    Ret_Title_Data = 4,
    Req_Play_Game = 5,
    Ret_Play_Game = 6,
    Play_Save_Game = 7,
  };

  // The scene's title manager (found by type the first time); null without one.
  static TTitle_Manger* Instance();

  void OnClick_Level_Button(int _level);
  void OnClick_Play_Button();
  void OnClick_Locked_Level_Button(int _level);
  void OnClick_Challenger_Button(int _id);
  void OnNext_Req_Play_Game(int _level);
  void OnNext_Req_Title_Data();
  void OnEventArgs(const TEventArgs& _e);

  // Runs once, the first time the menu is shown and takes taps (the app logs the
  // start-up figure from it).
  static inline std::function<void()> On_Menu_Ready;

  TGameState GameState() const { return FGameState; }
  TGameState Next_GameState() const { return FNext_GameState; }

  // ---- the picture behind the board --------------------------------------------
  void Background_On(const std::string& _filename);
  void Background_Off();
  void Background_FaderGray();
  void Background_FaderWhite();
  void Background_LateUpdate();

  engine::SpriteView* Background_Sprite_View = nullptr;
  engine::GameObject* Dust_01 = nullptr;
  engine::Vec3 Background_Def_Pos;
  int FFader_Background_Dir = 0;
  float FFader_Background_Time0 = 1, FFader_Background_Time1 = 1;
  int FBackground_Dir = 0;
  float Background_Time0 = 90;
  float Background_Time1 = 0;
  // The sideways offset of the sweep, -5 to 5 (of a view 100 units high).
  float Background_Offset() const { return FBackground_Offset; }
  // The picture has been read (the tint fade waits for it).
  bool Background_Ready() const;
  TStreamingAssets_Image* Background_Sprite = nullptr;

  // ---- shared sound clips ---------------------------------------------------------
  engine::AudioClipRef Click_AudioClip, Error_AudioClip, Hints_AudioClip, Ready_AudioClip,
      Incorrect_AudioClip, Clock2_AudioClip, Warning_AudioClip, Go_AudioClip, StarIn_AudioClip,
      StarOut_AudioClip, Pa0_AudioClip, Pa1_AudioClip, Zuvo_AudioClip, Mission_Complete_AudioClip,
      SClick1_AudioClip, Win_AudioClip, Lost_AudioClip, Lost1_AudioClip, Input_AudioClip,
      Show_Hints_AudioClip;
  std::vector<engine::AudioClipRef> Disappear_AudioClip_ary;
  // The same clips as the play window asks for them, gathered once: a sound played
  // on the board takes them from here, not from a copy made for it.
  TPlay_Clips Play_Clips;

  void Configure(const engine::LayoutFields& fields) override;

 protected:
  void OnCreate() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void Next(TGameState state) {
    FNext_Delay = 0;
    FNext_GameState = state;
  }
  void Enter_State();
  void Enter_Ret_Play_Game();
  void Start_Play(int flag);
  void Switch_Windows_Off();
  void On_Toast_Finished();
  void Fit_Background();

  static inline engine::Ref<TTitle_Manger> FInstance;

  TGameState FGameState = TGameState::None;
  TGameState FNext_GameState = TGameState::None;
  float FNext_Delay = 0;
  engine::SpriteRef FFitted_Sprite;
  float FBackground_Offset = 0;
  bool FDisconnected = false;  // the lost link's message is shown
  bool FRetrying = false;      // the busy window stands for a retry the player asked for
  bool FMenu_Ready_Logged = false;
};
