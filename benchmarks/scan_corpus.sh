#!/usr/bin/env bash
# One process over a folder with -md5 -sha1 -anomalies against md5sum + sha1sum of the same files; peak memory of the walk.
#
# usage: benchmarks/scan_corpus.sh [BINSIFT [DIR [ROUNDS]]]
#   BINSIFT  the program (default: build/binsift, then any build-*/binsift)
#   DIR      a folder of PE files (default: the 64-bit Windows DLLs of Debian's wine, installed when missing)
#   ROUNDS   timed rounds of each command; the fastest counts (default 5)
set -euo pipefail
. "$(dirname "$0")/bench_lib.sh"

exe=$(find_binsift "${1:-}")
dir=${2:-$(wine_dlls)}
rounds=${3:-5}
[ -d "$dir" ] || { echo "no folder $dir" >&2; exit 1; }
need_gnu_time

bench_work=$(mktemp -d)
trap 'rm -rf "$bench_work"' EXIT

# The walk goes one folder deep; the reference digests read exactly the files the walk sees.
find "$dir" -maxdepth 1 -type f -print0 | sort -z > "$bench_work/files"
count=$(tr -cd '\0' < "$bench_work/files" | wc -c)
bytes=$(xargs -0 cat < "$bench_work/files" | wc -c)   # also brings every file into the page cache
echo "corpus: $dir, $count files, $bytes bytes"
machine_line

t_scan=$(best_of "$exe" -enumdir "$dir" -num_subdirs 0 -md5 -sha1 -anomalies -quiet -out "$bench_work/report.txt")
rss_scan=$(cat "$bench_work/rss")
t_md5=$(best_of sh -c 'xargs -0 md5sum < "$1"' sh "$bench_work/files")
t_sha1=$(best_of sh -c 'xargs -0 sha1sum < "$1"' sh "$bench_work/files")

scanned=$(grep -c '^File selected:' "$bench_work/report.txt" || true)
echo "binsift -md5 -sha1 -anomalies: ${t_scan}s, $scanned reports; md5sum: ${t_md5}s; sha1sum: ${t_sha1}s"
echo "ratio binsift / (md5sum + sha1sum): $(ratio "$t_scan" "$(awk -v a="$t_md5" -v b="$t_sha1" 'BEGIN { print a + b }')") (target <= 0.6)"
echo "peak RSS of the folder walk: $((rss_scan / 1024)) MiB (target: about 15 MiB, below 64 MiB)"
