#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each one. Usage: scripts/fuzz.sh [seconds per target, default 60].
# The corpus grows under build/fuzz/corpus; crashing inputs land in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-3}" --target codec_fuzz

corpus=build/fuzz/corpus/codec
artifacts=build/fuzz/artifacts/
mkdir -p "$corpus" "$artifacts"
# A few valid messages to start from: first byte 0 = message, 1 = method call, 2 = reply.
seed() { printf "$2" >"$corpus/seed-$1"; }
seed int32 '\x00\x03\x05\x00\x00\x00'
seed double-in-list '\x00\x0c\x01\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf0\x3f'
seed event-map '\x00\x0d\x02\x07\x04type\x07\x05event\x07\x04name\x07\x0bfile-loaded'
seed typed-lists '\x00\x0c\x02\x09\x01\x00\x00\x01\x00\x00\x00\x0b\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf0\x3f'
seed call '\x01\x07\x07command\x0d\x01\x07\x04args\x0c\x02\x07\x08loadfile\x07\x01x'
seed success '\x02\x00\x01'
seed error '\x02\x01\x07\x0fNOT_INITIALIZED\x07\x16Player not initialized\x00'

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
build/fuzz/bin/codec_fuzz -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus"
