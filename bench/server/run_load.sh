#!/usr/bin/env bash
# Load test of quellor-server against nginx serving a 100-byte file, in one run, with
# the same worker count: wrk at 64 connections for 30 s on the title data, a ranking
# row, play + submit, and title data beside 8 connections of play + submit (mixed).
# Run by hand: bench/server/run_load.sh [seconds] [workers]
# bench/server/run_load.sh [seconds] [workers] scale: title data and ranking rows on
# seeded databases of 1 000, 10 000, 100 000 and 1 000 000 players (SCALE_PLAYERS="N
# ..." in the environment for others; sessions for up to 200 000 of them), how long
# the server takes to start on each, and its resident memory idle (3 s after the
# start) and after the runs (SERVER_ARGS="..." in the environment: more server options;
# COMPARE_BUILD=DIR: each database served in turn by that build's server too, on the
# same seeded file, for figures before and after a change in one run).
# bench/server/run_load.sh [seconds] [workers] postgres: four server processes on one
# PostgreSQL database (a cluster of the script's own, run as nobody when root), each
# wrk thread posting to one of them: title data, ranking rows, play + submit (with
# COMPARE_BUILD=DIR, four of that build's first, so that this build's migrations come
# after it on the shared database); then one process on SQLite beside
# (PG_SERVER_ARGS="...": more options for the four processes).
# bench/server/run_load.sh [seconds] [workers] postgres-scale: the same four processes
# on a PostgreSQL database seeded with 1 000 000 players (sessions for 200 000; seeded
# by COMPARE_BUILD's seeder when set, then vacuumed): a position and a ranking row in process
# (bench_server's BM_Rank*), then title data and ranking rows spread over the whole
# ranking, for each build in turn.
# bench/server/run_load.sh [seconds] [workers] postgres-standby: the four processes on
# PostgreSQL as above, title data and ranking rows, first on the primary alone, then
# with a streaming standby of it (pg_basebackup -R, on this machine too) given to each
# process (--db-replica), in one run.
# DB_CORES=N in the environment (postgres kinds): the primary on cores 0..N-1 and the
# standby on the next N, the servers, wrk and nginx on the rest, as if each database
# had a host of its own.
# Everything on 127.0.0.1.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SECONDS_EACH="${1:-30}"
WORKERS="${2:-4}"
KIND="${3:-standard}"
CONNECTIONS=64
# QUELLOR_BUILD=DIR: the binaries of another build (server/, bench/ under it), left unbuilt.
BUILD="${QUELLOR_BUILD:-$ROOT/build/release}"
PIN_PRIMARY=()
PIN_STANDBY=()
if [ -n "${DB_CORES:-}" ]; then
  CORES="$(getconf _NPROCESSORS_ONLN)"
  [ $((3 * DB_CORES)) -le "$CORES" ] || { echo "DB_CORES=$DB_CORES leaves too few of $CORES cores" >&2; exit 1; }
  PIN_PRIMARY=(taskset -c "0-$((DB_CORES - 1))")
  PIN_STANDBY=(taskset -c "$DB_CORES-$((2 * DB_CORES - 1))")
  if [ -z "${QUELLOR_LOAD_PINNED:-}" ]; then
    QUELLOR_LOAD_PINNED=1 exec taskset -c "$((2 * DB_CORES))-$((CORES - 1))" "$0" "$@"
  fi
fi

(cd "$ROOT" && ./dev setup load && if [ -z "${QUELLOR_BUILD:-}" ]; then ./dev build release >/dev/null; fi)  # wrk, nginx: only for this script
WORK="$(mktemp -d)"
cleanup() {
  [ -n "${SERVER_PID:-}" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  for pid in ${SERVER_PIDS:-}; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  [ -n "${STANDBY_PID:-}" ] && kill -INT "$STANDBY_PID" 2>/dev/null && wait "$STANDBY_PID" 2>/dev/null || true
  [ -n "${PG_PID:-}" ] && kill -INT "$PG_PID" 2>/dev/null && wait "$PG_PID" 2>/dev/null || true
  [ -n "${PG_DIR:-}" ] && rm -rf "$PG_DIR"
  [ -f "$WORK/nginx.pid" ] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null \
  || echo $((20000 + RANDOM % 20000)); }

# nginx: the same number of workers, a 100-byte file, no access log.
NGINX_PORT="$(free_port)"
mkdir -p "$WORK/www"
head -c 100 /dev/zero | tr '\0' 'q' > "$WORK/www/file"
cat > "$WORK/nginx.conf" <<CONF
worker_processes $WORKERS;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $WORK/tmp;
  proxy_temp_path $WORK/tmp;
  fastcgi_temp_path $WORK/tmp;
  uwsgi_temp_path $WORK/tmp;
  scgi_temp_path $WORK/tmp;
  server { listen 127.0.0.1:$NGINX_PORT; root $WORK/www; }
}
CONF
mkdir -p "$WORK/tmp"
chmod 755 "$WORK" "$WORK/www"; chmod 644 "$WORK/www/file"
nginx -c "$WORK/nginx.conf" -p "$WORK"

