#pragma once
// What the play window asks of the screens around it: the effects layer, the
// challenger's small board, the pause and result windows, the title flow's background
// and moves, and the shared sound clips. The window calls them only through this
// interface; until those screens exist, TPlay_Stand_In answers (plain, but a played
// board is still submitted and ranked).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio_clip.h"
#include "engine/geometry.h"

class TUser;

// The shared clips every screen plays by name.
struct TPlay_Clips {
  engine::AudioClipRef Click_AudioClip, Error_AudioClip, Hints_AudioClip, Ready_AudioClip, Incorrect_AudioClip,
      Clock2_AudioClip, Warning_AudioClip, Go_AudioClip, StarIn_AudioClip, StarOut_AudioClip, Pa0_AudioClip,
      Pa1_AudioClip, Zuvo_AudioClip, Mission_Complete_AudioClip, Win_AudioClip, Lost1_AudioClip,
      Show_Hints_AudioClip;
  std::vector<engine::AudioClipRef> Disappear_AudioClip_ary;
  // Every clip by its resource name ("Sound/Click" ...).
  static TPlay_Clips Load();
};

struct TPlay_Result {
  int Level = 0;
  int Star = 0;
  float Play_Time = 0;
  int Old_Stars = 0;
  std::function<void()> Back, Retry, Next;
};

class TPlay_Partners {
 public:
  virtual ~TPlay_Partners() = default;
  // Effects (world positions).
  virtual void Show_Effects() {}
  virtual void Display_Words_OK(engine::Vec3, float) {}
  virtual void Diplay_Fire_Work(engine::Vec3, float) {}
  virtual void Diplay_AirExplode(engine::Vec3, float) {}
  virtual void Diplay_Aim(engine::Vec3, float) {}
  virtual void Display_UI_Press_FX(engine::Vec3, float) {}
  // The challenger's small board.
  virtual void Challenger_Show(const std::shared_ptr<TUser>&) {}
  virtual void Challenger_Service_Update() {}
  virtual void Challenger_Display_You_Win() {}
  virtual bool Challenger_Is_You_Win() { return false; }
  // Windows over the play window.
  virtual void Show_Pause(std::function<void()> back, std::function<void()> retry, std::function<void()> resume) = 0;
  virtual void Show_Result(TPlay_Result result) = 0;
  virtual void Show_Options(std::function<void()> closed) { if (closed) closed(); }
  // Switches the options window off, the texts reloaded first when it changed the language.
  virtual void Off_Options() {}
  // The title flow.
  virtual void Background_On(const std::string&) {}
  virtual void Background_FaderGray() {}
  virtual void Background_FaderWhite() {}
  virtual void Background_LateUpdate() {}
  virtual void Go_Title_Data() = 0;
  virtual void Play_Level(int level) = 0;
  virtual const TPlay_Clips& Clips() = 0;
};
