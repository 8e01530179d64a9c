#!/usr/bin/env python3
"""Prints one JSON line: the PSS (KiB) of each process of one run of the app, found by its private
home, and of the web process's and the program's mappings by kind (from /proc/PID/smaps).
  pss_breakdown.py HOME PHASE
Kinds: "heap" is glibc malloc's brk heap; "gl" the GL driver's and its compiler's libraries and the
render devices; "libraries" every other mapped file; "js-reservations" anonymous memory inside the
JavaScript engine's large reservations (1 GiB and more of address space: its caged heap of object
storage, arrays and typed arrays); "anonymous" the other anonymous memory (the engine's own
allocator, JavaScript cells, malloc arenas of threads, stacks); "shared" memfd and shm buffers. "anon" is each process's anonymous memory (Pss_Anon): the
libraries' share of PSS moves by tens of MiB as other programs on the machine map the same files or
stop, their anonymous memory does not, so it is the steadier figure for comparing two builds."""
import json
import os
import re
import sys

GL = re.compile(r"(libLLVM|libgallium|/dri/|mesa|libGL|libEGL|libgbm|libglapi|/dev/dri|libvulkan|libepoxy)")
HEADER = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$")


def role(cmdline: str) -> str | None:
    for name in ("WebKitWebProcess", "WebKitNetworkProcess", "WebKitGPUProcess"):
        if name in cmdline:
            return name
    return "celqor" if "celqor" in cmdline else None


def kind(path: str, size: int) -> str:
    if path == "[heap]":
        return "heap"
    if path.startswith("/memfd:") or path.startswith("/dev/shm") or "(deleted)" in path:
        return "shared"
    if GL.search(path):
        return "gl"
    if path.startswith("/"):
        return "libraries"
    if path in ("", "[anon]") or path.startswith("[anon:"):
        return "js-reservations" if size >= 1 << 30 else "anonymous"
    return "anonymous"  # [stack], [vvar], [vdso]


def breakdown(pid: str) -> dict[str, int]:
    kinds: dict[str, int] = {}
    current = "anonymous"
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            m = HEADER.match(line)
            if m:
                current = kind(m.group(3).strip(), int(m.group(2), 16) - int(m.group(1), 16))
            elif line.startswith("Pss:"):
                kinds[current] = kinds.get(current, 0) + int(line.split()[1])
    return kinds


def app_processes(home: str):
    """Yields (pid, role) of each process of the run of the app whose private home is HOME."""
    needle = f"HOME={home}\0".encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if needle not in f.read():
                    continue
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                name = role(f.read().decode(errors="replace"))
        except OSError:
            continue
        if name is not None:
            yield pid, name


def rollup(pid: str) -> dict[str, int]:
    """The KiB figures of /proc/PID/smaps_rollup (Pss, Pss_Anon, ...)."""
    with open(f"/proc/{pid}/smaps_rollup") as f:
        return {l.split(":")[0]: int(l.split()[1]) for l in f if l.rstrip().endswith(" kB")}


def main() -> None:
    home, phase = sys.argv[1], sys.argv[2]
    out: dict = {"phase": phase, "processes": {}, "anon": {}, "web": {}, "ui": {}}
    for pid, name in app_processes(home):
        try:
            figures = rollup(pid)
            out["processes"][name] = out["processes"].get(name, 0) + figures["Pss"]
            out["anon"][name] = out["anon"].get(name, 0) + figures["Pss_Anon"]
            if name == "WebKitWebProcess":
                out["web"] = breakdown(pid)
            elif name == "celqor":
                out["ui"] = breakdown(pid)
        except (OSError, KeyError):
            continue
    print(json.dumps(out), flush=True)


if __name__ == "__main__":
    main()
