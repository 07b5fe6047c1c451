#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, only those missing.
# Safe to run again: with everything in place it does nothing.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build ccache pkg-config
  # a faster linker: over eighty programs link the whole library (the build falls back to the
  # default linker without it)
  mold
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the program uses
  libsqlite3-0 libsqlite3-dev sqlite3 zlib1g-dev libjpeg62-turbo-dev
  qt6-base-dev qt6-image-formats-plugins libgl-dev
  libcurl4-openssl-dev libzip-dev libtiff-dev
  # the drawing loops' 128-bit lanes on processors without SSE2 (header only; x86-64 builds use
  # the processor's own instructions)
  libsimde-dev
  # animated GIF export of turning rotors (Qt reads GIF but cannot write it)
  libgif-dev
  # the program's wave sounds, played on the default sound device
  libasound2-dev
  # metafile elements of custom symbols: EMF bytes to SVG, and SVG painted by Qt
  libemf2svg-dev qt6-svg-dev
  # benchmarks and the topology tests only: the reference overlay the program's overlays
  # are measured and checked against (never linked into the program)
  libgeos-dev
  # benchmarks only: the projection library the globe and State Plane zones are timed against
  libproj-dev
  # benchmarks only: GDAL's viewshed and DEM processing, which the terrain analyses are
  # measured and checked against in the same process, and the vector readers timed beside
  # GDAL/OGR's C API in the same process (never linked into the program)
  libgdal-dev
  # fonts the program names, or metric-compatible stand-ins
  fonts-open-sans fonts-liberation2 fonts-dejavu-core fontconfig
  # a locale with a decimal comma, for the test run that checks numbers under it
  locales
  # the time-zone database that zone conversions read
  tzdata
  # tests and benchmarks only: archives made and checked by the standard tools
  zip unzip
  # tests only: dBase tables checked against another reader and writer
  gdal-bin python3-gdal
  # tests only: workbooks written by another spreadsheet writer
  python3-openpyxl
  # a virtual display: the end-to-end test's screenshots, and developers looking at the main
  # window as a user sees it
  xvfb xauth
  # scripts/check-under-window-manager.sh only: a small window manager on that display, the
  # pointer and keys driven from outside, and the window properties read back (xprop, xwininfo)
  openbox xdotool x11-utils
)
# clang and libclang-rt-dev (libFuzzer and the sanitizers' runtime) serve the fuzzing only:
# scripts/fuzz.sh installs them when it runs, so the tests' machines do not spend minutes on them.

# Generates the German locale for that run when it is missing; a machine that cannot
# generate it still builds and tests, and the test script says that run is skipped.
ensure_comma_locale() {
  if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then return 0; fi
  command -v localedef >/dev/null 2>&1 || return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else return 0; fi
  fi
  echo "Generating the locale de_DE.UTF-8"
  $sudo localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 2>/dev/null || echo "Could not generate de_DE.UTF-8" >&2
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  ensure_comma_locale
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_comma_locale
