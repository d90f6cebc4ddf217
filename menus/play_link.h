#pragma once
// The game the menus play next: the level, the challenger and the kind of game
// (Challenger_Flag 0 alone, 1 against a challenger, 2 a random one). The play window
// reads them through the menus' partners (menus/menus_partners.h).

struct TPlay_Link {
  int Level = 0;
  int Challenger_Id = 0;
  int Challenger_Flag = 0;

  static TPlay_Link& Instance() {
    static TPlay_Link link;
    return link;
  }
};
