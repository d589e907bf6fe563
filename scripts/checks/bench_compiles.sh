#!/usr/bin/env bash
# Every benchmark's sources compile against the current interfaces. The test
# build holds the benchmark programs outside its default targets; this builds
# their object files only (nothing is linked or run), so the check costs the
# benchmarks' own files once and what changed after that.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset test >/dev/null
objects=$(ninja -C build/test -t targets all | sed -n 's#^\(bench/CMakeFiles/[^:]*\.o\): .*#\1#p')
if [ -z "$objects" ]; then
  echo "bench_compiles: the test build lists no benchmark objects" >&2
  exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# shellcheck disable=SC2086
if ! ninja -C build/test -j "${JOBS:-$(nproc)}" $objects >"$log" 2>&1; then
  # The compiler's errors, or the lines after a step that failed otherwise
  # (an archiver or a full disk says why on the next line).
  grep -E -A2 "error|FAILED" "$log" | cut -c1-400 | head -n 60
  echo "bench_compiles: a benchmark does not compile" >&2
  exit 1
fi
echo "bench_compiles: $(wc -w <<<"$objects") benchmark objects compile"
