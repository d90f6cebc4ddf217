#pragma once
// THelper: the game's static utility class. Text forms of times, dates and ranks,
// the Unix clock, digests and address tests live here; so do the scene look-ups,
// the audio front, the stored settings and the advertising calls.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A wall-clock date and time in the device's time zone, to the millisecond.
using TLocal_DateTime = std::chrono::local_time<std::chrono::milliseconds>;

class THelper {
 public:
  THelper() = delete;

  // ---- text forms -------------------------------------------------------------

  // "mm:ss.hh": minutes (not capped), seconds, hundredths truncated.
  static std::string Print_Timer(float _time);

  // How long ago `date` was, in words; the full date beyond three days.
  static std::string Print_DateTime(TLocal_DateTime date);
  static std::string Print_DateTime(TLocal_DateTime date, TLocal_DateTime now);
  // `_str` parsed as a local date and time first; an unparsable text is logged
  // and gives the empty string.
  static std::string Print_DateTime(std::string_view _str);
  static std::string Print_DateTime(std::string_view _str, TLocal_DateTime now);

  // Place in words; `_rank` counts from 0 for the first place.
  static std::string Print_Rank(int _rank, bool _th_flag);

  // ---- clocks, digests, address tests -----------------------------------------

  // Whole seconds since 1970-01-01 00:00:00 UTC.
  static int64_t UnixTimeNow();
  static TLocal_DateTime LocalNow();
  // Date texts as the game server writes them: "yyyy-MM-dd HH:mm[:ss[.fff]]"
  // ("T" or a blank between date and time, "/" or "-" in the date), optionally
  // followed by "Z" or a "+hh:mm" / "-hh:mm" offset, which converts to local time.
  static std::optional<TLocal_DateTime> Parse_DateTime(std::string_view _str);

  // MD5 (RFC 1321) as 32 lower-case hex digits. The text form digests the text as
  // ASCII, each character outside ASCII counting as "?".
  static std::string MD5Hash(std::string_view text);
  static std::string MD5Hash(std::span<const uint8_t> _bytes);

  static bool IsEmail(std::string_view strEmail);
  static bool IsUrl(std::string_view strUrl);

  // ---- audio volume rules ------------------------------------------------------

  // Effects quieter than this are not played at all.
  static constexpr float Min_Sound_Volume = 0.01f;
  // The volume an effect plays at for a requested `volume` and the global factor;
  // nothing when it falls to the threshold or below.
  static std::optional<float> Effect_Volume(float global_factor, float volume);

  // ---- advertising strip --------------------------------------------------------

  // Height in UI units (800 wide) of the top strip: 50 dp for a notch, 52 dp more
  // while a banner counts, rounded half to even.
  static int AD_Height_For(bool notch, bool banner_counts, float screen_dpi, int screen_width);
};
