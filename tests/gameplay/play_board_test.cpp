// The board's edge cases on the real window: slides in each direction, the two-cell
// slide and the levels that never slide, drawing order, the hint pair, path dots,
// framing, the picture walk, odd boards, a level picture that cannot be fetched.
#include <algorithm>
#include <cmath>

#include "engine/image.h"
#include "engine/sprite.h"
#include "gameplay/autoplay.h"
#include "gameplay/pa_point_image.h"
#include "play_fixture.h"

namespace {

struct Move {
  TCell from, to;
  friend bool operator==(const Move&, const Move&) = default;
};
std::ostream& operator<<(std::ostream& o, const Move& m) { return o << m.from.ToString() << "->" << m.to.ToString(); }

std::vector<Move> Recorded_Moves() {
  std::vector<Move> moves;
  for (const auto& cmd : TZuvo_Data::Instance1().Zuvo_Cmd_List()) {
    if (cmd.Cmd_Type == TCmd_Type::MovePa) moves.push_back({cmd.Pa, cmd.Pb});
  }
  return moves;
}

struct SlideCase {
  const char* name;
  int level;
  std::vector<TCell> cells;  // entries 2k and 2k + 1 are a pair; pair 0 is removed
  std::vector<Move> moves;
};

class Slides : public PlayFixture, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(Slides, CloseTheGapTowardsTheirSide) {
  const SlideCase& c = GetParam();
  Start(c.level, c.cells);
  Tap_Cell(c.cells[0].x, c.cells[0].y);
  Tap_Cell(c.cells[1].x, c.cells[1].y);
  ASSERT_TRUE(Run_Until([&] { return window->GameState() == TGameState::Disp_Zuvo_OK1; }, 60));
  EXPECT_EQ(Recorded_Moves(), c.moves);
  h->StepSeconds(0.5f);
  // Every tile stands on its target, where it is drawn, and the mask agrees.
  TBoard_Mask expected(10, 10);
  for (size_t i = 2; i < c.cells.size(); ++i) expected.Set(c.cells[i].x, c.cells[i].y, true);
  for (const Move& m : c.moves) expected.Set(m.from.x, m.from.y, false);
  for (const Move& m : c.moves) expected.Set(m.to.x, m.to.y, true);
  EXPECT_EQ(window->Pa_Flag_ary(), expected);
  for (const Move& m : c.moves) {
    TPa_Image* pa = window->Pa_At(m.to.x, m.to.y);
    ASSERT_NE(pa, nullptr) << m;
    const engine::Vec2 at = pa->Rect().anchored_position, want = ToPa_Pos(m.to.x, m.to.y);
    EXPECT_NEAR(at.x, want.x, 0.01);
    EXPECT_NEAR(at.y, want.y, 0.01);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Slides,
    ::testing::Values(
        SlideCase{"up, level 7", 7, {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}},
                  {{{0, 1}, {0, 0}}, {{0, 2}, {0, 1}}, {{1, 1}, {1, 0}}, {{1, 2}, {1, 1}}}},
        SlideCase{"right, level 8", 8, {{9, 0}, {9, 1}, {8, 0}, {7, 0}, {8, 1}, {7, 1}},
                  {{{8, 0}, {9, 0}}, {{7, 0}, {8, 0}}, {{8, 1}, {9, 1}}, {{7, 1}, {8, 1}}}},
        SlideCase{"down, level 9", 9, {{0, 9}, {1, 9}, {0, 8}, {0, 7}, {1, 8}, {1, 7}},
                  {{{0, 8}, {0, 9}}, {{0, 7}, {0, 8}}, {{1, 8}, {1, 9}}, {{1, 7}, {1, 8}}}},
        SlideCase{"left, level 10", 10, {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {1, 1}, {2, 1}},
                  {{{1, 0}, {0, 0}}, {{2, 0}, {1, 0}}, {{1, 1}, {0, 1}}, {{2, 1}, {1, 1}}}},
        SlideCase{"two cells in one slide", 7, {{0, 0}, {0, 1}, {0, 2}, {0, 3}},
                  {{{0, 2}, {0, 0}}, {{0, 3}, {0, 1}}}},
        SlideCase{"level 6 never slides", 6, {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}}, {}},
        SlideCase{"level 11 never slides", 11, {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}}, {}},
        SlideCase{"an empty cell behind the removed tile", 7, {{0, 0}, {1, 0}, {0, 2}, {0, 3}}, {}},
        SlideCase{"never off the level's shape", 7, {{0, 1}, {1, 1}, {0, 2}, {0, 3}},
                  {{{0, 2}, {0, 1}}, {{0, 3}, {0, 2}}}}),
    [](const auto& info) {
      std::string n = info.param.name;
      std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return n;
    });

