#!/usr/bin/env bash
# Installs the Debian packages the tree builds and tests with.
# Safe to run again: when everything is present it returns at once without touching apt.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkgconf ccache
  libxml2-dev
  libftdi1-dev libbluetooth-dev
  nlohmann-json3-dev libcli11-dev
  libmosquitto-dev mosquitto mosquitto-clients openssl
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qtbase5-dev qtconnectivity5-dev libqt5charts5-dev
  dbus xvfb x11-apps imagemagick
  python3-dev pybind11-dev python3-numpy python3-pytest python3-matplotlib
  clang
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
