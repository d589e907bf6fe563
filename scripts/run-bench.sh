#!/usr/bin/env bash
# Runs every benchmark program found in the given folder.
set -euo pipefail
dir=${1:?folder with the benchmark programs}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
found=0
for b in "$dir"/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" "${@:2}"
done
[ "$found" = 1 ] || echo "no benchmarks built"
