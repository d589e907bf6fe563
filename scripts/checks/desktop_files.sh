#!/usr/bin/env bash
# The files the desktop reads from an installed Zorvan (packaging/):
#
# 1. the launcher validates with desktop-file-validate and the AppStream entry
#    with `appstreamcli validate --no-net`;
# 2. every PNG icon is the size its folder names;
# 3. zorvan.categories lists exactly the logging categories the sources define
#    with Q_LOGGING_CATEGORY.
set -uo pipefail
cd "$(dirname "$0")/../.."

failed=0
for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "desktop_files: $tool is missing: run scripts/install-deps.sh" >&2
    exit 1
  fi
done

desktop-file-validate packaging/*.desktop || failed=1
appstreamcli validate --no-net --no-color packaging/*.metainfo.xml || failed=1

for png in packaging/icons/*x*/*.png; do
  want="$(basename "$(dirname "$png")")"
  have="$(python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]))' "$png")"
  if [ "$want" != "$have" ]; then
    echo "desktop_files: $png is $have, its folder says $want" >&2
    failed=1
  fi
done

defined="$(grep -rhoE 'Q_LOGGING_CATEGORY\(\s*\w+\s*,\s*"[^"]+"' app runner engine keelson_plugin \
  --include='*.cpp' --include='*.h' | sed -E 's/.*"([^"]+)"$/\1/' | sort -u)"
listed="$(grep -vE '^\s*(#|$)' packaging/zorvan.categories | awk '{ print $1 }' | sort -u)"
if [ "$defined" != "$listed" ]; then
  echo "desktop_files: packaging/zorvan.categories differs from the categories the sources define:" >&2
  diff <(echo "$listed") <(echo "$defined") | sed -n 's/^< /  listed, not defined: /p; s/^> /  defined, not listed: /p' >&2
  failed=1
fi

exit "$failed"
