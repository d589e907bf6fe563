#!/usr/bin/env bash
# Fetches one npm package tarball with npm's own client and unpacks it, only
# when the tarball's sha512 is the pinned integrity value (the "integrity" of
# `npm view NAME@VERSION dist`). Nothing is run: no install, no scripts.
#
#   scripts/lib/fetch_pinned_npm.sh NAME VERSION INTEGRITY DEST
#
# DEST must be an empty or missing folder; the package's files land in it
# (the tarball's "package/" prefix removed). npm's cache for the fetch is a
# temporary folder of its own, removed afterwards, so nothing else is kept.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 NAME VERSION INTEGRITY DEST" >&2
  exit 2
fi
name=$1 version=$2 integrity=$3 dest=$4

case "$integrity" in
  sha512-?*) ;;
  *) echo "fetch_pinned_npm: the integrity must be a sha512- value, got '$integrity'" >&2; exit 2 ;;
esac
if [ -e "$dest" ] && [ -n "$(ls -A "$dest")" ]; then
  echo "fetch_pinned_npm: $dest is not empty" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/cache" "$work/pack"

tarball=$(npm pack "$name@$version" --pack-destination "$work/pack" --cache "$work/cache" \
  --ignore-scripts --silent)
tarball="$work/pack/$(basename "$tarball")"
if [ ! -f "$tarball" ]; then
  echo "fetch_pinned_npm: npm pack gave no tarball for $name@$version" >&2
  exit 1
fi

actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
if [ "$actual" != "$integrity" ]; then
  echo "fetch_pinned_npm: $name@$version is not the pinned tarball" >&2
  echo "  pinned $integrity" >&2
  echo "  got    $actual" >&2
  exit 1
fi

mkdir -p "$dest"
# GNU tar skips members with ".." and strips a leading "/"; owners and modes
# of the archive are not kept.
tar -xzf "$tarball" -C "$dest" --strip-components=1 --no-same-owner --no-same-permissions
