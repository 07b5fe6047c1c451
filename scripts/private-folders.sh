# Sourced by the scripts that run tests: every folder the program and its tests write to
# (home, the desktop's data, settings, cache, run-time and documents folders, temporary files)
# lies below one fresh scratch folder, removed when the calling script exits, so that no run
# ever touches the user's own folders. $1 names the scratch folder (silvanta-$1.XXXXXX).
# Leaves $scratch set; each test program gets folders of its own below $scratch/programs
# (tests/support/own_folders.sh).
scratch="$(mktemp -d -t "silvanta-$1.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DOCUMENTS_DIR="$scratch/documents" TMPDIR="$scratch/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
export SILVANTA_TEST_SCRATCH="$scratch/programs"
