/*
 * Checks the JSON form of the wire records in both directions. Writing puts a record's own fields
 * first in declared order and the two ids last, with null for unset optionals. Reading is lenient
 * about which keys are present but strict about their values: one field of the wrong type or out
 * of range makes the whole record unusable. The float tests also hold the text to the shortest
 * form, whatever the process locale.
 */
#include "net/wire/wire_json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "net/wire/client_cmds.h"
#include "net/wire/title_cmds.h"

namespace {

using quellor::wire::Decode;
using quellor::wire::Encode;

TEST(WireJsonWrite, RequestsWithoutAndWithFieldsAreExact) {
  EXPECT_EQ(Encode(TReq_Title_Data{}), R"({"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Title_Data"})");
  TReq_Play_Game play;
  play.Level = 12;
  EXPECT_EQ(Encode(play),
            R"({"Level":12,"Challenger_Id":0,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Play_Game"})");
}

// Null and "" are different values on the wire, so an unset string must not be written as an empty
// one.
TEST(WireJsonWrite, UnsetStringIsNullAndEmptyStringIsEmpty) {
  TReq_Set_Login set;
  set.Login_Name = "";
  EXPECT_EQ(Encode(set),
            R"({"Login_Name":"","Login_Key":null,"Cmd_Id":"TClient_Service","Job_Id":"TReq_Set_Login"})");
}

TEST(WireJsonWrite, FieldsInDeclaredOrderNestedRecordsAndArrays) {
  TRet_Play_Game ret;
  ret.Cmd_State = 1;
  TCmd_Challenger challenger;
  challenger.User_Data = TCmd_User_Data{};
  challenger.User_Data->Id = 7;
  challenger.User_Data->NickName = "Ann \"A\" \xE4\xB8\xAD";
  challenger.Rank = 3;
  ret.Challenger_User_Data_ary = std::vector<TCmd_Challenger>{challenger};
  EXPECT_EQ(Encode(ret),
            R"({"Cmd_State":1,"Level":0,"Data":null,"Challenger_User_Data_ary":[{"User_Data":)"
            R"({"Id":7,"NickName":"Ann \"A\" )"
            "\xE4\xB8\xAD"
            R"(","Image_Url":null,"OS":null,"Country":null,"Login_DateTime":null},"Level":0,)"
            R"("Win":0,"Rank":3}],"Challenger_Game_Data":null,"Cmd_Id":"TTitle_Service",)"
            R"("Job_Id":"TRet_Play_Game"})");
}

TEST(WireJsonWrite, LongAndBoolAndEmptyArray) {
  TRet_Buy_Item ret;
  // This is above 2147483647, so a writer that passed it through a 32-bit int would change it.
  ret.Remove_AD_Time = 4102444800LL;
  // The array is set but empty, which is written as [] and not as null.
  ret.Item_No_ary = std::vector<int>{};
  const auto json = quellor::wire::To_Json(ret);
  EXPECT_EQ(json["Remove_AD_Time"].dump(), "4102444800");
  EXPECT_EQ(json["Item_No_ary"].dump(), "[]");
  TRet_Login login;
  login.Admin_Flag = true;
  EXPECT_EQ(quellor::wire::To_Json(login)["Admin_Flag"].dump(), "true");
}

// The byte 0xFF never occurs in valid UTF-8. It has to be replaced on writing because Parse_Json
// refuses invalid UTF-8, so the text would otherwise be unreadable.
TEST(WireJsonWrite, InvalidUtf8InAStringIsReplacedNotFatal) {
  TReq_Update_ProFile profile;
  profile.NickName = std::string("ab\xFF", 3);
  const std::string text = Encode(profile);
  EXPECT_EQ(text.find('\xFF'), std::string::npos);
  EXPECT_TRUE(quellor::wire::Parse_Json(text).has_value());
}

