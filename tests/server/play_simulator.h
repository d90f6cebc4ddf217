#pragma once
// Plays a level as the game does, with the puzzle core: the first joinable pair of one
// picture in pool order after a set pause, the slides of the level's slide mode, the
// clock and falling stars frame by frame, the reshuffle of a board without moves, and
// on request failed links, a bomber and a shuffle. Its record is what a genuine client
// would submit.

#include <vector>

#include "core/cell.h"
#include "core/zuvo_data.h"

namespace quellor::server::testing {

struct SimOptions {
  float link_seconds = 1.0f;  // clock time before each link
  int failures = 0;           // failed links (10 s each) before the first link
  int bomber_at = -1;         // the removal made by a bomber instead of a link
  int shuffle_at = -1;        // a shuffle bought before that removal
  uint64_t seed = 1;
  float frame_seconds = 1.0f / 30;  // the longest frame of the clock
  // When set: failed links and waiting before the first link until exactly this many
  // stars stand, and the links spaced so that the play ends at total_time.
  int stars = -1;
  float total_time = 0;
};

struct SimPlay {
  TZuvo_Data record;
  int stars = 3;
  float time = 0;
  int reshuffles = 0;  // the game's own, on boards without moves
};

SimPlay PlayLevel(int level, const std::vector<TCell>& pa_ary, const SimOptions& options = {});

}  // namespace quellor::server::testing
