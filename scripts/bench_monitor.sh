#!/usr/bin/env bash
# Speed of the RS232 monitor: download runs in tmux with its monitor open on a
# pseudo-terminal whose other end streams numbered text lines at 115200 baud
# (11520 bytes/s) for SECONDS per data format. Reports, per format, the bytes
# the line could not deliver (lost at the line), the bytes the program did not
# read (from /proc/<pid>/io), whether the last line sent is on the screen
# (Normal format), and the program's CPU use; then the CPU use of the open
# monitor with a quiet line.
#
#   scripts/bench_monitor.sh [build-dir]      (default: build)
#   SECONDS_PER_RUN=30 IDLE_SECONDS=30 scripts/bench_monitor.sh build-monitor
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/$build/bin"
run_seconds=${SECONDS_PER_RUN:-30}
idle_seconds=${IDLE_SECONDS:-30}
rate=11520
cmake --build "$root/$build" --target download monitor_bench_feeder >/dev/null
tick=$(getconf CLK_TCK)

work=$(mktemp -d /tmp/bench-monitor.XXXXXX)
sock="bench-monitor-$$"
feeder_pid=""
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  [ -n "$feeder_pid" ] && kill "$feeder_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
read_bytes() { awk '/^rchar:/ {print $2}' "/proc/$1/io"; }
wait_screen() {   # text, tries of 0.1 s
  for _ in $(seq "${2:-100}"); do
    tmux -L "$sock" capture-pane -p -t bench | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "timed out waiting for \"$1\"" >&2
  tmux -L "$sock" capture-pane -p -t bench >&2
  return 1
}

# One run: data format status word, stream seconds, hold seconds.
run() {
  local status=$1 seconds=$2 hold=$3 dir="$work/run$1-$2"
  mkdir -p "$dir"
  cp "$bin/download" "$dir/download"
  # port, baud, parity, data bits, stop bits, monitor status, screen, family, protocol, dir
  printf '0\n115200\nN\n8\n1\n%s\n0\n0\n0\n\n' "$status" >"$dir/DOWNLOAD.SET"
  "$bin/monitor_bench_feeder" "$dir/ttyBENCH" "$seconds" "$rate" "$hold" >"$dir/feeder.out" &
  feeder_pid=$!
  for _ in $(seq 50); do [ -e "$dir/ttyBENCH" ] && break; sleep 0.1; done
  tmux -L "$sock" new-session -d -s bench -x 80 -y 25 "cd '$dir' && COM1='$dir/ttyBENCH' exec ./download"
  wait_screen "Device: Bar Code Reader"
  tmux -L "$sock" send-keys -t bench M-F4
  wait_screen "RS232 data"
  sleep 0.5
  local pid
  pid=$(tmux -L "$sock" display-message -p -t bench '#{pane_pid}')
  local cpu0 io0 t0 cpu1 io1 t1
  cpu0=$(cpu_ticks "$pid"); io0=$(read_bytes "$pid"); t0=$(date +%s.%N)
  touch "$dir/ttyBENCH.go"
  # CPU over the stream (or the quiet time) only; the bytes read also over
  # the hold after it, so a program that lags behind can still catch up.
  sleep "$((seconds > 0 ? seconds : hold))"
  cpu1=$(cpu_ticks "$pid"); t1=$(date +%s.%N)
  wait "$feeder_pid"
  feeder_pid=""
  io1=$(read_bytes "$pid")
  local screen
  screen=$(tmux -L "$sock" capture-pane -p -t bench)
  tmux -L "$sock" send-keys -t bench M-x
  wait_screen "Device: Bar Code Reader"
  tmux -L "$sock" kill-server
  local written lost last
  written=$(sed -n 's/.*written=\([0-9]*\).*/\1/p' "$dir/feeder.out")
  lost=$(sed -n 's/.*lost=\([0-9]*\).*/\1/p' "$dir/feeder.out")
  last=$(sed -n 's/.*last=\(L[0-9]*\).*/\1/p' "$dir/feeder.out")
  local read=$((io1 - io0))
  local unread=$((written > read ? written - read : 0))
  local cpu
  cpu=$(awk -v a="$cpu0" -v b="$cpu1" -v t0="$t0" -v t1="$t1" -v hz="$tick" \
        'BEGIN { printf "%.1f", (b - a) / hz / (t1 - t0) * 100 }')
  local shown="-"
  if [ "$status" = 0 ] && [ "$seconds" != 0 ]; then
    if grep -qF "$last" <<<"$screen"; then shown="yes"; else shown="no"; fi
  fi
  printf '%-12s %8s s %10s %10s %12s %10s %8s %%\n' "$4" "$seconds" "$written" "$lost" "$unread" "$shown" "$cpu"
}

printf '%-12s %10s %10s %10s %12s %10s %10s\n' "format" "stream" "sent" "lost(line)" "unread(prog)" "last shown" "CPU"
run 0 "$run_seconds" 2 "Normal"
run 2 "$run_seconds" 2 "Hexadecimal"
run 6 "$run_seconds" 2 "ASCII"
run 0 0 "$idle_seconds" "idle"
