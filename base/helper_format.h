#pragma once
// THelper's text forms of times, dates and ranks, and the clocks behind them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A wall-clock date and time in the device's time zone, to the millisecond.
using TLocal_DateTime = std::chrono::local_time<std::chrono::milliseconds>;

namespace THelper {

// "mm:ss.hh": minutes (not capped), seconds, hundredths truncated.
std::string Print_Timer(float _time);

// How long ago `date` was, in words; the full date beyond three days.
std::string Print_DateTime(TLocal_DateTime date);
std::string Print_DateTime(TLocal_DateTime date, TLocal_DateTime now);
// `_str` parsed as a local date and time first; an unparsable text is logged and
// gives the empty string.
std::string Print_DateTime(std::string_view _str);
std::string Print_DateTime(std::string_view _str, TLocal_DateTime now);

// Place in words; `_rank` counts from 0 for the first place.
std::string Print_Rank(int _rank, bool _th_flag);

// Whole seconds since 1970-01-01 00:00:00 UTC.
int64_t UnixTimeNow();
TLocal_DateTime LocalNow();
// Date texts as the game server writes them: "yyyy-MM-dd HH:mm[:ss[.fff]]" ("T" or a
// blank between date and time, "/" or "-" in the date), optionally followed by "Z" or
// a "+hh:mm" / "-hh:mm" offset, which converts to local time.
std::optional<TLocal_DateTime> Parse_DateTime(std::string_view _str);

}  // namespace THelper
