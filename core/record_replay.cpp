#include "core/record_replay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>

#include "core/board_mask.h"
#include "core/play_rules.h"
#include "core/zuvo.h"

namespace {

constexpr int kSide = 10;
// The game picks at most this many pictures for a level and gives entry i of the
// level picture (i / 2) mod that count.
constexpr int kLevel_Pictures = 64;
// The budget is drained frame by frame on the device, and a star falls at the end of
// the frame in which its limit passed: a frame lasts at most a third of a second (the
// engine counts a longer stall as that much), float drift adds a little.
constexpr float kStar_Slack = 0.5f;

int At(TCell c) { return c.y * kSide + c.x; }
bool OnBoard(TCell c) { return c.x >= 0 && c.y >= 0 && c.x < kSide && c.y < kSide; }

class RecordReplay {
 public:
  RecordReplay(const std::vector<TCmd_Data>& commands, const ReplayClaim& claim, const ReplayRules& rules)
      : cmds_(commands), claim_(claim), rules_(rules), mask_(kSide, kSide) {}

  ReplayResult Run() {
    if (!Deal()) return {ReplayFault::BadLevel, -1};
    float last = 0;
    for (const auto& c : cmds_) {
      if (!std::isfinite(c.Time_Tick) || c.Time_Tick < last) return {ReplayFault::BadTime, c.Idx};
      last = c.Time_Tick;
    }
    size_t i = 0;
    bool completed = false;
    while (i < cmds_.size()) {
      const TCmd_Data& c = cmds_[i];
      switch (c.Cmd_Type) {
        case TCmd_Type::Zuvo: {
          ReplayResult r = Removal(&i);
          if (!r.Ok()) return r;
          continue;
        }
        case TCmd_Type::FallStar0:
        case TCmd_Type::FallStar1:
        case TCmd_Type::FallStar2: {
          const int star = static_cast<int>(c.Cmd_Type) - static_cast<int>(TCmd_Type::FallStar0);
          if (star != 2 - fallen_) return {ReplayFault::StarOrder, c.Idx};
          Drain(c.Time_Tick);
          if (c.Time_Tick > required_[star] + kStar_Slack) return {ReplayFault::StarMissing, c.Idx};
          ++fallen_;
          break;
        }
        case TCmd_Type::Complete: {
          if (i + 1 != cmds_.size()) return {ReplayFault::CompleteMisplaced, c.Idx};
          if (tiles_ != 0) return {ReplayFault::BoardNotEmpty, c.Idx};
          const float t = c.Time_Tick, claimed = claim_.play_time;
          if (!(std::fabs(t - claimed) <= 2e-6f * std::max(1.0f, std::fabs(claimed))))
            return {ReplayFault::CompleteTime, c.Idx};
          Drain(t);
          completed = true;
          break;
        }
        case TCmd_Type::MovePa: return {ReplayFault::SlideWrong, c.Idx};
        default: return {ReplayFault::CompleteMisplaced, c.Idx};
      }
      ++i;
    }
    if (!completed) return {ReplayFault::CompleteMisplaced, -1};
    const float end = cmds_.back().Time_Tick;
    // A star still standing whose limit the budget ran past while the clock ran on.
    for (int star = 2 - fallen_; star >= 0; --star)
      if (required_[star] + kStar_Slack < end) return {ReplayFault::StarMissing, -1};
    if (claim_.stars != 3 - fallen_) return {ReplayFault::StarsClaimed, -1};
    if (end + 1e-4f < rules_.min_link_seconds * static_cast<float>(links_)) return {ReplayFault::TooFast, -1};
    return {};
  }

 private:
  bool Deal() {
    const auto& cells = rules_.pa_ary;
    if (cells.empty() || cells.size() % 2 != 0 || cells.size() > kSide * kSide) return false;
    pic_.fill(-1);
    base_.Clear();
    for (size_t i = 0; i < cells.size(); ++i) {
      if (!OnBoard(cells[i]) || base_.Get(cells[i].x, cells[i].y)) return false;
      Put(cells[i], static_cast<int>((i / 2) % kLevel_Pictures));
      base_.Set(cells[i].x, cells[i].y, true);
    }
    tiles_ = static_cast<int>(cells.size());
    budget_ = left_ = TimeBudget(cells.size());
    required_.fill(std::numeric_limits<float>::infinity());
    bombers_left_ = rules_.bombers_paid;
    shuffles_left_ = rules_.shuffles_paid;
    return true;
  }

