#!/usr/bin/env bash
# Hill shading of the program against gdaldem over the sample terrain: the 10 m dataset (the
# 20 km square around easting 300000, northing 700000) is exported as zipped ASCII grid tiles,
# shaded by `gdaldem hillshade` over a GeoTIFF mosaic of those tiles and by the program's
# terrain drawing at one pixel a cell. Prints both times (medians of three) and their ratio
# (program / gdaldem).
# Usage: tools/hillshade_vs_gdaldem.sh [build folder]   (default: build)
set -euo pipefail

if ! command -v gdaldem >/dev/null 2>&1 || ! command -v gdalbuildvrt >/dev/null 2>&1 ||
  ! command -v gdal_translate >/dev/null 2>&1; then
  echo "gdaldem is not installed (Debian package gdal-bin): no comparison made."
  exit 0
fi
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
for tool in make_sample_terrain terrain_hillshade; do
  if [ ! -x "$build/$tool" ]; then
    echo "no $build/$tool: build the tools first (./scripts/build.sh)."
    exit 1
  fi
done

work="$(mktemp -d -t silvanta-hillshade.XXXXXX)"
trap 'rm -rf "$work"' EXIT
sample="$build/sample/GBterrain.terDb"
[ -f "$sample" ] || "$build/make_sample_terrain" "$sample" >/dev/null

"$build/terrain_hillshade" "$sample" terrain10 "$work/tiles.zip" >"$work/out.txt"
ours_ms=$(awk '/^shade_ms / { print $2 }' "$work/out.txt")
awk -v zip="$work/tiles.zip" '/^tile / { print "/vsizip/" zip "/" $2 }' "$work/out.txt" >"$work/tiles.txt"
gdalbuildvrt -q -input_file_list "$work/tiles.txt" "$work/mosaic.vrt"
# gdaldem reads a binary grid, as the program reads its own tiles: the text is not timed
gdal_translate -q "$work/mosaic.vrt" "$work/mosaic.tif"

runs=()
for i in 1 2 3; do
  t0=$(date +%s%N)
  gdaldem hillshade -q "$work/mosaic.tif" "$work/shade.tif"
  t1=$(date +%s%N)
  runs+=("$(( (t1 - t0) / 1000000 ))")
done
gdal_ms=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p)

awk -v o="$ours_ms" -v g="$gdal_ms" 'BEGIN {
  printf "hill shading of the sample terrain at 10 m: program %.1f ms, gdaldem %.1f ms, ratio %.2f\n", o, g, o / g
}'
