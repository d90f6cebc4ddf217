// THelper's text forms: timer, "how long ago", rank, and date parsing.

#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/helper_format.h"
#include "common/debug_log.h"

namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// At least two digits, a minus sign in front of negative values ("{0:00}").
std::string TwoDigits(int64_t v) {
  char buf[32];
  // 5 gives "05", -5 gives "-05" and 125 stays "125". Values come from TruncSaturated or are parts
  // of them, so the negation cannot overflow.
  std::snprintf(buf, sizeof buf, v < 0 ? "-%02lld" : "%02lld",
                static_cast<long long>(v < 0 ? -v : v));
  return buf;
}

// Truncation towards zero that cannot overflow: NaN gives 0, the rest saturates.
int64_t TruncSaturated(double v) {
  // Casting NaN or a value beyond int64 to an integer is undefined, so both are dealt with before
  // the cast.
  if (std::isnan(v)) return 0;
  constexpr double lim = 9.0e15;  // well inside int64 and exact in a double
  if (v >= lim) return static_cast<int64_t>(lim);
  if (v <= -lim) return -static_cast<int64_t>(lim);
  return static_cast<int64_t>(v);
}

// Keeps the log line on one line whatever the text holds.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The unsigned cast matters where char is signed: bytes of 0x80 and up would count as negative
  // and be replaced, spoiling UTF-8 text.
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  return out;
}

// A small cursor over the date text.
class DateReader {
 public:
  explicit DateReader(std::string_view s) : s_(s) {}
  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  // Exactly `min_digits` to `max_digits` decimal digits.
  std::optional<int> Number(size_t min_digits, size_t max_digits, size_t* count = nullptr) {
    size_t n = 0;
    int v = 0;
    // Stops at max_digits and leaves further digits unread, so a longer run fails at whatever the
    // caller expects next. The callers ask for four digits at most, which keeps v far from
    // overflow.
    while (n < max_digits && !AtEnd() && Peek() >= '0' && Peek() <= '9') {
      v = v * 10 + (Peek() - '0');
      ++pos_;
      ++n;
    }
    // Digits already read are not put back; the parser gives up on the whole text after a failure.
    if (n < min_digits) return std::nullopt;
    if (count) *count = n;
    return v;
  }
  void SkipBlanks() {
    while (Peek() == ' ') ++pos_;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

std::string THelper::Print_Timer(float _time) {
  const int64_t whole = TruncSaturated(_time);
  const int64_t mins = whole / 60;
  const int64_t secs = whole % 60;
  // Scaled in float, as the clock keeps it: 0.29 s reads .29, not .28.
  const float scaled = _time * 100.0f;
  // 75.5 s scales to 7550, whose remainder by 100 is 50, so the result is "01:15.50". For an
  // infinite time fmod gives NaN, which reads as 00.
  const int64_t hundredths = TruncSaturated(std::fmod(scaled, 100.0f));
  return TwoDigits(mins) + ":" + TwoDigits(secs) + "." + TwoDigits(hundredths);
}

std::string THelper::Print_DateTime(TLocal_DateTime date) { return Print_DateTime(date, LocalNow()); }

std::string THelper::Print_DateTime(TLocal_DateTime date, TLocal_DateTime now) {
  const milliseconds span = now - date;
  const double s = static_cast<double>(span.count()) / 1000.0;
  // A date in the future, such as one from a clock slightly ahead, reads as "Now". The limits
  // below rise, so each test relies on the earlier ones having failed.
  if (s < 0) return "Now";
  const int64_t ms = span.count();
  const int64_t sec_part = (ms / 1000) % 60;
  const int64_t min_part = (ms / 60000) % 60;
  const int64_t hour_part = (ms / 3600000) % 24;
  const int64_t day_part = ms / 86400000;
  if (s < 60) return sec_part == 1 ? "one second ago" : std::to_string(sec_part) + " seconds ago";
  if (s < 120) return "a minute ago";
  // Between 2 and 45 minutes; 150 s gives "2 minutes ago", the part being cut, not rounded.
  if (s < 2700) return std::to_string(min_part) + " minutes ago";
  if (s < 5400) return "an hour ago";
  if (s < 86400) return std::to_string(hour_part) + " hours ago";
  if (s < 172800) return "yesterday";
  if (s < 259200) return std::to_string(day_part) + " days ago";

  // floor goes to the earlier midnight even for dates before 1970, so the time of day is not
  // negative.
  const auto day = std::chrono::floor<days>(date);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss<milliseconds> tod{date - day};
  // On the 12-hour clock 15:04 prints as 03:04, and hour 0 prints as 12.
  int h12 = static_cast<int>(tod.hours().count()) % 12;
  if (h12 == 0) h12 = 12;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), h12,
                static_cast<int>(tod.minutes().count()), static_cast<int>(tod.seconds().count()));
  return buf;
}

std::string THelper::Print_DateTime(std::string_view _str) { return Print_DateTime(_str, LocalNow()); }

