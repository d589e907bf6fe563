#!/usr/bin/env bash
# Bakes every shader source of the app module (app/**/*.frag, *.vert) into the
# .qsb file beside it, which the module ships (Qt's shader tools for CMake are
# not packaged here). Run after editing a shader and commit both files.
set -euo pipefail
cd "$(dirname "$0")/.."
QSB=${QSB:-$(command -v qsb || echo /usr/lib/qt6/bin/qsb)}
find app -name '*.frag' -o -name '*.vert' | while read -r shader; do
  "$QSB" --glsl "100 es,120,150" --hlsl 50 --msl 12 -o "$shader.qsb" "$shader"
  echo "baked $shader.qsb"
done
