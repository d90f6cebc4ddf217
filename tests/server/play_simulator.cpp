/*
 * Plays a whole level on the puzzle core and returns the record of it. A play first spends time on
 * failed links and waiting, then loops: find a joinable pair, run the clock, take the tiles off,
 * slide the rest and refund time, until no tile is active. Pair finding reads both the tile pool
 * and the occupancy mask, so a removal or slide must change the two together. A simulator serves
 * one run, as its record is moved out at the end.
 */
#include "tests/server/play_simulator.h"

#include <algorithm>
#include <array>

#include "common/random_source.h"
#include "core/board_mask.h"
#include "core/play_rules.h"
#include "core/zuvo.h"

namespace quellor::server::testing {
namespace {

struct Tile {
  TCell cell;
  int picture = 0;
  bool active = true;
};

class Simulator {
 public:
  Simulator(int level, const std::vector<TCell>& cells, const SimOptions& o) : level_(level), o_(o), random_(o.seed) {
    for (size_t i = 0; i < cells.size(); ++i) {
      // Cells come in pairs: 0 and 1 get picture 0, 2 and 3 picture 1. The numbers wrap at 64, so
      // cells 128 and 129 share picture 0 as well.
      tiles_.push_back({cells[i], static_cast<int>((i / 2) % 64), true});
      flag_.Set(cells[i].x, cells[i].y, true);
      base_.Set(cells[i].x, cells[i].y, true);
    }
    budget_ = left_ = TimeBudget(cells.size());
  }

  SimPlay Run() {
    for (int k = 0; k < o_.failures; ++k) Fail();
    if (o_.stars >= 0 && o_.stars < 3) {
      // The time that must remain for the wanted stars to stand, or -1 for none. Whole failures
      // are spent while they stay above it, then single frames up to the fall that reaches the
      // count.
      const float keep = o_.stars > 0 ? StarLimit(o_.stars - 1) * budget_ : -1;
      while (play_.stars > o_.stars) {
        if (left_ - kFailed_Link_Cost - 0.25f > keep) Fail();
        else Wait(o_.frame_seconds);
      }
    }
    // Replaces the pause by the remaining time shared over the pairs: 100 tiles, total_time 60 and
    // 10 s already gone give 50 / 50 = 1 s a link.
    if (o_.total_time > 0) o_.link_seconds = (o_.total_time - clock_) / static_cast<float>(tiles_.size() / 2);
    for (int removal = 0; Active() > 0; ++removal) {
      if (removal == o_.shuffle_at) Deal();
      while (!FindPair()) {
        Deal();
        ++play_.reshuffles;
      }
      if (removal == o_.bomber_at) {
        Wait(o_.frame_seconds);  // the button is pressed in a frame of its own
        Bomber();
      } else {
        const bool last = o_.total_time > 0 && Active() == 2;
        WaitUntil(last ? o_.total_time : clock_ + o_.link_seconds);
        Remove({hint_a_, hint_b_});
      }
      if (Active() > 0) left_ = TimeLeftAfter(left_, kLink_Refund, budget_);
    }
    play_.record.Add_Complete(clock_);
    play_.time = clock_;
    return std::move(play_);
  }

 private:
  int Active() const {
    return static_cast<int>(std::count_if(tiles_.begin(), tiles_.end(), [](const Tile& t) { return t.active; }));
  }

  void Fail() {
    left_ = TimeLeftAfter(left_, -kFailed_Link_Cost, budget_);
    Wait(0.25f);
  }

  // The clock runs frame by frame; the last frame is cut so the wait ends on time.
  void Wait(float seconds) { WaitUntil(clock_ + seconds); }
  void WaitUntil(float until) {
    while (clock_ < until) {
      const float dt = std::min(o_.frame_seconds, until - clock_);
      // A cut frame lands on until itself; adding dt could round to just below it and cost another
      // tiny frame.
      clock_ = dt == until - clock_ ? until : clock_ + dt;
      left_ = std::max(0.0f, left_ - dt);
      const float fill = std::clamp(left_ / budget_, 0.0f, 1.0f);
      if (const int star = StarToFall(stars_, fill); star >= 0) Fall(star);
      // Without this, a frame length of zero would leave the clock standing and the loop endless.
      if (dt <= 0) break;
    }
  }
  void Fall(int star) {
    stars_[static_cast<size_t>(star)] = false;
    --play_.stars;
    if (star == 2) play_.record.Add_FallStar2(clock_);
    if (star == 1) play_.record.Add_FallStar1(clock_);
    if (star == 0) play_.record.Add_FallStar0(clock_);
  }