# The load submits at once the genuine plays quellor_load_setup made in no time: the
# play-time bound (a play no longer than the time since it was asked for) is lifted.
start_server() {  # extra server args...; sets URL and SERVER_PID, prints the start time
  local t0 t1
  t0="$(date +%s.%N)"
  "${SERVER_BIN:-$BUILD/server/quellor-server}" --listen 127.0.0.1:0 --threads "$WORKERS" --new-accounts-per-hour 0 \
    --play-time-slack 1000000000 "$@" \
    > "$WORK/server.out" 2> "$WORK/server.err" &
  SERVER_PID=$!
  for _ in $(seq 600); do grep -q '^listening on' "$WORK/server.out" 2>/dev/null && break; sleep 0.01; done
  t1="$(date +%s.%N)"
  URL="$(sed -n 's/^listening on //p' "$WORK/server.out")"
  PORT="${URL##*:}"; PORT="${PORT%/}"
  echo "server started in $(echo "$t1 - $t0" | bc) s"
}

stop_server() {
  kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
}

run() {  # name, wrk args...
  local name="$1"; shift
  echo "== $name"
  wrk -t"$WORKERS" -c"$CONNECTIONS" -d"${SECONDS_EACH}s" --latency "$@" | \
    grep -E 'Requests/sec|Latency|99%|50%|Non-2xx|Socket errors|requests in'
}

