#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the checks and
# `make run` need. Nothing else is fetched: the fonts are in the checkout
# (app/assets/fonts/).
# Idempotent: only missing packages are installed, and the package lists are
# refreshed only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-websockets-dev qt6-svg-dev qt6-tools-dev-tools
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtqml-workerscript qml6-module-qtquick-templates
  qcoro-qt6-dev
  nlohmann-json3-dev libsimdjson-dev libsqlite3-dev sqlite3 libssl-dev libmpv-dev libqrencode-dev libsdl2-dev libicu-dev
  libxrandr-dev libxcb1-dev libxcb-xkb-dev
  libtsl-ordered-map-dev libxxhash-dev zlib1g-dev libxml2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  ffmpeg xvfb xauth xdotool xclip x11-apps imagemagick zbar-tools
  qml6-module-qtquick-shapes qml6-module-qt5compat-graphicaleffects qml6-module-qtquick-dialogs
  qml6-module-qt-labs-folderlistmodel qml6-module-qtqml qml6-module-qtqml-models
  qt6-shader-baker
  python3-cryptography python3-fonttools python3-brotli python3-websockets faketime
  qtkeychain-qt6-dev gnome-keyring dbus dbus-daemon playerctl
  desktop-file-utils appstream xdg-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
