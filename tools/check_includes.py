#!/usr/bin/env python3
"""check_includes.py [ROOT]

Layering check: every source a CMake target compiles (and every project header it reaches through
its includes) includes project headers only of that target itself and of the targets it links,
directly or through them. A header "mod/name.h" belongs to the library of src/mod (or tools/mod)
that compiles mod/name.cc, else to that directory's main library (celqor_mod). Product targets
(libraries and programs built from src/, other than the test support in src/testing) never link
the test support library, directly or through another target. Prints each violation and exits 1
when there is one.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
SRC = os.path.join(ROOT, "src")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
COMMAND = re.compile(r"\b(add_library|add_executable|celqor_test|celqor_benchmark|celqor_fuzzer|"
                     r"target_link_libraries)\s*\(([^)]*)\)", re.S)
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT", "SOURCES", "LIBS",
            "CORPUS"}

TEST_SUPPORT = "celqor_testing"
sources = {}   # target -> [absolute source paths]
product = set()  # targets built by add_library / add_executable from sources under src/
links = {}     # target -> set of linked targets
main_library = {"config": "celqor_config"}  # include prefix -> its directory's main library


def words(text):
    return [w for w in re.sub(r"#[^\n]*", "", text).split() if w]


for directory, _, files in os.walk(SRC):
    if "CMakeLists.txt" not in files:
        continue
    text = open(os.path.join(directory, "CMakeLists.txt")).read()
    for command, body in COMMAND.findall(text):
        args = words(body)
        if not args:
            continue
        name, rest = args[0], args[1:]
        if command == "target_link_libraries":
            links.setdefault(name, set()).update(w for w in rest if w not in KEYWORDS)
            continue
        files_of, libs, mode = [], [], "SOURCES"
        if command.startswith("celqor_"):
            mode = None
        for w in rest:
            if w in ("SOURCES", "LIBS", "CORPUS"):
                mode = w
            elif w in KEYWORDS or w.startswith("$<"):
                continue
            elif mode == "SOURCES":
                files_of.append(w)
            elif mode == "LIBS":
                libs.append(w)
        paths = []
        for f in files_of:
            f = f.replace("${PROJECT_SOURCE_DIR}", ROOT).replace("${CMAKE_CURRENT_SOURCE_DIR}",
                                                                 directory)
            if "${" in f:
                continue
            paths.append(os.path.normpath(os.path.join(directory, f)))
        sources.setdefault(name, []).extend(paths)
        links.setdefault(name, set()).update(libs)
        if (command in ("add_library", "add_executable") and name != TEST_SUPPORT and
                os.path.relpath(directory, SRC).split(os.sep)[0] != "testing" and
                all(os.path.relpath(p, SRC).split(os.sep)[0] != ".." for p in paths)):
            product.add(name)
        if command == "add_library":
            prefix = os.path.basename(directory)
            if name == "celqor_" + prefix or prefix not in main_library:
                main_library[prefix] = name

# Libraries whose sources live under tools/ (the fake target) own that tools/ directory's headers.
for name, paths in sources.items():
    for p in paths:
        rel = os.path.relpath(p, ROOT)
        if rel.startswith("tools" + os.sep):
            main_library.setdefault(rel.split(os.sep)[1], name)

owner_by_source = {}
for name, paths in sources.items():
    for p in paths:
        owner_by_source.setdefault(p, name)


def header_path(include):
    for base in (SRC, os.path.join(ROOT, "tools"), ROOT):
        candidate = os.path.join(base, include)
        if os.path.isfile(candidate):
            return os.path.normpath(candidate)
    return None


def owner(include, path):
    """The library a project header belongs to; None for headers outside every module."""
    prefix = include.split("/")[0]
    if prefix not in main_library:
        return None
    stem = os.path.splitext(path)[0] if path else None
    for ext in (".cc", ".cpp"):
        if stem and stem + ext in owner_by_source and owner_by_source[stem + ext].startswith(
                "celqor_"):
            return owner_by_source[stem + ext]
    return main_library[prefix]


def reachable(target):
    seen, todo = {target}, [target]
    while todo:
        for dep in links.get(todo.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


violations = set()
for target, paths in sorted(sources.items()):
    allowed = reachable(target)
    visited = set()
    todo = [p for p in paths if os.path.isfile(p)]
    while todo:
        path = todo.pop()
        if path in visited:
            continue
        visited.add(path)
        for include in INCLUDE.findall(open(path, encoding="utf-8", errors="replace").read()):
            hpath = header_path(include)
            lib = owner(include, hpath)
            if lib is not None and lib not in allowed:
                violations.add(f"{os.path.relpath(path, ROOT)} (in {target}) includes {include} "
                               f"of {lib}, which {target} does not link")
            if hpath:
                todo.append(hpath)

for target in sorted(product):
    if TEST_SUPPORT in reachable(target):
        violations.add(f"{target} is product code but links {TEST_SUPPORT} (test support)")

for v in sorted(violations):
    print(v)
if violations:
    sys.exit(1)
print(f"includes: {len(sources)} targets follow their declared links")
