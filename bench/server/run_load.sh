#!/usr/bin/env bash
# Load test of quellor-server against nginx serving a 100-byte file, in one run, with
# the same worker count: wrk at 64 connections for 30 s on the title data, a ranking
# row, play + submit, and title data beside 8 connections of play + submit (mixed).
# Run by hand: bench/server/run_load.sh [seconds] [workers]
# bench/server/run_load.sh [seconds] [workers] scale: title data and ranking rows on
# seeded databases of 1 000 and 1 000 000 players (sessions for up to 200 000 of them),
# and how long the server takes to start on each (CACHE_SIZE=N in the environment:
# the server's --cache-size). Everything on 127.0.0.1.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SECONDS_EACH="${1:-30}"
WORKERS="${2:-4}"
KIND="${3:-standard}"
CONNECTIONS=64
BUILD="$ROOT/build/release"

(cd "$ROOT" && ./dev setup load && ./dev build release >/dev/null)  # wrk, nginx: only for this script
WORK="$(mktemp -d)"
cleanup() {
  [ -n "${SERVER_PID:-}" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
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

start_server() {  # extra server args...; sets URL and SERVER_PID, prints the start time
  local t0 t1
  t0="$(date +%s.%N)"
  "$BUILD/server/quellor-server" --listen 127.0.0.1:0 --threads "$WORKERS" --new-accounts-per-hour 0 "$@" \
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

echo "$WORKERS workers, $CONNECTIONS connections, ${SECONDS_EACH}s each, $(nproc) cores"
if [ "$KIND" = scale ]; then
  for players in 1000 1000000; do
    sessions=$(( players < 200000 ? players : 200000 ))
    echo "== seeding $players players, $sessions sessions"
    rm -f "$WORK/scale.sqlite"*
    "$BUILD/bench/quellor_seed_players" "$WORK/scale.sqlite" "$players" "$sessions" "$WORK/sessions"
    start_server --db "sqlite:$WORK/scale.sqlite" ${CACHE_SIZE:+--cache-size "$CACHE_SIZE"}
    run "title data, $players players" -s "$ROOT/bench/server/load.lua" "$URL" -- title "$WORK/sessions"
    run "ranking row, $players players" -s "$ROOT/bench/server/load.lua" "$URL" -- rank "$WORK/sessions" "$players"
    stop_server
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
