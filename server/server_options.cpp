/*
 * Turns command-line arguments and an INI file into one ServerOptions, and prints the usage text.
 * Options() holds a table whose rows pair a name with a setter. Settings-file keys and
 * command-line arguments both go through Find to a row and through Apply to its setter, so a new
 * row is at once parsed, accepted in the file and listed in the help. ParseServerOptions runs in a
 * fixed order: built-in defaults, the file, the command line, then the checks that compare several
 * options and the default database path. The first failure ends the parse with a reason; the
 * options may by then be partly filled.
 */
#include "server/server_options.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/ini_file.h"
#include "common/text_utf8.h"
#include "server/http_front.h"
#include "server/reply_records.h"

namespace quellor::server {
namespace {

using Setter = std::function<bool(ServerOptions&, const std::string&, std::string*)>;

// One row of the table. Parsing relies on value being nullptr for a flag: such an option takes no
// argument on the command line and accepts just 1 or 0 in the settings file.
struct Option {
  const char* name;   // without "--"
  const char* value;  // what the value is; nullptr for a flag
  // A std::string and not a literal, because many rows format a default into it at run time.
  std::string help;
  // Called with the text as given, which is empty for a flag from the command line and "1" for one
  // from the file. On false it has written the reason, without the option's name, which Apply
  // adds.
  Setter set;
};

// The whole text must be one decimal number. std::from_chars skips no spaces and takes no leading
// "+", and it stops at the first character that does not fit, so the end is compared too: "12"
// gives 12, while "12x", " 12", "" and a number too large for long long all give nothing.
std::optional<long long> Number(const std::string& text) {
  long long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// A whole number in [low, high] stored through `store`.
template <class F>
Setter Whole(long long low, long long high, F store) {
  // The setter captures the bounds and `store` by copy, since it outlives this call inside the
  // static table. Because the range is checked before `store` runs, the lambdas in the table can
  // narrow to int without losing anything, as long as a row's upper bound fits its field. With
  // bounds 1 and 256, "256" is stored, and "0" or "257" is refused with "1 to 256 expected".
  return [=](ServerOptions& o, const std::string& text, std::string* error) {
    const auto n = Number(text);
    if (!n || *n < low || *n > high) {
      *error = std::to_string(low) + " to " + std::to_string(high) + " expected, not \"" + text + "\"";
      return false;
    }
    store(o, *n);
    return true;
  };
}

// A setter that takes any text, even an empty one, and cannot fail. Whether the text makes sense
// together with other options is left to the end of ParseServerOptions.
template <class F>
Setter Text(F store) {
  return [=](ServerOptions& o, const std::string& text, std::string*) {
    store(o, text);
    return true;
  };
}

// Words apart by spaces, at least one, each `fits`, each stored through `store`.
template <class Fits, class F>
Setter Words(Fits fits, const char* expected, F store) {
  // Words are stored as they are read, so a bad third word leaves the first two in place. That is
  // acceptable because the false return makes the whole parse fail. The rows that use this append
  // to a list, so giving the option again adds to what is there, and clearing the list first is
  // the business of ParseServerOptions.
  return [=](ServerOptions& o, const std::string& text, std::string* error) {
    std::istringstream words(text);
    std::string word;
    // Text of nothing but spaces never enters the loop body, and without this mark it would pass
    // as a valid empty list.
    bool any = false;
    while (words >> word) {
      if (!fits(word)) {
        *error = expected;
        return false;
      }
      store(o, word);
      any = true;
    }
    if (!any) *error = expected;
    return any;
  };
}

// Splits HOST:PORT and writes both parts into the listen fields; on failure neither has been
// touched.
bool SetListen(ServerOptions& o, const std::string& value, std::string* error) {
  // The last colon is the separator, because an IPv6 host contains colons of its own: "[::1]:8080"
  // splits into "[::1]" and "8080".
  const size_t colon = value.rfind(':');
  // Without a colon there is no port to read, and the empty optional leads to the same refusal as
  // a port that is not a number.
  const auto port = colon == std::string::npos ? std::nullopt : Number(value.substr(colon + 1));
  if (!port || *port < 0 || *port > 65535) {
    *error = "HOST:PORT expected, not \"" + value + "\"";
    return false;
  }
  std::string host = value.substr(0, colon);
  // The brackets serve only to set an IPv6 address apart from its port, so "[::1]" is kept as
  // "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  o.settings.listen_host = host;
  // The range check above makes this cast exact, as 65535 is the largest value a uint16_t holds.
  o.settings.listen_port = static_cast<uint16_t>(*port);
  return true;
}

// The table is built at the first call and not changed afterwards, so the pointers Find returns
// stay valid for the life of the program. The order of the rows is the order of the help text.
// Names must be unique, since Find stops at the first match.
const std::vector<Option>& Options() {
  // Reading the defaults from a fresh settings object keeps the numbers in the help in step with
  // the fields' initialisers. Defaults written out as plain words in a row, such as that of
  // --listen, have to be changed by hand.
  const GameServerSettings d;  // the defaults, for the help text
  static const std::vector<Option> options = {
      {"listen", "HOST:PORT", "address to listen on (port 0: a free one; default 127.0.0.1:16901)", SetListen},
      {"admin-listen", "HOST:PORT",
       "address of /healthz and /metrics, which the game's address never answers (default: 127.0.0.1 on "
       "the game's port + 1; a free port when the game's is 0)",
       [](ServerOptions& o, const std::string& v, std::string* error) {
         // SetListen writes to the listen fields, so it is given a scratch object, and the result
         // is then copied to the admin fields. Passing `o` itself would overwrite the game's own
         // address.
         ServerOptions parsed;
         if (!SetListen(parsed, v, error)) return false;
         o.settings.admin_host = parsed.settings.listen_host;
         o.settings.admin_port = parsed.settings.listen_port;
         return true;
       }},
      {"db", "URL",
       "the database: sqlite:PATH (default sqlite:DATA-DIR/quellor-server.sqlite), or postgres://USER@HOST:PORT/DB "
       "(libpq's form; a password is better kept in ~/.pgpass or PGPASSWORD than on the command line)",
       [](ServerOptions& o, const std::string& v, std::string* error) {
         // rfind with position 0 can match only at the start of the text, which makes it a prefix
         // test that does not search the rest. The URL is stored whole, since its scheme belongs
         // to the form libpq reads.
         if (v.rfind("postgres://", 0) == 0 || v.rfind("postgresql://", 0) == 0) {
           o.settings.postgres_url = v;
           o.db_given = true;
           return true;
         }
         // The prefix "sqlite:" is 7 characters long, so a text of 7 or fewer has no path after it
         // and is refused.
         if (v.rfind("sqlite:", 0) != 0 || v.size() <= 7) {
           *error = "the database is sqlite:PATH or postgres://...";
           return false;
         }
         // Only the part after the prefix is the path: "sqlite:/srv/q.sqlite" is stored as
         // "/srv/q.sqlite".
         o.settings.db_path = v.substr(7);
         // Keeps ParseServerOptions from replacing the path with the default one in the data
         // directory.
         o.db_given = true;
         return true;
       }},
      {"db-replica", "URL",
       "a streaming standby of the PostgreSQL database (postgres://...; several: the option again, or in the "
       "settings file one key with the urls apart by spaces) that answers title data and ranking rows",
       Words([](const std::string& url) { return url.rfind("postgres://", 0) == 0 || url.rfind("postgresql://", 0) == 0; },
             "postgres://... expected",
             [](ServerOptions& o, const std::string& url) { o.settings.postgres_replicas.push_back(url); })},
      {"replica-max-lag-ms", "MS",
       "a standby further behind the primary than this is skipped for the primary (default " +
           std::to_string(d.replica_max_lag_ms) + ")",
       Whole(0, 3'600'000, [](ServerOptions& o, long long n) { o.settings.replica_max_lag_ms = static_cast<int>(n); })},
      {"primary-read-weight", "N",
       "the primary's share of title data and ranking rows while standbys keep up, counted in standbys: 1 "
       "spreads them evenly, 0 leaves them to the standbys (default " +
           std::to_string(d.replica_primary_read_weight) + ")",
       Whole(0, 100, [](ServerOptions& o, long long n) { o.settings.replica_primary_read_weight = static_cast<int>(n); })},
      {"data-dir", "DIR", "folder of the default database (default ./quellor-data)",
       Text([](ServerOptions& o, const std::string& v) { o.data_dir = v; })},
      {"new-database", nullptr, "use an existing empty database file as a new database (else it is refused)",
       [](ServerOptions& o, const std::string&, std::string*) {
         // The text is ignored because this runs only when the flag is on: the command line calls
         // it when the flag is present, and ReadConfig skips a "0" before it gets here.
         o.settings.sqlite.new_database = true;
         return true;
       }},
      {"public-url", "URL", "base of every address handed out (default http[s]://LISTEN)",
       Text([](ServerOptions& o, const std::string& v) { o.settings.public_url = v; })},
      {"tls-cert", "FILE", "certificate chain for HTTPS (with --tls-key)",
       Text([](ServerOptions& o, const std::string& v) { o.settings.http.tls_cert_file = v; })},
      {"tls-key", "FILE", "private key for HTTPS",
       Text([](ServerOptions& o, const std::string& v) { o.settings.http.tls_key_file = v; })},
      {"web-dir", "DIR",
       "the built web page to serve at /play/, so that the game is played in a browser (default none: not "
       "served)",
       Text([](ServerOptions& o, const std::string& v) { o.settings.web_dir = v; })},
      {"memo", "TEXT", "the notice shown on the title screen",
       Text([](ServerOptions& o, const std::string& v) { o.settings.service.title_memo = v; })},
      {"threads", "N", "HTTP threads (default 4)",
       Whole(1, 256, [](ServerOptions& o, long long n) { o.settings.http.threads = static_cast<int>(n); })},
      {"slow-threads", "N", "threads for key hashing and pictures (default " + std::to_string(d.slow_threads) + ")",
       Whole(1, 256, [](ServerOptions& o, long long n) { o.settings.slow_threads = static_cast<int>(n); })},
      {"slow-queue", "N", "slow jobs queued before 503 (default " + std::to_string(d.slow_queue_limit) + ")",
       Whole(1, 1'000'000, [](ServerOptions& o, long long n) { o.settings.slow_queue_limit = static_cast<int>(n); })},
      {"write-threads", "N", "threads for the commands that write (default " + std::to_string(d.write_threads) + ")",
       Whole(1, 256, [](ServerOptions& o, long long n) { o.settings.write_threads = static_cast<int>(n); })},
      {"write-queue", "N", "writes queued before 503 (default " + std::to_string(d.write_queue_limit) + ")",
       Whole(1, 1'000'000, [](ServerOptions& o, long long n) { o.settings.write_queue_limit = static_cast<int>(n); })},
      {"rank-row-cache-ms", "MS",
       "on PostgreSQL, how long a process answers the player at a ranking position, and a player's unchanged "
       "places, from memory (default " +
           std::to_string(d.rank_row_cache_ms) + "; 0: never)",
       Whole(0, 1000, [](ServerOptions& o, long long n) { o.settings.rank_row_cache_ms = static_cast<int>(n); })},
      {"player-cache-mib", "N",
       "memory for the player rows kept, MiB (default " + std::to_string(d.sqlite.player_cache_bytes >> 20) + ")",
       Whole(1, 1 << 20,
             [](ServerOptions& o, long long n) { o.settings.sqlite.player_cache_bytes = static_cast<size_t>(n) << 20; })},
      {"session-cache-mib", "N",
       "memory for the sessions kept, MiB (default " + std::to_string(d.service.session_cache_bytes >> 20) + ")",
       Whole(1, 1 << 20,
             [](ServerOptions& o, long long n) { o.settings.service.session_cache_bytes = static_cast<size_t>(n) << 20; })},
      {"hash-passes", "N",
       "Argon2id passes of a login key's hash (default " + std::to_string(d.service.hashing.ops_limit) + ")",
       Whole(1, 100, [](ServerOptions& o, long long n) { o.settings.service.hashing.ops_limit = static_cast<uint64_t>(n); })},
      {"hash-memory-kib", "N",
       "Argon2id memory of a login key's hash, KiB (default " + std::to_string(d.service.hashing.mem_limit / 1024) + ")",
       Whole(8, 4 * 1024 * 1024,
             [](ServerOptions& o, long long n) { o.settings.service.hashing.mem_limit = static_cast<size_t>(n) * 1024; })},
      {"starting-hints", "N", "hints of a new account (default " + std::to_string(d.service.starting_hints) + ")",
       Whole(0, 1'000'000, [](ServerOptions& o, long long n) { o.settings.service.starting_hints = static_cast<int>(n); })},
      {"free-hints-grant", "N",
       "hints one \"Free_Hints\" gives (default " + std::to_string(d.service.free_hints_grant) + ")",
       Whole(0, 1000, [](ServerOptions& o, long long n) { o.settings.service.free_hints_grant = static_cast<int>(n); })},
      {"free-hints-per-day", "N",
       "\"Free_Hints\" a player may take per UTC day (default " + std::to_string(d.service.free_hints_per_day) + ")",
       Whole(0, 1000, [](ServerOptions& o, long long n) { o.settings.service.free_hints_per_day = static_cast<int>(n); })},
      {"new-accounts-per-hour", "N",
       "guest accounts one address may create per hour, 0: no limit (default " +
           std::to_string(d.service.new_accounts_per_address_per_hour) + ")",
       Whole(0, 1'000'000,
             [](ServerOptions& o, long long n) {
               // The bound of 1,000,000 given to Whole fits an int, so the cast keeps the value.
               o.settings.service.new_accounts_per_address_per_hour = static_cast<int>(n);
             })},
      {"trusted-proxy", "ADDR",
       "the IP address of a balancer in front whose X-Forwarded-For names each player's address, for the limits "
       "kept per address (several: the option again, or in the settings file one key with the addresses apart "
       "by spaces)",
       Words([](const std::string& address) { return !NormalAddress(address).empty(); }, "an IP address expected",
             [](ServerOptions& o, const std::string& address) { o.settings.http.trusted_proxies.push_back(address); })},
      {"connections-per-address", "N",
       "connections one address may hold at once (default " + std::to_string(d.http.max_connections_per_address) + ")",
       Whole(1, 1'000'000,
             [](ServerOptions& o, long long n) { o.settings.http.max_connections_per_address = static_cast<int>(n); })},
      {"forget-requests-per-hour", "N",
       "forgotten-key requests recorded per address and hour (default " +
           std::to_string(d.service.forget_requests_per_hour) + ")",
       Whole(0, 1'000'000,
             [](ServerOptions& o, long long n) { o.settings.service.forget_requests_per_hour = static_cast<int>(n); })},
      {"min-link-seconds", "S",
       "a submitted play whose links came faster than this on average is not ranked (default 0.15)",
       [](ServerOptions& o, const std::string& v, std::string* error) {
         // Whole handles integers only, so this row parses its fraction itself, with the same rule
         // that the number must use up the entire text.
         float s = 0;
         const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
         // The range is written as a negated "inside" test so that NaN, which std::from_chars
         // accepts as "nan", is refused: each comparison with it is false. Written as s < 0 || s >
         // 10, the test would let it through.
         if (ec != std::errc() || end != v.data() + v.size() || !(s >= 0 && s <= 10)) {
           *error = "seconds from 0 to 10 expected, not \"" + v + "\"";
           return false;
         }
         o.settings.service.min_link_seconds = s;
         return true;
       }},
      {"max-links-per-second", "N",
       "a submitted play with more links than this within any one second is not ranked (0: no limit; default " +
           std::to_string(d.service.max_links_per_second) + ")",
       Whole(0, 1000, [](ServerOptions& o, long long n) { o.settings.service.max_links_per_second = static_cast<int>(n); })},
      {"play-time-slack", "S",
       "a submitted play claiming more time than has passed since it was asked for, by more than this, is not "
       "ranked (default " + std::to_string(d.service.play_time_slack_seconds) + ")",
       Whole(0, 1'000'000'000,
             [](ServerOptions& o, long long n) { o.settings.service.play_time_slack_seconds = n; })},
      {"pg-lock-timeout-ms", "MS",
       "PostgreSQL: a statement waiting longer for a lock fails, its command answered 503 (default " +
           std::to_string(d.postgres.lock_timeout_ms) + ")",
       Whole(1, 3'600'000, [](ServerOptions& o, long long n) { o.settings.postgres.lock_timeout_ms = static_cast<int>(n); })},
      {"pg-statement-timeout-ms", "MS",
       "PostgreSQL: a statement running longer fails, its command answered 503 (default " +
           std::to_string(d.postgres.statement_timeout_ms) + ")",
       Whole(1, 3'600'000,
             [](ServerOptions& o, long long n) { o.settings.postgres.statement_timeout_ms = static_cast<int>(n); })},
      {"pg-idle-transaction-timeout-ms", "MS",
       "PostgreSQL: a transaction its process left open this long is ended with its locks (default " +
           std::to_string(d.postgres.idle_in_transaction_timeout_ms) + ")",
       Whole(1, 3'600'000, [](ServerOptions& o, long long n) {
         o.settings.postgres.idle_in_transaction_timeout_ms = static_cast<int>(n);
       })},
      {"smtp-url", "URL",
       "relay for forgotten-key mails: smtp://HOST:PORT (STARTTLS required unless on loopback) or "
       "smtps://HOST:PORT (default none: requests are only logged)",
       [](ServerOptions& o, const std::string& v, std::string* error) {
         // Only the scheme is checked here. That a sender goes with the URL is checked once all
         // options are read, because --smtp-from may come later.
         if (v.rfind("smtp://", 0) != 0 && v.rfind("smtps://", 0) != 0) {
           *error = "smtp://HOST:PORT or smtps://HOST:PORT expected";
           return false;
         }
         o.settings.mail.url = v;
         return true;
       }},
      {"smtp-from", "ADDRESS", "the sender of those mails (needed with --smtp-url)",
       Text([](ServerOptions& o, const std::string& v) { o.settings.mail.from = v; })},
      {"smtp-user", "NAME", "log-in at the relay (its password from --smtp-password-file)",
       Text([](ServerOptions& o, const std::string& v) { o.settings.mail.user = v; })},
      {"smtp-password-file", "FILE", "the relay's password: the first line of FILE",
       [](ServerOptions& o, const std::string& v, std::string* error) {
         std::ifstream in(v);
         // The password is read while the options are parsed, so a missing or empty file stops the
         // parse here and not at the first mail. Only the first line is taken, without its
         // newline, so further lines in the file do no harm.
         if (!in || !std::getline(in, o.settings.mail.password)) {
           *error = "cannot read " + v;
           return false;
         }
         return true;
       }},
  };
  return options;
}

// Looks a name up without its leading "--", matching it exactly, case included. Returns nullptr
// when no row has it; the callers turn that into their own message, as one names the file and the
// other the argument.
const Option* Find(std::string_view name) {
  for (const auto& option : Options())
    if (name == option.name) return &option;
  return nullptr;
}

// Runs a row's setter and puts the option's name before its reason, as in "--threads: 1 to 256
// expected, not "0"".
bool Apply(const Option& option, ServerOptions* out, const std::string& value, std::string* error) {
  // Setters write to their error pointer without testing it, so they get this local string; the
  // caller's pointer may be null.
  std::string reason;
  if (option.set(*out, value, &reason)) return true;
  if (error) *error = std::string("--") + option.name + ": " + reason;
  return false;
}

// Applies the [server] section of one settings file through the same table as the command line. It
// stops at the first bad key, with the keys before it already applied.
bool ReadConfig(const std::string& path, ServerOptions* out, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error) *error = "--config: cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  IniFile ini;
  // The text is parsed from memory, so the only failure reported about the file itself is the
  // failed open above.
  ini.LoadFromText(text.str(), false);
  const auto* section = ini.GetSection("server");
  // A file without the section is valid and changes nothing.
  if (!section) return true;
  for (const auto* key : section->Keys()) {
    // Only names in the table are known here. "config" and "help" are handled by
    // ParseServerOptions and have no row, so a file that uses them as keys is refused, and one
    // settings file cannot pull in another.
    const Option* option = Find(utf8::Trim(key->Name()));
    const std::string value(utf8::Trim(key->Value()));
    if (!option) {
      if (error) *error = path + ": unknown setting " + key->Name() + " (see --help)";
      return false;
    }
    if (!option->value) {
      // "0" leaves the field as it is and does not clear it, since a flag's setter can only switch
      // it on.
      if (value == "0") continue;
      if (value != "1") {
        if (error) *error = path + ": " + key->Name() + " is 1 or 0";
        return false;
      }
    }
    // A flag set to "1" falls through to here like any other option, and its setter ignores the
    // text.
    if (!Apply(*option, out, value, error)) return false;
  }
  return true;
}

}  // namespace

// Expects `out` to be freshly made, because it adds to the lists and trusts db_given as it finds
// it. `error` may be null. Values are overwritten by whichever source comes later, while lists
// need the explicit clearing below.
bool ParseServerOptions(const std::vector<std::string>& args, ServerOptions* out, std::string* error) {
  // Set before anything is read, so that both the file and the command line can still change it.
  // The help text of --threads names this number, and the two must be kept equal.
  out->settings.http.threads = 4;
  // The file first, wherever --config stands, so that the command line wins.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--config" && !ReadConfig(args[i + 1], out, error)) return false;
  // Standbys and balancers named on the command line replace the file's.
  bool replicas_from_command_line = false, proxies_from_command_line = false;
  // An index and not a range loop, because an option with a value consumes two arguments.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The separator a launcher puts before the program's own options ("./dev server --
    // --threads 2"); the server takes no operands, so what follows is read as options.
    if (arg == "--") continue;
    // Returns before the checks at the end, so asking for help works even when the options read so
    // far do not go together. The caller has to look at `help` before it uses the settings, as the
    // default database path is not filled in on this way out.
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      return true;
    }
    // The file was read in the loop above, so its name only has to be stepped over; otherwise it
    // would be looked up as an option.
    if (arg == "--config") {
      ++i;
      continue;
    }
    // An argument that does not begin with "--" is not looked up at all, so a bare "threads" is
    // refused as unknown and not taken for --threads.
    const Option* option = arg.rfind("--", 0) == 0 ? Find(std::string_view(arg).substr(2)) : nullptr;
    if (!option) {
      if (error) *error = "unknown option " + arg + " (see --help)";
      return false;
    }
    // The list is emptied only at the first use on the command line. With A and B in the file and
    // C and D as two options here, C clears A and B and D is added, which leaves C and D. Clearing
    // at each use would leave only D.
    if (std::string_view(option->name) == "db-replica" && !replicas_from_command_line) {
      out->settings.postgres_replicas.clear();
      replicas_from_command_line = true;
    }
    // The same rule as for the standbys, with a mark of its own, so that naming one list on the
    // command line leaves the other as the file set it.
    if (std::string_view(option->name) == "trusted-proxy" && !proxies_from_command_line) {
      out->settings.http.trusted_proxies.clear();
      proxies_from_command_line = true;
    }
    std::string value;
    if (option->value) {
      if (i + 1 >= args.size()) {
        if (error) *error = arg + " needs a value (see --help)";
        return false;
      }
      // The next argument is taken as the value whatever it looks like, and advancing the index
      // keeps it from being read as an option too.
      value = args[++i];
    }
    if (!Apply(*option, out, value, error)) return false;
  }
  // These checks wait until both sources are read, because one half of a pair may stand in the
  // file and the other on the command line, in either order.
  auto& http = out->settings.http;
  // True when exactly one of the two is empty: both set means HTTPS, neither set is allowed as
  // well.
  if (http.tls_cert_file.empty() != http.tls_key_file.empty()) {
    if (error) *error = "--tls-cert and --tls-key go together";
    return false;
  }
  // A sender without a relay passes, since then the address has no use; a relay without a valid
  // sender does not.
  if (!out->settings.mail.url.empty() && !IsEmail(out->settings.mail.from)) {
    if (error) *error = "--smtp-url needs --smtp-from with the sender's address";
    return false;
  }
  if (!out->settings.postgres_replicas.empty() && out->settings.postgres_url.empty()) {
    if (error) *error = "--db-replica needs --db postgres://...";
    return false;
  }
  // Done last because --data-dir may come after other options or only in the file. With "/srv/q"
  // as the directory the path becomes "/srv/q/quellor-server.sqlite". A --db of either kind skips
  // this.
  if (!out->db_given)
    out->settings.db_path = (std::filesystem::path(out->data_dir) / "quellor-server.sqlite").string();
  return true;
}

