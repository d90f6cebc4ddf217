#pragma once
// Every behaviour the game's layouts and scenes name, registered under its type name:
// the foundations', each screen room's and the program's own. The program and every
// test that loads the game's data call it before loading a layout; calling it again
// changes nothing.
//
// A room with behaviours exposes one function that registers them all, such as
// RegisterBaseBehaviours() (base/base_behaviours.h), and adds a call here and its
// library to quellor_game_behaviours (app/CMakeLists.txt).

void RegisterGameBehaviours();
