#pragma once
// TAutoplay: a bot that plays the open level through the real input path. It taps each
// tile where it is drawn (the pointer events a player's finger makes), choosing every
// pair as the hint does, at its own pace. When the server has acknowledged the result
// it prints "autoplay: level N cleared in T s, S stars, M pairs" and quits with status
// 0; a level it cannot finish ends the run with status 1 and the reason.

#include <string>

#include "common/state_reset.h"
#include "engine/component.h"
#include "engine/geometry.h"

class TPa_Image;
class TPlay_Game_Window;

class TAutoplay : public engine::Behaviour {
 public:
  // Seconds a pair takes (half before each tap).
  static inline float Pace = 0.6f;
  // Game seconds without a cleared board after which the bot gives up.
  static inline float Give_Up_After = 900;
  // Game seconds the end card stays after the result was acknowledged.
  static inline float Linger = 1.5f;
  // Set when the run ends: 0 cleared and acknowledged, 1 not.
  static inline int Exit_Status = -1;
  static inline std::string Summary;
  // The tile to tap next on a board waiting for a tap, chosen as the hint does (a stray
  // first tile is tapped again: a failed link). Null while a second tile is chosen or the
  // board has no move (the window reshuffles by itself).
  static TPa_Image* Next_Tile(TPlay_Game_Window& window);
  // "autoplay: level L cleared in T s, S stars, M pairs" for the result window's play.
  static std::string Cleared_Line();
  // A tap where the tile is drawn, through the real input queue.
  static void Tap(const TPa_Image& tile);

  static inline const quellor::StateReset Settings_Reset{"TAutoplay", [] {
    Pace = 0.6f;
    Give_Up_After = 900;
    Linger = 1.5f;
    Exit_Status = -1;
    Summary.clear();
  }};

 protected:
  void OnFrame() override;

 private:
  void Finish(int status, const std::string& line);
  float FWait = 0;
  float FElapsed = 0;
  float FLinger = 0;
  bool FDone = false;
};
