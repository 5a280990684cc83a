#!/usr/bin/env bash
# Starts the device simulator as a bar code reader on a pseudo-terminal and runs
# download on it in this terminal, from a scratch program directory.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/$build/bin"
work=$(mktemp -d /tmp/download-demo.XXXXXX)
link="$work/ttyDEVICE"
"$bin/devsim" --kind bcr --link "$link" --transcript "$work/transcript.txt" --flash "$work/flash.bin" >"$work/devsim.log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; echo "Demo files are in $work"' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
cp "$bin/download" "$work/download"
[ -f "$root/samples/demo.s2" ] && cp "$root/samples/demo.s2" "$work/"
cd "$work"
COM1="$link" ./download
