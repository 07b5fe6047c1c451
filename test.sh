#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
./scripts/install-deps.sh
./scripts/build.sh
# each folder of src/ includes only the folders beneath it (see README, "How it fits together")
./scripts/check-layers.sh

# Tests never touch the user's own folders.
scratch="$(mktemp -d -t silvanta-test.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DOCUMENTS_DIR="$scratch/documents" TMPDIR="$scratch/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

cd build
# each test program gets folders of its own below this one (tests/support/own_folders.sh)
export SILVANTA_TEST_SCRATCH="$scratch/programs"
ctest --output-on-failure -j "$(nproc)" "$@"

# Every test program runs twice side by side, the second time under de_DE.UTF-8 (a decimal
# comma), when that locale is installed: numbers in files must not follow the user's language.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "skipped: the second run of the tests under de_DE.UTF-8 (the locale is not installed)"
fi
