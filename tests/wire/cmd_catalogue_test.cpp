/*
 * Checks the command catalogue against a hand-written list, then checks that lookup, decoding and
 * encoding agree with it. A position in the catalogue ties the parts together: Find_Request turns
 * a service and request id into it, Read_Request takes it to choose the record, and a decoded
 * reply's variant index equals it. Reordering the catalogue without the variants would therefore
 * break decoding. Ids may come from inside the JSON, as in Decode_Request, or from the caller, as
 * in Decode_Reply.
 */
#include "net/wire/cmd_catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quellor::wire::kCmd_Catalogue;

// Rows are compared by position, so a command added or moved in the catalogue needs the same
// change here.
TEST(CmdCatalogue, EveryCommandWithItsServiceAndReply) {
  const struct {
    const char* cmd_id;
    const char* req;
    const char* ret;
  } expected[] = {
      {"TClient_Service", "TReq_Login", "TRet_Login"},
      {"TClient_Service", "TReq_Update_ProFile", "TRet_Update_ProFile"},
      {"TClient_Service", "TReq_Set_Login", "TRet_Set_Login"},
      {"TClient_Service", "TReq_Get_Login", "TRet_Get_Login"},
      {"TClient_Service", "TReq_Forget_Login", "TRet_Forget_Login"},
      {"TTitle_Service", "TReq_Title_Data", "TRet_Title_Data"},
      {"TTitle_Service", "TReq_Level_Page_Data", "TRet_Level_Page_Data"},
      {"TTitle_Service", "TReq_LeaderBoard_Data", "TRet_LeaderBoard_Data"},
      {"TTitle_Service", "TReq_LeaderBoard_Data1", "TRet_LeaderBoard_Data1"},
      {"TTitle_Service", "TReq_Update_LeaderBoard", "TRet_Update_LeaderBoard"},
      {"TTitle_Service", "TReq_Buy_Item", "TRet_Buy_Item"},
      {"TTitle_Service", "TReq_Use_Hint", "TRet_Use_Hint"},
      {"TTitle_Service", "TReq_Play_Game", "TRet_Play_Game"},
  };
  // This has to be an ASSERT: the loop below indexes expected by the catalogue's size and would
  // read past its end if the catalogue were longer.
  ASSERT_EQ(kCmd_Catalogue.size(), std::size(expected));
  for (std::size_t i = 0; i < kCmd_Catalogue.size(); ++i) {
    EXPECT_EQ(kCmd_Catalogue[i].Cmd_Id, expected[i].cmd_id);
    EXPECT_EQ(kCmd_Catalogue[i].Req_Job_Id, expected[i].req);
    EXPECT_EQ(kCmd_Catalogue[i].Ret_Job_Id, expected[i].ret);
  }
}

TEST(CmdCatalogue, FreshRecordsNameThemselves) {
  EXPECT_EQ(TReq_Login{}.Cmd_Id, "TClient_Service");
  EXPECT_EQ(TReq_Login{}.Job_Id, "TReq_Login");
  EXPECT_EQ(TRet_LeaderBoard_Data1{}.Cmd_Id, "TTitle_Service");
  EXPECT_EQ(TRet_LeaderBoard_Data1{}.Job_Id, "TRet_LeaderBoard_Data1");
  EXPECT_EQ(TClient_Job_Ids::TRet_Forget_Login, "TRet_Forget_Login");
  EXPECT_EQ(TTitle_Client_Job_Ids::TReq_Update_LeaderBoard, "TReq_Update_LeaderBoard");
}

// The ids stand last in the text, after the fields, so the decoder cannot rely on meeting them
// first.
TEST(CmdCatalogue, DecodesAPostedRequestByTheIdsInside) {
  const auto req = quellor::wire::Decode_Request(
      R"({"Level":3,"Star":2,"Play_Time":41.5,"Game_Data":"[Data]\r\n0=6,41.5\r\n",)"
      R"("Game_State":1,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Update_LeaderBoard"})");
  ASSERT_TRUE(req);
  const auto* update = std::get_if<TReq_Update_LeaderBoard>(&*req);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->Level, 3);
  // 41.5 is exact in binary, so comparing floats with == holds here.
  EXPECT_EQ(update->Play_Time, 41.5f);
  EXPECT_EQ(update->Game_Data, "[Data]\r\n0=6,41.5\r\n");
  EXPECT_EQ(update->Game_State, 1);

  // Every request the client writes comes back as the same alternative.
  for (std::size_t i = 0; i < quellor::wire::kCmd_Count; ++i) {
    // Two entries with the same pair of ids would both find one position, and the later one would
    // fail here.
    const auto sent = quellor::wire::Find_Request(kCmd_Catalogue[i].Cmd_Id, kCmd_Catalogue[i].Req_Job_Id);
    ASSERT_EQ(sent, i);
  }
  TReq_Get_Login get;
  get.Login_Name = "ann";
  const auto back = quellor::wire::Decode_Request(quellor::wire::Encode(get));
  ASSERT_TRUE(back);
  ASSERT_TRUE(std::holds_alternative<TReq_Get_Login>(*back));
  EXPECT_EQ(std::get<TReq_Get_Login>(*back).Login_Name, "ann");
  // Login_Key was never set; it has to come back unset and not as an empty string.
  EXPECT_FALSE(std::get<TReq_Get_Login>(*back).Login_Key);
}

