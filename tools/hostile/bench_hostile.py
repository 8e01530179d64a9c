#!/usr/bin/env python3
"""bench_hostile.py CELQOR_IPC OUT_DIR [ITEM...]

Crafted inputs of the hostile-input review, each run once through celqor-ipc under
/usr/bin/time (wall time, peak resident memory) and an address-space limit, so that a regression
fails instead of taking the machine's memory. Prints one line per item. Items: stream.
"""
import json
import os
import re
import subprocess
import sys

AS_LIMIT = 4 << 30  # bytes of address space for each run


def run_ipc(ipc, lines, limit=AS_LIMIT):
    """Runs celqor-ipc over the request lines; answers (seconds, peak RSS in MiB, exit status,
    answer lines)."""
    cmd = ["prlimit", f"--as={limit}", "/usr/bin/time", "-f", "TIME %e %M", ipc]
    proc = subprocess.run(cmd, input="".join(l + "\n" for l in lines), capture_output=True,
                          text=True)
    m = re.search(r"TIME ([\d.]+) (\d+)", proc.stderr)
    seconds, rss = (float(m.group(1)), int(m.group(2)) / 1024) if m else (float("nan"), 0)
    return seconds, rss, proc.returncode, proc.stdout.splitlines()


def report(item, seconds, rss, status, answers, note=""):
    first = answers[0][:90] if answers else "(no answer)"
    print(f"{item}: {seconds:.2f} s, peak RSS {rss:.0f} MiB, exit {status}; {first} {note}")


def stream(ipc, out):
    # "STFR" over and over: a frame header every 4 bytes, each declaring 0x5246 events under a
    # wrong CRC (4.8 MB).
    data = b"STFR" * (1200 * 1000)
    req = json.dumps({"cmd": "parse_stream_bytes", "args": {"bytes": list(data), "verifyCrc": True}})
    report("stream (4.8 MB of back-to-back rejected frame headers)", *run_ipc(ipc, [req]))


ITEMS = {"stream": stream}


def main():
    ipc, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for item in sys.argv[3:] or ITEMS:
        ITEMS[item](ipc, out)


if __name__ == "__main__":
    main()
