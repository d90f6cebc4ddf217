/*
 * Checks the parsers for the two kinds of form body, and MultipartBoundary, which takes the
 * delimiter for the multipart one out of a Content-Type header. A parse gives either a whole form,
 * searched by name through Find, or no form at all. The multipart tests share one good body,
 * kGood, and make most of their bad bodies by changing a single place in it. The size limits are
 * tried with one body that the defaults refuse and a raised FormLimits accepts.
 */
#include "server/form_parser.h"

#include <gtest/gtest.h>

namespace quellor::server {
namespace {

using namespace std::string_literals;

TEST(UrlEncoded, ReadsFieldsWithEscapes) {
  // An empty value still makes a field, so Session_Id counts towards the three. In Cmd the escapes
  // give braces, quotes and a colon, and the plus sign gives a blank.
  auto form = ParseUrlEncoded("AppId=TQuellor&Session_Id=&Cmd=%7B%22a%22%3A1%7D+x");
  ASSERT_TRUE(form);
  ASSERT_EQ(form->fields.size(), 3u);
  EXPECT_EQ(form->Find("AppId")->value, "TQuellor");
  EXPECT_EQ(form->Find("Session_Id")->value, "");
  EXPECT_EQ(form->Find("Cmd")->value, "{\"a\":1} x");
  EXPECT_EQ(form->Find("Other"), nullptr);
}

TEST(UrlEncoded, EmptyBodyIsAnEmptyForm) {
  auto form = ParseUrlEncoded("");
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->fields.empty());
}

TEST(UrlEncoded, RefusesMalformedBodies) {
  // One bad pair refuses the whole body, even beside a good one as in a=%zz&b=1. A name given
  // twice is refused too, so Find never has to choose between two values.
  for (const char* body : {"a", "a=1&b", "=1", "a=1&", "&a=1", "a=%", "a=%4", "a=%G1", "a=1&a=2",
                           "a=%zz&b=1"}) {
    EXPECT_FALSE(ParseUrlEncoded(body)) << body;
  }
}

TEST(UrlEncoded, RefusesTooManyFields) {
  std::string body;
  // Gives f0=x&f1=x and so on up to f16=x, 17 fields. The limit is inclusive: max_fields = 17 lets
  // them through.
  for (int i = 0; i < 17; ++i) body += (i ? "&f" : "f") + std::to_string(i) + "=x";
  EXPECT_FALSE(ParseUrlEncoded(body));
  FormLimits limits;
  limits.max_fields = 17;
  EXPECT_TRUE(ParseUrlEncoded(body, limits));
}

TEST(Multipart, BoundaryFromContentType) {
  struct {
    const char* type;
    const char* boundary;  // null: refused
  } cases[] = {
      {"multipart/form-data; boundary=abc123", "abc123"},
      {"Multipart/Form-Data;boundary=\"a b'c\"", "a b'c"},
      {"multipart/form-data; charset=utf-8; boundary=----x", "----x"},
      {"multipart/form-data", nullptr},
      {"multipart/form-data; boundary=", nullptr},
      {"multipart/form-data; boundary=\"\"", nullptr},
      {"multipart/form-data; boundary=\"ends with blank \"", nullptr},
      {"application/x-www-form-urlencoded; boundary=abc", nullptr},
      {"multipart/form-data; boundary=a; boundary=b", nullptr},
  };
  for (const auto& c : cases) {
    auto b = MultipartBoundary(c.type);
    if (c.boundary) {
      ASSERT_TRUE(b) << c.type;
      EXPECT_EQ(*b, c.boundary);
    } else {
      EXPECT_FALSE(b) << c.type;
    }
  }
  EXPECT_FALSE(MultipartBoundary("multipart/form-data; boundary=" + std::string(71, 'x')));
  EXPECT_TRUE(MultipartBoundary("multipart/form-data; boundary=" + std::string(70, 'x')));
}

// The s suffix on the joined literal keeps the zero byte in the image part; built from a plain
// char pointer, the string would end there and lose its closing delimiter. The image also holds a
// line starting with --Xy, which must not be taken for the delimiter --XyZ.
const std::string kGood =
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"AppId\"\r\n\r\n"
    "TQuellor\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"Cmd\"\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n\r\n"
    "{\"a\":\r\n1}\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"ImageData\"; filename=\"ImageData\"\r\n"
    "Content-Type: application/octet-stream\r\n\r\n"
    "\x89PNG\r\n--Xy\0Z\r\n"
    "--XyZ--\r\n"s;

TEST(Multipart, ReadsTextAndFileParts) {
  auto form = ParseMultipart(kGood, "XyZ");
  ASSERT_TRUE(form);
  ASSERT_EQ(form->fields.size(), 3u);
  EXPECT_EQ(form->Find("AppId")->value, "TQuellor");
  EXPECT_FALSE(form->Find("AppId")->is_file);
  // A line break inside a value is kept; only the one just before the next delimiter is dropped.
  EXPECT_EQ(form->Find("Cmd")->value, "{\"a\":\r\n1}");
  const auto* file = form->Find("ImageData");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->is_file);
  EXPECT_EQ(file->value, "\x89PNG\r\n--Xy\0Z"s);
}

