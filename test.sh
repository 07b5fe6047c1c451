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
. "$here/scripts/private-folders.sh" test

cd build
ctest --output-on-failure -j "$(nproc)" "$@"

# Every test program runs twice side by side, the second time under de_DE.UTF-8 (a decimal
# comma), when that locale is installed: numbers in files must not follow the user's language.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "skipped: the second run of the tests under de_DE.UTF-8 (the locale is not installed)"
fi
