// The board framed into the room the strips leave: for every shape, in a plain game and
// in a challenge, on a phone and on squarer and taller screens, no tile lies under the
// timer strip, the challenger's board, the power-up buttons or the piece counter.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "challenge_fixture.h"
#include "engine/rect_transform.h"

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
// cells, as wide as the full board, times min(W, H) / W of the board area): the same
// on an area at least as tall as wide, never smaller on a lower one.
TEST_P(Frame_Fit, TheDesignedZoomOnTallAreasNeverLessOnLowOnes) {
  const auto& [shape, challenge, screen] = GetParam();
  Deal(shape, challenge);
  if (HasFatalFailure()) return;
  engine::RectTransform& content = h->FindAny("Game_Content")->Rect();
  const engine::Vec2 area = content.Size();
  const int w = std::max(6, shape.hi.x - shape.lo.x + 1), hh = std::max(6, shape.hi.y - shape.lo.y + 1);
  const float designed = std::min(area.x, area.y) / area.x * std::min(10.0f / w, 10.0f / hh);
  if (area.y >= area.x) {
    EXPECT_NEAR(content.scale.x, designed, 1e-5);
  } else {
    EXPECT_GE(content.scale.x, designed - 1e-5);
  }
  EXPECT_LE(content.scale.x, std::min(10.0f / w, 10.0f / hh) + 1e-5) << "no more than on a tall area";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Frame_Fit,
    ::testing::Combine(::testing::Values(TShape{"small_2x2", {4, 4}, {5, 5}}, TShape{"full_10x10", {0, 0}, {9, 9}},
                                         TShape{"tall_6x8", {2, 1}, {7, 8}}, TShape{"tall_2x10", {7, 0}, {8, 9}},
                                         TShape{"wide_10x4", {0, 3}, {9, 6}}, TShape{"corner_5x4", {0, 0}, {4, 3}}),
                       ::testing::Bool(),
                       ::testing::Values(TScreen{450, 800}, TScreen{600, 800}, TScreen{1080, 2400})),
    [](const ::testing::TestParamInfo<TFrame_Param>& info) {
      const TScreen screen = std::get<2>(info.param);
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_challenge_" : "_plain_") +
             std::to_string(screen.width) + "x" + std::to_string(screen.height);
    });

}  // namespace