// Builds the usage text from fixed paragraphs with the option table between them, one entry for
// each row.
std::string ServerOptionsHelp() {
  std::string text =
      "Usage: quellor-server [options]\n"
      "  or:  quellor-server reset-key NAME [options]\n"
      "  or:  quellor-server backup DEST [options]\n"
      "  or:  quellor-server check [options]\n"
      "Quellor's game server: accounts, levels, progress, rankings and challengers' records.\n\n"
      "Commands:\n"
      "  reset-key NAME              prints a one-time link (an hour, single use) where the\n"
      "                              account bound to NAME sets a new key; on the database of\n"
      "                              a running server\n"
      "  backup DEST                 copies the SQLite database to the new file DEST while\n"
      "                              the server runs (SQLite's online backup), and checks the\n"
      "                              copy; for PostgreSQL prints the pg_dump line to use\n"
      "  check                       checks the database's schema and (SQLite) integrity\n"
      "                              (exit status 1 when something is wrong)\n\n"
      "Options:\n";
  // Sets the help at column 32. `left` is taken by value because it is padded or extended in
  // place.
  auto line = [&](std::string left, const std::string& help) {
    left = "  " + left;
    // Text of 32 characters or more gets its help on a line of its own: "  --threads N" is 13 long
    // and is padded, while "  --pg-idle-transaction-timeout-ms MS" is 37 and wraps. Exactly 32
    // wraps too, as no space would be left between the columns.
    if (left.size() < 32) left.resize(32, ' ');
    else left += "\n" + std::string(32, ' ');
    text += left + help + "\n";
  };
  // Written by hand, like --help below, because neither has a row in the table.
  line("--config FILE", "settings file: options as keys of its [server] section");
  for (const auto& option : Options())
    line(std::string("--") + option.name + (option.value ? std::string(" ") + option.value : ""), option.help);
  line("--help", "this text");
  line("--version", "the version (and the commit it was built from)");
  text +=
      "\nThe command line overrides the settings file. Prints \"listening on URL\" once it\n"
      "accepts connections; SIGINT or SIGTERM stop it gracefully, SIGHUP reads the settings\n"
      "again and restarts on them (keeping the old ones when the new ones do not start). Only\n"
      "one server at a time serves a SQLite file (a lock on FILE.lock beside it).\n";
  return text;
}

}  // namespace quellor::server
