#!/usr/bin/env bash
# Fetches the icon font the build instances (Material Symbols Rounded, the
# variable "full" file with the FILL, GRAD, opsz and wght axes) from the npm
# registry, pinned to one version and checked against known SHA-256 sums, into
# the dependency folder that cmake/icon_font.cmake reads. Runs once: a checked
# copy already there is kept. A failed download or a sum that differs stops
# with an error, so the build never goes on without the font.
set -euo pipefail
# shellcheck source=lib/fetch_pinned_npm.sh
. "$(dirname "$0")/lib/fetch_pinned_npm.sh"

VERSION=5.3.8
TARBALL_URL="https://registry.npmjs.org/@fontsource-variable/material-symbols-rounded/-/material-symbols-rounded-${VERSION}.tgz"
TARBALL_SHA256=84550ee7916ce1be58fda1b9a7739623abe10adea1b8759feeaa9220d2a39d1a
FONT_MEMBER=package/files/material-symbols-rounded-latin-full-normal.woff2
FONT_SHA256=0865c62d7fda358cd4cdb77792b758afa66fae2c4159fa3fb04a2c1d05700e9e

DEPS_DIR="${ZORVAN_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zorvan/deps}"

fetch_pinned_npm fetch-icon-font "$TARBALL_URL" "$TARBALL_SHA256" \
  "$DEPS_DIR/material-symbols-rounded-${VERSION}-LICENSE" \
  "$FONT_MEMBER" "$FONT_SHA256" "$DEPS_DIR/material-symbols-rounded-${VERSION}-full.woff2"
