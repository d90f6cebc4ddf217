// The whole game end to end: the headless program with its embedded server plays
// level 7 by itself (--play-level 7 --autoplay), and the server has ranked the play,
// read back through the protocol by another player.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "net/leaderboard_datas.h"
#include "tests/headless_program.h"

namespace {

namespace fs = std::filesystem;
using quellor::test::Run_Program;

TEST(ProgramAutoplay, ClearsLevel7AndTheServerRanksIt) {
  const fs::path dir = quellor::test::Fresh_Temp_Dir("quellor-autoplay");
  const auto [out, status] = Run_Program(std::string(QUELLOR_PROGRAM) + " --headless --fixed-dt 0.0333333 --data-dir '" +
                                 dir.string() + "' --play-level 7 --autoplay --log '" + (dir / "log.txt").string() + "'",
                                 120);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("autoplay: level 7 cleared in "), std::string::npos) << out;
  EXPECT_NE(out.find(" 3 stars, 4 pairs"), std::string::npos) << out;

  // The same database, served again; a second player reads the level ranking.
  quellor::test::Ranking_Reader reader;
  ASSERT_NO_FATAL_FAILURE(reader.Read(dir / "data", "0A0B0C0D0E0F"));
  const auto row = TLeaderBoard_Datas::Instance().Get_By_Idx(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Star, 3);
  EXPECT_EQ(row->Level, 7);
  EXPECT_GT(row->Play_Time, 0);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