TEST_F(PlayFixture, TwoCellSlideTakesTwiceOneCell) {
  Start(7, {{0, 0}, {0, 1}, {0, 2}, {0, 3}});
  Tap_Cell(0, 0);
  Tap_Cell(0, 1);
  ASSERT_TRUE(Run_Until([&] { return window->GameState() == TGameState::Disp_Zuvo_OK1; }, 60));
  TPa_Image* mover = window->Pa_At(0, 0);  // its cell changed at the start
  ASSERT_NE(mover, nullptr);
  h->StepSeconds(0.1f);
  EXPECT_TRUE(mover->Move_Flag());  // 0.148 s for 148 units
  h->StepSeconds(0.1f);
  EXPECT_FALSE(mover->Move_Flag());
}

TEST_F(PlayFixture, DrawingOrderLowerTilesCoverUpperOnes) {
  std::vector<TCell> cells;
  for (int y = 9; y >= 0; y -= 3)
    for (int x = 9; x >= 0; x -= 2) cells.push_back({x, y});
  Start(6, cells);
  engine::GameObject* group = h->FindAny("Pa_Group");
  ASSERT_NE(group, nullptr);
  for (size_t i = 0; i + 1 < group->ChildCount(); ++i) {
    const engine::Vec3 a = group->Child(i)->Rect().WorldPosition(), b = group->Child(i + 1)->Rect().WorldPosition();
    EXPECT_TRUE(a.y > b.y || (a.y == b.y && a.x <= b.x)) << i;
  }
}

TEST_F(PlayFixture, HintPairIsTheOnlyJoinablePairAtTheEndOfThePool) {
  Start(6, {{0, 0}, {1, 1}, {1, 0}, {0, 1}, {5, 5}, {6, 5}});
  ASSERT_TRUE(window->Check_Can_Zuvo());
  EXPECT_EQ(window->Hint_Pa(), window->Pa_Image_ary[4]);
  EXPECT_EQ(window->Hint_Pb(), window->Pa_Image_ary[5]);
}

TEST_F(PlayFixture, PathOfTwoCellsUsesFiveDots) {
  Start(6, {{4, 4}, {5, 4}, {0, 0}, {9, 9}});
  Tap_Cell(4, 4);
  Tap_Cell(5, 4);
  ASSERT_EQ(window->GameState(), TGameState::Disp_Zuvo_OK0);
  std::vector<int> shown;
  for (int i = 0; i < TPlay_Game_Window::kDots; ++i)
    if (window->Pa_Point_Image_ary[static_cast<size_t>(i)]->Object().ActiveSelf()) shown.push_back(i);
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FLOAT_EQ(window->Pa_Point_Image_ary[1]->Delay(), 0.01f);
  EXPECT_NEAR(window->Next_Delay(), 0.2625f, 1e-5);
  const engine::Vec2 start = window->Pa_Point_Image_ary[0]->Rect().anchored_position;
  const engine::Vec2 end = window->Pa_Point_Image_ary[1]->Rect().anchored_position;
  EXPECT_NEAR(start.x, ToPa_Pos(4, 4).x - 7.4f, 1e-3);
  EXPECT_NEAR(end.x, ToPa_Pos(5, 4).x - 7.4f, 1e-3);
}

struct FrameCase {
  const char* name;
  TCell lo, hi;  // the shape: every cell of this rectangle
  float zoom;    // times min(W, H) / W
};

