/*
 * Checks how a command becomes form fields, how those fields become a URL-encoded body and how
 * such a body is read back. Field order is kept in both directions, and a malformed escape makes
 * the whole body unusable.
 */
#include "net/wire/form_data.h"

#include <gtest/gtest.h>

namespace {

using quellor::wire::TForm_Field;

// An empty session id is still sent, as "Session_Id=", and not left out.
TEST(FormData, CommandFieldsInOrderWithEmptySessionBeforeLogin) {
  const auto fields = quellor::wire::Cmd_Form_Fields("", "{}");
  EXPECT_EQ(fields, (std::vector<TForm_Field>{{"AppId", "TQuellor"}, {"Session_Id", ""}, {"Cmd", "{}"}}));
  EXPECT_EQ(quellor::wire::Url_Encode_Form(fields), "AppId=TQuellor&Session_Id=&Cmd=%7B%7D");
}

// Each row is encoded and then decoded again. A space becomes a plus, so a real plus has to be
// escaped as %2B.
TEST(FormData, UrlEncodingOfEachKindOfByte) {
  const struct {
    std::string text;
    const char* encoded;
  } rows[] = {
      {"aZ09-._*", "aZ09-._*"},
      {"a b", "a+b"},
      {"+&=%", "%2B%26%3D%25"},
      {"{\"Level\":12}", "%7B%22Level%22%3A12%7D"},
      {"\xE4\xB8\xAD", "%E4%B8%AD"},
      {std::string("\0\n~", 3), "%00%0A%7E"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(quellor::wire::Url_Encode(row.text), row.encoded);
    const auto back = quellor::wire::Url_Decode_Form(std::string("k=") + row.encoded);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ((*back)[0].Value, row.text);
  }
}

// The empty piece between two ampersands is skipped, a name without an equals sign gets an empty
// value, and hex digits may be in lower case.
TEST(FormData, DecodingKeepsOrderAndRefusesBrokenEscapes) {
  const auto fields = quellor::wire::Url_Decode_Form("AppId=TQuellor&&Session_Id&Cmd=%7B%7d");
  ASSERT_TRUE(fields);
  EXPECT_EQ(*fields,
            (std::vector<TForm_Field>{{"AppId", "TQuellor"}, {"Session_Id", ""}, {"Cmd", "{}"}}));
  for (const char* bad : {"a=%", "a=%4", "a=%G0", "%zz=1"}) {
    EXPECT_FALSE(quellor::wire::Url_Decode_Form(bad)) << bad;
  }
}

TEST(FormData, ImagePartIsAnOctetStreamNamedImageData) {
  const auto part = quellor::wire::Image_Data_Part(std::string("\xFF\xD8", 2));
  EXPECT_EQ(part.Name, "ImageData");
  EXPECT_EQ(part.File_Name, "ImageData");
  EXPECT_EQ(part.Content_Type, "application/octet-stream");
  EXPECT_EQ(part.Bytes, std::string("\xFF\xD8", 2));
}

}  // namespace
