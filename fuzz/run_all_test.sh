#!/usr/bin/env bash
# Checks that run_all.sh fails when a target reports a sanitizer finding, even one the target survived, and
# passes when every target ends clean. Stand-in targets are small scripts, so no fuzz build is needed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

stub() {  # stub BUILD NAME STATUS TEXT: a target that prints TEXT and exits with STATUS
  mkdir -p "$1/fuzz"
  printf '#!/bin/sh\nprintf "%%s\\n" "%s"\nexit %s\n' "$4" "$3" >"$1/fuzz/$2"
  chmod +x "$1/fuzz/$2"
}

fail=0
expect() {  # expect WANT BUILD: runs run_all.sh over BUILD and checks its status is WANT (pass|fail)
  local out status=0
  out=$(FUZZ_JOBS=2 bash "$here/run_all.sh" "$2" 1 2>&1) || status=$?
  if { [ "$1" = pass ] && [ "$status" != 0 ]; } || { [ "$1" = fail ] && [ "$status" = 0 ]; }; then
    echo "run_all.sh over $(basename "$2") should $1 (status $status):"
    echo "$out"
    fail=1
  fi
}

clean="Done 100 runs in 1 second(s)"
stub "$work/clean" a_fuzz 0 "$clean"
stub "$work/clean" b_fuzz 0 "$clean"
expect pass "$work/clean"

cases=(
  "ub_reported_exit0|0|lib.cpp:12:5: runtime error: left shift of negative value -1"
  "asan_reported_exit0|0|==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6020"
  "leak_summary_exit0|0|SUMMARY: LeakSanitizer: 24 byte(s) leaked in 1 allocation(s)."
  "crash_exit1|1|deadly signal"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name status text <<<"$c"
  stub "$work/$name" a_fuzz 0 "$clean"
  stub "$work/$name" z_fuzz "$status" "$text"
  expect fail "$work/$name"
done
[ "$fail" = 0 ] && echo "run_all.sh refuses every reported finding"
exit "$fail"
