#!/usr/bin/env bash
# Builds test programs with the address and undefined-behaviour sanitisers into build-asan/ and
# runs them headless, as test.sh runs the suite: every test program, one for each folder of
# tests/. The landscape tests run with leak detection as well: pages and their controls free
# everything they make. Run by hand, with at most four compile jobs unless JOBS says otherwise;
# TARGETS (test program names, space-separated) runs only those programs.
#
# By default the whole library is instrumented in a debug build: over 400 slow compiles. On a
# busy machine SANITIZE_ONLY="platform storage vector project" instruments only those folders of
# src/ (and the test programs link the sanitisers' run-time): the rest is built optimised with
# debugging information (RelWithDebInfo), kept in the compiler cache. Memory faults are then
# caught where instrumented code reads or writes, and in the C library calls the run-time
# watches, wherever they are made. Changing between the two rebuilds build-asan/.
#
# MODE=thread builds with the thread sanitiser into build-tsan/ instead (the whole library,
# optimised lightly with line tables) and runs the programs whose passes share data between
# threads: the analysis, landscape and terrain tests (TARGETS replaces them here too). Every
# race found is printed, each once, and the run goes on; a program with a report fails. The
# window system's libraries are not instrumented: scripts/tsan-window-system.supp lets pass only
# what happens wholly inside them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
./scripts/install-deps.sh
if [ "${MODE:-}" = thread ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSILVANTA_BUILD_BENCH=OFF -DSILVANTA_BUILD_TOOLS=ON \
    -DSILVANTA_SANITIZE_DIRS= -DSILVANTA_SANITIZE_FLAGS= \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
  read -r -a targets <<< "${TARGETS:-test_analysis test_landscape test_terrain3d}"
  cmake --build build-tsan -j "${JOBS:-4}" --target "${targets[@]}"
  . "$here/scripts/private-folders.sh" tsan
  # each race once, with the stacks of both sides; the exit code marks a program with a report
  export TSAN_OPTIONS="halt_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=$here/scripts/tsan-window-system.supp"
  cd build-tsan
  failed=()
  for t in "${targets[@]}"; do
    echo "== $t with the thread sanitiser"
    start=$(date +%s)
    "$here/tests/support/own_folders.sh" "./$t" --gtest_brief=1 || failed+=("$t")
    echo "== $t took $(( $(date +%s) - start )) s"
  done
  if [ "${#failed[@]}" -gt 0 ]; then
    echo "failed or raced under the thread sanitiser: ${failed[*]}"
    exit 1
  fi
  exit 0
fi
# the tools are built too: tests run the sample makers
sanitize=(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
if [ -n "${SANITIZE_ONLY:-}" ]; then
  # line tables are enough for the reports; -O1 keeps the instrumented compiles short
  flags="$(IFS=';'; echo "${sanitize[*]};-O1;-g1")"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSILVANTA_BUILD_BENCH=OFF -DSILVANTA_BUILD_TOOLS=ON \
    -DCMAKE_CXX_FLAGS= -DCMAKE_C_FLAGS= \
    -DSILVANTA_SANITIZE_DIRS="$(echo "$SANITIZE_ONLY" | tr ' ' ';')" -DSILVANTA_SANITIZE_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
else
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DSILVANTA_BUILD_BENCH=OFF -DSILVANTA_BUILD_TOOLS=ON \
    -DSILVANTA_SANITIZE_DIRS= -DSILVANTA_SANITIZE_FLAGS= \
    -DCMAKE_CXX_FLAGS="${sanitize[*]}" \
    -DCMAKE_C_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
# every test program, as CMakeLists.txt makes them: each folder of tests/ holding sources
every=()
for d in tests/*/; do
  name="$(basename "$d")"
  if [ "$name" != support ] && [ "$name" != data ] && [ -n "$(find "$d" -name '*.cpp' -print -quit)" ]; then
    every+=("test_$name")
  fi
done
read -r -a targets <<< "${TARGETS:-${every[*]}}"
cmake --build build-asan -j "${JOBS:-4}" --target "${targets[@]}"

# Tests never touch the user's own folders.
. "$here/scripts/private-folders.sh" asan
# leaks of the window system's libraries at exit are not ours to mend
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cd build-asan
failed=()
for t in "${targets[@]}"; do
  echo "== $t with sanitisers"
  if [ "$t" = test_landscape ]; then
    # only what the window system's own libraries keep until exit is let pass
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" LSAN_OPTIONS="suppressions=$here/scripts/lsan-window-system.supp" \
      "$here/tests/support/own_folders.sh" "./$t" --gtest_brief=1 || failed+=("$t")
  else
    "$here/tests/support/own_folders.sh" "./$t" --gtest_brief=1 || failed+=("$t")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed under the sanitisers: ${failed[*]}"
  exit 1
fi
