#pragma once
// The hand-over between the title flow and the play window, both ways: the menus'
// partners (menus/menus_hand_over.h) open, close and ask the real play window and the
// account windows, and the play window's partners for the title flow (back to the
// levels, another level, the background, the shared clips) are the title manager's.
// Installed by the title manager when it is created.

void Install_Play_Hand_Over();
