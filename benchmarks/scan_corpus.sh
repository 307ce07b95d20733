#!/usr/bin/env bash
# Times a folder scan (-md5 -sha1 -anomalies) against md5sum + sha1sum over the same files and reports the ratio and peak memory.
#
# usage: benchmarks/scan_corpus.sh [BINSIFT [DIR [ROUNDS]]]
#   BINSIFT  the program (default: build/binsift, then any build-*/binsift next to this script)
#   DIR      a folder of PE files (default: the 64-bit Windows DLLs of Debian's wine, installed when missing)
#   ROUNDS   timed rounds of each command; the fastest counts (default 3)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-}
if [ -z "$exe" ]; then
  for candidate in "$here"/build/binsift "$here"/build-*/binsift; do
    if [ -x "$candidate" ]; then exe=$candidate; break; fi
  done
fi
[ -n "$exe" ] && [ -x "$exe" ] || { echo "binsift not found; build it first or name it as the first argument" >&2; exit 1; }

wine_dir=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
dir=${2:-$wine_dir}
rounds=${3:-3}
if [ ! -d "$dir" ] && [ "$dir" = "$wine_dir" ]; then
  echo "installing Debian's wine for its Windows DLLs" >&2
  if [ "$(id -u)" = 0 ]; then apt-get install -y wine64 >/dev/null; else sudo apt-get install -y wine64 >/dev/null; fi
fi
[ -d "$dir" ] || { echo "no folder $dir" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time (GNU time) is needed for the memory figure" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The walk goes one folder deep; the reference digests read exactly the files the walk sees.
find "$dir" -maxdepth 1 -type f -print0 | sort -z > "$work/files"
count=$(tr -cd '\0' < "$work/files" | wc -c)
bytes=$(xargs -0 cat < "$work/files" | wc -c)   # also brings every file into the page cache
echo "corpus: $dir, $count files, $bytes bytes"

# Wall seconds of the fastest of $rounds runs of a command; the peak resident set of that run in $work/rss.
best_of() {
  local best="" rss=""
  for _ in $(seq "$rounds"); do
    /usr/bin/time -v -o "$work/t" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; return 1; }
    local wall kb
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,p,":"); s=0; for(i=1;i<=n;i++) s=s*60+p[i]; print s}' "$work/t")
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/t")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$wall; rss=$kb; fi
  done
  echo "$rss" > "$work/rss"
  echo "$best"
}

t_scan=$(best_of "$exe" -enumdir "$dir" -num_subdirs 0 -md5 -sha1 -anomalies -quiet -out "$work/report.txt")
rss_scan=$(cat "$work/rss")
t_md5=$(best_of sh -c 'xargs -0 md5sum < "$1"' sh "$work/files")
t_sha1=$(best_of sh -c 'xargs -0 sha1sum < "$1"' sh "$work/files")

scanned=$(grep -c '^File selected:' "$work/report.txt" || true)
ratio=$(awk -v s="$t_scan" -v m="$t_md5" -v h="$t_sha1" 'BEGIN{ if (m+h > 0) printf "%.2f", s/(m+h); else print "n/a" }')
echo "binsift: ${t_scan}s wall, peak RSS $((rss_scan / 1024)) MiB, $scanned reports"
echo "md5sum: ${t_md5}s  sha1sum: ${t_sha1}s"
echo "ratio binsift / (md5sum + sha1sum): $ratio (target <= 1.3); peak RSS target < 64 MiB"
