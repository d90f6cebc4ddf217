// Text forms of times, dates and ranks; date parsing; the Unix clock.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/helper.h"
#include "common/debug_log.h"

namespace {

using namespace std::chrono;

// The parts are added to local midnight as plain durations, so an hour of 24 would roll into the
// next day here instead of being refused; the date itself must exist in the calendar.
TLocal_DateTime At(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
  return TLocal_DateTime{local_days{year{y} / month{mo} / day{d}}.time_since_epoch()} + hours{h} +
         minutes{mi} + seconds{s} + milliseconds{ms};
}

struct TimerCase {
  float time;
  const char* text;
};

TEST(PrintTimer, FormsMinutesSecondsAndTruncatedHundredths) {
  // Hundredths are cut, not rounded: 59.999 stays at 59.99 and does not become a full minute.
  // 0.29f lies slightly below 0.29, so a plain cut of its exact value would give 28, yet 29 is
  // expected. Minutes never turn into hours: 3600 s reads 60:00.00, and from 6000 s the minutes
  // take a third digit. NaN reads as zero.
  const std::vector<TimerCase> cases = {
      {0.0f, "00:00.00"},    {59.999f, "00:59.99"}, {83.5f, "01:23.50"},
      {3600.0f, "60:00.00"}, {0.29f, "00:00.29"},   {5999.99f, "99:59.99"},
      {6000.0f, "100:00.00"}, {NAN, "00:00.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(THelper::Print_Timer(c.time), c.text) << c.time;
}

TEST(PrintTimer, HugeValuesSaturate) {
  // Saturates instead of overflowing the integer parts.
  EXPECT_EQ(THelper::Print_Timer(INFINITY).substr(0, 4), "1500");
  // Only the leading characters are compared, which leaves the exact value of the limit open while
  // fixing its sign and size.
  EXPECT_EQ(THelper::Print_Timer(-INFINITY).substr(0, 5), "-1500");
}

struct AgoCase {
  milliseconds ago;
  const char* text;
};

TEST(PrintDateTime, HowLongAgo) {
  // The reference time is passed in, so the outcome does not depend on when the test runs.
  const TLocal_DateTime now = At(2026, 6, 15, 12, 0, 0);
  // Most entries sit on one side or the other of a limit. Whole minutes are counted up to 44:59,
  // "an hour ago" covers 45 to 89 minutes, and from 90 minutes the hours are cut to whole ones, so
  // 90 and 119 minutes both give 1. A time even one millisecond ahead gives "Now", while an exact
  // match gives "0 seconds ago".
  const std::vector<AgoCase> cases = {
      {-seconds{30}, "Now"},
      {-milliseconds{1}, "Now"},
      {milliseconds{0}, "0 seconds ago"},
      {milliseconds{999}, "0 seconds ago"},
      {seconds{1}, "one second ago"},
      {milliseconds{1999}, "one second ago"},
      {seconds{30}, "30 seconds ago"},
      {milliseconds{59999}, "59 seconds ago"},
      {seconds{60}, "a minute ago"},
      {seconds{61}, "a minute ago"},
      {seconds{119}, "a minute ago"},
      {seconds{120}, "2 minutes ago"},
      {minutes{44} + seconds{59}, "44 minutes ago"},
      {minutes{45}, "an hour ago"},
      {minutes{89}, "an hour ago"},
      {minutes{90}, "1 hours ago"},
      {minutes{119}, "1 hours ago"},
      {hours{2}, "2 hours ago"},
      {hours{23} + minutes{59}, "23 hours ago"},
      {hours{24}, "yesterday"},
      {hours{47}, "yesterday"},
      {hours{48}, "2 days ago"},
      {days{2} + hours{23}, "2 days ago"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(THelper::Print_DateTime(now - c.ago, now), c.text) << c.ago.count() << " ms";
  }
}

struct FullDateCase {
  TLocal_DateTime date;
  const char* text;
};

TEST(PrintDateTime, ThreeDaysAndMoreShowTheDateOnTheTwelveHourClock) {
  // Hour 14 becomes 02, and both hour 0 and hour 12 become 12. No half of the day is printed, so
  // 00:30 and 12:30 give the same text.
  const std::vector<FullDateCase> cases = {
      {At(2026, 3, 5, 14, 7, 9), "2026-03-05 02:07:09"},
      {At(2026, 3, 5, 0, 30, 0), "2026-03-05 12:30:00"},
      {At(2026, 3, 5, 12, 0, 1), "2026-03-05 12:00:01"},
      {At(1999, 12, 31, 23, 59, 59), "1999-12-31 11:59:59"},
  };
  for (const auto& c : cases) {
    // Exactly three days is the first age that shows the date; the case of two days and 23 hours
    // in the test above is the last one checked that still counts days.
    EXPECT_EQ(THelper::Print_DateTime(c.date, c.date + days{3}), c.text);
    EXPECT_EQ(THelper::Print_DateTime(c.date, c.date + days{400}), c.text);
  }
}

TEST(PrintDateTime, TextIsParsedFirst) {
  const TLocal_DateTime now = At(2026, 6, 15, 12, 0, 0);
  EXPECT_EQ(THelper::Print_DateTime("2026-06-15 11:59:30", now), "30 seconds ago");
  // 11:15 is exactly 45 minutes before noon, the first age that reads as an hour, so this also
  // shows that slashes are parsed to the same time.
  EXPECT_EQ(THelper::Print_DateTime("2026/06/15 11:15:00", now), "an hour ago");
  EXPECT_EQ(THelper::Print_DateTime("2026-06-15T12:00:30", now), "Now");
}

TEST(PrintDateTime, UnparsableTextIsLoggedAndGivesEmpty) {
  std::vector<std::string> lines;
  auto previous = quellor::SetDebugLogSink([&](std::string_view l) { lines.emplace_back(l); });
  const std::string result = THelper::Print_DateTime("not a date\nsecond line", At(2026, 1, 1, 0, 0, 0));
  // The sink captures a local vector by reference, so the previous one goes back before the
  // checks: a failing ASSERT leaves the function at once and would skip a later restore.
  quellor::SetDebugLogSink(previous);
  EXPECT_EQ(result, "");
  ASSERT_EQ(lines.size(), 1u);
  // The line break inside the text arrives as a question mark, which keeps one failure to one log
  // line.
  EXPECT_NE(lines[0].find("not a date?second line"), std::string::npos) << lines[0];
}

struct ParseCase {
  const char* text;
  bool ok;
  TLocal_DateTime expected;
};

TEST(ParseDateTime, AcceptsTheServerFormsOnly) {
  // Spaces around the text are dropped and digits past the milliseconds are cut, so .1234 gives
  // 123 ms and .5 gives 500 ms. A missing time means midnight and missing seconds mean zero. Both
  // date separators must be the same, and dates that do not exist, hour 24, minute 60 and trailing
  // text are refused.
  const std::vector<ParseCase> cases = {
      {"2026-03-05 14:07:09", true, At(2026, 3, 5, 14, 7, 9)},
      {"2026-03-05T14:07:09", true, At(2026, 3, 5, 14, 7, 9)},
      {"2026-03-05 14:07:09.5", true, At(2026, 3, 5, 14, 7, 9, 500)},
      {"2026-03-05 14:07:09.1234", true, At(2026, 3, 5, 14, 7, 9, 123)},
      {"2026/3/5 4:07", true, At(2026, 3, 5, 4, 7, 0)},
      {"2026-03-05", true, At(2026, 3, 5, 0, 0, 0)},
      {"  2026-03-05 14:07:09  ", true, At(2026, 3, 5, 14, 7, 9)},
      {"2024-02-29 00:00:00", true, At(2024, 2, 29, 0, 0, 0)},
      {"", false, {}},
      {"yesterday", false, {}},
      {"2026-13-05 14:07:09", false, {}},
      {"2026-02-30 14:07:09", false, {}},
      {"2026-03-05 24:00:00", false, {}},
      {"2026-03-05 14:60:00", false, {}},
      {"2026-03/05 14:07:09", false, {}},
      {"2026-03-05 14:07:09 PM", false, {}},
      {"2026-03-05 14:07:09+8", false, {}},
  };
  for (const auto& c : cases) {
    const auto parsed = THelper::Parse_DateTime(c.text);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(*parsed, c.expected) << c.text;
    }
  }
}

// TZ belongs to the whole process, so the fixture puts it back for the tests that run afterwards.
class ParseDateTimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    if (had_tz_) old_tz_ = tz;
    setenv("TZ", "XYZ-8", 1);  // eight hours east of UTC, no summer time
    tzset();
  }
  void TearDown() override {
    // An unset TZ and an empty one mean different things to the C library, hence the separate
    // flag.
    if (had_tz_) setenv("TZ", old_tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  bool had_tz_ = false;
  std::string old_tz_;
};

TEST_F(ParseDateTimeZone, UtcAndOffsetsBecomeLocalTime) {
  struct Case {
    const char* text;
    TLocal_DateTime expected;
  };
  // Each expected time is the text's time in UTC plus eight hours. 06:00 at -0130 is 07:30 UTC and
  // so 15:30 local; 22:30Z passes midnight into 6 March.
  const std::vector<Case> cases = {
      {"2026-03-05T06:00:00Z", At(2026, 3, 5, 14, 0, 0)},
      {"2026-03-05 22:30:00Z", At(2026, 3, 6, 6, 30, 0)},
      {"2026-03-05T06:00:00+08:00", At(2026, 3, 5, 6, 0, 0)},
      {"2026-03-05T06:00:00-0130", At(2026, 3, 5, 15, 30, 0)},
  };
  for (const auto& c : cases) {
    const auto parsed = THelper::Parse_DateTime(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

struct RankCase {
  int rank;
  bool th;
  const char* text;
};

TEST(PrintRank, PlacesInWords) {
  // Ranks count from zero, so 8 reads "9th". Up to there the flag changes nothing; from 9 on it
  // chooses between "10th" and "#10". INT_MAX must print 2147483648, so the one has to be added in
  // a type wider than int.
  const std::vector<RankCase> cases = {
      {-1, true, "---"},   {-1, false, "---"},  {INT_MIN, false, "---"}, {0, false, "1st"},
      {0, true, "1st"},    {1, false, "2nd"},   {2, false, "3rd"},       {3, false, "4th"},
      {8, false, "9th"},   {9, true, "10th"},   {9, false, "#10"},       {10, true, "11th"},
      {20, true, "21th"},  {20, false, "#21"},  {21, true, "22th"},      {INT_MAX, false, "#2147483648"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(THelper::Print_Rank(c.rank, c.th), c.text) << c.rank << " " << c.th;
  }
}

TEST(UnixTimeNow, MatchesTheSystemClock) {
  // Not std::time: it reads a coarse clock that may still show the second before.
  const auto seconds = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // Reading the clock on both sides keeps the test valid when a second turns over between the
  // calls.
  const int64_t before = seconds();
  const int64_t now = THelper::UnixTimeNow();
  const int64_t after = seconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST(LocalNow, AgreesWithTheSystemClockInTheLocalZone) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto now = THelper::LocalNow();
  // tm counts years from 1900 and months from zero, so both are shifted before use.
  const auto expected = At(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                           static_cast<unsigned>(tm.tm_mday), tm.tm_hour, tm.tm_min, tm.tm_sec);
  EXPECT_LE(std::chrono::abs(now - expected), seconds{2});
}

}  // namespace