  bool FindPair() {
    for (size_t i = 0; i < tiles_.size(); ++i)
      for (size_t j = i + 1; j < tiles_.size(); ++j) {
        const Tile &a = tiles_[i], &b = tiles_[j];
        if (!a.active || !b.active || a.picture != b.picture) continue;
        if (zuvo_.Check_Can_LinkTo(a.cell.x, a.cell.y, b.cell.x, b.cell.y, flag_, true)) {
          hint_a_ = i;
          hint_b_ = j;
          return true;
        }
      }
    return false;
  }

  void Bomber() {
    std::vector<size_t> left, list;
    for (size_t i = 0; i < tiles_.size(); ++i)
      if (tiles_[i].active) left.push_back(i);
    while (!left.empty() && list.size() != 6) {
      const int picture = tiles_[left[static_cast<size_t>(random_.NextBelow(static_cast<int>(left.size())))]].picture;
      // Walks backwards so that erasing does not shift the indices still to be visited. Tiles of
      // one picture end up side by side, as Remove records the list two by two.
      for (size_t k = left.size(); k-- > 0;)
        if (tiles_[left[k]].picture == picture) {
          list.push_back(left[k]);
          left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    Remove(list);
  }

  void Remove(const std::vector<size_t>& list) {
    for (size_t i : list) flag_.Set(tiles_[i].cell.x, tiles_[i].cell.y, false);
    for (size_t k = 0; k + 1 < list.size(); k += 2)
      play_.record.Add_Zuvo(clock_, tiles_[list[k]].cell, tiles_[list[k + 1]].cell);
    for (size_t i : list) tiles_[i].active = false;
    if (SlideDirection(level_) >= 0) Slide(list);
  }

  void Slide(const std::vector<size_t>& removed) {
    std::vector<TCell> cells;
    for (size_t r : removed) cells.push_back(tiles_[r].cell);
    const auto slides = SlidesAfterRemoval(flag_, base_, cells, SlideDirection(level_));
    // The tiles are looked up before any cell changes: where one slides onto the cell another
    // leaves, a later lookup could find the wrong one. moving[k] belongs to slides[k].
    std::vector<Tile*> moving;
    for (const auto& [from, to] : slides)
      for (Tile& t : tiles_)
        if (t.active && t.cell == from) moving.push_back(&t);
    // All the cells left are cleared before the new ones are set, otherwise clearing could wipe a
    // cell just filled.
    for (const auto& [from, to] : slides) flag_.Set(from.x, from.y, false);
    for (size_t k = 0; k < slides.size(); ++k) {
      flag_.Set(slides[k].second.x, slides[k].second.y, true);
      play_.record.Add_MovePa(clock_, slides[k].first, slides[k].second);
      moving[k]->cell = slides[k].second;
    }
  }

  // The reshuffle: the pictures standing, sorted, dealt onto a clearable order.
  void Deal() {
    std::vector<int> pictures;
    for (const Tile& t : tiles_)
      if (t.active) pictures.push_back(t.picture);
    std::sort(pictures.begin(), pictures.end());
    TBoard_Mask mask = flag_;
    const auto order = zuvo_.Generate_Level(mask, &random_);
    // Neighbours in order receive neighbours in the sorted list, thus equal pictures: 3 3 5 5 puts
    // picture 3 on order[0] and order[1].
    for (size_t j = 0; j < order.size(); ++j)
      for (Tile& t : tiles_)
        if (t.active && t.cell == order[j]) t.picture = pictures[j];
  }

  int level_;
  SimOptions o_;
  RandomSource random_;
  TZuvo zuvo_;
  std::vector<Tile> tiles_;
  TBoard_Mask flag_, base_;
  float budget_ = 0, left_ = 0, clock_ = 0;
  std::array<bool, 3> stars_{true, true, true};
  size_t hint_a_ = 0, hint_b_ = 0;
  SimPlay play_;
};

}  // namespace

SimPlay PlayLevel(int level, const std::vector<TCell>& pa_ary, const SimOptions& options) {
  return Simulator(level, pa_ary, options).Run();
}

}  // namespace quellor::server::testing
