// quellor-demo: the puzzle core on a terminal. Deals a level, then plays it to the
// end the way the game's hint does (the first joinable pair of equal pictures), drawing
// the board and the path after every move, reshuffling when no move is left.

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/random_source.h"
#include "core/zuvo.h"
#include "core/zuvo_data.h"

namespace {

// An outline of ten rows of ten characters. main puts a tile where it finds '#' and leaves the
// cell empty for any other character.
struct Shape {
  const char* name;
  const char* rows[10];
};

// Each outline holds an even number of '#' cells (100, 56 and 76), so the tiles can be split into
// pairs with none left over. A new shape has to keep to that.
const Shape kShapes[] = {
    {"full", {"##########", "##########", "##########", "##########", "##########",
              "##########", "##########", "##########", "##########", "##########"}},
    {"heart", {"..........", ".###..###.", "##########", "##########", "##########",
               ".########.", "..######..", "...####...", "....##....", ".........."}},
    {"ring", {"##########", "##########", "##......##", "##.####.##", "##.#..#.##",
              "##.#..#.##", "##.####.##", "##......##", "##########", "##########"}},
};

// Two views of the same cells: the pictures and the occupancy that the core works on. Whoever
// removes a tile has to clear both, as main does after each move.
struct Board {
  char tile[10][10];  // [y][x], ' ' when empty
  TBoard_Mask mask;
};

// Draws the board with a margin of one cell on each side, because a path may run around the
// outside. Path cells therefore range from -1 to 10 and are shifted by one: the cell x = -1, y = 3
// lands in grid[4][0].
void Print(const Board& board, const std::vector<TCell>& path) {
  char grid[12][12];
  for (int y = -1; y <= 10; ++y)
    for (int x = -1; x <= 10; ++x)
      grid[y + 1][x + 1] = (x < 0 || y < 0 || x > 9 || y > 9) ? ' ' : (board.tile[y][x] == ' ' ? '.' : board.tile[y][x]);
  for (size_t i = 0; i < path.size(); ++i) {
    const TCell c = path[i];
    // The two ends of the path are the tiles being joined, so their pictures stay visible and just
    // the cells between them become stars.
    if (i == 0 || i + 1 == path.size()) continue;
    grid[c.y + 1][c.x + 1] = '*';
  }
  for (const auto& row : grid) std::printf("  %.*s\n", 12, row);
}

// Deals pictures onto an order of pairs: pair k gets picture k modulo the alphabet.
void Deal(Board& board, const std::vector<TCell>& order, std::vector<char> pictures) {
  // The order is a flat list in which cells 2k and 2k+1 belong together: i = 6 and i = 7 both give
  // 3, so both cells get pictures[3].
  for (size_t i = 0; i < order.size(); ++i) {
    board.tile[order[i].y][order[i].x] = pictures[(i / 2) % pictures.size()];
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: quellor-demo [--shape full|heart|ring] [--seed N] [--quiet]\n"
               "Deals a level with the puzzle core and plays it to the end.\n");
  return 2;
}

struct DemoOptions {
  const Shape* shape = &kShapes[1];
  bool seeded = false, quiet = false;
  uint64_t seed = 0;
};

bool ParseDemoOptions(int argc, char** argv, DemoOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--shape" && i + 1 < argc) {
      const std::string name = argv[++i];
      o.shape = nullptr;
      for (const Shape& s : kShapes)
        if (name == s.name) o.shape = &s;
      if (o.shape == nullptr) return false;
    } else if (arg == "--seed" && i + 1 < argc) {
      o.seed = std::strtoull(argv[++i], nullptr, 10);
      o.seeded = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else {
      return false;
    }
  }
  return true;
}

