/*
 * Builds command records with the Add_ calls, turns them into "[Data]" text and reads that text
 * back, comparing the command lists. Decoding replaces what the record held and puts the commands
 * in index order, whatever the order of the lines. Times pass through FormatFloat7 and so keep
 * seven significant digits; tests that compare times exactly use values which survive that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <locale>
#include <random>

#include "core/zuvo_data.h"

namespace {

// Splits at CRLF only and marks a tail that lacks one, so "a\r\nb" gives "a" and "b<no CRLF>". A
// bare LF or a missing last terminator thus fails the comparison instead of passing unseen. Empty
// text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CRLF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// 1.5 and 3.25 are exact in binary and short in decimal, so they come back equal. Two commands
// share a time, which leaves the index to tell their order.
TZuvo_Data ThreeCommands() {
  TZuvo_Data record;
  record.Add_Zuvo(1.5f, {0, 0}, {1, 0});
  record.Add_MovePa(1.5f, {2, 0}, {1, 0});
  record.Add_Complete(3.25f);
  return record;
}

TEST(MoveRecord, EncodesOneCrlfLinePerCommand) {
  std::vector<std::string> lines = Lines(ThreeCommands().Encode_Data());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[Data]");
  // The header stays first; sorting the rest keeps the test free of the order in which commands
  // are written.
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines[1], "0=1,1.5,0,0,1,0");
  EXPECT_EQ(lines[2], "1=2,1.5,2,0,1,0");
  EXPECT_EQ(lines[3], "2=6,3.25");
}

TEST(MoveRecord, DecodesInAnyLineOrder) {
  const TZuvo_Data original = ThreeCommands();
  // The second text has bare LFs and no final line end, so the decoder must accept both forms.
  for (const std::string text : {"[Data]\r\n2=6,3.25\r\n0=1,1.5,0,0,1,0\r\n1=2,1.5,2,0,1,0\r\n",
                                 "[Data]\n1=2,1.5,2,0,1,0\n2=6,3.25\n0=1,1.5,0,0,1,0"}) {
    TZuvo_Data decoded;
    decoded.Decode_Data(text);
    EXPECT_EQ(decoded.Zuvo_Cmd_List(), original.Zuvo_Cmd_List());
  }
}

TEST(MoveRecord, MalformedFieldsReadAsZero) {
  TZuvo_Data record;
  record.Decode_Data(std::string("[Data]\n5=1,abc,3,4\n7=9,2.5,1,1,1,1\nx=6\n3=\n"));
  // Listed by index: the text gives 5, 7, x, 3.
  const std::vector<TCmd_Data> expected{
      {0, 0.0f, TCmd_Type::Complete, {}, {}},          // key "x": index 0
      {3, 0.0f, TCmd_Type::None, {}, {}},               // empty value
      {5, 0.0f, TCmd_Type::Zuvo, {3, 4}, {0, 0}},        // bad time, missing Pb
      {7, 2.5f, static_cast<TCmd_Type>(9), {}, {}},      // unknown type kept, cells dropped
  };
  EXPECT_EQ(record.Zuvo_Cmd_List(), expected);
}

TEST(MoveRecord, EqualIndexesKeepDocumentOrder) {
  TZuvo_Data record;
  // "01" and "1" both read as index 1, so only a stable order keeps type 3 (FallStar0) ahead of
  // type 4 (FallStar1).
  record.Decode_Data(std::string("[Data]\n01=3,1\n1=4,2\n0=5,3\n"));
  ASSERT_EQ(record.Zuvo_Cmd_List().size(), 3u);
  EXPECT_EQ(record.Zuvo_Cmd_List()[1].Cmd_Type, TCmd_Type::FallStar0);
  EXPECT_EQ(record.Zuvo_Cmd_List()[2].Cmd_Type, TCmd_Type::FallStar1);
}

TEST(MoveRecord, EmptyForms) {
  TZuvo_Data record = ThreeCommands();
  for (const std::optional<std::string>& text :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("[Other]\n0=6,1\n")}) {
    // Filled again for each text; otherwise the later passes would start empty and prove nothing.
    record = ThreeCommands();
    record.Decode_Data(text);
    EXPECT_TRUE(record.Zuvo_Cmd_List().empty());
  }
  EXPECT_EQ(record.Encode_Data(), "");
  EXPECT_EQ(record.Complete_Time(), 2147483648.0f);
}

TEST(MoveRecord, CompleteTimeIsLastCommandsTime) {
  TZuvo_Data record;
  record.Add_FallStar2(10.0f);
  record.Add_Complete(42.5f);
  EXPECT_EQ(record.Complete_Time(), 42.5f);
  record.Clear();
  EXPECT_EQ(record.Complete_Time(), 2147483648.0f);
}

TEST(MoveRecord, IndexesFollowListLength) {
  TZuvo_Data record;
  record.Add_FallStar2(3.0f);
  record.Add_FallStar1(2.0f);  // no ordering by time
  record.Add_FallStar0(1.0f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(record.Zuvo_Cmd_List()[i].Idx, i);
  EXPECT_EQ(record.Zuvo_Cmd_List()[0].Cmd_Type, TCmd_Type::FallStar2);
  EXPECT_EQ(record.Zuvo_Cmd_List()[2].Cmd_Type, TCmd_Type::FallStar0);
}

TEST(FloatText, SevenSignificantDigitsWithPoint) {
  // Eight digits no longer fit: 12345678 rounds to 1.234568 and takes an exponent, while 1234567
  // stays plain. Trailing zeros are dropped.
  const struct {
    float value;
    const char* text;
  } cases[] = {{12.5f, "12.5"},       {1.0f / 3.0f, "0.3333333"}, {0.0f, "0"},
               {-0.25f, "-0.25"},     {100.0f, "100"},            {1234567.0f, "1234567"},
               {12345678.0f, "1.234568E+07"}, {0.00001f, "1E-05"}, {2147483648.0f, "2.147484E+09"}};
  for (const auto& c : cases) EXPECT_EQ(quellor::FormatFloat7(c.value), c.text) << c.value;
}

// Under this locale a stream would write 3.25 as "3,25", and the comma is also the record's field
// separator.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(FloatText, IgnoresTheGlobalLocale) {
  // The new locale owns the facet, so nothing deletes it here.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  const std::string text = ThreeCommands().Encode_Data();
  TZuvo_Data decoded;
  decoded.Decode_Data(text);
  std::locale::global(previous);
  EXPECT_NE(text.find("3.25"), std::string::npos);
  EXPECT_EQ(decoded.Zuvo_Cmd_List(), ThreeCommands().Zuvo_Cmd_List());
}

TEST(MoveRecord, LongRecordRoundTripsWithTimesRoundedToSevenDigits) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> time(0.0f, 600.0f);
  TZuvo_Data record;
  // Indexes up to 149 would expose sorting by text, which puts 10 before 2.
  for (int i = 0; i < 150; ++i) {
    const TCell a{static_cast<int>(gen() % 10), static_cast<int>(gen() % 10)};
    const TCell b{static_cast<int>(gen() % 10), static_cast<int>(gen() % 10)};
    switch (i % 4) {
      case 0: record.Add_Zuvo(time(gen), a, b); break;
      case 1: record.Add_MovePa(time(gen), a, b); break;
      case 2: record.Add_FallStar1(time(gen)); break;
      default: record.Add_Complete(time(gen)); break;
    }
  }
  TZuvo_Data decoded;
  decoded.Decode_Data(record.Encode_Data());
  ASSERT_EQ(decoded.Zuvo_Cmd_List().size(), 150u);
  for (size_t i = 0; i < 150; ++i) {
    TCmd_Data expected = record.Zuvo_Cmd_List()[i];
    // A random float can need more than seven digits, so the expected time takes the same
    // rounding.
    expected.Time_Tick = *quellor::ParseFloat(quellor::FormatFloat7(expected.Time_Tick));
    EXPECT_EQ(decoded.Zuvo_Cmd_List()[i], expected) << i;
  }
}

}  // namespace
