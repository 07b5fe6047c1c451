#!/usr/bin/env bash
# Configures (once) and builds everything into build/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
# configured each time (a second when nothing changed), so that a tree configured earlier with
# other settings takes these
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
