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
  void Tap(const TPa_Image& tile);
  void Finish(int status, const std::string& line);
  float FWait = 0;
  float FElapsed = 0;
  float FLinger = 0;
  bool FDone = false;
};
