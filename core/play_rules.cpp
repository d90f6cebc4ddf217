/*
 * Works out slides, time and star falls from its arguments and fixed tables alone, with no state
 * kept between calls, so equal input gives equal answers. The star functions share StarLimit,
 * which keeps a fall by fill and a fall by clock on the same thresholds.
 */
#include "core/play_rules.h"

#include <algorithm>

namespace {
constexpr float kStar_Limits[3] = {0.0f, 0.3333f, 0.6666f};
constexpr float kBudget_Per_Tile = 2.5f;
}  // namespace

int SlideDirection(int level) {
  static constexpr int kDir[5] = {Dir_Left, -1, Dir_Up, Dir_Right, Dir_Down};
  // The second remainder keeps negative levels in range: -1 gives index 4, Dir_Down.
  return kDir[((level % 5) + 5) % 5];
}

std::vector<TSlide> SlidesAfterRemoval(const TBoard_Mask& occupied, const TBoard_Mask& shape,
                                       const std::vector<TCell>& removed, int dir) {
  const int dx = dir == Dir_Right ? 1 : (dir == Dir_Left ? -1 : 0);
  const int dy = dir == Dir_Down ? 1 : (dir == Dir_Up ? -1 : 0);
  if (dx == 0 && dy == 0) return {};
  TBoard_Mask grid = occupied;
  TBoard_Mask met(grid.Width(), grid.Height());
  std::vector<TCell> movers;
  for (const TCell r : removed) {
    for (TCell c{r.x - dx, r.y - dy}; grid.Get(c.x, c.y); c = {c.x - dx, c.y - dy}) {
      // met keeps a tile from being listed twice should removed repeat a cell.
      if (!met.Get(c.x, c.y)) movers.push_back(c);
      met.Set(c.x, c.y, true);
    }
  }
  std::vector<TCell> targets = movers;
  // A tile blocked by its neighbour may be free once that one has moved, so passes repeat until
  // none moves; grid follows each step.
  for (bool moved = true; moved;) {
    moved = false;
    for (TCell& t : targets) {
      const TCell n{t.x + dx, t.y + dy};
      if (!shape.Get(n.x, n.y) || grid.Get(n.x, n.y)) continue;
      grid.Set(t.x, t.y, false);
      grid.Set(n.x, n.y, true);
      t = n;
      moved = true;
    }
  }
  std::vector<TSlide> slides;
  for (size_t k = 0; k < movers.size(); ++k)
    if (movers[k] != targets[k]) slides.emplace_back(movers[k], targets[k]);
  return slides;
}

float TimeBudget(size_t tiles) { return kBudget_Per_Tile * static_cast<float>(tiles); }

float TimeLeftAfter(float left, float change, float budget) {
  // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
  return std::clamp(left + change, 0.0f, std::max(0.0f, budget));
}

float StarLimit(int star) { return star >= 0 && star < 3 ? kStar_Limits[star] : 0.0f; }

int StarToFall(const std::array<bool, 3>& standing, float fill) {
  for (int star = 2; star >= 0; --star)
    if (standing[static_cast<size_t>(star)] && fill <= StarLimit(star)) return star;
  return -1;
}

// With a budget of 100, star 2 falls at about 33.3 and star 0 at 100.
float StarFallTime(int star, float budget) { return budget - StarLimit(star) * budget; }
