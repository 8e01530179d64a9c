#!/usr/bin/env python3
"""bench_ipc.py CELQOR_IPC IMAGE [RUNS]

Times dwarf_load_elf and dwarf_resolve_return_addresses (4096 addresses) through celqor-ipc against
llvm-symbolizer-16 --inlining answering the same addresses, whole process against whole process,
in the same run, and compares their peak resident memory. Prints the median of RUNS runs of each
and the ratios.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

PEAK = tempfile.NamedTemporaryFile(prefix="peak_rss_", delete=False).name


def measured(cmd):
    """cmd under /usr/bin/time, which writes the peak resident memory (KiB) to PEAK."""
    return ["/usr/bin/time", "-f", "%M", "-o", PEAK] + cmd


def peak_mib():
    with open(PEAK, encoding="utf-8") as f:
        return int(f.read().split()[-1]) / 1024

SYMBOLIZER = ["llvm-symbolizer-16", "--inlining", "--functions=linkage"]


def run_ipc(ipc, lines):
    """Runs celqor-ipc with the request lines fed one after the other (each sent once the previous
    one is answered); answers the wall time of the whole process and the parsed answers."""
    start = time.perf_counter()
    proc = subprocess.Popen(measured([ipc]), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    answers, marks = [], []
    for line in lines:
        proc.stdin.write(line + "\n")
        proc.stdin.flush()
        answers.append(json.loads(proc.stdout.readline()))
        marks.append(time.perf_counter())
    proc.stdin.close()
    stderr = proc.stderr.read()
    proc.wait()
    end = time.perf_counter()
    if stderr:
        sys.exit("celqor-ipc wrote to standard error: " + stderr[:200])
    return end - start, marks, answers


def run_symbolizer(image, addresses):
    text = "".join("0x%x\n" % a for a in addresses)
    start = time.perf_counter()
    subprocess.run(measured(SYMBOLIZER + ["--obj=" + image]), input=text, text=True, check=True,
                   stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    ipc, image = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    load = json.dumps({"cmd": "dwarf_load_elf", "bodyFile": image})

    _, _, answers = run_ipc(ipc, [load])
    info = answers[0]["ok"]
    functions = [f["address"] for f in info["functions"]]
    # 4096 return addresses: one byte past an address inside each of 4096 functions spread over
    # the image.
    step = max(1, len(info["functions"]) // 4096)
    picked = info["functions"][::step][:4096]
    returns = [f["address"] + max(1, min(f["size"], 24) // 2) for f in picked]
    resolve = json.dumps({"cmd": "dwarf_resolve_return_addresses",
                          "args": {"handle": info["handle"], "addresses": returns}})
    print(f"image {image}: {len(functions)} functions, hasDwarf {info['hasDwarf']}")

    ours_load, ours_resolve, oracle_load, oracle_resolve = [], [], [], []
    ours_peak, oracle_peak = [], []
    for _ in range(runs):
        total, _, _ = run_ipc(ipc, [load])
        ours_load.append(total)
        ours_peak.append(peak_mib())
        start = time.perf_counter()
        _, marks, answers = run_ipc(ipc, [load, resolve])
        assert "ok" in answers[1], answers[1]
        assert len(answers[1]["ok"]) == len(returns)
        ours_resolve.append(marks[1] - marks[0])
        oracle_load.append(run_symbolizer(image, functions))
        oracle_peak.append(peak_mib())
        # The symboliser gets the probe addresses our command looks up (one byte lower).
        oracle_resolve.append(run_symbolizer(image, [a - 1 for a in returns]))

    def report(name, ours, oracle):
        o, s = statistics.median(ours), statistics.median(oracle)
        print(f"{name}: celqor-ipc {o:.3f} s, llvm-symbolizer-16 {s:.3f} s, ratio {o / s:.2f} "
              f"(target <= 1.50)")

    report(f"dwarf_load_elf ({len(functions)} function addresses)", ours_load, oracle_load)
    o, p = statistics.median(ours_peak), statistics.median(oracle_peak)
    print(f"peak resident memory of the load: celqor-ipc {o:.0f} MiB, llvm-symbolizer-16 {p:.0f} MiB, "
          f"ratio {o / p:.2f} (target <= 1.50)")
    report(f"dwarf_resolve_return_addresses ({len(returns)} addresses)", ours_resolve,
           oracle_resolve)


if __name__ == "__main__":
    try:
        main()
    finally:
        os.unlink(PEAK)