  void Put(TCell c, int picture) {
    pic_[At(c)] = static_cast<int8_t>(picture);
    mask_.Set(c.x, c.y, picture >= 0);
  }
  bool Occupied(TCell c) const { return OnBoard(c) && pic_[At(c)] >= 0; }

  // The clock ran to t with no failed link: the most time the player can have left.
  // Notes when it passed each star's limit, after which that star must fall.
  void Drain(float t) {
    const float dt = t - clock_;
    for (int star = 2; star >= 0; --star) {
      const float limit = StarLimit(star) * budget_;
      if (required_[star] == std::numeric_limits<float>::infinity() && left_ - dt <= limit)
        required_[star] = clock_ + std::max(0.0f, left_ - limit);
    }
    left_ = std::max(0.0f, left_ - dt);
    clock_ = t;
  }

  // True when some two tiles of one known picture can be joined: without such a pair
  // the game deals the board anew.
  bool AnyMoveLeft() {
    std::vector<TCell> tiles;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (pic_[At({x, y})] >= 0) tiles.push_back({x, y});
    for (size_t a = 0; a < tiles.size(); ++a)
      for (size_t b = a + 1; b < tiles.size(); ++b)
        if (pic_[At(tiles[a])] == pic_[At(tiles[b])] &&
            zuvo_.Check_Can_LinkTo(tiles[a].x, tiles[a].y, tiles[b].x, tiles[b].y, mask_, true))
          return true;
    return false;
  }

  // One removal: the pairs recorded at one moment, then the slides it made.
  ReplayResult Removal(size_t* at) {
    const size_t first = *at;
    const float t = cmds_[first].Time_Tick;
    size_t end = first;
    while (end < cmds_.size() && cmds_[end].Cmd_Type == TCmd_Type::Zuvo && cmds_[end].Time_Tick == t) ++end;
    const int idx = cmds_[first].Idx;
    const size_t pairs = end - first;
    const bool bomber = pairs > 1;
    if (bomber && bombers_left_ == 0) return {ReplayFault::BomberUnpaid, idx};
    if (pairs > 3) return {ReplayFault::BomberTooLarge, idx};
    std::array<bool, kSide * kSide> named{};
    bool mismatch = false;
    for (size_t k = first; k < end; ++k) {
      const TCell a = cmds_[k].Pa, b = cmds_[k].Pb;
      if (!Occupied(a) || !Occupied(b) || a == b || named[At(a)] || named[At(b)])
        return {ReplayFault::NotOccupied, cmds_[k].Idx};
      named[At(a)] = named[At(b)] = true;
      mismatch = mismatch || pic_[At(a)] != pic_[At(b)];
    }
    // A joinable pair of one picture is its own proof that the board had a move, so
    // that no reshuffle came before it; a bomber's pairs prove nothing, so before one
    // the board is asked.
    if (pictures_known_ && bomber && !AnyMoveLeft()) pictures_known_ = false;
    if (pictures_known_ && mismatch) {
      // The pictures stop being known at a shuffle bought or at the game's own
      // reshuffle of a board without moves; otherwise the pair shows two pictures.
      if (shuffles_left_ > 0) --shuffles_left_;
      else if (AnyMoveLeft()) return {ReplayFault::WrongPicture, idx};
      pictures_known_ = false;
    }
    if (!bomber) {
      const TCell a = cmds_[first].Pa, b = cmds_[first].Pb;
      if (!zuvo_.Check_Can_LinkTo(a.x, a.y, b.x, b.y, mask_, true)) return {ReplayFault::Unjoinable, idx};
      ++links_;
      if (rules_.max_links_per_second > 0) {
        // The links of the last second, this one included.
        link_times_.push_back(t);
        while (link_times_.front() <= t - 1.0f) link_times_.pop_front();
        if (link_times_.size() > static_cast<size_t>(rules_.max_links_per_second))
          return {ReplayFault::LinkBurst, idx};
      }
    } else {
      --bombers_left_;
    }
    Drain(t);
    std::vector<TCell> removed;
    for (size_t k = first; k < end; ++k) {
      removed.push_back(cmds_[k].Pa);
      removed.push_back(cmds_[k].Pb);
    }
    for (const TCell c : removed) Put(c, -1);
    tiles_ -= static_cast<int>(removed.size());

    size_t next = end;
    const int dir = SlideDirection(rules_.level);
    if (dir >= 0) {
      const auto slides = SlidesAfterRemoval(mask_, base_, removed, dir);
      for (size_t k = 0; k < slides.size(); ++k) {
        if (next >= cmds_.size() || cmds_[next].Cmd_Type != TCmd_Type::MovePa)
          return {ReplayFault::SlideMissing, next < cmds_.size() ? cmds_[next].Idx : -1};
        const TCmd_Data& m = cmds_[next];
        if (m.Pa != slides[k].first || m.Pb != slides[k].second || m.Time_Tick != t) {
          // A slide of this removal recorded early means the ones before it are missing.
          const bool later = std::any_of(slides.begin() + static_cast<std::ptrdiff_t>(k) + 1, slides.end(),
                                         [&](const auto& s) { return s.first == m.Pa && s.second == m.Pb; });
          return {later ? ReplayFault::SlideMissing : ReplayFault::SlideWrong, m.Idx};
        }
        ++next;
      }
      std::vector<int> moving;
      for (const auto& s : slides) moving.push_back(pic_[At(s.first)]);
      for (const auto& s : slides) Put(s.first, -1);
      for (size_t k = 0; k < slides.size(); ++k) Put(slides[k].second, moving[k]);
    }
    if (next < cmds_.size() && cmds_[next].Cmd_Type == TCmd_Type::MovePa)
      return {ReplayFault::SlideWrong, cmds_[next].Idx};
    if (tiles_ > 0) left_ = TimeLeftAfter(left_, kLink_Refund, budget_);
    *at = next;
    return {};
  }

