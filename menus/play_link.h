#pragma once
// What the menus need of the play window: the level, challenger and kind of game it
// plays next, and showing, hiding and asking it. The play window installs its calls
// here when its room is linked in; until then the fields are kept and the calls do
// nothing, so the menus work on their own (tests, the gallery of windows).

#include <functional>

struct TPlay_Link {
  int Level = 0;
  int Challenger_Id = 0;
  int Challenger_Flag = 0;

  std::function<void()> Show;
  std::function<void()> Off;
  std::function<bool()> Is_Active;
  // Redraws the play window's hints button after a grant.
  std::function<void()> Update_Hints_Button;
  // Switches off the play room's other windows (pause, result, effects camera).
  std::function<void()> Off_Others;

  static TPlay_Link& Instance() {
    static TPlay_Link link;
    return link;
  }
  bool Play_Active() const { return Is_Active && Is_Active(); }
};
