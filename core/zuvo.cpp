#include "core/zuvo.h"

#include <cstdlib>
#include <stdexcept>

#include "common/ini_file.h"
#include "common/debug_log.h"
#include "common/random_source.h"
#include "common/state_reset.h"

TZuvo& TZuvo::Instance() {
  static TZuvo instance;
  return instance;
}

const quellor::StateReset kZuvo_Reset("TZuvo", [] { TZuvo::Instance() = TZuvo(); });

namespace {

// The board surrounded by one ring of always-empty cells: x in [-1, W], y in [-1, H].
// Read straight from the caller's mask, so a search needs no work grid of its own.
struct ExtendedBoard {
  const TBoard_Mask& mask;
  bool Inside(int x, int y) const {
    return x >= -1 && y >= -1 && x <= mask.Width() && y <= mask.Height();
  }
  bool Empty(int x, int y) const { return Inside(x, y) && !mask.Get(x, y); }
};

// The cells marked from one end: the end itself and, in each direction, every cell
// reached while it is empty. They form a cross, kept as its four extremes.
struct Rays {
  TCell c;
  int up, down, left, right;

  Rays(const ExtendedBoard& board, TCell end) : c(end) {
    up = down = end.y;
    left = right = end.x;
    while (board.Empty(c.x, up - 1)) --up;
    while (board.Empty(c.x, down + 1)) ++down;
    while (board.Empty(left - 1, c.y)) --left;
    while (board.Empty(right + 1, c.y)) ++right;
  }
  bool Marked(int x, int y) const {
    return (x == c.x && y >= up && y <= down) || (y == c.y && x >= left && x <= right);
  }
};

int Distance(TCell a, TCell b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); }
int Step(int from, int to) { return from < to ? 1 : (from > to ? -1 : 0); }

// Appends the cells after `from` up to and including `to` (same row or column).
void AppendLeg(std::vector<TCell>& path, TCell from, TCell to) {
  const int dx = Step(from.x, to.x), dy = Step(from.y, to.y);
  TCell c = from;
  while (c != to) {
    c.x += dx;
    c.y += dy;
    path.push_back(c);
  }
}

// True when every cell strictly between a and b (same row or column) is empty.
bool ClearBetween(const ExtendedBoard& board, TCell a, TCell b) {
  const int dx = Step(a.x, b.x), dy = Step(a.y, b.y);
  for (TCell c{a.x + dx, a.y + dy}; c != b; c.x += dx, c.y += dy) {
    if (!board.Empty(c.x, c.y)) return false;
  }
  return true;
}

// The search from A, whose rays are shared by every B tried against the same board.
// On success the path replaces the content of `path`; on failure it is left alone.
bool SearchPath(const ExtendedBoard& board, const Rays& from_a, TCell b, bool _check,
                std::vector<TCell>& path) {
  const TCell a = from_a.c;

  // Straight: same column, then same row.
  if (a.x == b.x || a.y == b.y) {
    if (ClearBetween(board, a, b)) {
      path.clear();
      path.push_back(a);
      AppendLeg(path, a, b);
      return true;
    }
  }

  const Rays from_b(board, b);

  // One turn: a cell marked from both ends; the shortest, then the first in scan order
  // (rows from the top, each from the left).
  bool have_corner = false;
  TCell corner{};
  int corner_length = 0;
  auto consider_corner = [&](int x, int y) {
    if (!from_b.Marked(x, y)) return;
    const TCell c{x, y};
    const int length = Distance(a, c) + Distance(c, b);
    const bool earlier = c.y < corner.y || (c.y == corner.y && c.x < corner.x);
    if (!have_corner || length < corner_length || (length == corner_length && earlier)) {
      have_corner = true;
      corner = c;
      corner_length = length;
    }
  };
  for (int y = from_a.up; y <= from_a.down; ++y) consider_corner(a.x, y);
  for (int x = from_a.left; x <= from_a.right; ++x) {
    if (x != a.x) consider_corner(x, a.y);
  }
  if (have_corner) {
    path.clear();
    path.push_back(a);
    AppendLeg(path, a, corner);
    AppendLeg(path, corner, b);
    return true;
  }

  // Two turns: leave A to P, run to Q on B's column (vertical sweeps) or row
  // (horizontal sweeps), then to B. Sweeps up, down, left, right; the strictly
  // shortest wins, so ties go to the earliest sweep and the P nearest to A.
  bool have_path = false;
  TCell best_p{}, best_q{};
  int best_length = 0;
  struct Sweep {
    int dx, dy;
    bool vertical;
  };
  static constexpr Sweep kSweeps[] = {{0, -1, true}, {0, 1, true}, {-1, 0, false}, {1, 0, false}};
  for (const Sweep& sweep : kSweeps) {
    if (sweep.vertical ? a.x == b.x : a.y == b.y) continue;
    for (TCell p{a.x + sweep.dx, a.y + sweep.dy}; board.Empty(p.x, p.y);
         p.x += sweep.dx, p.y += sweep.dy) {
      // Walk from P toward B's column (or row); every cell must be empty, and the
      // walk ends at the first cell marked from B.
      const int wx = sweep.vertical ? Step(p.x, b.x) : 0;
      const int wy = sweep.vertical ? 0 : Step(p.y, b.y);
      bool found = false;
      TCell q = p;
      while (sweep.vertical ? q.x != b.x : q.y != b.y) {
        q.x += wx;
        q.y += wy;
        if (!board.Empty(q.x, q.y)) break;
        if (from_b.Marked(q.x, q.y)) {
          found = true;
          break;
        }
      }
      if (!found) continue;
      const int length = Distance(a, p) + Distance(p, q) + Distance(q, b);
      if (!have_path || length < best_length) {
        have_path = true;
        best_p = p;
        best_q = q;
        best_length = length;
      }
      if (_check) break;
    }
  }
  if (!have_path) return false;
  path.clear();
  path.push_back(a);
  AppendLeg(path, a, best_p);
  AppendLeg(path, best_p, best_q);
  AppendLeg(path, best_q, b);
  return true;
}

}  // namespace

