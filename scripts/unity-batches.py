#!/usr/bin/env python3
"""Packs the library's and the test programs' files into the unity batches of
scripts/unity-batches.txt (see CMakeLists.txt, SILVANTA_UNITY_BUILD).

Files of one batch compile as one translation unit, so no two of them may define the same
file-local name (in an anonymous namespace, static, or a macro). The names come from
universal-ctags (apt-get install universal-ctags); a name that is only overloaded counts as a
clash too, which at worst splits a batch that could have stayed whole. Files of one folder are
kept together where their names allow.

    scripts/unity-batches.py            # writes scripts/unity-batches.txt
    scripts/unity-batches.py --check    # names the batches whose files clash, exits 1 if any
"""
import collections
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIST = os.path.join(ROOT, "scripts", "unity-batches.txt")
BATCH = 8
# Files that compile alone: a name of their own meets a name of a header that a neighbour includes,
# which the names from ctags do not show.
ALONE = {
    "src/analysis/r_Sun_moon.cpp",  # its roundEven beside raster/r_ColourBase.h's
}
# Files with compile flags of their own (CMakeLists.txt, SILVANTA_UNFUSED_SOURCES), which a batch
# would not carry.
ALONE |= {
    "src/analysis/r_analysis_force.cpp",
    "src/analysis/r_analysis_force_search.cpp",
    "src/analysis/r_analysis_force_avx2.cpp",
    "src/analysis/r_analysis_force_avx512.cpp",
    "src/analysis/r_analysis_force_cells.cpp",
}
# test macros that ctags takes for functions
NOT_NAMES = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P"}

HEADER = """\
# Unity batches: the files on one line compile as one object (CMakeLists.txt, SILVANTA_UNITY_BUILD).
# A file on no line compiles alone. Two files that define the same file-local name (a helper in an
# anonymous namespace, say) must not share a line; scripts/unity-batches.py packs the lines anew.
"""


def local_names(path):
    """Names a file defines at file scope with internal linkage, and its macros."""
    out = subprocess.run(["ctags", "-f", "-", "--fields=+sKZ", "--extras=-q", path],
                         capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split("\t")
        name, kind, scope, file_local = parts[0], None, None, False
        for field in parts[3:]:
            if field.startswith("scope:"):
                scope = field[len("scope:"):]
            elif field == "file:":
                file_local = True
            elif ":" not in field:
                kind = field
        if name.startswith("__anon") or name in NOT_NAMES:
            continue
        if kind == "macro":
            names.add(name)
        elif scope is None:
            if file_local and kind in ("function", "variable", "prototype"):
                names.add(name)
        else:
            scope_kind, scope_name = scope.split(":", 1)
            parts = scope_name.split("::")
            if scope_kind == "namespace" and parts[-1].startswith("__anon"):
                names.add(name)
            elif scope_kind == "enum" and len(parts) >= 2 and parts[-2].startswith("__anon"):
                names.add(name)  # an unscoped enumerator of an enum in an anonymous namespace
    return names


def targets():
    """The targets built in batches and their files, as CMakeLists.txt globs them."""
    def cpp_files(folder):
        found = []
        for here, dirs, files in os.walk(os.path.join(ROOT, folder)):
            dirs.sort()
            found += [os.path.relpath(os.path.join(here, f), ROOT) for f in files if f.endswith(".cpp")]
        return sorted(found)

    result = {"silvanta": [f for f in cpp_files("src") if f != "src/main.cpp"]}
    for name in sorted(os.listdir(os.path.join(ROOT, "tests"))):
        if name not in ("support", "data") and os.path.isdir(os.path.join(ROOT, "tests", name)):
            files = cpp_files(os.path.join("tests", name))
            if files:
                result["test_" + name] = files
    return result


def pack(files, names):
    """Batches of at most BATCH files, one folder's files together where their names allow."""
    by_folder = collections.OrderedDict()
    for f in files:
        by_folder.setdefault(os.path.dirname(f), []).append(f)
    batches = []
    for folder_files in by_folder.values():
        count = -(-len(folder_files) // BATCH)
        size = -(-len(folder_files) // count)  # even sizes: 10 files make 5 + 5, not 8 + 2
        mine = []
        for f in folder_files:
            for b in mine:
                if len(b[0]) < size and not (b[1] & names[f]):
                    b[0].append(f)
                    b[1].update(names[f])
                    break
            else:
                mine.append(([f], set(names[f])))
        batches += mine
    # a file left alone joins any batch of the target with room and no clash
    for lone in [b for b in batches if len(b[0]) == 1]:
        for b in batches:
            if b is not lone and b[0] and len(b[0]) + len(lone[0]) <= BATCH and not (b[1] & lone[1]):
                b[0].extend(lone[0])
                b[1].update(lone[1])
                lone[0].clear()
                break
    return [b[0] for b in batches if b[0]]


def main():
    check = "--check" in sys.argv[1:]
    names = {}
    if check:
        clashes = 0
        with open(LIST) as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                seen = {}
                for path in line.split():
                    if not os.path.exists(os.path.join(ROOT, path)):
                        continue
                    for n in sorted(local_names(os.path.join(ROOT, path))):
                        if n in seen:
                            print(f"{path} and {seen[n]} both define {n}")
                            clashes += 1
                        else:
                            seen[n] = path
        return 1 if clashes else 0
    lines = []
    for files in targets().values():
        files = [f for f in files if f not in ALONE]
        for f in files:
            names[f] = local_names(os.path.join(ROOT, f))
        lines += [" ".join(b) for b in pack(files, names)]
    with open(LIST, "w") as f:
        f.write(HEADER + "\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
