#!/usr/bin/env python3
"""bench_ipc.py CELQOR_IPC IMAGE [RUNS] [CPUS]

Times dwarf_load_elf and dwarf_resolve_return_addresses (4096 addresses) through celqor-ipc against
the two symbolizers users compare it with, llvm-symbolizer-16 --inlining and addr2line -i -f, each
answering the same addresses: whole process against whole process, in the same run, the commands
taking turns. Prints the median of RUNS runs (default 5) of each, and three ratios: the load
against the faster tool listing every function, the resolution against the faster tool on the 4096
return addresses, and the load's peak resident memory against llvm-symbolizer's. With CPUS (a
taskset list such as 0,1) every process runs on those processors only.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

PEAK = tempfile.NamedTemporaryFile(prefix="peak_rss_", delete=False).name
TOOLS = {
    "llvm-symbolizer-16": lambda image: ["llvm-symbolizer-16", "--inlining",
                                         "--functions=linkage", "--obj=" + image],
    "addr2line": lambda image: ["addr2line", "-i", "-f", "-e", image],
}
TARGET_TIME = 0.70
TARGET_PEAK = 1.50


def measured(cmd, cpus):
    """cmd on the processors asked for, under /usr/bin/time, which writes the peak resident memory
    (KiB) to PEAK."""
    pin = ["taskset", "-c", cpus] if cpus else []
    return pin + ["/usr/bin/time", "-f", "%M", "-o", PEAK] + cmd


def peak_mib():
    with open(PEAK, encoding="utf-8") as f:
        return int(f.read().split()[-1]) / 1024


def run_ipc(ipc, lines, cpus):
    """Runs celqor-ipc with the request lines fed one after the other (each sent once the previous
    one is answered); answers the wall time of the whole process, the time of each answer and the
    parsed answers. The answers are parsed once the clock has stopped: the tools' output is not
    parsed either, and parsing a function list in Python takes a fifth of a small image's load."""
    start = time.perf_counter()
    proc = subprocess.Popen(measured([ipc], cpus), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    texts, marks = [], []
    for line in lines:
        proc.stdin.write(line + "\n")
        proc.stdin.flush()
        texts.append(proc.stdout.readline())
        marks.append(time.perf_counter())
    proc.stdin.close()
    stderr = proc.stderr.read()
    proc.wait()
    end = time.perf_counter()
    if stderr:
        sys.exit("celqor-ipc wrote to standard error: " + stderr[:200])
    return end - start, marks, [json.loads(text) for text in texts]


def run_tool(cmd, addresses, cpus):
    text = "".join("0x%x\n" % a for a in addresses)
    start = time.perf_counter()
    subprocess.run(measured(cmd, cpus), input=text, text=True, check=True,
                   stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    ipc, image = sys.argv[1], os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    cpus = sys.argv[4] if len(sys.argv) > 4 else ""
    load = json.dumps({"cmd": "dwarf_load_elf", "bodyFile": image})

    _, _, answers = run_ipc(ipc, [load], cpus)
    info = answers[0]["ok"]
    functions = [f["address"] for f in info["functions"]]
    # 4096 return addresses: one byte past an address inside each of 4096 functions spread over
    # the image.
    step = max(1, len(info["functions"]) // 4096)
    picked = info["functions"][::step][:4096]
    returns = [f["address"] + max(1, min(f["size"], 24) // 2) for f in picked]
    # The tools get the probe addresses our command looks up (one byte lower).
    probes = [a - 1 for a in returns]
    resolve = json.dumps({"cmd": "dwarf_resolve_return_addresses",
                          "args": {"handle": info["handle"], "addresses": returns}})
    print(f"image {image}: {os.path.getsize(image)} bytes, {len(functions)} functions, "
          f"hasDwarf {info['hasDwarf']}; {runs} runs" + (f" on processors {cpus}" if cpus else ""))

    times = {name: {"load": [], "resolve": []} for name in ["celqor-ipc", *TOOLS]}
    peaks = {"celqor-ipc": [], "llvm-symbolizer-16": []}
    for _ in range(runs):
        total, _, _ = run_ipc(ipc, [load], cpus)
        times["celqor-ipc"]["load"].append(total)
        peaks["celqor-ipc"].append(peak_mib())
        _, marks, answers = run_ipc(ipc, [load, resolve], cpus)
        assert "ok" in answers[1], answers[1]
        assert len(answers[1]["ok"]) == len(returns)
        times["celqor-ipc"]["resolve"].append(marks[1] - marks[0])
        for name, cmd in TOOLS.items():
            times[name]["load"].append(run_tool(cmd(image), functions, cpus))
            if name in peaks:
                peaks[name].append(peak_mib())
            times[name]["resolve"].append(run_tool(cmd(image), probes, cpus))

    median = {name: {k: statistics.median(v) for k, v in t.items()} for name, t in times.items()}
    for what, count in (("load", f"{len(functions)} function addresses"),
                        ("resolve", f"{len(returns)} return addresses")):
        ours = median["celqor-ipc"][what]
        faster = min(TOOLS, key=lambda name: median[name][what])
        tools = ", ".join(f"{name} {median[name][what]:.3f} s" for name in TOOLS)
        command = "dwarf_load_elf" if what == "load" else "dwarf_resolve_return_addresses"
        print(f"{command} ({count}): celqor-ipc {ours:.3f} s; {tools}; "
              f"ratio to {faster} {ours / median[faster][what]:.2f} (target <= {TARGET_TIME:.2f})")
    ours, llvm = statistics.median(peaks["celqor-ipc"]), statistics.median(peaks["llvm-symbolizer-16"])
    print(f"peak resident memory of the load: celqor-ipc {ours:.0f} MiB, llvm-symbolizer-16 "
          f"{llvm:.0f} MiB, ratio {ours / llvm:.2f} (target <= {TARGET_PEAK:.2f})")


if __name__ == "__main__":
    try:
        main()
    finally:
        os.unlink(PEAK)