echo "$WORKERS workers, $CONNECTIONS connections, ${SECONDS_EACH}s each, $(nproc) cores${DB_CORES:+ beside $DB_CORES for each database}"
if [ "$KIND" = postgres ] || [ "$KIND" = postgres-scale ] || [ "$KIND" = postgres-standby ]; then
  PG_BIN="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
  [ -x "$PG_BIN/postgres" ] || { echo "no PostgreSQL (/usr/lib/postgresql/*/bin): ./dev setup installs it" >&2; exit 1; }
  PG_DIR="$(mktemp -d /tmp/quellor-load-pg.XXXXXX)"
  as_pg=()
  if [ "$(id -u)" = 0 ]; then chown nobody:nogroup "$PG_DIR"; as_pg=(setpriv --reuid=nobody --regid=nogroup --clear-groups --); fi
  "${as_pg[@]}" "$PG_BIN/initdb" -D "$PG_DIR/data" -A trust -U quellor -E UTF8 --locale=C >/dev/null
  PG_PORT="$(free_port)"
  "${PIN_PRIMARY[@]}" "${as_pg[@]}" "$PG_BIN/postgres" -D "$PG_DIR/data" -p "$PG_PORT" -k "$PG_DIR" -c listen_addresses=127.0.0.1 \
    -c max_connections=200 -c shared_buffers=256MB > "$WORK/postgres.log" 2>&1 &
  PG_PID=$!
  for _ in $(seq 500); do "$PG_BIN/pg_isready" -q -h 127.0.0.1 -p "$PG_PORT" && break; sleep 0.02; done
  "$PG_BIN/psql" -q -h 127.0.0.1 -p "$PG_PORT" -U quellor -d postgres -c "CREATE DATABASE quellor"
  DB="postgres://quellor@127.0.0.1:$PG_PORT/quellor"
  if [ "$KIND" = postgres-scale ]; then
    echo "== seeding 1000000 players, 200000 sessions"
    "${COMPARE_BUILD:-$BUILD}/bench/quellor_seed_players" "$DB" 1000000 200000 "$WORK/sessions"
    # As autovacuum leaves a table after a bulk load: counted along the index alone.
    "$PG_BIN/psql" -q -h 127.0.0.1 -p "$PG_PORT" -U quellor -d quellor -c "VACUUM ANALYZE"
  fi
  start_processes() {  # four servers of build $1 on the database, more server args...
    local build="$1"
    shift
    PORTS=""
    ADMIN_PORTS=""
    SERVER_PIDS=""
    SERVER_BIN="$build/server/quellor-server"
    for i in 1 2 3 4; do
      # shellcheck disable=SC2086  # PG_SERVER_ARGS: several words
      start_server --db "$DB" ${PG_SERVER_ARGS:-} "$@"
      PORTS="$PORTS${PORTS:+,}$PORT"
      ADMIN_PORTS="$ADMIN_PORTS $(sed -n "s/^operators' endpoints on port \([0-9]*\).*/\1/p" "$WORK/server.out")"
      SERVER_PIDS="$SERVER_PIDS $SERVER_PID"
      SERVER_PID=""
      mv "$WORK/server.out" "$WORK/server-$i.out"
    done
    echo "four quellor-server processes of $build on 127.0.0.1 ports $PORTS, one PostgreSQL database"
    echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
    export QUELLOR_LOAD_PORTS="$PORTS"
  }
  stop_processes() {
    for pid in $SERVER_PIDS; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
    SERVER_PIDS=""
    unset QUELLOR_LOAD_PORTS
  }
  if [ "$KIND" = postgres-standby ]; then
    "${as_pg[@]}" "$PG_BIN/pg_basebackup" -h 127.0.0.1 -p "$PG_PORT" -U quellor -D "$PG_DIR/standby" -R -X stream --checkpoint=fast
    STANDBY_PORT="$(free_port)"
    "${PIN_STANDBY[@]}" "${as_pg[@]}" "$PG_BIN/postgres" -D "$PG_DIR/standby" -p "$STANDBY_PORT" -k "$PG_DIR" \
      -c listen_addresses=127.0.0.1 -c max_connections=200 -c shared_buffers=256MB > "$WORK/standby.log" 2>&1 &
    STANDBY_PID=$!
    for _ in $(seq 500); do "$PG_BIN/pg_isready" -q -h 127.0.0.1 -p "$STANDBY_PORT" && break; sleep 0.02; done
    STANDBY="postgres://quellor@127.0.0.1:$STANDBY_PORT/quellor"
    alone() {
      start_processes "$BUILD"
      [ -f "$WORK/sessions" ] || "$BUILD/bench/quellor_load_setup" "$PORT" 256 "$WORK/sessions" "$WORK/records"
      run "title data, 4 processes, primary alone" -s "$ROOT/bench/server/load.lua" "$URL" -- title "$WORK/sessions"
      run "ranking row, 4 processes, primary alone" -s "$ROOT/bench/server/load.lua" "$URL" -- rank "$WORK/sessions"
      stop_processes
    }
    with_standby() {
      start_processes "$BUILD" --db-replica "$STANDBY"
      [ -f "$WORK/sessions" ] || "$BUILD/bench/quellor_load_setup" "$PORT" 256 "$WORK/sessions" "$WORK/records"
      sleep 1  # the first probes
      run "title data, 4 processes, primary + standby" -s "$ROOT/bench/server/load.lua" "$URL" -- title "$WORK/sessions"
      run "ranking row, 4 processes, primary + standby" -s "$ROOT/bench/server/load.lua" "$URL" -- rank "$WORK/sessions"
      echo "== title data and ranking rows read, by the database that answered (the four processes' /metrics)"
      for port in $ADMIN_PORTS; do curl -s "http://127.0.0.1:$port/metrics"; done | \
        awk '/^quellor_replica_reads_total/ { split($1, k, "\""); n[k[2]] += $2 } END { for (d in n) print d, n[d] }'
      stop_processes
    }
    # Alternated, the first of each round in turn (ROUNDS=N in the environment, 2 by
    # default), so that a machine whose load changes meanwhile weighs on both alike.
    for round in $(seq "${ROUNDS:-2}"); do
      echo "== round $round"
      run "nginx, 100-byte file" "http://127.0.0.1:$NGINX_PORT/file"
      if [ $((round % 2)) = 1 ]; then alone; with_standby; else with_standby; alone; fi
    done
    kill -INT "$STANDBY_PID" 2>/dev/null && wait "$STANDBY_PID" 2>/dev/null || true
    exit 0
  fi
  if [ "$KIND" = postgres-scale ]; then
    for server in ${COMPARE_BUILD:-} "$BUILD"; do
      echo "== a position and a ranking row at 1000000 players, in process (bench_server of $server)"
      QUELLOR_RANK_DB="$DB" "$server/bench/bench_server" --benchmark_filter='BM_Rank' 2>&1 | grep -E '^BM_'
      start_processes "$server"
      run "title data, 1000000 players, 4 processes" -s "$ROOT/bench/server/load.lua" "$URL" -- title "$WORK/sessions"
      run "ranking row, 1000000 players, 4 processes" -s "$ROOT/bench/server/load.lua" "$URL" -- rank "$WORK/sessions" 1000000
      stop_processes
    done
    exit 0
  fi
  run "nginx, 100-byte file" "http://127.0.0.1:$NGINX_PORT/file"
  for server in ${COMPARE_BUILD:-} "$BUILD"; do
    start_processes "$server"
    [ -f "$WORK/sessions" ] || "$BUILD/bench/quellor_load_setup" "$PORT" 256 "$WORK/sessions" "$WORK/records"
    run "title data, 4 processes" -s "$ROOT/bench/server/load.lua" "$URL" -- title "$WORK/sessions"
    run "ranking row, 4 processes" -s "$ROOT/bench/server/load.lua" "$URL" -- rank "$WORK/sessions"
    run "play + submit, 4 processes" -s "$ROOT/bench/server/load.lua" "$URL" -- play "$WORK/sessions" "$WORK/records"
    stop_processes
  done
  # One process on SQLite beside them, in the same run.
  SERVER_BIN="$BUILD/server/quellor-server"
  start_server --data-dir "$WORK/data"
  "$BUILD/bench/quellor_load_setup" "$PORT" 256 "$WORK/sqlite-sessions" "$WORK/sqlite-records"
  echo "one quellor-server process on SQLite, 127.0.0.1:$PORT"
  run "title data, 1 process on SQLite" -s "$ROOT/bench/server/load.lua" "$URL" -- title "$WORK/sqlite-sessions"
  run "ranking row, 1 process on SQLite" -s "$ROOT/bench/server/load.lua" "$URL" -- rank "$WORK/sqlite-sessions"
  exit 0
