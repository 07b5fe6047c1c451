#!/usr/bin/env bash
# Builds the test programs with GCC's line and function counters into build-cov/, runs them
# headless as test.sh does, and reports what of src/ the suite runs: a table per folder (lines
# and functions run, in per cent) and the list of functions no test runs, largest first.
# Not part of test.sh: a counting build is slow and its figures are for people, not a gate.
#
#   scripts/coverage.sh                  the whole suite
#   TARGETS="test_vector test_tables" scripts/coverage.sh
#                                        only those test programs (the figures then say only
#                                        what those programs run)
#   NO_BUILD=1 scripts/coverage.sh       report again on what build-cov/ already holds
#
# JOBS sets the compile jobs (4 by default). The report is written to build-cov/coverage/:
# folders.txt, unrun-functions.txt and the JSON gcovr made them from.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
./scripts/install-deps.sh

# gcovr serves this report only: installed here, when missing, as the fuzzing's compiler is by
# scripts/fuzz.sh, so that the tests' machines do not install it.
if ! command -v gcovr >/dev/null 2>&1; then
  echo "Installing for the coverage report: gcovr"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends gcovr ||
    { DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends gcovr; }
fi

build=build-cov
out="$build/coverage"
if [ -z "${NO_BUILD:-}" ]; then
  # -O1 keeps the terrain and landscape tests at a bearable speed; the counters are updated
  # atomically because the analyses and renders count from several threads at once.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSILVANTA_BUILD_BENCH=OFF -DSILVANTA_BUILD_TOOLS=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g0" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g0" \
    "-DCMAKE_CXX_FLAGS=--coverage -fprofile-update=atomic" "-DCMAKE_C_FLAGS=--coverage -fprofile-update=atomic" \
    "-DCMAKE_EXE_LINKER_FLAGS=--coverage" "-DCMAKE_SHARED_LINKER_FLAGS=--coverage" >/dev/null
  if [ -n "${TARGETS:-}" ]; then
    read -r -a targets <<< "$TARGETS"
    cmake --build "$build" -j "${JOBS:-4}" --target "${targets[@]}"
  else
    cmake --build "$build" -j "${JOBS:-4}"
  fi
  # counts of an earlier run would add to this one's
  find "$build" -name '*.gcda' -delete

  # Tests never touch the user's own folders.
  . "$here/scripts/private-folders.sh" cov
  regex=""
  if [ -n "${TARGETS:-}" ]; then
    # ctest names its runs after the folder of the test program: test_vector -> vector*
    regex="^($(echo "$TARGETS" | sed 's/test_//g; s/ \+/|/g'))"
  fi
  # a failing test still counts what it ran: the report is made whatever ctest answers
  (cd "$build" && ctest -j "${JOBS:-4}" ${regex:+-R "$regex"} --output-on-failure) ||
    echo "coverage: some tests failed; the figures below still count what they ran" >&2
fi

mkdir -p "$out"
gcovr --root "$here" --object-directory "$here/$build" --filter "$here/src/" \
  --exclude-directories '.*/CMakeFiles/[0-9.]+$' \
  --json "$out/coverage.json" --gcov-ignore-parse-errors -j "${JOBS:-4}" >/dev/null

python3 - "$out" <<'EOF'
import json, os, re, sys
from collections import defaultdict

def short(name):
    # the standard library's spelled-out templates make the list unreadable
    name = name.replace('std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >', 'std::string')
    prev = None
    while prev != name:
        prev = name
        name = re.sub(r'std::(vector|deque|list)<([^<>]*(?:<[^<>]*>)?[^<>]*), std::allocator<\2 ?> >', r'std::\1<\2>', name)
    return name

out = sys.argv[1]
data = json.load(open(os.path.join(out, 'coverage.json')))
folders = defaultdict(lambda: [0, 0, 0, 0])  # lines run, lines, functions run, functions
unrun = []
for f in data['files']:
    path = f['file']
    folder = os.path.dirname(path) or '.'
    lines = [l for l in f.get('lines', []) if not l.get('gcovr/noncode')]
    row = folders[folder]
    row[0] += sum(1 for l in lines if l['count'] > 0)
    row[1] += len(lines)
    funcs = f.get('functions', [])
    # one entry per function and line: a template or an inline function made in several
    # programs is run when any copy of it ran
    byplace = {}
    for fn in funcs:
        key = (fn['lineno'], fn['name'])
        byplace[key] = byplace.get(key, 0) + fn['execution_count']
    row[2] += sum(1 for c in byplace.values() if c > 0)
    row[3] += len(byplace)
    if not byplace:
        continue
    starts = sorted(set(k[0] for k in byplace))
    last = max((l['line_number'] for l in lines), default=0)
    for (lineno, name), count in byplace.items():
        if count:
            continue
        later = [s for s in starts if s > lineno]
        end = later[0] - 1 if later else last
        size = sum(1 for l in lines if lineno <= l['line_number'] <= end)
        unrun.append((size, path, lineno, name))

def pc(a, b):
    return f"{100.0 * a / b:5.1f}" if b else "    -"

total = [sum(r[i] for r in folders.values()) for i in range(4)]
with open(os.path.join(out, 'folders.txt'), 'w') as t:
    t.write(f"{'folder':<28} {'lines %':>8} {'lines':>14} {'functions %':>12} {'functions':>12}\n")
    for folder in sorted(folders):
        r = folders[folder]
        t.write(f"{folder:<28} {pc(r[0], r[1]):>8} {r[0]:>6}/{r[1]:<7} {pc(r[2], r[3]):>12} {r[2]:>5}/{r[3]:<6}\n")
    t.write(f"{'all of src/':<28} {pc(total[0], total[1]):>8} {total[0]:>6}/{total[1]:<7} "
            f"{pc(total[2], total[3]):>12} {total[2]:>5}/{total[3]:<6}\n")
unrun.sort(key=lambda u: (-u[0], u[1], u[2]))
with open(os.path.join(out, 'unrun-functions.txt'), 'w') as u:
    u.write("# lines  file:line  function (functions no test runs, largest first)\n")
    for size, path, lineno, name in unrun:
        u.write(f"{size:7d}  {path}:{lineno}  {short(name)}\n")
print(open(os.path.join(out, 'folders.txt')).read(), end='')
print(f"{len(unrun)} functions run by no test: {os.path.join(out, 'unrun-functions.txt')}")
EOF
