#!/usr/bin/env bash
# One -pipe process per core over a folder, the path list split evenly, against hashdeep -c md5,sha1 -r (all cores).
#
# usage: benchmarks/all_cores.sh [BINSIFT [DIR [ROUNDS]]]
#   DIR      a folder of PE files (default: the 64-bit Windows DLLs of Debian's wine, installed when missing)
#   ROUNDS   timed rounds of each command; the fastest counts (default 5)
set -euo pipefail
. "$(dirname "$0")/bench_lib.sh"

exe=$(find_binsift "${1:-}")
dir=${2:-$(wine_dlls)}
rounds=${3:-5}
need_gnu_time
command -v hashdeep >/dev/null || { echo "hashdeep is needed (Debian package hashdeep)" >&2; exit 1; }

bench_work=$(mktemp -d)
trap 'rm -rf "$bench_work"' EXIT
cores=$(nproc)
find "$dir" -type f | sort > "$bench_work/paths"
split -n "l/$cores" "$bench_work/paths" "$bench_work/part."
xargs -d '\n' cat < "$bench_work/paths" > /dev/null
echo "corpus: $dir, $(wc -l < "$bench_work/paths") files, split into $cores lists"
machine_line

run_parts() {
  for p in "$bench_work"/part.??; do
    "$exe" -pipe -csv -md5 -sha1 -anomalies -quiet -out "$p.csv" < "$p" 2>/dev/null &
  done
  wait
}
export -f run_parts
export exe bench_work

t_parts=$(best_of bash -c run_parts)
t_hashdeep=$(best_of hashdeep -c md5,sha1 -r "$dir")
rows=$(awk '/^binsift ver: / { rows = 0; next } rows { print; next } /^compiled/ { rows = 1; if (!header++) print }' \
  "$bench_work"/part.??.csv | tail -n +2 | wc -l)

echo "binsift, $cores -pipe processes (-md5 -sha1 -anomalies -csv): ${t_parts}s, $rows rows; hashdeep -c md5,sha1 -r: ${t_hashdeep}s"
echo "ratio binsift per-core processes / hashdeep: $(ratio "$t_parts" "$t_hashdeep") (target <= 0.6)"
