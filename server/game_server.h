#pragma once
// The whole game server in one object: storage, levels, pictures, the services and
// the HTTP front. The program quellor-server runs one; the game starts one embedded
// (StartEmbeddedServer) when no server address is set.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/http_front.h"
#include "server/mail_sender.h"
#include "server/play_referee.h"
#include "server/pg_storage.h"
#include "server/service_settings.h"
#include "server/sqlite_storage.h"

namespace quellor::server {

struct GameServerSettings {
  std::string listen_host = "127.0.0.1";
  uint16_t listen_port = 16901;  // 0: a free port
  std::string db_path;           // the SQLite file
  // postgres://… : the database of several processes, in place of the SQLite file.
  std::string postgres_url;
  // How long a process answers the player at a ranking position from memory there.
  int rank_row_cache_ms = 1000;
  // Streaming standbys of that database, for the title data and the ranking rows; one
  // further behind the primary than replica_max_lag_ms is skipped for the primary.
  std::vector<std::string> postgres_replicas;
  int replica_max_lag_ms = 1000;
  // The primary's share of those reads while standbys keep up, in standbys (0: none).
  int replica_primary_read_weight = 1;
  // Empty: "http://" (or "https://" with TLS) + the listen address, with the port
  // actually bound.
  std::string public_url;
  // GET /healthz and /metrics: on this address alone (port 0: a free one), never on
  // the game's: the metrics tell more than the public should see, and a game address
  // on loopback may still be the public's through a local reverse proxy. An empty
  // host: 127.0.0.1 on the game's port + 1 (a free port when the game's is 0).
  std::string admin_host;
  uint16_t admin_port = 0;
  int level_count = 3000;
  // The built web page served at /play/; empty: none. At most web_cache_bytes of its
  // files (and their compressed forms) are kept in memory.
  std::string web_dir;
  size_t web_cache_bytes = 128u << 20;
  HttpSettings http;
  // Threads for the slow commands (key hashing, picture encoding), so that they hold
  // up no connection of the HTTP threads; beyond the queue limit they get 503.
  int slow_threads = 2;
  int slow_queue_limit = 256;
  // Threads for the commands that write: they wait for the database (its lock, its
  // fsync), so they wait here rather than on an HTTP thread, and reads, the health
  // check and refusals keep answering while the disk stalls. Writers that wait at
  // once share a commit, so this is also the largest batch.
  int write_threads = 16;
  int write_queue_limit = 1024;
  // A job of either lane that waited this long is refused (503) instead of run.
  std::chrono::milliseconds lane_max_wait{10'000};
  // How often the sessions' last_seen touches are written, in one transaction.
  std::chrono::milliseconds session_flush_interval{1'000};
  MailSettings mail;  // the relay forgotten-key links go through; none when its url is empty
  ServiceSettings service;  // its public_url is filled in at start
  SqliteSettings sqlite;    // its path is db_path
  PgSettings postgres;      // its url is postgres_url, its pool of readers sized as SQLite's
};

class GameServer {
 public:
  explicit GameServer(GameServerSettings settings, Clock clock = SystemClock());
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Opens the database, binds and starts answering; false with a reason otherwise.
  bool Start(std::string* error);
  // Graceful and bounded: queued slow and write jobs are refused (503), running
  // ones and requests being answered finish (up to the front's stop grace), the
  // session touches are written, then the database is closed.
  void Stop();
  // Jobs waiting in the slow lane (for tests and operators).
  int QueuedSlowWork() const;
  // Database writes under way on the write lane now.
  int RunningWrites() const;
  // Submitted plays refused by their replay, by reason; null before Start.
  const PlayReferee* Referee() const;

  uint16_t Port() const;
  // The operators' address.
  uint16_t AdminPort() const;
  const std::string& AdminHost() const { return settings_.admin_host; }
  // The base of every address handed out, without a trailing "/".
  const std::string& Url() const;

  // Every route: POST / (commands), GET /healthz, /pictures/0/<name>.png,
  // /profile/<name>.png, and the web page under /play/ when web_dir is set. Handle answers on the caller's thread; the front's requests
  // go through HandleAsync, which runs the slow ones on the slow threads.
  HttpResponse Handle(const HttpRequest& request);
  void HandleAsync(HttpRequest request, HttpResponder respond);

  struct Parts;

 private:
  // /healthz and /metrics; status 0 for any other path. *route: what it was.
  HttpResponse Admin(const HttpRequest& request, size_t* route);
  size_t RouteOf(std::string_view path) const;

  GameServerSettings settings_;
  Clock clock_;
  std::unique_ptr<Parts> parts_;
};

// The game's embedded default: a server on 127.0.0.1 with a free port and the
// database "quellor-server.sqlite" in data_dir (created when missing). Null with a
// reason when it cannot start; the caller keeps the server for the run and may
// Stop it (destruction stops it too).
// quellor-server reset-key: a one-time link to set a new key for the account bound to
// that login name, made in the database the settings name; nothing (with a reason)
// when no account is bound to it or the database cannot be opened.
std::optional<std::string> MakeKeyResetLink(const GameServerSettings& settings, const std::string& name,
                                            std::string* error);

// The database the settings name: PostgreSQL when postgres_url is set, else the
// SQLite file db_path. Null with a reason (never a password) when it cannot open.
std::unique_ptr<Storage> OpenStorage(const GameServerSettings& settings, std::string* error);

std::unique_ptr<GameServer> StartEmbeddedServer(const std::string& data_dir, std::string* url,
                                                  std::string* error);

}  // namespace quellor::server
