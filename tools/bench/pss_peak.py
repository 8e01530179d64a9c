#!/usr/bin/env python3
"""Samples the PSS of every process of one run of the app (found by its private home, as
pss_breakdown.py finds them) every INTERVAL seconds until it receives SIGTERM or SIGINT, then prints
one JSON line: the peak of their sum and each process's own peak (KiB), the same of their
anonymous memory (Pss_Anon, which other programs on the machine do not move), and the processor
time (user and system, seconds) each process had taken when last seen.
  pss_peak.py HOME [INTERVAL]          (default 0.1 s)"""
import json
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pss_breakdown import app_processes  # noqa: E402

stop = False
TICKS = os.sysconf("SC_CLK_TCK")


def on_signal(_signum, _frame) -> None:
    global stop
    stop = True


def sample(home: str) -> tuple[dict[str, int], dict[str, int], dict[str, float]]:
    pss: dict[str, int] = {}
    anon: dict[str, int] = {}
    cpu: dict[str, float] = {}
    for pid, name, rollup in app_processes(home):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            pss[name] = pss.get(name, 0) + rollup["Pss"]
            anon[name] = anon.get(name, 0) + rollup["Pss_Anon"]
            # utime and stime, fields 14 and 15 of stat (11 and 12 after the command's name).
            cpu[name] = cpu.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / TICKS
        except (OSError, KeyError, IndexError, ValueError):
            continue
    return pss, anon, cpu


def main() -> None:
    interval = float(sys.argv[2]) if len(sys.argv) > 2 else 0.1
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    peak = {"total": 0, "processes": {}, "anonTotal": 0, "anon": {}, "cpuSeconds": {}}
    while not stop:
        pss, anon, cpu = sample(sys.argv[1])
        for name, seconds in cpu.items():
            peak["cpuSeconds"][name] = max(peak["cpuSeconds"].get(name, 0.0), round(seconds, 2))
        peak["total"] = max(peak["total"], sum(pss.values()))
        peak["anonTotal"] = max(peak["anonTotal"], sum(anon.values()))
        for key, values in (("processes", pss), ("anon", anon)):
            for name, kib in values.items():
                peak[key][name] = max(peak[key].get(name, 0), kib)
        time.sleep(interval)
    print(json.dumps(peak), flush=True)


if __name__ == "__main__":
    main()