// Runs a body under a locale whose decimal point is a comma.
class CommaLocale : public ::testing::Test {
 protected:
  // LOCPATH has to be set before setlocale, which searches that directory for the locale. A failed
  // ASSERT here keeps the test body from running.
  void SetUp() override {
    setenv("LOCPATH", QUELLOR_COMMA_LOCALE_DIR, 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locale not built";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  // GoogleTest calls this even when SetUp failed.
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
};

// Formatting that followed the locale would write 12,3, which is not a JSON number, and parsing
// that followed it would stop at the point.
TEST_F(CommaLocale, FloatsAreWrittenAndReadWithAPoint) {
  TReq_Update_LeaderBoard update;
  update.Play_Time = 12.3f;
  EXPECT_EQ(quellor::wire::To_Json(update)["Play_Time"].dump(), "12.3");
  const auto ret = Decode<TRet_Level_Page_Data>(R"({"Play_Time_ary":[1.5,0.25,2e1]})");
  ASSERT_TRUE(ret && ret->Play_Time_ary);
  EXPECT_EQ(*ret->Play_Time_ary, (std::vector<float>{1.5f, 0.25f, 20.0f}));
}

// The shortest form is the fewest digits that read back as the same float: 0.1f is "0.1", not the
// longer digits of its exact value, while a third needs eight. Whole numbers keep a ".0".
TEST(WireJsonWrite, FloatsTakeTheirShortestForm) {
  struct Row {
    float value;
    const char* text;
  } const rows[] = {{0.1f, "0.1"}, {12.5f, "12.5"}, {1.0f / 3.0f, "0.33333334"},
                    {0.0f, "0.0"}, {-2.75f, "-2.75"}, {3.4e38f, "3.4e+38"}};
  for (const auto& row : rows) {
    TReq_Update_LeaderBoard update;
    update.Play_Time = row.value;
    const auto text = quellor::wire::To_Json(update)["Play_Time"].dump();
    EXPECT_EQ(text, row.text);
    const auto back = Decode<TReq_Update_LeaderBoard>(Encode(update));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Play_Time, row.value) << row.text;
  }
}

// The direct writer lays floats out as the tree writer does; where nlohmann-json's
// writer gives more digits than needed (about one float in 150), it writes fewer, for
// the same value.
TEST(WireJsonWrite, DirectFloatsMatchTheTreeWriterOrAreShorter) {
  // The fixed seed gives the same floats on each run. Using random bits as the float, not a random
  // value, spreads them over all exponents and also reaches NaN and infinity.
  std::mt19937 bits(11);
  int shorter = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t b = bits();
    float f;
    std::memcpy(&f, &b, sizeof f);
    std::string direct;
    quellor::wire::Append_Json_Float(direct, f);
    const std::string tree = quellor::wire::Dump_Json(quellor::wire::Json(quellor::wire::Float_For_Json(f)));
    if (direct == tree) continue;
    ++shorter;
    ASSERT_LT(direct.size(), tree.size()) << direct << " vs " << tree;
    // Comparing as double is stricter than as float: two texts that round to the same float could
    // still differ here.
    EXPECT_EQ(quellor::wire::Json::parse(direct).get<double>(), quellor::wire::Json::parse(tree).get<double>())
        << direct << " vs " << tree;
  }
  // The limit is 2000 in 200000; at one in 150 about 1333 are expected.
  EXPECT_LT(shorter, 200000 / 100);
}

// The ids count as ordinary fields here: absent from the text, they keep the values a fresh record
// has.
TEST(WireJsonRead, AbsentFieldsKeepTheirDefaultsAndExtraKeysAreIgnored) {
  const auto ret = Decode<TRet_Login>(R"({"Hints":5,"Something_New":[1,2]})");
  ASSERT_TRUE(ret);
  EXPECT_EQ(ret->Hints, 5);
  EXPECT_FALSE(ret->Session_Id);
  EXPECT_FALSE(ret->User_Data);
  EXPECT_FALSE(ret->Admin_Flag);
  EXPECT_EQ(ret->Cmd_Id, "TClient_Service");
  EXPECT_EQ(ret->Job_Id, "TRet_Login");
}

