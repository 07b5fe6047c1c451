#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, the address and undefined-behaviour sanitisers
# and libFuzzer into build-fuzz/, writes each target's seed corpus with the program's own
# writers, then runs every target in turn for SECONDS (default 60) and prints its executions
# and findings. Findings are written to build-fuzz/findings/<reader>/; a reproducer worth
# keeping goes to fuzz/regressions/<reader>/, where the normal tests replay it.
#   scripts/fuzz.sh [SECONDS] [READER...]
# Each target stops after RUNS executions (default a million) or SECONDS, whichever comes first.
# JOBS=2 runs two targets at once (the default is one); FUZZ_FLAGS adds libFuzzer options;
# BUILD_JOBS sets the build's parallel jobs (default 3).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
seconds="${1:-60}"
shift || true
jobs="${JOBS:-1}"

# clang and its sanitizer and libFuzzer runtime serve the fuzzing only: they are installed
# here, when missing, and not by scripts/install-deps.sh, so that the tests' machines do not
# spend their minutes installing a second compiler they never use.
fuzz_packages=(clang libclang-rt-dev)
missing=()
for p in "${fuzz_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing for the fuzzing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    { DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; }
fi
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ is not installed: the fuzz targets cannot be built (apt-get install clang libclang-rt-dev)" >&2
  exit 2
fi

# -O1 with line tables: the sanitizers' reports keep their lines, and the whole library under
# them builds in far less time than with full debug information
build=build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSILVANTA_FUZZ=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
    -DSILVANTA_BUILD_TESTS=OFF -DSILVANTA_BUILD_BENCH=OFF -DSILVANTA_BUILD_TOOLS=OFF >/dev/null
fi
mapfile -t all < <(cd fuzz/targets && ls *.cpp | sed 's/\.cpp$//')
readers=("$@")
[ ${#readers[@]} -eq 0 ] && readers=("${all[@]}")
# NO_BUILD=1 runs the targets as they are in build-fuzz/
[ -n "${NO_BUILD:-}" ] || cmake --build "$build" -j "${BUILD_JOBS:-3}" --target fuzz_make_seeds $(printf 'fuzz_%s ' "${readers[@]}")

# the program's folders stay out of the way: a private home below the build folder
scratch="$here/$build/run"
mkdir -p "$scratch"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_DOCUMENTS_DIR="$scratch/documents" TMPDIR="$scratch/tmp"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
# leaks of a reader that refuses are findings of their own; UBSan stops at the first report
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/fuzz_make_seeds" "$seeds" >/dev/null
# more GeoPackages from GDAL's converter turning the program's own shapefiles over, when present
if command -v ogr2ogr >/dev/null 2>&1; then
  tmp="$(mktemp -d)"
  n=0
  for s in "$seeds"/shp/seed-*; do
    n=$((n + 1))
    python3 - "$s" "$tmp/s$n" <<'EOF'
import struct, sys
b = open(sys.argv[1], 'rb').read()
k = struct.unpack('<I', b[:4])[0]
open(sys.argv[2] + '.shp', 'wb').write(b[4:4 + k])
open(sys.argv[2] + '.shx', 'wb').write(b[4 + k:])
EOF
    ogr2ogr -q -f GPKG "$seeds/gpkg/ogr-$n" "$tmp/s$n.shp" 2>/dev/null || true
  done
  rm -rf "$tmp"
fi

# projection files as GDAL writes them, in its three kinds of WKT, when its tools are present
if command -v gdalsrsinfo >/dev/null 2>&1; then
  mkdir -p "$seeds/prj"
  for code in 27700 4326 4258 32630 3857 29903 2157 7405; do
    for kind in wkt_esri wkt1 wkt2; do
      gdalsrsinfo -o "$kind" "EPSG:$code" >"$seeds/prj/gdal-$code-$kind" 2>/dev/null || rm -f "$seeds/prj/gdal-$code-$kind"
    done
  done
fi

run_one() {
  local r="$1"
  local corpus="$build/corpus/$r" findings="$build/findings/$r" log="$build/findings/$r.log"
  mkdir -p "$corpus" "$findings"
  cp -n "$seeds/$r"/* "$corpus"/ 2>/dev/null || true
  cp -n fuzz/regressions/"$r"/* "$corpus"/ 2>/dev/null || true
  # -malloc_limit_mb: an allocation far beyond any input of max_len is a finding; project files
  # are databases of many pages, larger than any other input
  local maxlen=65536
  [ "$r" = project ] && maxlen=1048576
  # readers whose faults need large inputs (deep nesting, many records, pictures that lie by
  # size, a long file of views, a deep projection text, a terrain database of many pages)
  case "$r" in wms | image | styleset | symbols | species | prj | gazetteer | lists | terdb) maxlen=4194304 ;; esac
  # -runs: a target that reaches a million executions before its time has had its due
  "$build/fuzz/fuzz_$r" "$corpus" -artifact_prefix="$findings/" -max_total_time="$seconds" -timeout=10 \
    -runs="${RUNS:-1000000}" -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len="$maxlen" -print_final_stats=1 \
    ${FUZZ_FLAGS:-} >"$log" 2>&1 || true
  local execs found
  execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)"
  found="$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)"
  printf '%-12s %12s executions  %3s findings  (%s)\n' "$r" "${execs:-?}" "$found" "$log"
}

running=0
for r in "${readers[@]}"; do
  run_one "$r" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