  const std::vector<TCmd_Data>& cmds_;
  const ReplayClaim& claim_;
  const ReplayRules& rules_;
  TZuvo zuvo_;
  TBoard_Mask mask_;
  std::array<int8_t, kSide * kSide> pic_{};  // -1 empty, else the picture shown
  TBoard_Mask base_{kSide, kSide};           // the level's shape
  std::array<float, 3> required_{};         // clock time by which star k had to fall
  int tiles_ = 0;
  float budget_ = 0, left_ = 0, clock_ = 0;
  int fallen_ = 0;
  int links_ = 0;
  std::deque<float> link_times_;
  int bombers_left_ = 0, shuffles_left_ = 0;
  bool pictures_known_ = true;
};

}  // namespace

const char* ReplayFaultName(ReplayFault fault) {
  switch (fault) {
    case ReplayFault::None: return "none";
    case ReplayFault::BadLevel: return "bad_level";
    case ReplayFault::BadTime: return "bad_time";
    case ReplayFault::NotOccupied: return "not_occupied";
    case ReplayFault::WrongPicture: return "wrong_picture";
    case ReplayFault::Unjoinable: return "unjoinable";
    case ReplayFault::BomberUnpaid: return "bomber_unpaid";
    case ReplayFault::BomberTooLarge: return "bomber_too_large";
    case ReplayFault::SlideMissing: return "slide_missing";
    case ReplayFault::SlideWrong: return "slide_wrong";
    case ReplayFault::StarOrder: return "star_order";
    case ReplayFault::StarMissing: return "star_missing";
    case ReplayFault::StarsClaimed: return "stars_claimed";
    case ReplayFault::TooFast: return "too_fast";
    case ReplayFault::LinkBurst: return "link_burst";
    case ReplayFault::CompleteMisplaced: return "complete_misplaced";
    case ReplayFault::CompleteTime: return "complete_time";
    case ReplayFault::BoardNotEmpty: return "board_not_empty";
  }
  return "unknown";
}

std::string ReplayResult::Reason() const {
  std::string text = ReplayFaultName(fault);
  if (command >= 0) text += " at command " + std::to_string(command);
  return text;
}

ReplayResult ReplayRecord(const std::vector<TCmd_Data>& commands, const ReplayClaim& claim,
                            const ReplayRules& rules) {
  return RecordReplay(commands, claim, rules).Run();
}
