// The board framed into the room the strips leave: for every shape, in a plain game and
// in a challenge, on a phone, on squarer and taller screens and in landscape windows, no
// tile lies under the timer strip, the challenger's board, the power-up buttons or the
// piece counter; a link through the ring outside the shape is drawn where its cells are,
// inside the window and over the strips.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <tuple>

#include "challenge_fixture.h"
#include "engine/rect_transform.h"
#include "engine/world.h"
#include "gameplay/pa_point_image.h"

namespace {

struct TShape {
  const char* name;
  TCell lo, hi;  // every cell of this rectangle
};
struct TScreen {
  int width, height;
};
using TFrame_Param = std::tuple<TShape, bool, TScreen>;  // shape, challenge, screen
void PrintTo(const TShape& s, std::ostream* os) { *os << s.name; }
void PrintTo(const TScreen& s, std::ostream* os) { *os << s.width << "x" << s.height; }

bool Overlap(const engine::Bounds& a, const engine::Bounds& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}
using engine::GameObject;
std::string Str(const engine::Bounds& b) {
  return "[" + std::to_string(b.min.x) + ", " + std::to_string(b.min.y) + " .. " + std::to_string(b.max.x) + ", " +
         std::to_string(b.max.y) + "]";
}

class Frame_Fit : public ChallengeFixture, public ::testing::WithParamInterface<TFrame_Param> {
 public:
  void More_Options(engine::HarnessOptions& options) override {
    options.screen_width = std::get<2>(GetParam()).width;
    options.screen_height = std::get<2>(GetParam()).height;
  }
  // Deals the shape, in a challenge against the computer or alone, up to the first tap.
  void Deal(const TShape& shape, bool challenge) {
    for (int y = shape.lo.y; y <= shape.hi.y; ++y)
      for (int x = shape.lo.x; x <= shape.hi.x; ++x) cells.push_back({x, y});
    if (challenge) Start_Challenge(7, cells, nullptr, nullptr);
    else Start(7, cells);
  }
  std::vector<TCell> cells;
};

TEST_P(Frame_Fit, NoTileUnderTheStripsAndEveryTileOnScreen) {
  const auto& [shape, challenge, screen] = GetParam();
  Deal(shape, challenge);
  if (HasFatalFailure()) return;
  ASSERT_EQ(h->IsActive("Challenger_Group"), challenge);

  // The timer's plate reaches below its strip; a price tag stands out above its button.
  std::vector<std::string> strips = {"Timer_Group", "Timer_Plate", "Piece_Text"};
  for (const char* button : {"Hints_Button", "Shuffle_Button", "Bomber_Button"}) {
    strips.push_back(button);
    strips.push_back(std::string(button) + "_Price");
  }
  if (challenge) strips.insert(strips.end(), {"Challenger_Group", "Plate"});
  const engine::Bounds screen_rect = window->Object().Rect().WorldRect();
  int tiles = 0;
  for (TPa_Image* pa : window->Pa_Image_ary) {
    if (!pa->Active_Flag()) continue;
    ++tiles;
    const engine::Bounds tile = pa->Rect().WorldRect();
    SCOPED_TRACE("tile on (" + std::to_string(pa->Index_X) + ", " + std::to_string(pa->Index_Y) + ") " + Str(tile));
    EXPECT_GE(tile.min.x, screen_rect.min.x);
    EXPECT_LE(tile.max.x, screen_rect.max.x);
    for (const std::string& name : strips) {
      engine::GameObject* strip = window->Object().FindChild(name);
      ASSERT_NE(strip, nullptr) << name;
      EXPECT_FALSE(Overlap(tile, strip->Rect().WorldRect())) << name << " " << Str(strip->Rect().WorldRect());
    }
  }
  EXPECT_EQ(tiles, static_cast<int>(cells.size()));
}

// The zoom the framing chose, against the designed one (the larger side, at least 6
// cells, as wide as the full board, on an area 800 units across at its narrower side,
// in proportion on a larger one): the designed zoom unless the ring round the shape
// (one cell outside it, through which links run) would then leave the area, and then
// the largest at which it stays inside.
TEST_P(Frame_Fit, TheDesignedZoomUnlessTheRingWouldLeaveTheArea) {
  const auto& [shape, challenge, screen] = GetParam();
  Deal(shape, challenge);
  if (HasFatalFailure()) return;
  engine::RectTransform& content = h->FindAny("Game_Content")->Rect();
  const engine::Vec2 area = content.Size();
  const int cx = shape.hi.x - shape.lo.x + 1, cy = shape.hi.y - shape.lo.y + 1;
  const int w = std::max(6, cx), hh = std::max(6, cy);
  const float designed = std::min(area.x, area.y) / 800 * std::min(10.0f / w, 10.0f / hh);
  const float zoom = content.scale.x;
  // The ring's cells and the cursor mark round the outer tiles, at this zoom.
  const float ring_x = zoom * (74.0f * (cx + 2) + 36), ring_y = zoom * (74.0f * (cy + 2) + 36);
  EXPECT_LE(zoom, designed + 1e-5) << "never larger than designed";
  EXPECT_LE(ring_x, area.x + 1e-3);
  EXPECT_LE(ring_y, area.y + 1e-3);
  const bool ring_touches = std::max(ring_x / area.x, ring_y / area.y) > 1 - 1e-4;
  EXPECT_TRUE(std::abs(zoom - designed) < 1e-5 || ring_touches)
      << "zoom " << zoom << " designed " << designed << ": smaller than the ring asks";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Frame_Fit,
    ::testing::Combine(::testing::Values(TShape{"small_2x2", {4, 4}, {5, 5}}, TShape{"full_10x10", {0, 0}, {9, 9}},
                                         TShape{"tall_6x8", {2, 1}, {7, 8}}, TShape{"tall_2x10", {7, 0}, {8, 9}},
                                         TShape{"wide_10x4", {0, 3}, {9, 6}}, TShape{"corner_5x4", {0, 0}, {4, 3}}),
                       ::testing::Bool(),
                       ::testing::Values(TScreen{450, 800}, TScreen{600, 800}, TScreen{1080, 2400}, TScreen{800, 600},
                                         TScreen{1280, 720}, TScreen{2560, 1080})),
    [](const ::testing::TestParamInfo<TFrame_Param>& info) {
      const TScreen screen = std::get<2>(info.param);
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_challenge_" : "_plain_") +
             std::to_string(screen.width) + "x" + std::to_string(screen.height);
    });

struct TRing_Case {
  const char* name;
  bool challenge;
  std::vector<TCell> cells;  // pair 0 is joined, only through the ring
  std::vector<TCell> path;   // the link it must take, cell by cell
  const char* beside;        // the strip element next to the ring, or none
};

void PrintTo(const TRing_Case& c, std::ostream* os) { *os << c.name; }

class Ring_Path : public ChallengeFixture, public ::testing::WithParamInterface<TRing_Case> {};

bool Inside(const GameObject* o, const GameObject* group) {
  for (; o; o = o->Parent())
    if (o == group) return true;
  return false;
}

TEST_P(Ring_Path, DrawnOverTheStripsWhereItsCellsAre) {
  const TRing_Case& c = GetParam();
  if (c.challenge) Start_Challenge(7, c.cells, nullptr, nullptr);
  else Start(7, c.cells);
  if (HasFatalFailure()) return;
  // Where the board draws a cell, from three tiles: the pair and the far end of a's column.
  const TCell a = c.cells[0], b = c.cells[1], low = c.cells.back();
  ASSERT_EQ(a.x, low.x);
  const engine::Vec3 wa = window->Pa_At(a.x, a.y)->Rect().WorldPosition();
  const engine::Vec3 wb = window->Pa_At(b.x, b.y)->Rect().WorldPosition();
  const engine::Vec3 wl = window->Pa_At(low.x, low.y)->Rect().WorldPosition();
  const float sx = (wb.x - wa.x) / static_cast<float>(b.x - a.x), sy = (wa.y - wl.y) / static_cast<float>(low.y - a.y);
  auto cell_at = [&](TCell t) {
    return engine::Vec2{wa.x + sx * static_cast<float>(t.x - a.x), wa.y - sy * static_cast<float>(t.y - a.y)};
  };

  Tap_Cell(a.x, a.y);
  Tap_Cell(b.x, b.y);
  ASSERT_EQ(window->GameState(), TGameState::Disp_Zuvo_OK0);
  auto text = [](const std::vector<TCell>& cells) {
    std::string s;
    for (const TCell t : cells) s += t.ToString();
    return s;
  };
  ASSERT_EQ(text(TZuvo::Instance().Link_Path_List()), text(c.path));
  h->Step(3);  // the dots fading in

  std::vector<const TPa_Point_Image*> dots;
  for (const TPa_Point_Image* dot : window->Pa_Point_Image_ary)
    if (dot->Object().ActiveInScene()) dots.push_back(dot);
  ASSERT_EQ(dots.size(), 5 * (c.path.size() - 1));  // each step: its two ends and three between
  // Every dot on the polyline through the cells, and a dot on every cell of the link.
  auto on_segment = [](engine::Vec2 p, engine::Vec2 s, engine::Vec2 e) {
    const float cross = (e.x - s.x) * (p.y - s.y) - (e.y - s.y) * (p.x - s.x);
    return std::abs(cross) < 0.5f * std::max(1.0f, std::abs(e.x - s.x) + std::abs(e.y - s.y)) &&
           std::min(s.x, e.x) - 0.01f <= p.x && p.x <= std::max(s.x, e.x) + 0.01f &&
           std::min(s.y, e.y) - 0.01f <= p.y && p.y <= std::max(s.y, e.y) + 0.01f;
  };
  for (const TPa_Point_Image* dot : dots) {
    const engine::Vec3 p = dot->Rect().WorldPosition();
    bool on = false;
    for (size_t k = 0; k + 1 < c.path.size(); ++k) on = on || on_segment({p.x, p.y}, cell_at(c.path[k]), cell_at(c.path[k + 1]));
    EXPECT_TRUE(on) << dot->Object().Name() << " at " << p.x << ", " << p.y;
  }
  for (const TCell t : c.path) {
    const engine::Vec2 want = cell_at(t);
    const bool found = std::any_of(dots.begin(), dots.end(), [&](const TPa_Point_Image* dot) {
      const engine::Vec3 p = dot->Rect().WorldPosition();
      return std::abs(p.x - want.x) < 0.01f && std::abs(p.y - want.y) < 0.01f;
    });
    EXPECT_TRUE(found) << "no dot on " << t.ToString();
  }

  // The ring stays in the board's area, clear of the strip beside it, and inside the window.
  const engine::Bounds ring_dot = dots[5]->Rect().WorldRect();
  if (*c.beside) {
    EXPECT_FALSE(Overlap(ring_dot, window->Object().FindChild(c.beside)->Rect().WorldRect())) << Str(ring_dot);
  }
  const engine::Bounds screen_rect = window->Object().Rect().WorldRect();
  for (const TPa_Point_Image* dot : dots) {
    const engine::Bounds d = dot->Rect().WorldRect();
    EXPECT_TRUE(d.min.x >= screen_rect.min.x && d.max.x <= screen_rect.max.x && d.min.y >= screen_rect.min.y &&
                d.max.y <= screen_rect.max.y)
        << dot->Object().Name() << " " << Str(d);
  }
  const GameObject* strips[] = {window->Object().FindChild("Timer_Group"), window->Object().FindChild("Power_Group"),
                                window->Object().FindChild("Challenger_Group")};
  int last_strip = -1, i = 0;
  std::vector<int> drawn(dots.size(), -1);
  h->Scene().VisitDrawOrder([&](GameObject& o) {
    for (const GameObject* strip : strips)
      if (Inside(&o, strip)) last_strip = i;
    for (size_t k = 0; k < dots.size(); ++k)
      if (&o == &dots[k]->Object()) drawn[k] = i;
    ++i;
  });
  ASSERT_GT(last_strip, 0);
  for (size_t k = 0; k < dots.size(); ++k) EXPECT_GT(drawn[k], last_strip) << dots[k]->Object().Name();
}

// Columns 1..4; the shape spans rows 0..9 so that its outer rows lie against the strips.
// The pair is blocked between, and beside on the inner row, so the link goes round.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ring_Path,
    ::testing::Values(
        TRing_Case{"above_challenge", true, {{1, 0}, {4, 0}, {2, 0}, {3, 0}, {4, 1}, {1, 1}, {2, 9}, {1, 9}},
                   {{1, 0}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {4, 0}}, "Timer_Plate"},
        TRing_Case{"below_challenge", true, {{1, 9}, {4, 9}, {2, 9}, {3, 9}, {4, 8}, {1, 8}, {2, 0}, {1, 0}},
                   {{1, 9}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {4, 9}}, "Piece_Text"},
        TRing_Case{"above_plain", false, {{1, 0}, {4, 0}, {2, 0}, {3, 0}, {4, 1}, {1, 1}, {2, 9}, {1, 9}},
                   {{1, 0}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {4, 0}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
