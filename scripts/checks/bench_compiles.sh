#!/usr/bin/env bash
# Every benchmark's sources compile against the current interfaces. The test
# build holds the benchmark programs outside its default targets; this makes
# what their compiling needs (generated headers, moc output) and then checks
# each benchmark source with its own compile command, -fsyntax-only: the
# compiler reads, resolves and instantiates everything but emits no code, so
# the check costs under half a compile under the sanitizers and no objects.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/test
cmake --preset test >/dev/null
prepare=$(ninja -C "$build" -t targets all | sed -n 's#^\(cmake_object_order_depends_target_bench_[A-Za-z0-9_]*\): .*#\1#p')
if [ -z "$prepare" ]; then
  echo "bench_compiles: the test build lists no benchmark programs" >&2
  exit 1
fi
log=$(mktemp)
commands=$(mktemp)
trap 'rm -f "$log" "$commands"' EXIT
# shellcheck disable=SC2086
if ! ninja -C "$build" -j "${JOBS:-$(nproc)}" $prepare >"$log" 2>&1; then
  grep -E -A2 "error|FAILED" "$log" | cut -c1-400 | head -n 60
  echo "bench_compiles: what the benchmarks need could not be made" >&2
  exit 1
fi
# Each benchmark source's compile command, its output and dependency file
# dropped, as one NUL-terminated shell line.
python3 - "$build/compile_commands.json" "$PWD/bench/" >"$commands" <<'EOF'
import json, re, shlex, sys
entries = json.load(open(sys.argv[1]))
for e in entries:
    if not (e["file"].startswith(sys.argv[2]) and e["file"].endswith(".cpp")):
        continue
    args = shlex.split(e["command"])
    out, skip = [], 0
    for a in args:
        if skip:
            skip -= 1
            continue
        if a in ("-o", "-MT", "-MF"):
            skip = 1
            continue
        if a in ("-MD", "-c"):
            continue
        out.append(a)
    out.insert(1, "-fsyntax-only")
    sys.stdout.write("cd " + shlex.quote(e["directory"]) + " && " + shlex.join(out) + "\0")
EOF
count=$(tr -cd '\0' <"$commands" | wc -c)
if [ "$count" -eq 0 ]; then
  echo "bench_compiles: the test build has no compile command of a benchmark" >&2
  exit 1
fi
if ! xargs -0 -P "${JOBS:-$(nproc)}" -n 1 bash -c <"$commands" >"$log" 2>&1; then
  grep -E -A2 "error" "$log" | cut -c1-400 | head -n 60
  echo "bench_compiles: a benchmark does not compile" >&2
  exit 1
fi
echo "bench_compiles: $count benchmark sources compile"
