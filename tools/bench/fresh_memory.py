#!/usr/bin/env python3
"""Prints one JSON line: the time (ms, median of RUNS) to fill SIZE bytes of shared memory that was
just created and mapped, as the web engine's CPU renderer does with the buffer of every frame it
sends to the window, against filling the same bytes of memory already touched.
  fresh_memory.py SIZE... (RUNS from the environment, default 30)
The difference is what the machine charges for first touching memory (page faults, and under a
virtual machine the host backing the pages), paid once per frame by that renderer."""
import json
import mmap
import os
import statistics
import sys
import time


def fill_ms(size, buffer):
    data = b"\x5a" * size
    start = time.perf_counter()
    buffer[:size] = data
    return (time.perf_counter() - start) * 1000


def measure(size, runs):
    kept = mmap.mmap(-1, size)
    kept[:size] = b"\x01" * size
    fresh, reused = [], []
    for _ in range(runs):
        fd = os.memfd_create("frame", os.MFD_CLOEXEC)
        os.ftruncate(fd, size)
        with mmap.mmap(fd, size) as buffer:
            fresh.append(fill_ms(size, buffer))
        os.close(fd)
        reused.append(fill_ms(size, kept))
    return {"bytes": size, "fresh_ms": round(statistics.median(fresh), 2), "reused_ms": round(statistics.median(reused), 2)}


runs = int(os.environ.get("RUNS", "30"))
print(json.dumps([measure(int(size), runs) for size in sys.argv[1:]]))
