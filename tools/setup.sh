#!/usr/bin/env bash
# Shared set-up of ./run and ./test: installs what is missing, builds,
# and creates the company and sample databases beside the program.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KIVUNA_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  build-essential cmake ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-svg-dev qt6-qpa-plugins
  libqt6sql6-ibase libgl-dev libqt6opengl6-dev zlib1g-dev qt6-translations-l10n qt6-multimedia-dev
  firebird3.0-server-core firebird3.0-utils libfbclient2 firebird-dev
  libxlsxwriter-dev fonts-noto-cjk xvfb xauth unzip
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j "$(nproc)"
}

make_databases() {
  mkdir -p "$BUILD/data"
  if [ ! -f "$BUILD/data/DATA.FDB" ]; then
    "$BUILD/kivuna-mkdb" --company "$BUILD/data/DATA.FDB"
  fi
  if [ ! -f "$BUILD/data/SAMPLE.FDB" ]; then
    "$BUILD/kivuna-mkdb" --sample "$BUILD/data/SAMPLE.FDB"
  fi
}

install_missing
build
make_databases