class Framing : public PlayFixture, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(Framing, ShapeCentredAndZoomed) {
  const FrameCase& c = GetParam();
  std::vector<TCell> cells;
  for (int y = c.lo.y; y <= c.hi.y; ++y)
    for (int x = c.lo.x; x <= c.hi.x; ++x) cells.push_back({x, y});
  Start(6, cells);
  engine::GameObject* content = h->FindAny("Game_Content");
  const engine::Vec2 size = content->Rect().Size();
  // The designed zoom, for an area 800 units across its narrower side; smaller where the
  // ring round the shape (a cell on each side, and the cursor mark's 36 units) would
  // otherwise leave the area.
  const float designed = c.zoom * std::min(size.x, size.y) / 800;
  const int cx = c.hi.x - c.lo.x + 1, cy = c.hi.y - c.lo.y + 1;
  const float ring = std::min(size.x / (74.0f * (cx + 2) + 36), size.y / (74.0f * (cy + 2) + 36));
  EXPECT_NEAR(content->Rect().scale.x, std::min(designed, ring), 1e-4);
  // The middle between the outermost tiles lands on the board area's own middle.
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (auto* pa : window->Pa_Image_ary) {
    if (!pa->Active_Flag()) continue;
    const engine::Vec3 p = pa->Rect().WorldPosition();
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  // The board area as its offsets place it: the window less the strips as drawn (the
  // timer's plate at the top, the power-up strip at the bottom).
  const engine::Bounds w = window->Object().Rect().WorldRect();
  const float floor = w.min.y + h->FindAny("Power_Group")->Rect().Size().y;
  const float top = h->FindAny("Timer_Plate")->Rect().WorldRect().min.y;
  ASSERT_LT(top, w.max.y - 100) << "the plate reaches below its strip";
  const float zoom = content->Rect().scale.x;
  // The tile formula puts the board's middle 3 units right of and 3 below the group's.
  EXPECT_NEAR((x0 + x1) / 2, (w.min.x + w.max.x) / 2 + 3 * zoom, 0.5);
  EXPECT_NEAR((y0 + y1) / 2, (floor + top) / 2 - 3 * zoom, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Table, Framing,
                         ::testing::Values(FrameCase{"full", {0, 0}, {9, 9}, 1},
                                           FrameCase{"corner_5x4", {0, 0}, {4, 3}, 10.0f / 6},
                                           FrameCase{"wide_8x2", {1, 6}, {8, 7}, 10.0f / 8},
                                           FrameCase{"tall_2x10", {7, 0}, {8, 9}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<engine::SpriteRef> Set_Of(int n) {
  std::vector<engine::SpriteRef> set;
  for (int i = 0; i < n; ++i) {
    auto s = std::make_shared<engine::Sprite>();
    s->name = "P" + std::to_string(100 + i);
    set.push_back(s);
  }
  return set;
}

TEST_F(PlayFixture, PictureWalkForASetOf72AndLevel3) {
  const auto set = Set_Of(72);
  window->Set_Pa_Sprite_ary(set);
  Start(3, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
  const auto& list = window->Pa_Sprite_List();
  ASSERT_EQ(list.size(), 64u);
  EXPECT_EQ(list[0], set[3]);
  EXPECT_EQ(list[1], set[68]);
  EXPECT_EQ(list[2], set[61]);
  EXPECT_EQ(list[3], set[54]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(window->Pa_Image_ary[static_cast<size_t>(i)]->Pa_Sprite(), list[static_cast<size_t>(i / 2)]) << i;
}

TEST_F(PlayFixture, PictureWalkEndsForASetSharingAFactorWith65) {
  window->Set_Pa_Sprite_ary(Set_Of(65));
  window->Level = 2;
  window->Choose_Pa_Sprites();
  EXPECT_EQ(window->Pa_Sprite_List().size(), 1u);
}

// The bot plays the board out, as a player would, until the window hands over.
void Play_Out(PlayFixture& f, float seconds = 120) {
  TAutoplay::Pace = 0.2f;
  f.h->Scene().CreateObject("Autoplay").AddComponent<TAutoplay>();
  f.Run_Until([&] { return f.window->GameState() == TGameState::Display_Star_Score; }, static_cast<int>(seconds * 30));
}

TEST_F(PlayFixture, AnOddBoardIsStillCleared) {
  Start(6, {{2, 2}, {3, 2}, {5, 5}, {6, 5}, {8, 1}});
  Play_Out(*this);
  EXPECT_EQ(window->GameState(), TGameState::Display_Star_Score);
}

TEST_F(PlayFixture, ReshuffleOfAnOddDeadlockedBoardDealsWholePairs) {
  // The crossed corner cannot be played; the lone tile in the lowest row is the one
  // the generator leaves out, so the reshuffle takes it off the board.
  Start(6, {{0, 0}, {1, 1}, {1, 0}, {0, 1}, {5, 9}});
  EXPECT_TRUE(Passes_Through(states, {TGameState::Disp_Zuvo_NoMore2, TGameState::Wait_Input})) << Names(states);
  EXPECT_EQ(window->Pa_Flag_ary().Count(), 4);
  EXPECT_FALSE(window->Pa_Flag_ary().Get(5, 9));
  EXPECT_TRUE(Log_Contains("5:4") || Log_Contains("4:5"));
  Play_Out(*this);
  EXPECT_EQ(window->GameState(), TGameState::Display_Star_Score);
}

TEST_F(PlayFixture, ALevelPictureThatCannotBeFetchedLeavesThePlayGoingOn) {
  TZuvo::Instance().Pa_ary = {{4, 4}, {5, 4}};
  TZuvo::Instance().Png_Url = "http:\\\\127.0.0.1:9\\none.png";
  window->Level = 6;
  window->Show();
  Play_Out(*this, 30);
  EXPECT_EQ(window->GameState(), TGameState::Display_Star_Score);
  EXPECT_EQ(window->Url_Sprite, nullptr);
  EXPECT_FALSE(h->FindAny("Pa_Bg_Image")->ActiveSelf());
  EXPECT_TRUE(Log_Contains("Level picture:"));
}

}  // namespace