// A null and a missing key both leave an optional unset. Defaults hold inside array elements too,
// so the second page keeps Level_Pass_CC at 0.
TEST(WireJsonRead, NullsAndNestedValues) {
  const auto ret = Decode<TRet_Title_Data>(
      R"({"Title_Memo":null,"Owner_LeaderBoard_User_Data":{"Idx":4,"User_Data":{"Id":9,)"
      R"("NickName":"Bo"},"Play_Time":61},"Level_Page_Data_ary":[{"Page":0,"Level_Pass_CC":10},)"
      R"({"Page":1}]})");
  ASSERT_TRUE(ret);
  EXPECT_FALSE(ret->Title_Memo);
  ASSERT_TRUE(ret->Owner_LeaderBoard_User_Data);
  EXPECT_EQ(ret->Owner_LeaderBoard_User_Data->Idx, 4);
  // The text holds the integer 61; a float field takes integers as well.
  EXPECT_EQ(ret->Owner_LeaderBoard_User_Data->Play_Time, 61.0f);
  ASSERT_TRUE(ret->Owner_LeaderBoard_User_Data->User_Data);
  EXPECT_EQ(ret->Owner_LeaderBoard_User_Data->User_Data->NickName, "Bo");
  EXPECT_FALSE(ret->Owner_LeaderBoard_User_Data->User_Data->OS);
  ASSERT_TRUE(ret->Level_Page_Data_ary);
  ASSERT_EQ(ret->Level_Page_Data_ary->size(), 2u);
  EXPECT_EQ((*ret->Level_Page_Data_ary)[1].Page, 1);
  EXPECT_EQ((*ret->Level_Page_Data_ary)[1].Level_Pass_CC, 0);
}

// The limits themselves are accepted; the values one past the int limits are refused in
// WrongTypeOrRangeMakesTheRecordUnusable.
TEST(WireJsonRead, LimitsOfEachNumberType) {
  EXPECT_EQ(Decode<TRet_Use_Hint>(R"({"Hints":2147483647})")->Hints, 2147483647);
  EXPECT_EQ(Decode<TRet_Use_Hint>(R"({"Hints":-2147483648})")->Hints, -2147483648LL);
  EXPECT_EQ(Decode<TRet_Buy_Item>(R"({"Remove_AD_Time":9223372036854775807})")->Remove_AD_Time,
            std::numeric_limits<std::int64_t>::max());
}

// Each row breaks one rule. Null is refused for a plain number, though it is fine for an optional.
// 1e39 is beyond the largest float, about 3.4e38, and 18446744073709551615 fits an unsigned 64-bit
// integer but not a signed one. A fault deep in a nested record or array spoils the outer record
// too.
TEST(WireJsonRead, WrongTypeOrRangeMakesTheRecordUnusable) {
  const char* const rows[] = {
      R"({"Hints":"5"})",
      R"({"Hints":1.5})",
      R"({"Hints":2147483648})",
      R"({"Hints":-2147483649})",
      R"({"Hints":null})",
      R"({"Hints":true})",
      R"({"Admin_Flag":1})",
      R"({"Session_Id":5})",
      R"({"Session_Id":{}})",
      R"({"User_Data":[]})",
      R"({"User_Data":{"Id":"x"}})",
      R"({"User_Data":{"NickName":false}})",
      R"({"ShowBanner_Delay_Time":"1.0"})",
      R"({"ShowBanner_Delay_Time":1e39})",
      R"({"Remove_AD_Time":18446744073709551615})",
      R"({"User_GameData":{"Avatar_ary":[1,"2"]}})",
      R"({"User_GameData":{"Avatar_ary":{}}})",
      R"({"Cmd_Id":7})",
      R"([])",
      R"("TRet_Login")",
      R"(null)",
      R"({"Hints":5)",
      R"({"Hints":5} x)",
      "",
  };
  for (const char* row : rows) {
    EXPECT_FALSE(Decode<TRet_Login>(row).has_value()) << row;
  }
}

// The first text cuts a two-byte character short. Nesting of 60 passes and 100 does not, so the
// limit lies between. The last text also holds an escaped quote, which must not be taken for the
// end of the string.
TEST(WireJsonRead, InvalidUtf8AndDeepNestingAreRefused) {
  EXPECT_FALSE(quellor::wire::Parse_Json("{\"NickName\":\"a\xC3\"}"));
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  EXPECT_FALSE(quellor::wire::Parse_Json(deep));
  const std::string shallow = std::string(60, '[') + std::string(60, ']');
  EXPECT_TRUE(quellor::wire::Parse_Json(shallow));
  // Brackets inside strings do not count as nesting.
  EXPECT_TRUE(quellor::wire::Parse_Json("[\"" + std::string(100, '[') + "\\\"\"]"));
}

}  // namespace
