/*
 * Converts stored players into the records that replies carry, and checks e-mail syntax. Both
 * ranking rows embed the same user record and differ in the figures and reach time they take.
 * Nothing here keeps state between calls except the compiled e-mail pattern.
 */
#include "server/reply_records.h"

#include <chrono>
#include <regex>

namespace quellor::server {

Clock SystemClock() {
  return [] {
    return static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
  };
}

std::string FormatTime(int64_t unix_seconds) {
  // Calendar arithmetic instead of gmtime and strftime, which take the time-zone lock
  // on every row of every ranking reply.
  using namespace std::chrono;
  const sys_seconds t{seconds{unix_seconds}};
  // floor rounds towards the past, so the time of day is never negative: -1 becomes 1969-12-31 and
  // 23:59:59, where truncation would give day 0 and minus one second.
  const auto day = floor<days>(t);
  const year_month_day date{day};
  const hh_mm_ss clock{t - day};
  std::string text = "0000-00-00T00:00:00Z";
  // Fills one field from right to left and stops at the separator before it, so the template's
  // width decides the padding: put(7, 3) writes '3' at index 6, '0' at index 5 and stops at the
  // '-' at index 4. Digits beyond the field's width are dropped.
  auto put = [&](size_t end, unsigned value) {  // digits ending before `end`
    for (size_t i = end; i-- > 0 && text[i] != '-' && text[i] != 'T' && text[i] != ':'; value /= 10)
      text[i] = static_cast<char>('0' + value % 10);
  };
  put(4, static_cast<unsigned>(static_cast<int>(date.year())));
  put(7, static_cast<unsigned>(date.month()));
  put(10, static_cast<unsigned>(date.day()));
  put(13, static_cast<unsigned>(clock.hours().count()));
  put(16, static_cast<unsigned>(clock.minutes().count()));
  put(19, static_cast<unsigned>(clock.seconds().count()));
  return text;
}

TCmd_User_Data UserData(const Player& player, const ServiceSettings& settings) {
  TCmd_User_Data d;
  d.Id = static_cast<int>(player.id);
  d.NickName = player.nickname;
  d.Image_Url = player.image_name.empty() ? std::string()
                                          : settings.public_url + "/profile/" + player.image_name + ".png";
  d.OS = player.os;
  d.Country = player.country;
  d.Login_DateTime = FormatTime(player.login_at);
  return d;
}

TCmd_User_GameData UserGameData(const Player& player) {
  TCmd_User_GameData d;
  d.Avatar_ary = std::vector<int>{};
  d.Level = player.level_top;
  d.Coin = player.hints;
  d.Solves = player.cleared_count;
  return d;
}

TCmd_Rank LevelRankRow(const Player& player, int64_t idx, const ServiceSettings& settings) {
  TCmd_Rank r;
  // The caller supplies the position; it is copied as given, with no offset added.
  r.Idx = static_cast<int>(idx);
  r.User_Data = UserData(player, settings);
  r.Level = player.level_top;
  r.Star = player.stars_total;
  r.Play_Time = static_cast<float>(player.time_total);
  r.Update_DateTime = FormatTime(player.level_reach_at);
  return r;
}

TCmd_Rank_Win WinRankRow(const Player& player, int64_t idx, const ServiceSettings& settings) {
  TCmd_Rank_Win r;
  r.Idx = static_cast<int>(idx);
  r.User_Data = UserData(player, settings);
  r.Win = player.wins;
  r.Play_Time = static_cast<float>(player.win_time);
  r.Update_DateTime = FormatTime(player.win_reach_at);
  return r;
}

bool IsEmail(std::string_view text) {
  // The length check comes first, which bounds the work of the regular expression.
  if (text.empty() || text.size() > 254) return false;
  // Compiled once, on the first call that gets this far, since building a regex is costly.
  static const std::regex pattern(
      R"(^([a-zA-Z0-9_\-\.]+)@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.)|(([a-zA-Z0-9\-]+\.)+))([a-zA-Z]{2,4}|[0-9]{1,3})(\]?)$)");
  return std::regex_match(text.begin(), text.end(), pattern);
}

}  // namespace quellor::server
