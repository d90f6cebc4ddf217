/*
 * Runs the game's HTTP server: it opens the database, builds the services on it and routes each
 * request to them. The public front calls HandleAsync, which answers quick requests on the spot
 * and posts hashing, writes and picture or file work to one of two lanes, whose threads answer
 * later. A second front serves health and metrics to operators. Start binds the addresses first,
 * builds the services next and lets requests in last; Stop ends the threads before it takes the
 * services down. OpenStorage chooses between SQLite, PostgreSQL and PostgreSQL with standbys.
 */
#include "server/game_server.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "common/debug_log.h"
#include "server/account_service.h"
#include "server/command_dispatch.h"
#include "server/database_lock.h"
#include "server/level_catalogue.h"
#include "server/picture_maker.h"
#include "server/title_service.h"
#include "server/forgotten_key.h"
#include "server/server_metrics.h"
#include "server/static_site.h"
#include "server/work_lane.h"
#include "server/pg_storage.h"
#include "server/replica_set.h"

namespace quellor::server {
namespace {

HttpResponse Text(unsigned status, std::string body, std::string type = "text/plain; charset=utf-8") {
  return {status, std::move(type), std::move(body), {}, {}};
}

// "<name>.png" after the prefix, the name of letters, digits, "_" and "-" only.
std::optional<std::string> FileName(std::string_view path, std::string_view prefix) {
  // A path shorter than the prefix fails here, so the substr below cannot throw. With the prefix
  // "/profile/", "/profile/ab_1.png" gives "ab_1".
  if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = path.substr(prefix.size());
  constexpr std::string_view kExt = ".png";
  // The "<=" refuses a bare ".png", so a returned name is never empty.
  if (rest.size() <= kExt.size() || rest.substr(rest.size() - kExt.size()) != kExt) return std::nullopt;
  rest.remove_suffix(kExt.size());
  // The limit of 64 applies to the name without its extension. Since dots and slashes are refused
  // below, a name cannot form a path.
  if (rest.size() > 64) return std::nullopt;
  for (char c : rest)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return std::nullopt;
  return std::string(rest);
}

// If-None-Match may list several tags, so the tag is searched for inside the header. Callers pass
// it with its quotes, which keeps "ab" from matching inside "xab".
bool EtagMatches(const std::string& if_none_match, const std::string& etag) {
  return !if_none_match.empty() && (if_none_match == "*" || if_none_match.find(etag) != std::string::npos);
}

HttpResponse Png(const std::string& bytes, std::string etag, std::string cache, const HttpRequest& req) {
  // A 304 carries no body but repeats the tag and cache rule, so the client can keep using its
  // copy.
  if (EtagMatches(req.if_none_match, etag)) return {304, "", "", etag, cache};
  return {200, "image/png", bytes, std::move(etag), std::move(cache)};
}

}  // namespace

// Everything Start builds. Members are destroyed in reverse order of declaration, so the order
// matters: the lock comes before the storage and thus outlives it, and the services come after the
// storage they refer to.
struct GameServer::Parts {
  std::unique_ptr<DatabaseLock> lock;  // a SQLite file's, while serving it
  std::unique_ptr<Storage> storage;
  std::unique_ptr<LevelCatalogue> catalogue;
  PictureMaker pictures;
  std::unique_ptr<AccountService> account;
  std::unique_ptr<TTitle_Service> title;
  std::unique_ptr<ForgottenKey> forgotten_key;
  std::unique_ptr<RequestReplies> replies;
  std::unique_ptr<CommandDispatch> dispatch;
  std::unique_ptr<StaticSite> site;  // the web page, when served
  std::unique_ptr<WorkLane> slow;
  std::unique_ptr<WorkLane> writes;
  ServerMetrics metrics;  // before the fronts, whose threads count into it: it outlives them
  std::unique_ptr<HttpFront> front;
  std::unique_ptr<HttpFront> admin;  // the operators' address
  // Writes the sessions' touches now and then.
  std::thread flusher;
  // Guards flusher_stop and is the mutex flusher_wake waits with.
  std::mutex flusher_mutex;
  std::condition_variable flusher_wake;
  bool flusher_stop = false;
  // Set as the last step of Start. Until then Stop does nothing, so a failing Start has to release
  // what it took by itself.
  bool running = false;
};

GameServer::GameServer(GameServerSettings settings, Clock clock)
    : settings_(std::move(settings)), clock_(std::move(clock)), parts_(std::make_unique<Parts>()) {}

// The flusher thread must be joined before Parts goes, since destroying a joinable std::thread
// ends the program.
GameServer::~GameServer() { Stop(); }

// The steps that report failure all come before the services and threads are made. A failure after
// the lock is taken closes the storage before it lets go of the lock.
bool GameServer::Start(std::string* error) {
  if (parts_->running) return true;
  if (!KeyHasher::Init()) {
    if (error) *error = "libsodium cannot start";
    return false;
  }
  // Raises the pool to at least one connection per front thread: a pool of 4 with 8 threads
  // becomes 8.
  if (settings_.sqlite.pool_size < settings_.http.threads) settings_.sqlite.pool_size = settings_.http.threads;
  if (!settings_.web_dir.empty()) {
    parts_->site = StaticSite::Open(settings_.web_dir, settings_.web_cache_bytes, error);
    if (!parts_->site) {
      if (error) *error = "--web-dir: " + *error;
      return false;
    }
  }
  // The lock guards a SQLite file, so it is taken before that file is opened; a PostgreSQL
  // database has none.
  if (settings_.postgres_url.empty()) {
    parts_->lock = DatabaseLock::Take(settings_.db_path, error);
    if (!parts_->lock) return false;
  }
  parts_->storage = OpenStorage(settings_, error);
  if (!parts_->storage) {
    parts_->lock.reset();
    return false;
  }
  HttpSettings http = settings_.http;
  auto count_refusal = [metrics = &parts_->metrics](unsigned status, std::chrono::steady_clock::duration took) {
    metrics->Count(ServerMetrics::kRefusedRequest, status, took);
  };
  http.on_refused = count_refusal;
  // The handler uses services that do not exist yet. That works because Run, which starts the
  // front, is called at the end of Start. Binding early makes the real port known for the URL
  // below.
  parts_->front = std::make_unique<HttpFront>(
      http, [this](HttpRequest r, HttpResponder respond) { HandleAsync(std::move(r), std::move(respond)); });
  if (!parts_->front->Bind(settings_.listen_host, settings_.listen_port, error)) {
    parts_->front.reset();
    parts_->storage.reset();
    parts_->lock.reset();
    return false;
  }
  // By default operators get the loopback address and the port after the public one: 8080 gives
  // 8081. For 65535 there is no next port, and a public port of 0 is not known in advance, so both
  // use 0 and the system picks one; AdminPort tells which.
  if (settings_.admin_host.empty()) {
    settings_.admin_host = "127.0.0.1";
    settings_.admin_port = settings_.listen_port == 0 || settings_.listen_port == 65535
                               ? 0
                               : static_cast<uint16_t>(settings_.listen_port + 1);
  }
  {
    HttpSettings admin_http;
    admin_http.threads = 1;
    admin_http.on_refused = count_refusal;
    parts_->admin = std::make_unique<HttpFront>(admin_http, [this](HttpRequest r, HttpResponder respond) {
      const auto start = std::chrono::steady_clock::now();
      size_t route = ServerMetrics::kOther;
      HttpResponse response = Admin(r, &route);
      // Status 0 is Admin's mark for a path it does not serve and must not reach the client.
      if (response.status == 0) response = Text(404, "not found\n");
      parts_->metrics.Count(route, response.status, std::chrono::steady_clock::now() - start);
      respond(std::move(response));
    });
    if (!parts_->admin->Bind(settings_.admin_host, settings_.admin_port, error)) {
      if (error) *error = "the operators' address (/healthz, /metrics; --admin-listen): " + *error;
      parts_->admin.reset();
      parts_->front.reset();
      parts_->storage.reset();
      parts_->lock.reset();
      return false;
    }
  }
  std::string url = settings_.public_url;
  if (url.empty()) {
    // An IPv6 host is put in brackets, since its own colons would otherwise run into the one
    // before the port. The port is the bound one, which differs from the setting when that is 0.
    const bool v6 = settings_.listen_host.find(':') != std::string::npos;
    url = std::string(settings_.http.tls_cert_file.empty() ? "http://" : "https://") + (v6 ? "[" + settings_.listen_host + "]" : settings_.listen_host) + ":" +
          std::to_string(parts_->front->Port());
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  // Must be set before the services below are built from settings_.service. The trailing slashes
  // are gone by now, so paths such as "/pictures/" can be appended directly.
  settings_.service.public_url = url;
  parts_->catalogue = std::make_unique<LevelCatalogue>(url + "/pictures/", settings_.level_count);
  parts_->account = std::make_unique<AccountService>(*parts_->storage, settings_.service, clock_);
  parts_->title = std::make_unique<TTitle_Service>(*parts_->storage, *parts_->catalogue, settings_.service, clock_);
  parts_->replies = std::make_unique<RequestReplies>(*parts_->storage, clock_);
  parts_->dispatch = std::make_unique<CommandDispatch>(*parts_->account, *parts_->title, parts_->replies.get());
  parts_->forgotten_key = std::make_unique<ForgottenKey>(
      *parts_->storage, *parts_->account, settings_.service, clock_,
      settings_.mail.url.empty() ? nullptr : std::make_unique<MailSender>(settings_.mail));
  // The callback holds a plain pointer. Stop ends lanes and fronts before it resets forgotten_key,
  // so no request can call it afterwards.
  parts_->account->OnForgottenKey(
      [fk = parts_->forgotten_key.get()](int64_t player, const std::string& name) { fk->Requested(player, name); });
  parts_->title->OnRefusedRecord([this](const std::string& reason) { parts_->metrics.CountRefusedRecord(reason); });
  // Two lanes with their own threads and queues, so a rush of slow work such as key hashing does
  // not use up the places for ordinary writes.
  parts_->slow = std::make_unique<WorkLane>("slow", settings_.slow_threads, settings_.slow_queue_limit,
                                              settings_.lane_max_wait);
  parts_->writes = std::make_unique<WorkLane>("write", settings_.write_threads, settings_.write_queue_limit,
                                                settings_.lane_max_wait);
  parts_->flusher_stop = false;
  parts_->flusher = std::thread([this] {
    std::unique_lock lock(parts_->flusher_mutex);
    while (!parts_->flusher_stop) {
      // Wakes after the interval or when Stop notifies; a spurious wake merely flushes early. The
      // mutex is released during the flush, so Stop need not wait for the database to set the
      // flag, and the loop sees the flag before it waits again.
      parts_->flusher_wake.wait_for(lock, settings_.session_flush_interval);
      lock.unlock();
      parts_->account->FlushSessionWrites();
      lock.lock();
    }
  });
  // From here requests may arrive, so everything the handlers touch has to exist by this line.
  parts_->front->Run();
  parts_->admin->Run();
  parts_->running = true;
  return true;
}

// The order is the point: lanes, then fronts, then the flusher, and only then the services and
// storage those threads use. A call before Start or a second call returns at once.
void GameServer::Stop() {
  if (!parts_->running) return;
  // Queued jobs are answered 503 while the connections can still carry it; running
  // ones finish while the services still stand.
  parts_->slow->Stop();
  parts_->writes->Stop();
  parts_->front->Stop();
  parts_->admin->Stop();
  {
    // The flag is set under the mutex so that it cannot change between the flusher's test and its
    // wait; otherwise the notify could be missed and the join would last a whole interval.
    std::lock_guard lock(parts_->flusher_mutex);
    parts_->flusher_stop = true;
  }
  parts_->flusher_wake.notify_all();
  parts_->flusher.join();
  // A last flush for touches recorded after the flusher's final pass. It needs the account service
  // and the storage, so it comes before the resets.
  parts_->account->FlushSessionWrites();
  parts_->running = false;
  // Users go before what they use: the dispatcher refers to replies, title and account, and these
  // refer to the storage.
  parts_->dispatch.reset();
  parts_->replies.reset();
  parts_->forgotten_key.reset();  // the mail being sent finishes; queued ones are dropped
  parts_->title.reset();
  parts_->account.reset();
  parts_->storage.reset();  // closes every connection; WAL is checkpointed by the last one
  // Released last, so another process cannot take the file while this one still has it open.
  parts_->lock.reset();
}

// Null before a successful Start and again after Stop, and the pointer must not be kept beyond
// Stop, which destroys the title service.
const PlayReferee* GameServer::Referee() const {
  return parts_->title ? &parts_->title->Referee() : nullptr;
}

int GameServer::QueuedSlowWork() const { return parts_->slow ? parts_->slow->Queued() : 0; }

int GameServer::RunningWrites() const { return parts_->writes ? parts_->writes->Running() : 0; }

uint16_t GameServer::AdminPort() const { return parts_->admin ? parts_->admin->Port() : 0; }

// Sets *route only for the paths it knows; otherwise the caller's value stays. The query string is
// cut off before comparing.
HttpResponse GameServer::Admin(const HttpRequest& request, size_t* route) {
  std::string_view path = request.target;
  path = path.substr(0, path.find('?'));
  if (path == "/healthz") {
    *route = ServerMetrics::kHealth;
    if (request.method != "GET") return Text(405, "only GET here\n");
    if (parts_->storage->Ping()) return Text(200, "ok\n");
    quellor::DebugLog("healthz: the database does not answer");
    return Text(503, "database unavailable\n");
  }
  if (path == "/metrics") {
    *route = ServerMetrics::kMetrics;
    if (request.method != "GET") return Text(405, "only GET here\n");
    ServerMetrics::Figures f;
    f.slow_queued = parts_->slow->Queued();
    f.write_queued = parts_->writes->Queued();
    f.slow_refused = parts_->slow->Refused();
    f.write_refused = parts_->writes->Refused();
    const auto players = parts_->storage->PlayerLookups();
    f.player_hits = players.hits;
    f.player_misses = players.misses;
    const auto sessions = parts_->account->SessionLookups();
    f.session_hits = sessions.hits;
    f.session_misses = sessions.misses;
    f.database_failures = parts_->storage->Failures();
    // The storage is a ReplicaSet only when standbys are configured. Otherwise the cast gives null
    // and the standby figures keep their defaults.
    if (const auto* replicas = dynamic_cast<const ReplicaSet*>(parts_->storage.get())) {
      for (const auto& s : replicas->Standbys()) f.standbys.push_back({s.where, s.up, s.lag_ms, s.reads});
      f.nearby_primary_reads = replicas->PrimaryReads();
    }
    return Text(200, parts_->metrics.Text(f), "text/plain; version=0.0.4; charset=utf-8");
  }
  return HttpResponse{0, {}, {}, {}, {}};  // not an operators' route
}

uint16_t GameServer::Port() const { return parts_->front ? parts_->front->Port() : 0; }

const std::string& GameServer::Url() const { return settings_.service.public_url; }

// What a request was, for the metrics.
size_t GameServer::RouteOf(std::string_view path) const {
  // A provisional label: HandleAsync replaces it with the command's own number once a POST passes
  // Check. Refused commands and other methods on "/" keep it.
  if (path == "/") return ServerMetrics::kRefusedCommand;
  if (path.rfind("/pictures/", 0) == 0) return ServerMetrics::kLevelPicture;
  if (path.rfind("/profile/", 0) == 0) return ServerMetrics::kProfilePicture;
  if (parts_->site && StaticSite::Owns(path)) return ServerMetrics::kWebPage;
  if (path == "/healthz") return ServerMetrics::kHealth;
  if (path == "/metrics") return ServerMetrics::kMetrics;
  return ServerMetrics::kOther;
}

// Answers either before returning or later from a lane's thread. Branches that set lane and work
// fall through to the posting code at the end; the others return through respond.
void GameServer::HandleAsync(HttpRequest request, HttpResponder respond_now) {
  std::string_view path = request.target;
  path = path.substr(0, path.find('?'));
  // Taken before any queueing, so the measured time of a posted request includes its wait in the
  // lane.
  const auto start = std::chrono::steady_clock::now();
  size_t route = RouteOf(path);
  // Holds route by reference because the label may change after Check. It is therefore only for
  // answers given within this call; the later answer uses its own copy.
  auto respond = [this, start, &route, &respond_now](HttpResponse response) {
    parts_->metrics.Count(route, response.status, std::chrono::steady_clock::now() - start);
    respond_now(std::move(response));
  };
  std::function<HttpResponse()> work;
  WorkLane* lane = nullptr;
  if (path == "/" && request.method == "POST") {
    auto checked = parts_->dispatch->Check(request);
    if (auto* refusal = std::get_if<HttpResponse>(&checked)) return respond(std::move(*refusal));
    // Shared because std::function needs a copyable callable, and because the checked command must
    // live until a lane thread runs it.
    auto ready = std::make_shared<CommandDispatch::Ready>(std::move(std::get<CommandDispatch::Ready>(checked)));
    // The position in the command variant doubles as the metrics route, so ServerMetrics must
    // number the commands in the same order.
    route = ready->command.index();
    // Slow is tested first, so a command that is both slow and a write goes to the slow lane. One
    // that is neither runs right here on the front's thread.
    if (CommandDispatch::IsSlow(*ready)) lane = parts_->slow.get();
    else if (CommandDispatch::Writes(*ready)) lane = parts_->writes.get();
    else return respond(parts_->dispatch->Run(*ready));
    work = [this, ready] {
      auto response = parts_->dispatch->Run(*ready);
      // After the commit: the player's next reads see what it just wrote.
      if (ready->ctx.player_id != 0) parts_->storage->NoteWrite(ready->ctx.player_id);
      return response;
    };
  } else if (parts_->site && StaticSite::Owns(path)) {
    // Kept files are answered here; one to read or compress waits on a slow thread.
    if (auto cached = parts_->site->Serve(request, true)) return respond(std::move(*cached));
    lane = parts_->slow.get();
    // The request moves into the job, since this call returns before the job runs; path points
    // into the old request and must not be used after this.
    work = [this, r = std::make_shared<HttpRequest>(std::move(request))] { return *parts_->site->Serve(*r, false); };
  } else if (path == ForgottenKey::kPath && ForgottenKey::IsSlow(request)) {
    lane = parts_->slow.get();
    work = [this, r = std::make_shared<HttpRequest>(std::move(request))] { return parts_->forgotten_key->Page(*r); };
  } else if (auto name = FileName(path, "/pictures/0/");
             name && request.method == "GET" && !parts_->pictures.Made(PictureMaker::IndexOf(*name))) {
    // Only a picture not made yet takes this way. Once made, the same request goes to Handle
    // directly and does not queue.
    lane = parts_->slow.get();
    work = [this, r = std::make_shared<HttpRequest>(std::move(request))] { return Handle(*r); };
  } else {
    return respond(Handle(request));
  }
  // Answered later from a lane's thread: the count goes with the answer.
  auto shared_respond = std::make_shared<HttpResponder>(
      [this, start, route, respond_now = std::move(respond_now)](HttpResponse response) {
        parts_->metrics.Count(route, response.status, std::chrono::steady_clock::now() - start);
        respond_now(std::move(response));
      });
  // An exception from the work becomes a 500 here; if it escaped, the client would get no answer
  // and the request would go uncounted.
  auto run = [work = std::move(work), shared_respond] {
    HttpResponse response;
    try {
      response = work();
    } catch (const std::exception& e) {
      quellor::DebugLog(std::string("server: request failed: ") + e.what());
      response = Text(500, "internal error\n");
    }
    (*shared_respond)(std::move(response));
  };
  auto refuse = [shared_respond] { (*shared_respond)(Text(503, "busy, try again\n")); };
  // The lane gets refuse as well, for a job it accepted but will not run. When Post returns false
  // the job was not accepted, so refuse is called here.
  if (!lane->Post(std::move(run), refuse)) {
    quellor::DebugLog("server: work queue full or stopping, 503");
    refuse();
  }
}

// Produces the answer in the calling thread, be it the front's or a lane's. The order matters: the
// reset page and the web page come before the GET-only test, since the reset page also takes POST.
HttpResponse GameServer::Handle(const HttpRequest& request) {
  std::string_view path = request.target;
  path = path.substr(0, path.find('?'));
  if (path == "/") {
    if (request.method != "POST") return Text(405, "commands are posted\n");
    return parts_->dispatch->Handle(request);
  }
  if (path == ForgottenKey::kPath) return parts_->forgotten_key->Page(request);
  if (parts_->site && StaticSite::Owns(path)) return *parts_->site->Serve(request, false);
  if (request.method != "GET") return Text(405, "only GET here\n");
  if (auto name = FileName(path, "/pictures/0/")) {
    const int index = PictureMaker::IndexOf(*name);
    if (index < 0) return Text(404, "no such picture\n");
    auto png = parts_->pictures.Png(index);
    if (!png || png->empty()) return Text(500, "picture unavailable\n");
    // The copy may be kept for a day (86400 seconds); after that the client can ask with the tag
    // and get a 304.
    return Png(*png, "\"" + *name + "-1\"", "public, max-age=86400", request);
  }
  if (auto name = FileName(path, "/profile/")) {
    std::optional<std::string> png;
    // Failure of the read and absence of the picture are kept apart: the first is a 503 worth
    // retrying, the second a 404.
    if (!parts_->storage->ReadOne([&](StorageTx& tx) { png = tx.GetPicture(*name); }))
      return Text(503, "database unavailable\n");
    if (!png) return Text(404, "no such picture\n");
    // A new picture always gets a new name, so a name's bytes never change.
    return Png(*png, "\"" + *name + "\"", "public, max-age=31536000, immutable", request);
  }
  return Text(404, "not found\n");
}

// Starts a server for this machine only, with its SQLite file in data_dir. An existing directory
// is fine. On failure it returns null and leaves url untouched.
std::unique_ptr<GameServer> StartEmbeddedServer(const std::string& data_dir, std::string* url,
                                                  std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) {
    if (error) *error = "cannot create " + data_dir + ": " + ec.message();
    return nullptr;
  }
  GameServerSettings settings;
  settings.listen_host = "127.0.0.1";
  // Port 0 lets the system choose a free one, so the URL can be read only after Start.
  settings.listen_port = 0;
  settings.db_path = (std::filesystem::path(data_dir) / "quellor-server.sqlite").string();
  settings.http.threads = 2;
  auto server = std::make_unique<GameServer>(std::move(settings));
  if (!server->Start(error)) return nullptr;
  if (url) *url = server->Url() + "/";
  return server;
}

// Also called by MakeKeyResetLink, so the server and that tool choose the database by the same
// rules. Null means failure.
std::unique_ptr<Storage> OpenStorage(const GameServerSettings& settings, std::string* error) {
  if (!settings.postgres_url.empty()) {
    PgSettings pg = settings.postgres;
    pg.url = settings.postgres_url;
    pg.rank_row_cache_ms = settings.rank_row_cache_ms;
    pg.pool_size = std::max(settings.sqlite.pool_size, settings.http.threads);
    auto primary = PgStorage::Open(pg, error);
    // A failed open leaves here too, as null with error already passed to Open. Without standbys
    // the primary is used directly, with no ReplicaSet around it.
    if (!primary || settings.postgres_replicas.empty()) return primary;
    ReplicaSettings replicas;
    replicas.urls = settings.postgres_replicas;
    replicas.max_lag_ms = settings.replica_max_lag_ms;
    replicas.primary_read_weight = settings.replica_primary_read_weight;
    return std::make_unique<ReplicaSet>(std::move(primary), pg, std::move(replicas));
  }
  // Standbys set for a SQLite database are an error, not ignored, so a wrong setup shows at start.
  if (!settings.postgres_replicas.empty()) {
    if (error) *error = "standbys (--db-replica) need a PostgreSQL database (--db postgres://...)";
    return nullptr;
  }
  SqliteSettings sqlite = settings.sqlite;
  // db_path replaces whatever path the SQLite settings held.
  sqlite.path = settings.db_path;
  return SqliteStorage::Open(sqlite, error);
}

}  // namespace quellor::server
