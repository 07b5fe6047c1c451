#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a folder above its own. Each folder may use
# the folders listed before it and its own; the list below is the one place the order lives.
#   scripts/check-layers.sh           the check (exit 1 and one line per wrong include)
#   scripts/check-layers.sh --count   a table of the includes pointing up by folder pair, exit 0
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(
  platform    # the only code that talks to Qt and the system: windows, canvas, files, fetches
  services    # the program-wide object: settings, messages, logging, the wait functions, strings
  geometry    # points, boxes, views, trigonometry, polygon operations
  storage     # SQLite, the settings and project databases, dBase, CSV and workbook files
  raster      # bitmaps, fonts, image files and their georeferencing
  coords      # coordinate systems and conversions onto the national grid
  vector      # drawing objects and their files: shapefiles, GeoPackage, drawing files
  controls    # the program's own controls: edits, pickers, lists, panels, the wait window
  topology    # nets of shared edges, cutting and joining of polygons
  terrain3d   # the terrain model: tiles of heights, look-ups, shading
  styles      # line and fill styles, their drawers, the colour picker with named colours
  microstyle  # the small style language for labels and symbols
  tables      # the attribute table's window, its dialogs and editors, the pick lists
  basemap     # base-map layers: tiles, map services, raster and feature layers
  mapview     # the map window, its tools and layers
  project     # the project: woodland, events, the working copy and its undo
  landscape   # Panorama, orthographic view and photo-montage renderers
  analysis    # terrain analyses: lines of sight, shadow, slope, catchment, transect
  app         # the main window, its pages and start-up
)

order="${layers[*]}"
grep -rn --include='*.h' --include='*.cpp' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' src |
  awk -v order="$order" -v mode="${1:-}" '
    BEGIN {
      n = split(order, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i
    }
    {
      split($0, parts, ":"); file = parts[1]; line = parts[2]
      text = substr($0, length(file) + length(line) + 3)
      from = file; sub(/^src\//, "", from); sub(/\/.*/, "", from)
      to = text; sub(/^[^"]*"/, "", to); sub(/\/.*/, "", to)
      if (!(from in rank) || !(to in rank) || rank[to] <= rank[from]) next
      pairs[from " -> " to]++; up++
      if (mode != "--count") printf "%s:%s: %s includes %s, a layer above it: %s\n", file, line, from, to, text
    }
    END {
      if (mode == "--count") {
        for (p in pairs) printf "%5d  %s\n", pairs[p], p | "sort -k2"
        close("sort -k2")
        printf "%d includes point up\n", up
        exit 0
      }
      if (up) { printf "layers: %d faults; the order, from the bottom: %s\n", up, order > "/dev/stderr"; exit 1 }
      printf "layers: every include points down or within its folder\n"
    }'
