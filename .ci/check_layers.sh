#!/usr/bin/env bash
# Fails when a folder under src/ includes a folder on its own floor or above it.
# Usage: check_layers.sh [SRC_DIR]   (default: the src/ folder beside .ci/)
set -u
src=${1:-"$(dirname "$0")/../src"}

# The floors, ground up; a folder may include only folders on lower floors. Keep in step with the README.
floor_of() {
  case "$1" in
    base) echo 0 ;;
    nv) echo 1 ;;
    hash) echo 2 ;;
    host) echo 3 ;;
    uni) echo 4 ;;
    common) echo 5 ;;
    image | wevt | timeline) echo 6 ;;
    dumps) echo 7 ;;
    driver) echo 8 ;;
    *) echo "" ;;
  esac
}

[ -d "$src" ] || { echo "no such folder: $src" >&2; exit 2; }
bad=0
for dir in "$src"/*/; do
  from=$(basename "$dir")
  from_floor=$(floor_of "$from")
  if [ -z "$from_floor" ]; then
    echo "src/$from: folder has no floor; add it to .ci/check_layers.sh and the README" >&2
    bad=1
    continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    to=$(printf '%s\n' "$rest" | sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([A-Za-z0-9_]+)\/.*/\1/')
    [ "$to" = "$from" ] && continue
    to_floor=$(floor_of "$to")
    [ -z "$to_floor" ] && continue
    if [ "$to_floor" -ge "$from_floor" ]; then
      echo "${file#"$src"/}:$line: $from (floor $from_floor) includes $to (floor $to_floor)" >&2
      bad=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]+/' "$dir" --include='*.h' --include='*.cpp' || true)
done
if [ "$bad" -ne 0 ]; then
  echo "folder layering: includes that go up or sideways (see the README's developer section)" >&2
  exit 1
fi
echo "folder layering: every include goes down"
