#!/usr/bin/env bash
# Runs every benchmark of the build once, briefly, to see that each still starts, runs and
# agrees with its peer: no timing is meant. Sample data is made as run.sh makes it. Prints one
# line per benchmark with its exit code and seconds; the logs go to build/bench-quick/.
# Usage: scripts/bench-quick.sh [cpu list for taskset, default 0,1]
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
cpus="${1:-0,1}"
. scripts/private-folders.sh bench
mkdir -p build/sample build/bench-quick
[ -f build/sample/GBterrain.terDb ] || ./build/make_sample_terrain build/sample/GBterrain.terDb
[ -f build/sample/GBwater.db ] || ./build/make_sample_water build/sample/GBwater.db build/sample/GBterrain.terDb
[ -f build/species.db ] || ./build/make_sample_species build/species.db
[ -f build/sample/inventory/nfi.shp ] || ./build/make_sample_inventory build/sample/inventory
[ -f build/sample/sample.silvantadb ] || ./build/make_sample_project build/sample/sample.silvantadb build/species.db
failed=0
for b in build/bench_*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  n=$(basename "$b")
  start=$(date +%s)
  (cd build && timeout 900 taskset -c "$cpus" "./$n" --benchmark_min_time=0.01 > "bench-quick/$n.log" 2>&1)
  rc=$?
  [ $rc -eq 0 ] || failed=$((failed + 1))
  echo "$n rc=$rc $(( $(date +%s) - start ))s"
done
echo "failed: $failed"
[ $failed -eq 0 ]
