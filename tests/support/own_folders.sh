#!/usr/bin/env bash
# Runs one test program with home, data, configuration, cache and temporary folders of its own
# below the run's scratch folder, so that test programs running side by side never share a
# settings database, a base-map cache or a working copy. Without a scratch folder (a program
# started by hand through ctest) the program runs in the folders it was given. SILVANTA_TEST_PASS
# names a further run of the same program, which gets folders apart from the first.
set -euo pipefail
prog="$1"
shift
if [ -n "${SILVANTA_TEST_SCRATCH:-}" ]; then
  # a second pass of the same program (under another locale) gets folders of its own too
  own="$SILVANTA_TEST_SCRATCH/$(basename "$prog")${SILVANTA_TEST_PASS:+_$SILVANTA_TEST_PASS}"
  export HOME="$own/home" XDG_DATA_HOME="$own/data" XDG_CONFIG_HOME="$own/config"
  export XDG_CACHE_HOME="$own/cache" XDG_RUNTIME_DIR="$own/runtime"
  export XDG_DOCUMENTS_DIR="$own/documents" TMPDIR="$own/tmp"
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" \
    "$XDG_DOCUMENTS_DIR" "$TMPDIR"
  chmod 700 "$XDG_RUNTIME_DIR"
fi
exec "$prog" "$@"