TEST(Multipart, RefusesMalformedBodies) {
  // Changes the first match in a copy, so kGood stays whole. The text to replace must occur in it:
  // otherwise find gives npos and replace throws std::out_of_range.
  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    return s.replace(s.find(from), from.size(), to);
  };
  const std::string cases[] = {
      "",
      "preamble\r\n" + kGood,
      replace(kGood, "--XyZ--\r\n", ""),                                  // never closed
      replace(kGood, "--XyZ--\r\n", "--XyZ--junk"),                       // epilogue
      replace(kGood, "form-data; name=\"AppId\"", "attachment; name=\"AppId\""),
      replace(kGood, "form-data; name=\"AppId\"", "form-data"),          // no name
      replace(kGood, "name=\"AppId\"", "name=\"Cmd\""),                   // repeated name
      replace(kGood, "name=\"AppId\"", "name=\"AppId"),                   // open quote
      replace(kGood, "Content-Type: text/plain", "Content Type: text/plain"),
      replace(kGood, "\r\n\r\nTQuellor", "\r\nTQuellor"),                 // headers never end
      replace(kGood, "--XyZ\r\nContent-Disposition: form-data; name=\"Cmd\"", "--XyZ  \r\nContent-Disposition: form-data; name=\"Cmd\""),
  };
  for (const auto& body : cases) EXPECT_FALSE(ParseMultipart(body, "XyZ")) << body;
  EXPECT_FALSE(ParseMultipart(kGood, "Other"));
  EXPECT_FALSE(ParseMultipart(kGood, ""));
}

TEST(Multipart, RefusesOversizedPartHeaders) {
  const std::string body = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\nX-Pad: " +
                           std::string(2000, 'p') + "\r\n\r\nv\r\n--b--";
  EXPECT_FALSE(ParseMultipart(body, "b"));
  FormLimits limits;
  limits.max_part_header_bytes = 4096;
  EXPECT_TRUE(ParseMultipart(body, "b", limits));
}

TEST(Multipart, EmptyFormAndEmptyValue) {
  EXPECT_TRUE(ParseMultipart("--b--", "b"));
  // Of the three line breaks after the name, the first ends the header line, the second is the
  // blank line that ends the headers, and the third belongs to the closing delimiter, which leaves
  // an empty value.
  auto form = ParseMultipart("--b\r\nContent-Disposition: form-data; name=\"Session_Id\"\r\n\r\n\r\n--b--\r\n", "b");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->Find("Session_Id")->value, "");
}

}  // namespace
}  // namespace quellor::server
