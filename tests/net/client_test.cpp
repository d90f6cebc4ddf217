/*
 * Feeds canned account-service replies through the link's decoder and checks what they leave in
 * the session token, the user store, the event queue and the in-memory glue; it also pins the
 * exact JSON of outgoing account commands. A reply enters through Account, which wraps it in a
 * deflated envelope for TSend_Cmd::OnRcv_Cmd, and a request leaves through TClient and waits in
 * the scripted poster, where Sent_Cmd reads it back. No test here calls TEventArgs::Update, so
 * events stay queued and can be inspected. Token, users and queue are shared static state, so the
 * order of replies inside a test matters.
 */
#include "net/client.h"

#include <gtest/gtest.h>

#include "net_fixture.h"

namespace {

using IDs = TEventArgs::IDs;

class Client : public NetFixture {
 protected:
  // The text must begin with a brace directly followed by the first field, because the
  // account-switch test cuts off that one character and puts its own fields in front. The time
  // 4102444800 is above the signed 32-bit limit of 2147483647, so a reader that narrows it would
  // fail the login check.
  static std::string Login_Reply(int remove_ad_flag = 0) {
    return R"({"Session_Id":"S-77","User_Data":{"Id":42,"NickName":"Ann","Image_Url":"u","OS":"iOS",)"
           R"("Country":"tw","Login_DateTime":"2026-12-23"},"Admin_Flag":true,"Hints":120,)"
           R"("ShowBanner_Delay_Time":1.5,"Remove_AD_Flag":)" + std::to_string(remove_ad_flag) +
           R"(,"Remove_AD_Time":4102444800,)"
           R"("Remove_AD_Day":3,"User_GameData":{"Avatar_ary":[1],"Level":2,"Coin":3,"Solves":4},)"
           R"("Login_Key":"new-key","Login_Name":"ann"})";
  }
};

TEST_F(Client, GuestLoginRequestOnAFreshInstall) {
  glue->Device = "0A1B2C3D4E5F";
  glue->Banners = "ban";
  glue->Intersrisials = "int";
  TClient::Instance().Req_Login();
  ASSERT_EQ(poster->posts.size(), 1u);
  // The whole text is compared, so the order of the fields counts: the request's own fields come
  // first, Cmd_Id and Job_Id last. With no preference stored, the account kind comes out as
  // GuestPlayer.
  EXPECT_EQ(Sent_Cmd(0),
            R"({"Device_Id":"0A1B2C3D4E5F","Binding_Account":"GuestPlayer","Binding_UID":"",)"
            R"("Binding_NickName":"","Binding_Image_Url":"","OS":"Linux","Banners_Id":"ban",)"
            R"("Intersrisials_Id":"int","Login_Key":"","Login_Name":"",)"
            R"("Cmd_Id":"TClient_Service","Job_Id":"TReq_Login"})");
}

TEST_F(Client, BindingAccountIsReadOnceAndStoredWhenWritten) {
  glue->Preferences["Binding_Account"] = "GooglePlayer";
  EXPECT_EQ(TClient::Instance().Binding_Account(), "GooglePlayer");
  glue->Preferences["Binding_Account"] = "ApplePlayer";
  EXPECT_EQ(TClient::Instance().Binding_Account(), "GooglePlayer") << "kept in memory";
  // A write has to reach both the preference and the copy in memory. If it changed only the
  // preference, the getter would go on answering GooglePlayer.
  TClient::Instance().Binding_Account(std::string(TClient::FACEBOOKPLAYER));
  EXPECT_EQ(glue->Preferences["Binding_Account"], "FacebookPlayer");
  EXPECT_EQ(TClient::Instance().Binding_Account(), "FacebookPlayer");
}

TEST_F(Client, LoginReplySetsTokenOwnerBalanceAdsAndStoredLogin) {
  ASSERT_TRUE(Account("TRet_Login", Login_Reply()));
  EXPECT_EQ(Queued(), (std::vector<IDs>{IDs::Ret_Login}));
  EXPECT_EQ(TSend_Cmd::Session_Id(), "S-77");
  EXPECT_TRUE(TSend_Cmd::Is_Login());
  const auto& users = TUsers::Instance();
  ASSERT_TRUE(users.Owner);
  EXPECT_EQ(users.Owner->Id, 42);
  // The owner and the entry found by id have to be one shared record, otherwise a later update
  // through one would not show in the other.
  EXPECT_EQ(users.Owner, users.Get(42));
  EXPECT_EQ(users.Owner->NickName, "Ann");
  EXPECT_TRUE(users.Admin_Flag);
  EXPECT_EQ(users.Hints, 120);
  // The reply has flag 0 together with a removal time and day count: those two are stored without
  // switching the lasting flag on.
  EXPECT_FALSE(glue->Remove_AD_Flag0);
  EXPECT_EQ(glue->Remove_AD_Time, 4102444800LL);
  EXPECT_EQ(glue->Remove_AD_Day, 3);
  EXPECT_EQ(glue->Stored_Login_Name, "ann");
  EXPECT_EQ(glue->Stored_Login_Key, "new-key");

  // The next command carries the token.
  TClient::Instance().Req_Forget_Login("ann");
  // Fields are posted in the order AppId, Session_Id, Cmd, Request_Id, so index 1 is the token.
  EXPECT_EQ(poster->posts.at(0).post.Fields.at(1).Value, "S-77");
}

// The flag arrives as a number, so 2 has to count as set just as 1 does.
TEST_F(Client, AnyNonZeroRemoveAdFlagRemovesAdsForGood) {
  for (const int flag : {1, 2}) {
    ASSERT_TRUE(Account("TRet_Login", Login_Reply(flag)));
    EXPECT_TRUE(glue->Remove_AD_Flag0) << flag;
  }
}

TEST_F(Client, LoginReplyWithoutPlayerIsUnusable) {
  // The reply has a token and hints but no User_Data. It must be refused before anything is
  // applied: neither "S" nor the 5 hints may remain, and the owner stays the record with id 1000
  // that stood before the login.
  EXPECT_FALSE(Account("TRet_Login", R"({"Session_Id":"S","Hints":5})"));
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(TSend_Cmd::Session_Id(), "");
  EXPECT_EQ(TUsers::Instance().Hints, 0);
  EXPECT_EQ(TUsers::Instance().Owner->Id, 1000);
}

TEST_F(Client, ProfileReplyUpdatesTheOwnerRecordInPlace) {
  ASSERT_TRUE(Account("TRet_Login", Login_Reply()));
  const auto owner = TUsers::Instance().Owner;
  // Clears the login's event, so that the queue size of 1 below counts the profile reply alone.
  TEventArgs::Reset();
  ASSERT_TRUE(Account("TRet_Update_ProFile",
                      R"({"User_Data":{"Id":42,"NickName":"Annie","Image_Url":"http://127.0.0.1/42.jpg"}})"));
  ASSERT_EQ(TEventArgs::EventQueue().size(), 1u);
  EXPECT_EQ(TEventArgs::EventQueue().front().ID, IDs::Ret_Update_ProFile);
  EXPECT_EQ(TEventArgs::EventQueue().front().Get<int>("UId"), 42);
  // The pointer is unchanged, so code that holds the owner sees the new name and picture without
  // fetching the record again.
  EXPECT_EQ(TUsers::Instance().Owner, owner);
  EXPECT_EQ(owner->NickName, "Annie");
  EXPECT_EQ(owner->Image_Url, "http://127.0.0.1/42.jpg");
  EXPECT_FALSE(Account("TRet_Update_ProFile", "{}"));
}

TEST_F(Client, ProfileRequestWithAndWithoutPicture) {
  TClient::Instance().Req_Update_ProFile("Annie", 0, std::nullopt);
  TClient::Instance().Req_Update_ProFile("Annie", 0, std::string("jpg"));
  ASSERT_EQ(poster->posts.size(), 2u);
  // The picture leaves no trace in the JSON. It travels as the post's separate File, which is
  // absent when the argument is nullopt.
  EXPECT_EQ(Sent_Cmd(0),
            R"({"NickName":"Annie","Image_Type":0,"Cmd_Id":"TClient_Service","Job_Id":"TReq_Update_ProFile"})");
  EXPECT_FALSE(poster->posts[0].post.File);
  ASSERT_TRUE(poster->posts[1].post.File);
  EXPECT_EQ(poster->posts[1].post.File->Bytes, "jpg");
}

TEST_F(Client, SetLoginReplyStoresOnSuccessAndKeepsTheBindingOnRefusal) {
  glue->Stored_Login_Name = "old@example.com";
  glue->Stored_Login_Key = "111111";
  // A refusal still brings a Login_Name and an empty Login_Key. Storing them would wipe the key
  // 111111, so the negative status has to be looked at first.
  ASSERT_TRUE(Account("TRet_Set_Login", R"({"Status_No":-1,"Login_Name":"old@example.com","Login_Key":""})"));
  EXPECT_EQ(glue->Stored_Login_Name, "old@example.com");
  EXPECT_EQ(glue->Stored_Login_Key, "111111");
  ASSERT_TRUE(Account("TRet_Set_Login", R"({"Status_No":2,"Login_Name":"bob@example.com","Login_Key":"222222"})"));
  EXPECT_EQ(glue->Stored_Login_Name, "bob@example.com");
  EXPECT_EQ(glue->Stored_Login_Key, "222222");
  // Status 1 is a success, so its empty values are stored too and the binding is cleared. A null
  // Login_Key is read as an empty string and does not make the reply unreadable.
  ASSERT_TRUE(Account("TRet_Set_Login", R"({"Status_No":1,"Login_Name":"","Login_Key":null})"));
  EXPECT_EQ(glue->Stored_Login_Name, "");
  EXPECT_EQ(glue->Stored_Login_Key, "");
  ASSERT_EQ(TEventArgs::EventQueue().size(), 3u);
  EXPECT_EQ(TEventArgs::EventQueue()[0].ID, IDs::Ret_Set_Login);
  EXPECT_EQ(TEventArgs::EventQueue()[0].Get<int>("Status_No"), -1);
  EXPECT_EQ(TEventArgs::EventQueue()[1].Get<int>("Status_No"), 2);
  EXPECT_EQ(TEventArgs::EventQueue()[2].Get<int>("Status_No"), 1);
}

TEST_F(Client, GetLoginSwitchesAccountOnlyOnAPositiveStatus) {
  TSend_Cmd::Session_Id() = "S-old";
  glue->Stored_Login_Name = "mine";
  const std::string restored = Login_Reply();
  // Cutting the opening brace off the login reply lets new fields be put in front of it.
  // Session_Id now occurs twice, as S-new and S-77, and with status 0 neither may replace S-old.
  const std::string refused = R"({"Status_No":0,"Session_Id":"S-new",)" + restored.substr(1);
  // A refusal is still a readable reply, so the decoder returns true and queues the event with
  // status 0.
  ASSERT_TRUE(Account("TRet_Get_Login", refused));
  EXPECT_EQ(TSend_Cmd::Session_Id(), "S-old");
  EXPECT_EQ(TUsers::Instance().Owner->Id, 1000);
  EXPECT_EQ(glue->Stored_Login_Name, "mine");

  const std::string found = R"({"Status_No":3,)" + restored.substr(1);
  ASSERT_TRUE(Account("TRet_Get_Login", found));
  EXPECT_EQ(TSend_Cmd::Session_Id(), "S-77");
  EXPECT_EQ(TUsers::Instance().Owner->Id, 42);
  EXPECT_EQ(TUsers::Instance().Hints, 120);
  EXPECT_EQ(glue->Stored_Login_Name, "ann");
  EXPECT_EQ(glue->Stored_Login_Key, "new-key");

  ASSERT_EQ(TEventArgs::EventQueue().size(), 2u);
  EXPECT_EQ(TEventArgs::EventQueue()[0].ID, IDs::Ret_Get_Login);
  EXPECT_EQ(TEventArgs::EventQueue()[0].Get<int>("Status_No"), 0);
  EXPECT_EQ(TEventArgs::EventQueue()[1].Get<int>("Status_No"), 3);

  EXPECT_FALSE(Account("TRet_Get_Login", R"({"Status_No":1,"Session_Id":"S-x"})"))
      << "a found account without its player cannot be switched to";
  EXPECT_EQ(TSend_Cmd::Session_Id(), "S-77");
}

TEST_F(Client, ForgetLoginAndTheRequestsOfTheLoginWindow) {
  ASSERT_TRUE(Account("TRet_Forget_Login", R"({"Status_No":5})"));
  EXPECT_EQ(TEventArgs::EventQueue().front().ID, IDs::Ret_Forget_Login);
  EXPECT_EQ(TEventArgs::EventQueue().front().Get<int>("Status_No"), 5);

  TClient::Instance().Req_Set_Login("ann", "k");
  TClient::Instance().Req_Get_Login("ann", "k");
  TClient::Instance().Req_Forget_Login("ann");
  EXPECT_EQ(Sent_Cmd(0), R"({"Login_Name":"ann","Login_Key":"k","Cmd_Id":"TClient_Service","Job_Id":"TReq_Set_Login"})");
  EXPECT_EQ(Sent_Cmd(1), R"({"Login_Name":"ann","Login_Key":"k","Cmd_Id":"TClient_Service","Job_Id":"TReq_Get_Login"})");
  EXPECT_EQ(Sent_Cmd(2), R"({"Login_Name":"ann","Cmd_Id":"TClient_Service","Job_Id":"TReq_Forget_Login"})");
}

TEST_F(Client, JobIdsAreExactAndCaseSensitive) {
  EXPECT_FALSE(Account("tret_login", Login_Reply()));
  // Title data is requested through the title client, so its reply finds no taker under the
  // account service.
  EXPECT_FALSE(Account("TRet_Title_Data", "{}"));
  EXPECT_FALSE(Account("", "{}"));
  // Calling OnCmdEvent directly skips the envelope, so the broken text reaches the reading of the
  // command itself. The answer is nullopt, not an exception.
  EXPECT_EQ(TClient::Instance().OnCmdEvent("TRet_Forget_Login", "not json"), std::nullopt);
}

}  // namespace
