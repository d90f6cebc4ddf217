// A challenge end to end: the headless program plays level 7 by itself and the server
// keeps its record; a second headless game (another player, the real Play scene, the
// same database) asks for a challenge, gets the first run's record, plays it back on
// the small board while its own bot plays, and the boards decide.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/zuvo_data.h"
#include "engine/headless/harness.h"
#include "gameplay/autoplay.h"
#include "gameplay/challenger_group.h"
#include "gameplay/gameplay_behaviours.h"
#include "gameplay/play_game_window.h"
#include "gameplay/play_level_flow.h"
#include "gameplay/spa_image.h"
#include "gameplay/star_score_window.h"
#include "net/net_glue.h"
#include "net/send_cmd.h"
#include "server/game_server.h"
#include "tests/headless_program.h"

namespace {

namespace fs = std::filesystem;
using quellor::test::Run_Program;

// The suite pays for one real program run and then stages a challenge per test on a copy of its
// database. Challenge() runs server, scene and bot inside the test process and returns a plain
// TOutcome, because the scene objects it reads are gone by the time the test checks them.
class ProgramChallenge : public ::testing::Test {
 protected:
  // The first run, once: its database is copied for each challenge.
  static void SetUpTestSuite() {
    first_ = quellor::test::Fresh_Temp_Dir("quellor-challenge");
    const auto [out, status] = Run_Program(std::string(QUELLOR_PROGRAM) + " --headless --fixed-dt 0.0333333 --data-dir '" +
                                           first_.string() + "' --play-level 7 --autoplay --log '" +
                                           (first_ / "log.txt").string() + "'",
                                           120);
    // Output and status are only stored here. SetUp asserts on them before each test, so a failed
    // first run fails every test with the program's output.
    first_out_ = out;
    first_status_ = status;
  }
  static void TearDownTestSuite() {
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(first_, ec);
  }
  void SetUp() override { ASSERT_EQ(first_status_, 0) << first_out_; }

  struct TOutcome {
    // The defaults mean "not read": with no challenger group, small_tiles_left stays -1 and cannot
    // pass for a cleared board's 0.
    bool you_win = false, you_lost = false, acknowledged = false;
    int game_state = -1, opponent_pairs = 0, small_tiles_left = -1;
    size_t replayed = 0, record_size = 0;
  };
  // The second game: another device, the same database, its bot at this pace.
  TOutcome Challenge(float pace, const std::string& device) {
    TOutcome o;
    const fs::path dir = first_.string() + "-" + device;
    // The recursive copy creates only the last directory of its target, so the parent must exist
    // first. The device id in the name keeps the two tests' copies apart.
    fs::create_directories(dir / "data");
    fs::copy(first_ / "data", dir / "data", fs::copy_options::recursive);
    std::string url, error;
    auto server = quellor::server::StartEmbeddedServer((dir / "data").string(), &url, &error);
    EXPECT_TRUE(server) << error;
    // A function that returns a value cannot use ASSERT, hence EXPECT and an early return of the
    // defaults.
    if (!server) return o;
    auto glue = std::make_shared<TMemory_Net_Glue>();
    glue->Device = device;
    TNet_Glue::Set_Current(glue);
    TSend_Cmd::Settings().Embedded_Server_Url = url;
    RegisterGameplayBehaviours();
    // These statics carry the request into the scene, so they are set before LoadScene.
    TPlay_Level_Flow::Requested_Level = 7;
    TPlay_Level_Flow::Challenge = true;
    TAutoplay::Pace = pace;
    {
      // The harness has its own block, so the scene is destroyed before the glue is cleared and
      // the server stopped.
      engine::Harness h;
      EXPECT_TRUE(h.LoadScene("Play"));
      h.Scene().CreateObject("Autoplay").AddComponent<TAutoplay>();
      TChallenger_Group* group = nullptr;
      // The limit is wall-clock time, not game time; a negative Exit_Status means the bot has not
      // finished.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (TAutoplay::Exit_Status < 0 && std::chrono::steady_clock::now() < deadline) {
        h.Step();
        // The group can be found only once the play window is active, so the lookup repeats each
        // step until it succeeds.
        if (!group && TPlay_Game_Window::Is_Active()) {
          engine::GameObject* g = TPlay_Game_Window::Instance()->Object().FindChild("Challenger_Group");
          group = g ? g->GetComponent<TChallenger_Group>() : nullptr;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
      EXPECT_EQ(TAutoplay::Exit_Status, 0) << TAutoplay::Summary;
      EXPECT_NE(group, nullptr) << "no challenge was played";
      if (group) {
        o.you_win = group->Is_You_Win();
        o.you_lost = group->Is_You_Lost();
        o.replayed = group->Index();
        o.small_tiles_left = 0;
        // Each tile adds 1 only if it is both shown and displayed.
        for (TSPa_Image* spa : group->SPa_Image_ary) o.small_tiles_left += spa->Shown() && spa->IsDisplay();
      }
      o.record_size = TZuvo_Data::Instance0().Zuvo_Cmd_List().size();
      // Only Zuvo commands count as pairs, while record_size counts commands of every type, so the
      // two can differ.
      for (const TCmd_Data& c : TZuvo_Data::Instance0().Zuvo_Cmd_List()) o.opponent_pairs += c.Cmd_Type == TCmd_Type::Zuvo;
      if (auto* result = TStar_Score_Window::Instance()) {
        o.acknowledged = result->Acknowledged();
        o.game_state = result->Game_State();
      }
    }
    TNet_Glue::Set_Current(nullptr);
    server->Stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return o;
  }

  static inline fs::path first_;
  static inline std::string first_out_;
  // Starts at -1 so that SetUp cannot pass unless the first run has stored a status of 0.
  static inline int first_status_ = -1;
};

TEST_F(ProgramChallenge, ASlowerPlayerSeesTheRecordPlayedBackAndLoses) {
  // A larger pace is a slower bot: 1.2 loses to the recorded run, 0.2 beats it.
  const TOutcome o = Challenge(1.2f, "0A0B0C0D0E01");
  EXPECT_EQ(o.opponent_pairs, 4) << "the first run's record of level 7";
  EXPECT_EQ(o.replayed, o.record_size) << "played to the opponent's completion";
  EXPECT_EQ(o.small_tiles_left, 0) << "every pair of the opponent vanished";
  EXPECT_TRUE(o.you_lost);
  EXPECT_FALSE(o.you_win);
  EXPECT_TRUE(o.acknowledged);
  EXPECT_EQ(o.game_state, 0);
}

TEST_F(ProgramChallenge, AFasterPlayerWins) {
  const TOutcome o = Challenge(0.2f, "0A0B0C0D0E02");
  EXPECT_EQ(o.opponent_pairs, 4);
  EXPECT_TRUE(o.you_win);
  EXPECT_FALSE(o.you_lost);
  // The win comes before the replay is through, so tiles remain and the replayed count is not
  // compared with the record's size.
  EXPECT_GT(o.small_tiles_left, 0) << "the opponent had pairs left";
  EXPECT_TRUE(o.acknowledged);
  EXPECT_EQ(o.game_state, 1);
}

}  // namespace