// In order: no ids, no Job_Id, a request under the wrong service, a reply's id, wrong letter case,
// a null id, a field of the wrong type, an array in place of an object, and text that is not JSON.
TEST(CmdCatalogue, RequestsItCannotUse) {
  const char* const rows[] = {
      R"({"Level":12,"Challenger_Id":0})",
      R"({"Cmd_Id":"TTitle_Service"})",
      R"({"Cmd_Id":"TClient_Service","Job_Id":"TReq_Play_Game"})",
      R"({"Cmd_Id":"TTitle_Service","Job_Id":"TRet_Play_Game"})",
      R"({"Cmd_Id":"TTitle_Service","Job_Id":"treq_play_game"})",
      R"({"Cmd_Id":"TTitle_Service","Job_Id":null})",
      R"({"Level":"12","Cmd_Id":"TTitle_Service","Job_Id":"TReq_Play_Game"})",
      R"(["TTitle_Service","TReq_Play_Game"])",
      "Cmd_Id=TTitle_Service",
  };
  for (const char* row : rows) EXPECT_FALSE(quellor::wire::Decode_Request(row)) << row;
}

// The position already names the record, so the JSON here carries no ids.
TEST(CmdCatalogue, ReadsARequestAtItsPositionFromParsedJson) {
  const auto index = quellor::wire::Find_Request("TTitle_Service", "TReq_Play_Game");
  ASSERT_TRUE(index);
  const auto json = quellor::wire::Parse_Json(R"({"Level":12,"Challenger_Id":3})");
  ASSERT_TRUE(json);
  const auto req = quellor::wire::Read_Request(*index, *json);
  ASSERT_TRUE(req);
  ASSERT_TRUE(std::holds_alternative<TReq_Play_Game>(*req));
  EXPECT_EQ(std::get<TReq_Play_Game>(*req).Challenger_Id, 3);
  EXPECT_FALSE(quellor::wire::Read_Request(*index, *quellor::wire::Parse_Json(R"({"Level":"12"})")));
  EXPECT_FALSE(quellor::wire::Read_Request(quellor::wire::kCmd_Count, *json));  // no such position
}

// An empty object is enough for each reply, since absent fields keep their defaults. The ids are
// among those defaults, which is why the encoded text still names the reply.
TEST(CmdCatalogue, DecodesEachReplyIntoItsOwnRecord) {
  for (std::size_t i = 0; i < quellor::wire::kCmd_Count; ++i) {
    const auto& entry = kCmd_Catalogue[i];
    const auto ret = quellor::wire::Decode_Reply(entry.Cmd_Id, entry.Ret_Job_Id, "{}");
    ASSERT_TRUE(ret) << entry.Ret_Job_Id;
    EXPECT_EQ(ret->index(), i);
    const std::string text = quellor::wire::Encode(*ret);
    EXPECT_NE(text.find(std::string("\"Job_Id\":\"") + std::string(entry.Ret_Job_Id) + "\""),
              std::string::npos);
    // A request's id must not be found among the replies, even under the right service.
    EXPECT_FALSE(quellor::wire::Decode_Reply(entry.Cmd_Id, entry.Req_Job_Id, "{}"));
  }
  // TRet_Login exists, but under TClient_Service, so the pair of ids has to match as a whole.
  EXPECT_FALSE(quellor::wire::Decode_Reply("TTitle_Service", "TRet_Login", "{}"));
  EXPECT_FALSE(quellor::wire::Decode_Reply("TTitle_Service", "TRet_Use_Hint", R"({"Hints":"1"})"));
}

}  // namespace
