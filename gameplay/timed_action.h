#pragma once
// The timing every board element shares: a delay, then an action of fixed length whose
// progress p = 1 - left / length runs from 0 to 1, then rest.

#include <algorithm>

struct TTimed_Action {
  float FDelay_Time = 0;    // seconds still to wait
  float FAction_Time0 = 0;  // the action's length
  float FAction_Time1 = 0;  // seconds of the action still to run

  void Start(float length, float delay) {
    FAction_Time0 = FAction_Time1 = length;
    FDelay_Time = delay;
  }
  float Progress() const { return FAction_Time0 > 0 ? 1 - FAction_Time1 / FAction_Time0 : 1; }
  // One frame: true while still waiting (nothing else to do this frame).
  bool Wait(float dt) {
    if (FDelay_Time <= 0) return false;
    FDelay_Time = std::max(0.0f, FDelay_Time - dt);
    return true;
  }
  // One frame of the action: false when no time was left; else advances, and ended
  // tells whether it has just run out.
  bool Run(float dt, bool& ended) {
    ended = false;
    if (FAction_Time1 <= 0) return false;
    FAction_Time1 = std::max(0.0f, FAction_Time1 - dt);
    ended = FAction_Time1 <= 0;
    return true;
  }
};
