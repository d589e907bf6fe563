#!/usr/bin/env bash
# Runs one shard of a GoogleTest program for CTest and, when it ends badly,
# closes its output with the cases that failed and the case it stopped in, so a
# crash in a shard of many cases still names its case.
#   run_test_shard.sh SECONDS PROGRAM [ARGS...]
# GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX come from CTest. SECONDS is this
# shard's own time limit, kept below CTest's so that a hung case is stopped
# here and still named.
set -uo pipefail

limit=$1
shift
program=$1
shift
log=$(mktemp "${TMPDIR:-/tmp}/zorvan-shard.XXXXXX")
trap 'rm -f "$log"' EXIT

timeout --kill-after=10 "$limit" "$program" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ]; then
    exit 0
fi

shard="shard $((${GTEST_SHARD_INDEX:-0} + 1)) of ${GTEST_TOTAL_SHARDS:-1}"
echo
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "==== $(basename "$program") $shard was stopped after ${limit} s"
else
    echo "==== $(basename "$program") $shard ended with status $status"
fi
# A case is unfinished when its "[ RUN ]" line has no "[ OK ]", "[ FAILED ]"
# or "[ SKIPPED ]" line after it: the process died inside it.
awk '
    /^\[ RUN      \] / { running = $4; next }
    /^\[  FAILED  \] / { name = $4; sub(/,$/, "", name); if (name == running) { failed[++n] = name; running = "" } next }
    /^\[       OK \] / || /^\[  SKIPPED \] / { if ($4 == running) running = ""; next }
    END {
        for (i = 1; i <= n; ++i) print "==== failed: " failed[i]
        if (running != "") print "==== stopped inside: " running " (crash, abort or time-out; its output is above)"
        else if (n == 0) print "==== every case finished; the program failed after them (a leak report or an error at exit is above)"
    }' "$log"
exit "$status"
