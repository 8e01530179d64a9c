#!/usr/bin/env python3
"""check_includes.py [ROOT]

Layering check, in three rules.

1. Layers. Every directory of src/ sits in one layer of LAYERS (lowest first; a directory named
   nowhere there is a module); a file includes
   project headers of its own layer and of the layers below it, never of a layer above. Tests,
   benchmarks and fuzzers count with the directory they sit in, except that they may use the test
   support (src/testing) from any layer. Code under src/ never includes a header under tools/.
2. Links. Every source a CMake target compiles (and every project header it reaches through its
   includes) includes project headers only of that target itself and of the targets it links,
   directly or through them. A header "mod/name.h" belongs to the library that compiles
   mod/name.cc, else to the main library of the directory its prefix is exposed from
   (celqor_expose_headers), else to celqor_mod.
3. Test code. Product targets (libraries and programs built from src/, other than those in
   src/testing) never link the test support library nor a library built from tools/, directly or
   through another target.

Prints each violation and exits 1 when there is one.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), "..", ".."))
SRC = os.path.join(ROOT, "src")
TOOLS = os.path.join(ROOT, "tools")

# The layers, lowest first, and the directories of src/ (or of the root, for config) in each.
LAYERS = [
    ("core", {"base", "config"}),
    ("dispatch", {"dispatch"}),
    ("test support", {"testing"}),
    ("modules", {"stream_decoder", "protocol", "link", "tcp", "serial", "rpc", "dwarf", "file_watch",
                 "updates"}),
    ("composition root", {"lib"}),
    ("programs", {"harness", "launcher", "shell"}),
]
LAYER_OF = {d: (rank, name) for rank, (name, dirs) in enumerate(LAYERS) for d in dirs}
MODULES = next(rank for rank, (name, _) in enumerate(LAYERS) if name == "modules")


def layer(top):
    """The rank and name of a directory's layer; a directory named nowhere is a module."""
    return LAYER_OF.get(top, (MODULES, "modules"))

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
COMMAND = re.compile(r"\b(add_library|add_executable|celqor_test|celqor_benchmark|celqor_fuzzer|"
                     r"target_link_libraries|celqor_expose_headers)\s*\(([^)]*)\)", re.S)
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT", "SOURCES", "LIBS",
            "CORPUS", "DIR"}

TEST_SUPPORT = "celqor_testing"
sources = {}   # target -> [absolute source paths]
product = set()  # targets built by add_library / add_executable from sources under src/
links = {}     # target -> set of linked targets
main_library = {"config": "celqor_config"}  # include prefix -> its directory's main library
exposed = {"config": os.path.join(ROOT, "config")}  # include prefix -> the directory it names
violations = set()


def words(text):
    return [w for w in re.sub(r"#[^\n]*", "", text).split() if w]


def expand(path, directory):
    return path.replace("${PROJECT_SOURCE_DIR}", ROOT).replace("${CMAKE_CURRENT_SOURCE_DIR}",
                                                               directory)


def top_of(path):
    """The layer directory of a path: its first directory below src/ (or "config"); None
    elsewhere."""
    rel = os.path.relpath(path, ROOT).split(os.sep)
    if rel[0] == "src" and len(rel) > 2:
        return rel[1]
    if rel[0] == "config":
        return "config"
    return None


for directory, _, files in os.walk(SRC):
    if "CMakeLists.txt" not in files:
        continue
    top = top_of(os.path.join(directory, "x"))
    text = open(os.path.join(directory, "CMakeLists.txt")).read()
    for command, body in COMMAND.findall(text):
        args = words(body)
        if not args:
            continue
        name, rest = args[0], args[1:]
        if command == "target_link_libraries":
            links.setdefault(name, set()).update(w for w in rest if w not in KEYWORDS)
            continue
        if command == "celqor_expose_headers":
            if rest:
                where = directory
                if "DIR" in rest and rest.index("DIR") + 1 < len(rest):
                    where = os.path.normpath(expand(rest[rest.index("DIR") + 1], directory))
                exposed.setdefault(rest[0], where)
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
            f = expand(f, directory)
            if "${" in f:
                continue
            paths.append(os.path.normpath(os.path.join(directory, f)))
        sources.setdefault(name, []).extend(paths)
        links.setdefault(name, set()).update(libs)
        if (command in ("add_library", "add_executable") and name != TEST_SUPPORT and
                top != "testing" and
                all(os.path.relpath(p, SRC).split(os.sep)[0] != ".." for p in paths)):
            product.add(name)
        if command == "add_library":
            prefix = os.path.basename(directory)
            if name == "celqor_" + prefix or prefix not in main_library:
                main_library[prefix] = name

# An include prefix exposed from another directory belongs to the library that exposes it.
for name, paths in sources.items():
    for p in paths:
        for prefix, where in exposed.items():
            if os.path.dirname(p) == where and prefix not in main_library:
                main_library[prefix] = name

from_tools = {name for name, paths in sources.items()
              if any(os.path.relpath(p, TOOLS).split(os.sep)[0] != ".." for p in paths)}

owner_by_source = {}
for name, paths in sources.items():
    for p in paths:
        owner_by_source.setdefault(p, name)


def header_path(include):
    prefix, _, rest = include.partition("/")
    candidates = [os.path.join(exposed[prefix], rest)] if prefix in exposed and rest else []
    candidates += [os.path.join(base, include) for base in (SRC, TOOLS, ROOT)]
    for candidate in candidates:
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


def check_layers(path, include, hpath, test_code):
    here = top_of(path)
    if here is None:
        return
    rel = os.path.relpath(path, ROOT)
    if os.path.relpath(hpath, TOOLS).split(os.sep)[0] != "..":
        violations.add(f"{rel} includes {include} from tools/: code under src/ never includes tools/")
        return
    there = top_of(hpath)
    if there == "testing" and test_code:
        return
    if there is not None and layer(there)[0] > layer(here)[0]:
        violations.add(f"{rel} includes {include}: {here} ({layer(here)[1]}) is below "
                       f"{there} ({layer(there)[1]})")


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
                check_layers(path, include, hpath, target not in product)
                todo.append(hpath)

for target in sorted(product):
    reached = reachable(target)
    if TEST_SUPPORT in reached:
        violations.add(f"{target} is product code but links {TEST_SUPPORT} (test support)")
    for tool in sorted(reached & from_tools):
        violations.add(f"{target} is product code but links {tool}, built from tools/")

for v in sorted(violations):
    print(v)
if violations:
    sys.exit(1)
print(f"includes: {len(sources)} targets follow their declared links and the layers")
