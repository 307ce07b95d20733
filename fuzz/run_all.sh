#!/usr/bin/env bash
# Runs every built fuzz target for a bounded time: run_all.sh BUILD_DIR SECONDS_EACH
set -euo pipefail
build=$1
secs=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
found=0
for exe in "$build"/fuzz/*_fuzz; do
  [ -x "$exe" ] || continue
  found=1
  name=$(basename "$exe")
  corpus=$(mktemp -d)
  seeds="$here/seeds/${name%_fuzz}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "-- $name (${secs}s)"
  log=$(mktemp)
  if ! "$exe" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz target $name failed"
    exit 1
  fi
  grep -E '^Done [0-9]+ runs' "$log" || tail -n 1 "$log"
  rm -rf "$corpus" "$log"
done
[ "$found" = 1 ] || echo "no fuzz targets built"
