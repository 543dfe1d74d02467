#!/usr/bin/env bash
# Shared set-up of ./run and ./test: installs what is missing, builds,
# and creates the company and sample databases beside the program.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KIVUNA_BUILD_DIR:-$ROOT/build}"
# The compiler cache sees paths relative to the checkout, so another clone of
# the project (CI's, a second work tree) reuses what an earlier build compiled.
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true

PACKAGES=(
  build-essential cmake ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-charts-dev qt6-svg-dev qt6-qpa-plugins
  libqt6sql6-ibase libgl-dev libqt6opengl6-dev zlib1g-dev qt6-translations-l10n qt6-multimedia-dev
  firebird3.0-server-core firebird3.0-utils libfbclient2 firebird-dev firebird3.0-server
  libxlsxwriter-dev libminizip-dev libglib2.0-dev desktop-file-utils fonts-noto-cjk xvfb xauth unzip poppler-utils locales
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
  # Installing the server package must not start a service: while it
  # installs, the start of services is refused.
  local policy=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod 755 /usr/sbin/policy-rc.d
    policy=made
  fi
  local rc=0
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" || rc=$?
  if [ -n "$policy" ]; then $SUDO rm -f /usr/sbin/policy-rc.d; fi
  return $rc
}

# The system's Firebird service stays off and is not enabled: a database on
# this machine is opened by the program itself, and the tests start a server
# of their own on the loopback address (tools/fbserver.sh).
system_server_off() {
  local SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  local unit=firebird3.0.service
  if [ -d /run/systemd/system ] && command -v systemctl >/dev/null; then
    if systemctl is-enabled --quiet "$unit" 2>/dev/null || systemctl is-active --quiet "$unit" 2>/dev/null; then
      $SUDO systemctl disable --now "$unit" >/dev/null 2>&1 || true
    fi
  elif [ -e "/etc/systemd/system/multi-user.target.wants/$unit" ] || ls /etc/rc[2-5].d/S*firebird3.0 >/dev/null 2>&1; then
    $SUDO deb-systemd-helper disable "$unit" >/dev/null 2>&1 || true
    $SUDO update-rc.d firebird3.0 disable >/dev/null 2>&1 || true
  fi
  if pgrep -u firebird -x firebird >/dev/null 2>&1 && [ -x /etc/init.d/firebird3.0 ]; then
    $SUDO /etc/init.d/firebird3.0 stop >/dev/null 2>&1 || true
  fi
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
system_server_off
build
make_databases
