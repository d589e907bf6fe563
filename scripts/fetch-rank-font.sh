#!/usr/bin/env bash
# Fetches the rank numeral font "MPLUSRounded1c" (weight 900 of the Latin
# subset, WOFF2) from the npm registry, pinned to one version and checked
# against known SHA-256 sums, into the dependency folder that
# cmake/app_font.cmake reads (it makes a TrueType file of it at build time).
# Runs once: a checked copy already there is kept.
set -euo pipefail
# shellcheck source=lib/fetch_pinned_npm.sh
. "$(dirname "$0")/lib/fetch_pinned_npm.sh"

VERSION=5.3.0
TARBALL_URL="https://registry.npmjs.org/@fontsource/m-plus-rounded-1c/-/m-plus-rounded-1c-${VERSION}.tgz"
TARBALL_SHA256=cc0c7c9e48e6e71e4b4f9ef1f1e56044b7ac32989232d08a1f076c8ac1fcb1c3

DEPS_DIR="${ZORVAN_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zorvan/deps}"

fetch_pinned_npm fetch-rank-font "$TARBALL_URL" "$TARBALL_SHA256" "$DEPS_DIR/m-plus-rounded-1c-${VERSION}-LICENSE" \
  package/files/m-plus-rounded-1c-latin-900-normal.woff2 \
  54972af07725673874192aa25d246705feb86172ecafc76da157de2d2d8fd727 \
  "$DEPS_DIR/m-plus-rounded-1c-${VERSION}-latin-900.woff2"
