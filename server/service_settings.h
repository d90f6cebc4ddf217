#pragma once
// The rules of the services that a deployment may tune, and the clock they read.

#include <cstdint>
#include <functional>
#include <string>

#include "server/key_hasher.h"

namespace quellor::server {

struct ServiceSettings {
  // The base of every address the server hands out, without a trailing "/".
  std::string public_url = "http://127.0.0.1:16901";
  std::string title_memo;

  int starting_hints = 30;
  int free_hints_grant = 5;     // hints one "Free_Hints" gives
  int free_hints_per_day = 10;  // "Free_Hints" taken per UTC day at most
  int64_t remove_ad_seconds = 24 * 3600;  // what "Free_Remove_AD" gives

  int64_t session_idle_seconds = 30LL * 24 * 3600;
  int64_t session_absolute_seconds = 365LL * 24 * 3600;
  int64_t session_touch_seconds = 60;  // last_seen is written at most this often
  size_t session_cache_bytes = size_t{48} << 20;  // memory for the sessions kept (about 120 bytes each)

  // Guest accounts one address may create per hour (0: no limit); a login beyond
  // that is refused with 429.
  int new_accounts_per_address_per_hour = 30;

  // Failed logins: this many within the window lock the name, first for lock_seconds,
  // then twice as long each time, at most max_lock_seconds.
  int name_failure_limit = 5;
  int address_failure_limit = 20;
  int64_t failure_window_seconds = 15 * 60;
  int64_t lock_seconds = 15 * 60;
  int64_t max_lock_seconds = 24 * 3600;

  int forget_requests_per_hour = 5;  // recorded per address

  // A submitted play whose links came faster than this on average is not ranked, nor
  // one with more links than this within any one second of its clock (0: no limit;
  // see ReplayRules for why eight).
  float min_link_seconds = 0.15f;
  int max_links_per_second = 8;
  // Nor one that claims more time than has passed since its play was asked for, by
  // more than this: the play clock stands still through the intro and each link's
  // animation, so a genuine play's time is less than that, and the slack covers the
  // clock's whole seconds and a device clock a little fast.
  int64_t play_time_slack_seconds = 3;

  size_t max_picture_bytes = 4 * 1024 * 1024;
  int max_picture_side = 4096;
  int profile_picture_side = 128;

  HashSettings hashing;
};

// Unix seconds; tests set their own.
using Clock = std::function<int64_t()>;
Clock SystemClock();

}  // namespace quellor::server
