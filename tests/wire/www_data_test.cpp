/*
 * Checks the envelope that carries a reply: its error flag and message, the two ids, and the
 * command as arbitrary JSON. Decoding reads the envelope and leaves Cmd undecoded, and Cmd_Text
 * turns it into text for a record decoder. Encoding goes the other way and ends in a compressed
 * body.
 */
#include "net/wire/www_data.h"

#include <gtest/gtest.h>

#include "net/wire/title_cmds.h"

namespace {

using quellor::wire::Decode_Envelope;

TEST(WwwData, EnvelopeFieldsAreMatchedByName) {
  const auto envelope = Decode_Envelope(
      R"({"Job_Id":"TRet_Use_Hint","Cmd":{"Hints":4},"Error":true,"Error_Message":"x",)"
      R"("Cmd_Id":"TTitle_Service","Other":1})");
  ASSERT_TRUE(envelope);
  EXPECT_TRUE(envelope->Error);
  EXPECT_EQ(envelope->Cmd_Id, "TTitle_Service");
  EXPECT_EQ(envelope->Job_Id, "TRet_Use_Hint");
  EXPECT_EQ(quellor::wire::Cmd_Text(envelope->Cmd), R"({"Hints":4})");
}

// A Cmd that is a JSON string yields its contents, with the escapes undone, so an object sent as
// text reads the same as one sent directly. Other values yield their JSON text.
TEST(WwwData, AbsentFieldsStayEmptyAndCmdCanBeAnyValue) {
  const auto empty = Decode_Envelope("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->Error);
  EXPECT_FALSE(empty->Cmd_Id);
  EXPECT_TRUE(empty->Cmd.is_null());

  const auto as_string = Decode_Envelope(R"({"Cmd":"{\"Hints\":4}"})");
  ASSERT_TRUE(as_string);
  EXPECT_EQ(quellor::wire::Cmd_Text(as_string->Cmd), R"({"Hints":4})");
  const auto as_number = Decode_Envelope(R"({"Cmd":12})");
  ASSERT_TRUE(as_number);
  EXPECT_EQ(quellor::wire::Cmd_Text(as_number->Cmd), "12");
}

TEST(WwwData, UnusableEnvelopes) {
  for (const char* row : {R"({"Error":"yes","Cmd":{}})", R"({"Cmd_Id":1,"Cmd":{}})",
                          R"({"Job_Id":[],"Cmd":{}})", "[]", "not json", ""}) {
    EXPECT_FALSE(Decode_Envelope(row)) << row;
  }
}

// The body is compared after inflating, since the compressed bytes may differ between zlib builds
// for the same text.
TEST(WwwData, ReplyBodyIsTheEnvelopeInAZlibStream) {
  TRet_Use_Hint hint;
  hint.Hints = 9;
  const std::string text = quellor::wire::Encode_Reply(hint);
  EXPECT_EQ(text,
            R"({"Error":false,"Error_Message":null,"Cmd_Id":"TTitle_Service","Job_Id":"TRet_Use_Hint",)"
            R"("Cmd":{"Hints":9,"Cmd_Id":"TTitle_Service","Job_Id":"TRet_Use_Hint"}})");
  EXPECT_EQ(quellor::wire::Inflate(quellor::wire::Encode_Reply_Body(hint, true, "late")),
            quellor::wire::Encode_Reply(hint, true, "late"));
}

}  // namespace
