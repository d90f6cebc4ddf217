// The printf and strtod forms (the browser build's) give what <charconv> gives.

#include "common/float_chars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Runs quellor::printf_chars and the standard std::to_chars and std::from_chars over the same
// inputs, with the standard calls as the reference. Writing goes over the two number tables, where
// the shortest form is judged by its digits and by reading it back, and the seven-digit form by
// its exact text. Reading goes over a table of strings whose expected results are held against
// both sides.
constexpr double kDoubles[] = {0.1, 1.0 / 3, 2.5, 100, 1e21, 1e-7, 123456789.125, 5e-324, 1.7976931348623157e308,
                               -0.30000000000000004, 7, 0.000123};
// 16777216 is 2^24, the end of the range where a float holds every integer. 1234567.875 needs all
// 24 bits of the significand, and the two values with large exponents are the smallest normal and
// the largest finite float.
constexpr float kFloats[] = {0.1f, 1.0f / 3, 2.5f, 100, 1e21f, 1e-7f, 16777216, 1.17549435e-38f, 3.4028235e38f,
                             -0.3f, 7, 0.000123f, 12.5f, 1234567.875f};

TEST(FloatChars, ShortestTextReadsBackAsTheSameNumberWithNoMoreDigitsThanCharconv) {
  for (double v : kDoubles) {
    char mine[64], std_text[64];
    const std::string a(mine, quellor::printf_chars::ToCharsShortest(mine, mine + sizeof mine, v));
    const std::string b(std_text, std::to_chars(std_text, std_text + sizeof std_text, v).ptr);
    EXPECT_EQ(std::strtod(a.c_str(), nullptr), v) << a;
    // The same significant digits: the forms may differ (1e+21 and 1e21).
    auto digits = [](const std::string& s) {
      std::string d;
      // Drops the exponent, sign, point and outer zeros, so 100 and 1e+02 both give "1", and
      // 0.000123 and 1.23e-04 both give "123". The lost magnitude is covered by the read-back
      // check above.
      for (char c : s.substr(0, s.find_first_of("eE"))) {
        if ((c >= '1' && c <= '9') || (c == '0' && !d.empty())) d += c;
      }
      while (!d.empty() && d.back() == '0') d.pop_back();
      return d;
    };
    EXPECT_EQ(digits(a), digits(b)) << a << " and " << b;
  }
  for (float v : kFloats) {
    char mine[64];
    const std::string a(mine, quellor::printf_chars::ToCharsShortest(mine, mine + sizeof mine, v));
    // Read back as a float: the shortest text for 0.1f names a different number when it is read as
    // a double.
    EXPECT_EQ(std::strtof(a.c_str(), nullptr), v) << a;
    char std_text[64];
    const std::string b(std_text, std::to_chars(std_text, std_text + sizeof std_text, v).ptr);
    EXPECT_LE(a.size(), b.size() + 4) << a << " and " << b;  // at most "e+0" more
  }
}

TEST(FloatChars, GeneralPrecisionIsCharconvs) {
  for (float v : kFloats) {
    char mine[64], std_text[64];
    const std::string a(mine, quellor::printf_chars::ToCharsGeneral(mine, mine + sizeof mine, v, 7));
    const std::string b(std_text,
                        std::to_chars(std_text, std_text + sizeof std_text, v, std::chars_format::general, 7).ptr);
    EXPECT_EQ(a, b);
  }
}

struct ReadCase {
  const char* text;
  bool ok;
  size_t used;  // characters read
};

TEST(FloatChars, ReadsWhatCharconvReadsAndStopsWhereItStops) {
  // Several rows are texts on which plain strtod differs from charconv: it skips leading blanks,
  // accepts a plus sign and reads hexadecimal, where charconv stops after the 0 of "0x1p3".
  const ReadCase cases[] = {
      {"2.5", true, 3},   {"-0.125", true, 6}, {".5", true, 2},   {"1e3", true, 3},  {"1e", true, 1},
      {"7x", true, 1},    {"0x1p3", true, 1},  {"+1", false, 0},  {" 1", false, 0},  {"-Inf", true, 4},
      {"infinity", true, 8}, {"nan", true, 3}, {"-", false, 0},  {"", false, 0},    {"1.5e-3z", true, 6},
  };
  for (const ReadCase& c : cases) {
    const std::string text = c.text;
    // No row reads as -1, so a value left unwritten on success would show.
    double mine = -1, std_value = -1;
    const auto a = quellor::printf_chars::FromChars(text.data(), text.data() + text.size(), mine);
    const auto b = std::from_chars(text.data(), text.data() + text.size(), std_value);
    EXPECT_EQ(a.ec == std::errc(), c.ok) << c.text;
    EXPECT_EQ(b.ec == std::errc(), c.ok) << c.text << " (charconv)";
    if (c.ok) {
      EXPECT_EQ(static_cast<size_t>(a.ptr - text.data()), c.used) << c.text;
      EXPECT_EQ(a.ptr, b.ptr) << c.text;
      // NaN compares unequal even to itself, so for it only the status and the end position are
      // checked.
      if (!std::isnan(std_value)) {
        EXPECT_EQ(mine, std_value) << c.text;
      }
    }
    float mine_f = -1;
    const auto f = quellor::printf_chars::FromChars(text.data(), text.data() + text.size(), mine_f);
    EXPECT_EQ(f.ec == std::errc(), c.ok) << c.text;
    if (c.ok && !std::isnan(mine)) {
      // Narrowing the double can in general round twice and miss the nearest float, but these
      // short inputs give the same value either way.
      EXPECT_EQ(mine_f, static_cast<float>(mine)) << c.text;
    }
  }
}

}  // namespace
