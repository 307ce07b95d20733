#!/usr/bin/env bash
# Runs every built fuzz target for a bounded time, several at once: run_all.sh BUILD_DIR SECONDS_EACH
set -euo pipefail
build=$1
secs=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
parallel=${FUZZ_JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_one() {
  local exe=$1 name corpus seeds log
  name=$(basename "$exe")
  corpus="$work/$name.corpus"
  log="$work/$name.log"
  mkdir -p "$corpus"
  seeds="$here/seeds/${name%_fuzz}"
  if [ -d "$seeds" ]; then cp -r "$seeds"/. "$corpus"/; fi
  local status=0
  "$exe" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "$corpus" >"$log" 2>&1 ||
    status=$?
  # A sanitizer report fails the run even when the target went on and ended well.
  if [ "$status" = 0 ] && ! grep -qE 'runtime error:|ERROR: [A-Za-z]+Sanitizer|SUMMARY: [A-Za-z]+Sanitizer' "$log"; then
    echo "-- $name: $(grep -E '^Done [0-9]+ runs' "$log" || tail -n 1 "$log")"
  else
    echo "-- $name FAILED (status $status)"
    tail -n 60 "$log"
    return 1
  fi
}

targets=()
for exe in "$build"/fuzz/*_fuzz; do
  [ -x "$exe" ] && targets+=("$exe")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets built"
  exit 1
fi

failed=0
pids=()
for exe in "${targets[@]}"; do
  run_one "$exe" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ "$failed" = 0 ] || { echo "fuzzing found a failure"; exit 1; }
echo "fuzz runs clean (${#targets[@]} targets, ${secs}s each)"
