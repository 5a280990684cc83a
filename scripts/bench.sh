#!/usr/bin/env bash
# Speed figures of both programs, printed one per line:
#  - download wire-time ratio: a whole BCR download (128 KB image, 38400 baud
#    after the speed change) and an MZN download (32 KB of records, 19200
#    baud) into devsim --pace over a line that also times the program's bytes;
#    measured time / (bytes both ways x 10 bits / baud, bytes from devsim's
#    transcript). Goal below 1.05.
#  - S2 to image: download's ConvS2_ToBin against srec_cat on 1 MB and 8 MB
#    images (medians of RUNS runs; the image is checked against srec_cat's).
#  - krzload's 4820 record list on a 1 MB S2 file in address order against
#    reading that file twice (processor time of both). Goal at most 2.
#  - the RS232 monitor (scripts/bench_monitor.sh), when present.
#
#   scripts/bench.sh [build-dir]        (default: build)
#   RUNS=5 MONITOR_SECONDS=10 scripts/bench.sh build-fault
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/$build/bin"
runs=${RUNS:-5}
cmake --build "$root/$build" --target bench_s2_to_bin bench_record_list bench_download devsim >/dev/null
command -v srec_cat >/dev/null || { echo "bench.sh: srec_cat missing (package srecord)" >&2; exit 1; }

work=$(mktemp -d /tmp/bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
calc() { awk "BEGIN {print $1}"; }

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== download wire-time ratio (measured / wire-time bound; goal < 1.05)"
for spec in "bcr 131072" "mzn 32768"; do
  set -- $spec
  read -r measured bound ratio bytes relay < <("$bin/bench_download" "$1" "$2")
  printf '%s %6d bytes of data: %s s measured, %s s on the wire (%s bytes), ratio %s\n' \
    "$1" "$2" "$measured" "$bound" "$bytes" "$ratio"
done

echo "== S2 to image (median of $runs): ConvS2_ToBin vs srec_cat -binary"
for mb in 1 8; do
  head -c $((mb * 1048576)) /dev/urandom >"$work/in$mb.bin"
  srec_cat "$work/in$mb.bin" -binary -o "$work/in$mb.s2" -motorola -address-length=3 -obs=32
  times=()
  for ((i = 0; i < runs; i++)); do
    t0=$(now)
    srec_cat "$work/in$mb.s2" -o "$work/out$mb.bin" -binary 2>/dev/null
    times+=("$(calc "$(now) - $t0")")
  done
  srec=$(printf '%s\n' "${times[@]}" | median)
  read -r ours size < <("$bin/bench_s2_to_bin" "$work/in$mb.s2" "$runs" "$work/out$mb.bin")
  printf '%d MB (%d bytes, file %d bytes): ConvS2_ToBin %.4f s, srec_cat %.4f s, ratio %.3f\n' \
    "$mb" "$size" "$(stat -c %s "$work/in$mb.s2")" "$ours" "$srec" "$(calc "$ours / $srec")"
done

echo "== krzload record list, 1 MB S2 file in address order (median of $runs; goal: ratio <= 2)"
read -r list twice records < <("$bin/bench_record_list" "$work/in1.s2" "$runs")
printf 'record list %.4f s (%d records), reading the file twice %.4f s, ratio %.2f\n' \
  "$list" "$records" "$twice" "$(calc "$list / $twice")"

if [ -x "$root/scripts/bench_monitor.sh" ]; then
  echo "== RS232 monitor (scripts/bench_monitor.sh)"
  SECONDS_PER_RUN=${MONITOR_SECONDS:-10} IDLE_SECONDS=${MONITOR_SECONDS:-10} "$root/scripts/bench_monitor.sh" "$build"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
