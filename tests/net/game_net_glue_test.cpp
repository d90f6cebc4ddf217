/*
 * Runs the account service with TGame_Net_Glue in place of the in-memory glue and checks that a
 * login reply ends up in the game's own stores, and that a request takes the device id from
 * THelper. The harness supplies the engine behind the preferences and the protected storage.
 */
#include "net/game_net_glue.h"

#include <gtest/gtest.h>

#include "base/game_data.h"
#include "base/helper_ads.h"
#include "base/helper_settings.h"
#include "engine/headless/harness.h"
#include "net_fixture.h"

namespace {

// The services wired to the game's own stores: what a login reply stores lands in
// the preferences, TGameData (the key in protected storage) and the remove-ads state.
class GameNetGlue : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    // This has to follow the base SetUp, which installs the memory glue and would otherwise
    // replace this one.
    TNet_Glue::Set_Current(std::make_shared<TGame_Net_Glue>());
  }
  // As a member it is built before SetUp runs and destroyed after TearDown.
  engine::Harness harness;
};

TEST_F(GameNetGlue, LoginReplyReachesTheGamesStores) {
  ASSERT_TRUE(Account("TRet_Login",
                      R"({"Session_Id":"S-1","User_Data":{"Id":7,"NickName":"Ann"},"Hints":3,)"
                      R"("Remove_AD_Flag":1,"Remove_AD_Time":4102444800,"Remove_AD_Day":2,)"
                      R"("Login_Key":"314159","Login_Name":"ann@example.com"})"));
  EXPECT_EQ(TGameData::Instance().Login_Name(), "ann@example.com");
  EXPECT_EQ(TGameData::Instance().Login_Key(), "314159");
  EXPECT_EQ(harness.GetEngine().Secrets().Get("Login_Key"), std::optional<std::string>("314159"));
  // The key may be in the protected storage only: it must not appear in the preferences or, as
  // checked below, in the log.
  EXPECT_FALSE(engine::Prefs().HasKey("Login_Key"));
  EXPECT_TRUE(THelper::Remove_AD_Flag0);
  EXPECT_EQ(THelper::Remove_AD_Time, 4102444800LL);
  EXPECT_FALSE(Log_Contains("314159"));
}

TEST_F(GameNetGlue, AccountKindAndDeviceComeFromTheEngine) {
  TClient::Instance().Binding_Account(std::string(TClient::FACEBOOKPLAYER));
  EXPECT_EQ(engine::Prefs().GetString("Binding_Account"), "FacebookPlayer");
  TClient::Instance().Req_Login();
  ASSERT_EQ(poster->posts.size(), 1u);
  EXPECT_NE(Sent_Cmd(0).find(R"("Device_Id":")" + THelper::Get_Device_ID() + "\""), std::string::npos);
}

}  // namespace
