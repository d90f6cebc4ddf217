#pragma once
// TPlay_Level_Flow: plays one level without the menus (`quellor --play-level N`): logs
// in, asks the server for level N alone (and for the title data, which holds the
// player's ranking row), opens the play window on the decoded level,
// and after the end card starts the retry or the next level the same way. A refused
// play or a level text that does not decode shows a message and goes back (quits,
// until menus exist); a lost connection shows its message too.

#include <string>

#include "common/state_reset.h"
#include "engine/component.h"

class TPlay_Level_Flow : public engine::Behaviour {
 public:
  // Set by the app before the scene is loaded.
  static inline int Requested_Level = 1;
  // Play against the first challenger the server offers (alone when it offers none).
  static inline bool Challenge = false;
  static inline const quellor::StateReset Level_Reset{"TPlay_Level_Flow", [] {
    Requested_Level = 1;
    Challenge = false;
  }};

  void Play(int level);
  // The reason the flow gave up, empty while all is well.
  const std::string& Failure() const { return FFailure; }
  static TPlay_Level_Flow* Instance();

 protected:
  void OnFirstFrame() override;
  void OnDestroy() override;

 private:
  void On_Play_Game();
  void Fail(int text, const std::string& reason);
  bool FLogged_In = false;
  bool FAsked_Title_Data = false;
  int FPending_Level = -1;
  int FAsked_Level = 0;
  std::string FFailure;
};
