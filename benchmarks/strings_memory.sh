#!/usr/bin/env bash
# Peak memory of -csv -strings over an executable carrying 16 MiB of short text lines.
#
# usage: benchmarks/strings_memory.sh [BINSIFT]
set -euo pipefail
. "$(dirname "$0")/bench_lib.sh"

exe=$(find_binsift "${1:-}")
rounds=1
need_gnu_time
bench_work=$(mktemp -d)
trap 'rm -rf "$bench_work"' EXIT

# A small real executable with 16 MiB of short lines of text after it.
fixture="$bench_root/tests/fixtures/hello64.exe"
{ cat "$fixture"; (set +o pipefail; yes 'alpha beta gamma' | head -c $((16 * 1024 * 1024))); } > "$bench_work/text.exe"
machine_line

t=$(best_of "$exe" "$bench_work/text.exe" -csv -strings 4 -quiet -out "$bench_work/rows.csv")
rss=$(cat "$bench_work/rss")
echo "-csv -strings over 16 MiB of text lines: ${t}s, $(wc -l < "$bench_work/rows.csv") lines, $(stat -c %s "$bench_work/rows.csv") bytes written"
echo "peak RSS: $((rss / 1024)) MiB (target < 64 MiB)"
