#!/usr/bin/env bash
# Measures what a cold build of the test preset costs: compiles it from
# nothing, with the compiler cache off, into a folder of its own, and prints
# the total CPU-seconds, the wall time, the peak memory of the largest single
# compile or link, and the costliest units.
#   scripts/build-cost.sh [JOBS] [BUILD_DIR]
# JOBS defaults to the Makefile's default; BUILD_DIR to build/cost (emptied
# first). Run it on an otherwise idle machine: the unit times in .ninja_log are
# wall times and grow with the load.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${1:-$(make -s --no-print-directory print-jobs)}
dir=${2:-build/cost}
top=${TOP:-20}

rm -rf "$dir"
export CCACHE_DISABLE=1
cmake --preset test -B "$dir" >/dev/null

times=$(mktemp)
trap 'rm -f "$times"' EXIT
# GNU time's maximum resident size of the waited-for children is that of the
# largest single child: one compiler or linker run.
/usr/bin/time -o "$times" -f '%e %U %S %M' cmake --build "$dir" -j "$jobs" >"$dir/build-cost.log" 2>&1 || {
  tail -40 "$dir/build-cost.log"
  echo "build-cost: the build failed (its log: $dir/build-cost.log)" >&2
  exit 1
}
read -r wall user sys peak_kb <"$times"

units=$(awk '!/^#/ && $4 ~ /\.o$/' "$dir/.ninja_log" | wc -l)
awk -v wall="$wall" -v user="$user" -v sys="$sys" -v peak="$peak_kb" -v jobs="$jobs" -v units="$units" 'BEGIN {
  cpu = user + sys
  printf "jobs:             %d\n", jobs
  printf "wall time:        %.0f s (%.1f min)\n", wall, wall / 60
  printf "CPU time:         %.0f CPU-s (user %.0f, system %.0f)\n", cpu, user, sys
  printf "objects compiled: %d (mean %.2f CPU-s each, links included)\n", units, (units ? cpu / units : 0)
  printf "at 2 jobs:        about %.0f min of building\n", cpu / 2 / 60
  printf "peak memory of one compile or link: %.2f GB\n", peak / 1024 / 1024
}'
echo "costliest units (wall seconds from .ninja_log, under the build's own load):"
awk '!/^#/ { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$dir/.ninja_log" | sort -rn | head -n "$top"