std::string THelper::Print_DateTime(std::string_view _str, TLocal_DateTime now) {
  const auto date = Parse_DateTime(_str);
  if (!date) {
    quellor::DebugLog("Print_DateTime: \"" + OneLine(_str) + "\" is not a valid date and time");
    return "";
  }
  return Print_DateTime(*date, now);
}

std::string THelper::Print_Rank(int _rank, bool _th_flag) {
  if (_rank < 0) return "---";
  if (_rank == 0) return "1st";
  if (_rank == 1) return "2nd";
  if (_rank == 2) return "3rd";
  // Widened before adding 1, so the largest int does not overflow.
  const std::string place = std::to_string(static_cast<int64_t>(_rank) + 1);
  // Index 8 gives "9th"; index 9 gives "#10", or "10th" when the flag is set.
  if (_rank <= 8 || _th_flag) return place + "th";
  return "#" + place;
}

int64_t THelper::UnixTimeNow() {
  return std::chrono::duration_cast<seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TLocal_DateTime THelper::LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // localtime_r works in whole seconds, so the milliseconds come from the same clock reading; a
  // second reading could fall in the next second.
  const auto since_second = std::chrono::duration_cast<milliseconds>(
      now - std::chrono::floor<seconds>(now));
  const auto day = std::chrono::local_days{std::chrono::year{tm.tm_year + 1900} /
                                           std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)} /
                                           std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
  return TLocal_DateTime{day.time_since_epoch()} + hours{tm.tm_hour} + minutes{tm.tm_min} +
         seconds{tm.tm_sec} + since_second;
}

std::optional<TLocal_DateTime> THelper::Parse_DateTime(std::string_view _str) {
  DateReader r(_str);
  r.SkipBlanks();
  const auto year = r.Number(4, 4);
  if (!year) return std::nullopt;
  const char sep = r.Peek();
  if (sep != '-' && sep != '/') return std::nullopt;
  r.Take(sep);
  const auto month = r.Number(1, 2);
  // The second separator must equal the first: "2024-01/05" is refused.
  if (!month || !r.Take(sep)) return std::nullopt;
  const auto mday = r.Number(1, 2);
  if (!mday) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{*year},
                                        std::chrono::month{static_cast<unsigned>(*month)},
                                        std::chrono::day{static_cast<unsigned>(*mday)}};
  // Refuses dates that do not exist, such as month 13 or 30 February.
  if (!ymd.ok()) return std::nullopt;

  int hour = 0, minute = 0, second = 0, millis = 0;
  if (!r.Take('T') && !r.Take(' ')) {
    r.SkipBlanks();
    // A date alone is accepted and means midnight, but an offset straight after it is refused.
    if (!r.AtEnd()) return std::nullopt;
  } else {
    r.SkipBlanks();
    const auto h = r.Number(1, 2);
    if (!h || !r.Take(':')) return std::nullopt;
    const auto m = r.Number(2, 2);
    if (!m) return std::nullopt;
    hour = *h;
    minute = *m;
    if (r.Take(':')) {
      const auto sec = r.Number(2, 2);
      if (!sec) return std::nullopt;
      second = *sec;
      if (r.Take('.')) {
        size_t n = 0;
        const auto frac = r.Number(1, 3, &n);
        if (!frac) return std::nullopt;
        // Scales by the digits read: ".5" is 500 ms, ".25" is 250 and ".125" is 125.
        millis = *frac * (n == 1 ? 100 : n == 2 ? 10 : 1);
        while (r.Peek() >= '0' && r.Peek() <= '9') r.Take(r.Peek());  // finer digits dropped
      }
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  }

  TLocal_DateTime local{std::chrono::local_days{ymd}.time_since_epoch()};
  local += hours{hour} + minutes{minute} + seconds{second} + milliseconds{millis};

  // A time given in UTC or with an offset is turned into the device's local time.
  std::optional<minutes> offset;
  if (r.Take('Z')) {
    offset = minutes{0};
  } else if (r.Peek() == '+' || r.Peek() == '-') {
    const bool negative = r.Peek() == '-';
    r.Take(r.Peek());
    const auto oh = r.Number(2, 2);
    if (!oh) return std::nullopt;
    // The colon is optional, so "+0200" reads like "+02:00".
    r.Take(':');
    const auto om = r.Number(2, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset = minutes{(*oh * 60 + *om) * (negative ? -1 : 1)};
  }
  r.SkipBlanks();
  if (!r.AtEnd()) return std::nullopt;
  if (!offset) return local;

  // Subtracting the offset gives the instant in UTC, which is needed to ask which local offset
  // held at that moment; daylight saving can make it differ from today's.
  const auto utc = std::chrono::sys_time<milliseconds>{local.time_since_epoch()} - *offset;
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::floor<seconds>(utc));
  std::tm tm{};
  localtime_r(&t, &tm);
  // For "12:00+02:00" on a device five hours behind UTC: 12:00 - 5 h - 2 h = 05:00. The
  // milliseconds are kept, since only whole seconds are added or taken away.
  return local + seconds{tm.tm_gmtoff} - *offset;
}
