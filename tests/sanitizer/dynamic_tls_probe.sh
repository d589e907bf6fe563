#!/usr/bin/env bash
# The leak checker survives a dynamic TLS block placed where it used to misread
# it, still finds a real leak, and takes a block held only in dynamic TLS for
# reachable.
#   dynamic_tls_probe.sh PROBE MODULE
set -uo pipefail
probe=$1
module=$2
export GLIBC_TUNABLES=glibc.rtld.optional_static_tls=0
# The small allocations before the module's block shift it through every
# place in its page that a 16-byte chunk can take.
hazard=0
for skip in $(seq 0 300); do
    out=$("$probe" "$module" "$skip" 2>&1)
    status=$?
    if grep -q 'LeakSanitizer has encountered a fatal error\|Tracer caught' <<<"$out"; then
        echo "skip $skip: the leak checker crashed"
        echo "$out"
        exit 1
    fi
    if [ "$status" -ne 0 ]; then
        echo "skip $skip: the probe ended with status $status"
        echo "$out"
        exit 1
    fi
    grep -q 'page offset 16$' <<<"$out" && hazard=1
done
if [ "$hazard" -ne 1 ]; then
    echo "no run placed the TLS block 16 bytes into a page: the probe no longer reaches the case"
    exit 1
fi
out=$("$probe" "$module" 0 leak 2>&1)
if ! grep -q 'Direct leak of 200 byte(s) in 1 object(s)' <<<"$out" || grep -q 'leak of 100 byte' <<<"$out"; then
    echo "the leak checker reported the wrong leaks:"
    echo "$out"
    exit 1
fi
echo "1 passed, 0 failed"
