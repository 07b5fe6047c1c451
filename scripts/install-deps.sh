#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, only those missing.
# Safe to run again: with everything in place it does nothing.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build ccache pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the program uses
  libsqlite3-0 libsqlite3-dev sqlite3 zlib1g-dev libjpeg62-turbo-dev
  qt6-base-dev qt6-image-formats-plugins libgl-dev
  libcurl4-openssl-dev libzip-dev libtiff-dev
  # metafile elements of custom symbols: EMF bytes to SVG, and SVG painted by Qt
  libemf2svg-dev qt6-svg-dev
  # fonts the program names, or metric-compatible stand-ins
  fonts-open-sans fonts-liberation2 fonts-dejavu-core fontconfig
  # tests only: dBase tables checked against another reader and writer
  gdal-bin python3-gdal
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
