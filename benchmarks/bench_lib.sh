#!/usr/bin/env bash
# Shared by the benchmark scripts: finding the program, timing commands, printing ratios.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The program: the first argument when given, else build/binsift, else any build-*/binsift.
find_binsift() {
  local exe=${1:-}
  if [ -z "$exe" ]; then
    for candidate in "$bench_root"/build/binsift "$bench_root"/build-*/binsift; do
      if [ -x "$candidate" ]; then exe=$candidate; break; fi
    done
  fi
  [ -n "$exe" ] && [ -x "$exe" ] || { echo "binsift not found; build it first or name it as the first argument" >&2; return 1; }
  echo "$exe"
}

need_gnu_time() {
  [ -x /usr/bin/time ] || { echo "/usr/bin/time (GNU time) is needed for the memory figures" >&2; exit 1; }
}

# Wall seconds of the fastest of $rounds runs of a command, and the peak resident set (KiB) of the
# largest process of that run in $bench_work/rss. Output goes to /dev/null.
best_of() {
  local best="" rss=""
  for _ in $(seq "$rounds"); do
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$bench_work/t" "$@" >/dev/null 2>"$bench_work/err" || { cat "$bench_work/err" >&2; return 1; }
    end=$(date +%s.%N)
    local wall kb
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    kb=$(tail -n 1 "$bench_work/t")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; rss=$kb; fi
  done
  echo "$rss" > "$bench_work/rss"
  echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

machine_line() {
  echo "machine: $(nproc) cores; other work may share it, so each ratio is measured in one run, fastest of $rounds rounds"
}

# The 64-bit Windows DLLs of Debian's wine, installed when missing.
wine_dlls() {
  local dir=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
  if [ ! -d "$dir" ]; then
    echo "installing Debian's wine for its Windows DLLs" >&2
    if [ "$(id -u)" = 0 ]; then apt-get install -y wine64 >/dev/null; else sudo apt-get install -y wine64 >/dev/null; fi
  fi
  echo "$dir"
}
