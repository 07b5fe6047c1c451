#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the bundled sample data, in a
# data folder of its own under build/ so that the user's own folders stay untouched.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
./scripts/install-deps.sh
./scripts/build.sh
mkdir -p build/sample
# the sample terrain database, made once (a few seconds) when it is missing
[ -f build/sample/GBterrain.terDb ] || ./build/make_sample_terrain build/sample/GBterrain.terDb
# the sample water database over that terrain, made once when it is missing
[ -f build/sample/GBwater.db ] || ./build/make_sample_water build/sample/GBwater.db build/sample/GBterrain.terDb
# the sample yield tables and tree pictures, "species.db" of the program folder
[ -f build/species.db ] || ./build/make_sample_species build/species.db
# the sample forest inventory and its tracks, made once when they are missing
[ -f build/sample/inventory/nfi.shp ] || ./build/make_sample_inventory build/sample/inventory
# the sample project over that terrain, made once when it is missing
[ -f build/sample/sample.silvantadb ] || ./build/make_sample_project build/sample/sample.silvantadb build/species.db

# The program's folders: the common data and the configuration folder of this user, under a
# data folder of run.sh's own.
export XDG_DATA_HOME="$here/build/data"
common="$XDG_DATA_HOME/Tarnwick/common data"
config="$XDG_DATA_HOME/Tarnwick/$(id -un)/Silvanta 3"
mkdir -p "$common" "$config"
# the water database lies at its default place in the common data
cp -u build/sample/GBwater.db "$common/GBwater.db"
# the paths list names the sample terrain and inventory, so that no set-up dialog is needed
printf 'terrain=%s\r\nforest=%s\r\ntracks=%s\r\n' "$here/build/sample/GBterrain.terDb" \
  "$here/build/sample/inventory/nfi.shp" "$here/build/sample/inventory/nf_roads.shp" > "$config/paths.txt"
# the sample project becomes the working copy when there is none, so that the program opens on
# it; a working copy with the user's own work in it is left as it is
[ -f "$config/current.silvantadb" ] || cp build/sample/sample.silvantadb "$config/current.silvantadb"
exec ./build/silvanta3 "$@"
