#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the bundled sample data.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
./scripts/install-deps.sh
./scripts/build.sh
exec ./build/silvanta3 "$@"
