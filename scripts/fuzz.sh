#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time.
#   scripts/fuzz.sh [seconds-per-target] [name-filter]
# A crashing input is copied to tests/fuzz/regressions/<name>/ so the normal test
# suite replays it from then on; the script then fails.
set -euo pipefail
seconds=${1:-10}
filter=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DFUZZING=ON >/dev/null
shopt -s nullglob
targets=()
for src in "$root"/tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
((${#targets[@]})) || { echo "no fuzz targets"; exit 0; }
cmake --build "$build" --target "${targets[@]}" >/dev/null
status=0
for src in "$root"/tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  short=${name#fuzz_}
  [[ -n "$filter" && "$short" != *"$filter"* ]] && continue
  corpus="$build/corpus/$short"
  mkdir -p "$corpus" "$root/tests/fuzz/regressions/$short"
  seeds=()
  [ -d "$root/tests/fuzz/seeds/$short" ] && seeds+=("$root/tests/fuzz/seeds/$short")
  log="$build/$short.log"
  rm -f "$build/$short-"*   # artifacts of earlier runs are not this run's findings
  if "$build/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/$short-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(grep -o 'Done [0-9]* runs' "$log" | tail -1 || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
    echo "fuzz $short: ok ($runs, $cov)"
  else
    echo "fuzz $short: FAILED, see $log"
    for f in "$build/$short-"*; do [ -f "$f" ] && cp "$f" "$root/tests/fuzz/regressions/$short/"; done
    status=1
  fi
done
exit $status