bool TZuvo::Check_Can_LinkTo(int _x0, int _y0, int _x1, int _y1, const TBoard_Mask& _xtbl,
                             bool _check) {
  const TCell a{_x0, _y0}, b{_x1, _y1};
  // A tile never links to itself, and both ends must lie on the board.
  if (a == b || !_xtbl.Contains(a.x, a.y) || !_xtbl.Contains(b.x, b.y)) return false;
  const ExtendedBoard board{_xtbl};
  return SearchPath(board, Rays(board, a), b, _check, FLink_Path_List);
}

bool TZuvo::IsEmpty(int _x, int _y, int _dir, const TBoard_Mask& _tbl) {
  switch (_dir) {
    case Dir_Up: --_y; break;
    case Dir_Right: ++_x; break;
    case Dir_Down: ++_y; break;
    case Dir_Left: --_x; break;
    default:
      throw std::invalid_argument(std::string("TZuvo::IsEmpty: ").append(std::to_string(_dir)).append(
          " is not a direction code (0, 2, 4 or 6)"));
  }
  return !_tbl.Contains(_x, _y) || !_tbl.Get(_x, _y);
}

std::vector<TCell> TZuvo::Generate_Level(TBoard_Mask& _tbl0, RandomSource* random) {
  constexpr int kSize = 10;
  RandomSource& rng = random != nullptr ? *random : RandomSource::Shared();

  int count = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) count += _tbl0.Get(x, y) ? 1 : 0;

  // Parity fix: the leftmost tile of the lowest occupied row leaves the caller's mask.
  if (count % 2 == 1) {
    bool cleared = false;
    for (int y = kSize - 1; y >= 0 && !cleared; --y) {
      for (int x = 0; x < kSize && !cleared; ++x) {
        if (_tbl0.Get(x, y)) {
          _tbl0.Set(x, y, false);
          cleared = true;
        }
      }
    }
  }

  TBoard_Mask work(kSize, kSize);
  std::vector<TCell> unpaired;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (_tbl0.Get(x, y)) {
        work.Set(x, y, true);
        unpaired.push_back({x, y});
      }
    }
  }

  std::vector<TCell> result;
  result.reserve(unpaired.size());
  std::vector<TCell> exposed, partners;
  exposed.reserve(unpaired.size());
  partners.reserve(unpaired.size());

  auto take = [&](TCell cell, const char* tag) {
    for (auto it = unpaired.begin(); it != unpaired.end(); ++it) {
      if (*it == cell) {
        unpaired.erase(it);
        return;
      }
    }
    quellor::DebugLog(std::string(tag).append(cell.ToString()));
  };

  while (!unpaired.empty()) {
    exposed.clear();
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        if (work.Get(x, y) && (IsEmpty(x, y, Dir_Up, work) || IsEmpty(x, y, Dir_Right, work) ||
                               IsEmpty(x, y, Dir_Down, work) || IsEmpty(x, y, Dir_Left, work))) {
          exposed.push_back({x, y});
        }
      }
    }
    if (exposed.empty()) break;  // only when the lists disagree; never loop forever
    const TCell a = exposed[rng.NextBelow(static_cast<int>(exposed.size()))];

    // A path reaches its second cell from an empty neighbour, or straight from A next
    // to it: only exposed cells and A's neighbours can be partners, so the others
    // need no search (their search would fail).
    partners.clear();
    const ExtendedBoard board{work};
    const Rays from_a(board, a);
    size_t next_exposed = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const TCell b{x, y};
        const bool is_exposed = next_exposed < exposed.size() && exposed[next_exposed] == b;
        if (is_exposed) ++next_exposed;
        if (b == a || !work.Get(x, y)) continue;
        const bool next_to_a = std::abs(a.x - x) + std::abs(a.y - y) == 1;
        if ((is_exposed || next_to_a) && SearchPath(board, from_a, b, true, FLink_Path_List)) {
          partners.push_back(b);
        }
      }
    }
    if (partners.empty()) continue;
    const TCell b = partners[rng.NextBelow(static_cast<int>(partners.size()))];

    work.Set(a.x, a.y, false);
    work.Set(b.x, b.y, false);
    result.push_back(a);
    result.push_back(b);
    take(a, "1:");
    take(b, "2:");
  }
  return result;
}

void TZuvo::Decode_Data(const std::optional<std::string>& _str) {
  if (!_str) return;
  IniFile ini;
  ini.LoadFromText(*_str, false);

  Pa_ary.clear();
  const std::string items = ini.GetValue_AsString("Data", "Pa_ary", "");
  const std::vector<std::string_view> parts = quellor::SplitCommas(items);
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    const auto x = quellor::ParseInt32(parts[i]);
    const auto y = quellor::ParseInt32(parts[i + 1]);
    if (x && y) Pa_ary.push_back({*x, *y});
  }

  const std::string url = ini.GetValue_AsString("Data", "Url", "");
  const int folder = ini.GetValue_AsInt("Data", "Url", 0) / 1000;
  Png_Url = url;
  Png_Url.append(std::to_string(folder)).append("/").append(ini.GetValue_AsString("Data", "Png", "")).append(".png");
  quellor::DebugLog(Png_Url);
}
