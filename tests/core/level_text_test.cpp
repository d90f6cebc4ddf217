/*
 * Decodes level texts with TZuvo and checks the cells, the picture address and the log line that
 * result. Each case swaps the debug log sink for one that collects lines, and puts the former sink
 * back before comparing.
 */
#include <gtest/gtest.h>

#include "common/debug_log.h"
#include "core/zuvo.h"

namespace {

struct LevelCase {
  const char* name;
  std::string text;
  std::vector<TCell> cells;
  std::string png_url;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }


class LevelText : public testing::TestWithParam<LevelCase> {};

TEST_P(LevelText, Decodes) {
  const LevelCase& c = GetParam();
  std::vector<std::string> lines;
  const auto previous = quellor::SetDebugLogSink([&](std::string_view l) { lines.emplace_back(l); });
  TZuvo zuvo;
  // A leftover cell from an earlier level: the rows that expect no cells prove that decoding
  // clears it.
  zuvo.Pa_ary = {{9, 9}};
  zuvo.Decode_Data(c.text);
  quellor::SetDebugLogSink(previous);
  EXPECT_EQ(zuvo.Pa_ary, c.cells) << c.name;
  EXPECT_EQ(zuvo.Png_Url, c.png_url) << c.name;
  // Exactly one line must be logged, and it must be the picture address.
  EXPECT_EQ(lines, std::vector<std::string>{c.png_url}) << c.name;
}

// The folder is the numeric Url divided by 1000 and is appended to the Url itself: 12345 gives 12,
// hence 1234512/cat.png. -1999 gives -1, not -2, and a number beyond 32 bits gives 0. Cells are
// read two items at a time, so in 1,2,x,3,4,5 the pair x,3 is dropped and 4,5 still lines up.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelText,
    testing::Values(
        LevelCase{"folder number from a numeric Url",
                  "[Data]\r\nPa_ary=0,0,1,0,5,9,5,8\r\nUrl=12345\r\nPng=cat\r\n",
                  {{0, 0}, {1, 0}, {5, 9}, {5, 8}},
                  "1234512/cat.png"},
        LevelCase{"address Url gives folder 0", "[Data]\nUrl=http://127.0.0.1:16901/pictures/\nPng=7\n",
                  {}, "http://127.0.0.1:16901/pictures/0/7.png"},
        LevelCase{"pair with a letter is skipped", "[Data]\nPa_ary=1,2,x,3,4,5\n", {{1, 2}, {4, 5}},
                  "0/.png"},
        LevelCase{"blanks and signs", "[Data]\nPa_ary= 1 , +2 ,-3,4\n", {{1, 2}, {-3, 4}}, "0/.png"},
        LevelCase{"trailing comma and odd item ignored", "[data]\nPA_ARY=1,2,3,4,\n",
                  {{1, 2}, {3, 4}}, "0/.png"},
        LevelCase{"odd count", "[Data]\nPa_ary=1,2,3\n", {{1, 2}}, "0/.png"},
        LevelCase{"no Data section", "[Other]\nPa_ary=1,2\n", {}, "0/.png"},
        LevelCase{"Url beyond 32 bits", "[Data]\nUrl=99999999999\nPng=p\n", {},
                  "999999999990/p.png"},
        LevelCase{"negative Url truncates toward zero", "[Data]\nUrl=-1999\nPng=p\n", {},
                  "-1999-1/p.png"}),
    [](const testing::TestParamInfo<LevelCase>& info) { return "case" + std::to_string(info.index); });

TEST(LevelText, NullKeepsPreviousLevel) {
  TZuvo zuvo;
  zuvo.Decode_Data(std::string("[Data]\nPa_ary=1,2,3,4\nUrl=u/\nPng=p\n"));
  // No text at all leaves the level as it was, unlike a text without [Data], which empties the
  // cells.
  zuvo.Decode_Data(std::nullopt);
  EXPECT_EQ(zuvo.Pa_ary, (std::vector<TCell>{{1, 2}, {3, 4}}));
  EXPECT_EQ(zuvo.Png_Url, "u/0/p.png");
}

}  // namespace