fi
if [ "$KIND" = scale ]; then
  resident() { echo "resident memory $1: $(awk '/^VmRSS/ {print int($2 / 1024) " MB"}' "/proc/$SERVER_PID/status")"; }
  for players in ${SCALE_PLAYERS:-1000 10000 100000 1000000}; do
    sessions=$(( players < 200000 ? players : 200000 ))
    echo "== seeding $players players, $sessions sessions"
    rm -f "$WORK/scale.sqlite"*
    "$BUILD/bench/quellor_seed_players" "$WORK/scale.sqlite" "$players" "$sessions" "$WORK/sessions"
    for server in "$BUILD" ${COMPARE_BUILD:-}; do
      [ -n "${COMPARE_BUILD:-}" ] && echo "== the server of $server"
      SERVER_BIN="$server/server/quellor-server"
      # shellcheck disable=SC2086  # SERVER_ARGS: several words
      start_server --db "sqlite:$WORK/scale.sqlite" ${SERVER_ARGS:-}
      sleep 3
      resident idle
      echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
      run "title data, $players players" -s "$ROOT/bench/server/load.lua" "$URL" -- title "$WORK/sessions"
      run "ranking row, $players players" -s "$ROOT/bench/server/load.lua" "$URL" -- rank "$WORK/sessions" "$players"
      resident "after the runs"
      stop_server
    done
  done
  exit 0
fi

start_server --data-dir "$WORK/data"
"$BUILD/bench/quellor_load_setup" "$PORT" 256 "$WORK/sessions" "$WORK/records"
echo "quellor-server $URL and nginx 127.0.0.1:$NGINX_PORT"
run "nginx, 100-byte file" "http://127.0.0.1:$NGINX_PORT/file"
run "title data" -s "$ROOT/bench/server/load.lua" "$URL" -- title "$WORK/sessions"
run "ranking row" -s "$ROOT/bench/server/load.lua" "$URL" -- rank "$WORK/sessions"
run "play + submit" -s "$ROOT/bench/server/load.lua" "$URL" -- play "$WORK/sessions" "$WORK/records"
# Reads beside writers: 8 connections of play + submit for the whole run.
wrk -t1 -c8 -d"$((SECONDS_EACH + 2))s" --latency -s "$ROOT/bench/server/load.lua" "$URL" -- play "$WORK/sessions" "$WORK/records" \
  > "$WORK/mixed-writes.txt" &
WRITERS=$!
sleep 1
run "title data beside 8 writing connections" -s "$ROOT/bench/server/load.lua" "$URL" -- title "$WORK/sessions"
wait "$WRITERS"
echo "== the 8 writing connections"
grep -E 'Requests/sec|Latency|99%|Non-2xx|Socket errors|requests in' "$WORK/mixed-writes.txt"
