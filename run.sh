#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the bundled sample data.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
./scripts/install-deps.sh
./scripts/build.sh
# the sample terrain database, made once (a few seconds) when it is missing
[ -f build/sample/GBterrain.terDb ] || ./build/make_sample_terrain build/sample/GBterrain.terDb
# the sample water database over that terrain, made once when it is missing
[ -f build/sample/GBwater.db ] || ./build/make_sample_water build/sample/GBwater.db build/sample/GBterrain.terDb
# the sample yield tables and tree pictures, "species.db" of the program folder
[ -f build/species.db ] || ./build/make_sample_species build/species.db
exec ./build/silvanta3 "$@"