// The shape's cells dealt onto a clearable order of pairs; returns the number of tiles.
size_t DealLevel(const Shape& shape, TZuvo& zuvo, RandomSource& random, Board& board) {
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      board.tile[y][x] = ' ';
      board.mask.Set(x, y, shape.rows[y][x] == '#');
    }
  TBoard_Mask dealt = board.mask;
  const std::vector<TCell> order = zuvo.Generate_Level(dealt, &random);
  board.mask = dealt;
  std::vector<char> pictures;
  for (char c = 'A'; c <= 'Z'; ++c) pictures.push_back(c);
  for (char c = 'a'; c <= 'x'; ++c) pictures.push_back(c);
  // Scatter the pictures over the pairs so that equal neighbours are not the rule.
  for (size_t i = pictures.size(); i > 1; --i) std::swap(pictures[i - 1], pictures[random.NextBelow(static_cast<int>(i))]);
  Deal(board, order, pictures);
  return order.size();
}

// The play so far: the record of moves and its clock.
struct Play {
  TZuvo_Data& record;
  float clock = 0.0f;
  int moves = 0, shuffles = 0;
};

// Joins the first joinable pair of equal pictures, as the hint would; false when none is left.
bool PlayPair(TZuvo& zuvo, RandomSource& random, bool quiet, Board& board, Play& play) {
  for (int i = 0; i < 100; ++i) {
    const TCell a{i % 10, i / 10};
    if (!board.mask.Get(a.x, a.y)) continue;
    for (int j = i + 1; j < 100; ++j) {
      const TCell b{j % 10, j / 10};
      if (!board.mask.Get(b.x, b.y) || board.tile[a.y][a.x] != board.tile[b.y][b.x]) continue;
      if (!zuvo.Check_Can_LinkTo(a.x, a.y, b.x, b.y, board.mask, false)) continue;
      play.clock += 1.0f + static_cast<float>(random.NextBelow(1000)) / 1000.0f;
      play.record.Add_Zuvo(play.clock, a, b);
      ++play.moves;
      if (!quiet) {
        std::printf("\nMove %d at %.2f s: %c %s - %s, path of %zu cells\n", play.moves, play.clock,
                    board.tile[a.y][a.x], a.ToString().c_str(), b.ToString().c_str(),
                    zuvo.Link_Path_List().size());
        Print(board, zuvo.Link_Path_List());
      }
      board.tile[a.y][a.x] = board.tile[b.y][b.x] = ' ';
      board.mask.Set(a.x, a.y, false);
      board.mask.Set(b.x, b.y, false);
      return true;
    }
  }
  return false;
}

// No move left: deal the same pictures anew onto a clearable order.
void Reshuffle(TZuvo& zuvo, RandomSource& random, bool quiet, Board& board) {
  std::vector<char> left;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      if (board.mask.Get(x, y)) left.push_back(board.tile[y][x]);
  std::sort(left.begin(), left.end());
  TBoard_Mask copy = board.mask;
  const std::vector<TCell> again = zuvo.Generate_Level(copy, &random);
  for (size_t k = 0; k < again.size(); ++k) board.tile[again[k].y][again[k].x] = left[k];
  if (!quiet) {
    std::printf("\nNo move left: reshuffled %zu tiles\n", again.size());
    Print(board, {});
  }
}

}  // namespace

int main(int argc, char** argv) {
  DemoOptions options;
  if (!ParseDemoOptions(argc, argv, options)) return Usage();
  RandomSource random = options.seeded ? RandomSource(options.seed) : RandomSource();

  Board board;
  TZuvo zuvo;
  const size_t tiles = DealLevel(*options.shape, zuvo, random, board);
  std::printf("Level \"%s\": %zu tiles, %zu pairs\n", options.shape->name, tiles, tiles / 2);
  Print(board, {});

  Play play{TZuvo_Data::Instance1()};
  play.record.Clear();
  while (board.mask.Count() > 0) {
    if (PlayPair(zuvo, random, options.quiet, board, play)) continue;
    ++play.shuffles;
    Reshuffle(zuvo, random, options.quiet, board);
  }
  play.record.Add_Complete(play.clock);
  std::printf("\nCleared in %d moves and %d reshuffles, %.2f s on the play clock.\n", play.moves,
              play.shuffles, play.record.Complete_Time());
  std::printf("Move record (%zu commands, %zu bytes as text).\n", play.record.Zuvo_Cmd_List().size(),
              play.record.Encode_Data().size());
  return 0;
}
