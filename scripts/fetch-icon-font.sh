#!/usr/bin/env bash
# Fetches the icon font the build instances (Material Symbols Rounded, the
# variable "full" file with the FILL, GRAD, opsz and wght axes) from the npm
# registry, pinned to one version and checked against known SHA-256 sums, into
# the dependency folder that cmake/icon_font.cmake reads. Runs once: a checked
# copy already there is kept. A failed download or a sum that differs stops
# with an error, so the build never goes on without the font.
set -euo pipefail

VERSION=5.3.8
TARBALL_URL="https://registry.npmjs.org/@fontsource-variable/material-symbols-rounded/-/material-symbols-rounded-${VERSION}.tgz"
TARBALL_SHA256=84550ee7916ce1be58fda1b9a7739623abe10adea1b8759feeaa9220d2a39d1a
FONT_MEMBER=package/files/material-symbols-rounded-latin-full-normal.woff2
FONT_SHA256=0865c62d7fda358cd4cdb77792b758afa66fae2c4159fa3fb04a2c1d05700e9e

DEPS_DIR="${ZORVAN_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zorvan/deps}"
FONT="$DEPS_DIR/material-symbols-rounded-${VERSION}-full.woff2"
LICENSE_FILE="$DEPS_DIR/material-symbols-rounded-${VERSION}-LICENSE"

sum_of() { sha256sum "$1" | cut -d' ' -f1; }

if [ -f "$FONT" ] && [ -f "$LICENSE_FILE" ] && [ "$(sum_of "$FONT")" = "$FONT_SHA256" ]; then
  exit 0
fi

mkdir -p "$DEPS_DIR"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "fetch-icon-font: downloading Material Symbols Rounded $VERSION"
if ! curl --fail --silent --show-error --location --proto '=https' --retry 3 \
    --output "$work/font.tgz" "$TARBALL_URL"; then
  echo "fetch-icon-font: could not download $TARBALL_URL" >&2
  exit 1
fi
if [ "$(sum_of "$work/font.tgz")" != "$TARBALL_SHA256" ]; then
  echo "fetch-icon-font: $TARBALL_URL does not have the pinned SHA-256 $TARBALL_SHA256" >&2
  exit 1
fi
tar -xzf "$work/font.tgz" -C "$work" "$FONT_MEMBER" package/LICENSE
if [ "$(sum_of "$work/$FONT_MEMBER")" != "$FONT_SHA256" ]; then
  echo "fetch-icon-font: $FONT_MEMBER does not have the pinned SHA-256 $FONT_SHA256" >&2
  exit 1
fi
install -m 0644 "$work/package/LICENSE" "$LICENSE_FILE"
install -m 0644 "$work/$FONT_MEMBER" "$FONT.partial"
mv -f "$FONT.partial" "$FONT"
echo "fetch-icon-font: $FONT"
