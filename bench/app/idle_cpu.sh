#!/usr/bin/env bash
# CPU the game takes while nothing moves: the title screen with the levels window shown
# and no input, measured over SECONDS (default 20) after a settling time, once headless
# (offscreen video) and once in a real window on a virtual X display (Xvfb). Prints the
# share of one core (user + system time of the game process over the wall time), and
# the frames run and drawn, from the game's log. The levels window's badges blink for
# their first 10 s with no input and then stand still: a settling time of 12 s measures
# the game at rest, the default 4 s includes the blinking.
# Run by hand: bench/app/idle_cpu.sh [seconds] [WxH] [settle seconds]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SECONDS_MEASURED="${1:-20}"
WINDOW="${2:-450x800}"
SETTLE="${3:-4}"
GAME="$ROOT/build/release/app/quellor"
[ -x "$GAME" ] || (cd "$ROOT" && ./dev build release >/dev/null)
WORK="$(mktemp -d)"
cleanup() {
  [ -n "${GAME_PID:-}" ] && kill "$GAME_PID" 2>/dev/null && wait "$GAME_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # user + system, in clock ticks

# measure NAME COMMAND...: starts the game, lets it reach the menu, measures, stops it.
measure() {
  local name="$1"; shift
  local log="$WORK/$name.log"
  rm -rf "$WORK/data"
  "$@" --window "$WINDOW" --seconds $((SETTLE + SECONDS_MEASURED + 30)) --data-dir "$WORK/data" \
    --log "$log" >/dev/null 2>&1 &
  GAME_PID=$!
  sleep "$SETTLE"
  local pid
  pid="$(pgrep -P "$GAME_PID" -x quellor || echo "$GAME_PID")"  # under xvfb-run the game is a child
  local t0 w0 t1 w1
  t0="$(ticks "$pid")"; w0="$(date +%s.%N)"
  sleep "$SECONDS_MEASURED"
  t1="$(ticks "$pid")"; w1="$(date +%s.%N)"
  kill "$pid" 2>/dev/null || true  # the game itself, so that it logs its frames as it quits
  wait "$GAME_PID" 2>/dev/null || true
  GAME_PID=""
  local hz; hz="$(getconf CLK_TCK)"
  local frames; frames="$(grep -o 'Frames: .*' "$log" | tail -1 || true)"
  awk -v t="$((t1 - t0))" -v hz="$hz" -v w0="$w0" -v w1="$w1" -v n="$name" -v f="$frames" \
    'BEGIN { printf "%-9s %5.2f %% of a core over %.1f s (%s)\n", n, 100 * t / hz / (w1 - w0), w1 - w0, f }'
}

echo "idle title screen, window $WINDOW, ${SECONDS_MEASURED} s after ${SETTLE} s of start-up"
measure headless "$GAME" --headless
if command -v xvfb-run >/dev/null; then
  measure xvfb xvfb-run -a -s "-screen 0 2560x1440x24" "$GAME"
else
  echo "xvfb: xvfb-run is not installed (./dev setup)"
fi
