#pragma once
// The rules of one game that the play window, the challenger's board and the server's
// replay of a move record must agree on, each written once: which way a level's tiles
// slide and the slides a removal makes, the time budget, the time a link gives back
// and a failed link costs, and the fill of the time bar at which each star falls.

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/board_mask.h"
#include "core/cell.h"
#include "core/zuvo.h"

// The way a level's tiles slide after a removal (Dir_Up, Dir_Right, Dir_Down or
// Dir_Left), picked by level mod 5; -1 on the levels where nothing slides.
int SlideDirection(int level);

// A slide: the cell a tile left and the cell it reached.
using TSlide = std::pair<TCell, TCell>;

// The slides after `removed` left the board (their cells already empty in `occupied`):
// the tiles lined up behind each removed tile, on the side opposite to `dir`, close up
// towards `dir` over free cells of the level's shape `shape`. In the order the game
// records them: movers as met walking back from each removed tile in turn.
std::vector<TSlide> SlidesAfterRemoval(const TBoard_Mask& occupied, const TBoard_Mask& shape,
                                       const std::vector<TCell>& removed, int dir);

// Seconds of time a level of `tiles` tiles gives to play it in.
float TimeBudget(size_t tiles);

// Seconds a link that leaves pairs on the board gives back, and a failed link costs.
inline constexpr float kLink_Refund = 5;
inline constexpr float kFailed_Link_Cost = 10;

// The time left after a change of `change` seconds, kept between 0 and the budget.
float TimeLeftAfter(float left, float change, float budget);

// The fill of the time bar (time left over budget) at or below which star `star`
// falls: star 2 at two thirds, star 1 at one third, star 0 at nothing left. The same
// fills, rising, show the stars as the bar fills before a game.
float StarLimit(int star);

// The star that falls in a frame that leaves the bar at `fill`, with `standing[k]`
// telling whether star k still stands: at most one a frame, star 2 before 1 before 0;
// -1 when none falls.
int StarToFall(const std::array<bool, 3>& standing, float fill);

// The play clock at which star `star` falls in a game where no link gives time back
// and none costs any.
float StarFallTime(int star, float budget);
