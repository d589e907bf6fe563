#!/usr/bin/env bash
# Fetches the application font "Outfit" (weights 400, 500, 600 and 700 of the
# Latin subset, WOFF2) from the npm registry, pinned to one version and
# checked against known SHA-256 sums, into the dependency folder that
# cmake/app_font.cmake reads (it makes TrueType files of them at build time).
# Runs once: checked copies already there are kept.
set -euo pipefail
# shellcheck source=lib/fetch_pinned_npm.sh
. "$(dirname "$0")/lib/fetch_pinned_npm.sh"

VERSION=5.3.0
TARBALL_URL="https://registry.npmjs.org/@fontsource/outfit/-/outfit-${VERSION}.tgz"
TARBALL_SHA256=1060497f324868b0a2173b6834248d48859faac5664184ec4c15aee0586fad8d

DEPS_DIR="${ZORVAN_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zorvan/deps}"

member() { echo "package/files/outfit-latin-$1-normal.woff2" "$2" "$DEPS_DIR/outfit-${VERSION}-latin-$1.woff2"; }

# shellcheck disable=SC2046
fetch_pinned_npm fetch-app-font "$TARBALL_URL" "$TARBALL_SHA256" "$DEPS_DIR/outfit-${VERSION}-LICENSE" \
  $(member 400 71f028fd2349990b3f8aa643abe767e82e0f596be407ae66f0004ff164121bdb) \
  $(member 500 fc9bff941def6d924a71632bd8a93190528872eae6414844f3c367ff948d92fd) \
  $(member 600 8cfe15c2c6de6ef8efff3eedbd52a383ac9ef23d6c23f6cd9f9b838f5f37dc36) \
  $(member 700 5d5e3734089a74707292ce8a3e186def34cd63e33879f9ac3689a8d8da9d0706)
