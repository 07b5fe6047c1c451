#!/usr/bin/env bash
# Builds the services, coordinate, platform, map-view and landscape tests with the address and
# undefined-behaviour sanitisers into build-asan/ and runs them headless, as test.sh runs the
# suite. The landscape tests run with leak detection as well: pages and their controls free
# everything they make. Slow (a debug build of the whole library): run by hand, with at most
# four compile jobs unless JOBS says otherwise.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
./scripts/install-deps.sh
if [ ! -f build-asan/build.ninja ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DSILVANTA_BUILD_BENCH=OFF -DSILVANTA_BUILD_TOOLS=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
    -DCMAKE_C_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
targets=(test_services test_coords test_platform test_mapview test_landscape)
cmake --build build-asan -j "${JOBS:-4}" --target "${targets[@]}"

scratch="$(mktemp -d -t silvanta-asan.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DOCUMENTS_DIR="$scratch/documents" TMPDIR="$scratch/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
# leaks of the window system's libraries at exit are not ours to mend
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cd build-asan
for t in "${targets[@]}"; do
  echo "== $t with sanitisers"
  if [ "$t" = test_landscape ]; then
    # only what the window system's own libraries keep until exit is let pass
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" LSAN_OPTIONS="suppressions=$here/scripts/lsan-window-system.supp" \
      "./$t" --gtest_brief=1
  else
    "./$t" --gtest_brief=1
  fi
done
