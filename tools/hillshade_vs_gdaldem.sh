#!/usr/bin/env bash
# Hill shading of the program against gdaldem over one grid: the 20 km square of 10 m cells
# the terrain benchmark shades (the same rolling hills around easting 300000, northing
# 700000), written as an ASCII grid, shaded by `gdaldem hillshade`, and by the program through
# bench_terrain. Prints both times and their ratio (program / gdaldem).
# Usage: tools/hillshade_vs_gdaldem.sh [build folder]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"

if ! command -v gdaldem >/dev/null 2>&1; then
  echo "gdaldem is not installed (Debian package gdal-bin): no comparison made."
  exit 0
fi
if [ ! -x "$build/bench_terrain" ]; then
  echo "no $build/bench_terrain: build the benchmarks first (./scripts/build.sh)."
  exit 1
fi

work="$(mktemp -d -t silvanta-hillshade.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# the benchmark's surface, row 0 northernmost as the format wants it
awk 'BEGIN {
  n = 2000; cell = 10; x0 = 290000; y0 = 690000;
  printf "ncols %d\nnrows %d\nxllcenter %d\nyllcenter %d\ncellsize %d\nnodata_value -9999\n", n, n, x0, y0, cell;
  for (r = n - 1; r >= 0; r--) {
    line = "";
    for (c = 0; c < n; c++) {
      x = x0 + c * cell; y = y0 + r * cell;
      z = 150 + 120 * sin((x - x0) / 1900.0) * cos((y - y0) / 2300.0) + 0.003 * (x - x0);
      line = line (c ? " " : "") sprintf("%.3f", z);
    }
    print line;
  }
}' > "$work/hills.asc"

runs=()
for i in 1 2 3; do
  t0=$(date +%s.%N)
  gdaldem hillshade -q "$work/hills.asc" "$work/shade.tif"
  t1=$(date +%s.%N)
  runs+=("$(echo "($t1 - $t0) * 1000" | bc -l)")
done
gdal_ms=$(printf '%s\n' "${runs[@]}" | sort -g | sed -n 2p)

ours_ms=$("$build/bench_terrain" --benchmark_filter=HillShadingAgainstHorn --benchmark_format=json 2>/dev/null |
  awk -F': ' '/"model_ms"/ { gsub(/,/, "", $2); print $2; exit }')
if [ -z "$ours_ms" ]; then
  echo "bench_terrain gave no hill-shading time."
  exit 1
fi
printf 'hill shading of 2000 x 2000 nodes at 10 m: program %.1f ms, gdaldem %.1f ms, ratio %.2f\n' \
  "$ours_ms" "$gdal_ms" "$(echo "$ours_ms / $gdal_ms" | bc -l)"
