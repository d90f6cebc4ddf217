// The whole game through the menus, end to end: the headless program on a fresh data
// folder plays five levels by itself from the title (--autoplay 5), and the server's
// level ranking then holds the player with those five levels, read back through the
// protocol by another player.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "net/leaderboard_datas.h"
#include "tests/headless_program.h"

namespace {

namespace fs = std::filesystem;
using quellor::test::Run_Program;

TEST(MenusAutoplay, FiveLevelsThroughTheMenusAndTheRankingHoldsThem) {
  const fs::path dir = quellor::test::Fresh_Temp_Dir("quellor-menus-autoplay");
  const auto [out, status] =
      Run_Program(std::string(QUELLOR_PROGRAM) + " --headless --fixed-dt 0.0333333 --autoplay 5 --autoplay-pace 0.3" +
                  " --data-dir '" + dir.string() + "' --log '" + (dir / "log.txt").string() + "'", 200);
  EXPECT_EQ(status, 0) << out;
  const std::regex line(R"(autoplay: level (\d+) cleared in [0-9.]+ s, [0-3] stars, \d+ pairs)");
  std::set<int> levels;
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) levels.insert(std::stoi((*it)[1]));
  EXPECT_EQ(levels, (std::set<int>{1, 2, 3, 4, 5})) << out;

  quellor::test::Ranking_Reader reader;
  ASSERT_NO_FATAL_FAILURE(reader.Read(dir / "data", "READER000001"));
  const auto row = TLeaderBoard_Datas::Instance().Get_By_Idx(0);
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->Flag, kRow_Filled);
  // The autoplayer leads: its highest cleared level is 5, with a star or more for each.
  EXPECT_EQ(row->Level, 5);
  EXPECT_GE(row->Star, 5);
  EXPECT_GT(row->Play_Time, 0);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// The same bot through the menus in other window shapes: it taps where the buttons and
// tiles are drawn, so a button off screen or under another element stops it.
class MenusAutoplayShape : public ::testing::TestWithParam<const char*> {};

TEST_P(MenusAutoplayShape, ThreeLevelsThroughTheMenus) {
  const fs::path dir = quellor::test::Fresh_Temp_Dir("quellor-menus-shape");
  const auto [out, status] = Run_Program(std::string(QUELLOR_PROGRAM) + " --headless --fixed-dt 0.0333333 --window " +
                                             GetParam() + " --autoplay 3 --autoplay-pace 0.3 --data-dir '" +
                                             dir.string() + "' --log '" + (dir / "log.txt").string() + "'",
                                         420);  // a debug build draws a 2560 x 1080 frame in software slowly
  EXPECT_EQ(status, 0) << out;
  const std::regex line(R"(autoplay: level (\d+) cleared in [0-9.]+ s, [0-3] stars, \d+ pairs)");
  std::set<int> levels;
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) levels.insert(std::stoi((*it)[1]));
  EXPECT_EQ(levels, (std::set<int>{1, 2, 3})) << out;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Windows, MenusAutoplayShape, ::testing::Values("1280x720", "2560x1080", "360x640"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
