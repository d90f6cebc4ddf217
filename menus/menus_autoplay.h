#pragma once
// TMenus_Autoplay: plays whole games through the real menus, as a player's finger
// would: it taps buttons and tiles at the positions where they are drawn. From the
// levels window it opens the level page of the next level, taps that level's tile,
// plays alone when a challenger is offered, plays the board as the hint would, and
// after the end card's answer goes on with Next. Now and then it takes a detour: the
// rankings before a game, a retry of a level, a challenger instead of playing alone.
// One line per cleared board (a retried level counts once towards N), "autoplay: level L cleared in T s, S stars, M pairs";
// after the N-th it quits with status 0 (1 and a reason when it gets stuck).

#include <set>
#include <string>

#include "engine/component.h"
#include "engine/geometry.h"

namespace engine {
class GameObject;
}

class TMenus_Autoplay : public engine::Behaviour {
 public:
  static inline int Levels = 1;
  // Seconds between two taps on the menus, and for one pair on the board.
  static inline float Pace = 0.6f;
  // Game seconds without progress after which the bot gives up.
  static inline float Give_Up_After = 600;
  // Set when the run ends: 0 every level cleared, 1 not.
  static inline int Exit_Status = -1;
  static inline int Cleared = 0;

 protected:
  void OnFrame() override;

 private:
  bool Tap(const engine::GameObject* element);
  void On_Result();
  bool On_Board();
  bool On_Menus();
  void Finish(int status, const std::string& line);

  float FWait = 0;
  float FStuck = 0;
  float FRetry_Wait = 3;  // before tapping Try Again on the lost link's message
  bool FDone = false;
  bool FResult_Seen = false;
  bool FRanking_Visited = false;
  bool FRetried = false;
  float FRanking_Time = 0;
  std::set<int> FCounted;
};
