#!/usr/bin/env bash
# Style check: every C++ line written or changed since the style was set (the
# commit that added .clang-format) must read as clang-format writes it. Lines
# untouched since then are not checked, so the check depends only on the
# history of the commit being tested, never on which branch was merged last.
#   clang_format.sh          print what differs and fail if anything does
#   clang_format.sh --fix    rewrite those lines in place (make format)
set -euo pipefail
cd "$(dirname "$0")/../.."

binary=clang-format-14
command -v "$binary" >/dev/null || binary=clang-format
if ! command -v "$binary" >/dev/null || ! command -v git-clang-format >/dev/null; then
    echo "clang_format: clang-format is not installed (bash scripts/install-deps.sh)" >&2
    exit 1
fi
if ! git rev-parse --verify -q HEAD >/dev/null; then
    echo "clang_format: not a git checkout with history; nothing to compare against"
    exit 0
fi

# In a shallow clone the oldest commit present stands in for the real one,
# which checks fewer lines but never fails on lines older than the style.
base=$(git log --diff-filter=A --format=%H -- .clang-format | tail -n 1)
base=${base:-HEAD}

extensions=cpp,h,hpp,cc,cxx,hxx
if [ "${1:-}" = "--fix" ]; then
    git clang-format --binary "$binary" --extensions "$extensions" --force "$base" || true
    exit 0
fi

set +e
out=$(git clang-format --binary "$binary" --extensions "$extensions" --diff "$base" 2>&1)
status=$?
set -e
if [ $status -ne 0 ]; then
    echo "$out" >&2
    echo "clang_format: git clang-format failed" >&2
    exit $status
fi
# git-clang-format 14 exits 0 even when it has a diff to show.
if grep -q '^diff --git' <<<"$out"; then
    echo "$out"
    echo "clang_format: the lines above differ from .clang-format's style; 'make format' rewrites them" >&2
    exit 1
fi
echo "clang_format: changed lines follow .clang-format"
