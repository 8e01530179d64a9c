#!/usr/bin/env python3
"""capture_answers.py CELQOR_IPC OUT_DIR IMAGE...

Writes the raw answer lines of dwarf_load_elf and dwarf_resolve_return_addresses for each IMAGE
into OUT_DIR/<image name>.answers, byte for byte as celqor-ipc prints them, so that the answers of
two builds can be compared with `diff -r`. Each image is loaded in a fresh harness (handle 1), then
resolved at: every byte from 2 below its lowest function to 2 past its highest function's end
when that span is small (fixtures), otherwise every function's first bytes and every byte of every
97th function; address 0 and 1 are always asked. Requests carry at most 4096 addresses.
"""
import json
import os
import subprocess
import sys

MAX_PER_REQUEST = 4096
MAX_SPAN = 1 << 16


def addresses_for(functions):
    if not functions:
        return [0, 1, 0x1000]
    low = min(f["address"] for f in functions)
    high = max(f["address"] + f["size"] for f in functions)
    picked = [0, 1]
    if high - low <= MAX_SPAN:
        picked += range(max(low, 2) - 2, high + 3)
    else:
        for f in functions:
            picked += [f["address"], f["address"] + 1, f["address"] + 2]
        for f in functions[::97]:
            picked += range(f["address"], f["address"] + max(f["size"], 1) + 2)
    return picked


def capture(ipc, image):
    load = json.dumps({"cmd": "dwarf_load_elf", "bodyFile": os.path.abspath(image)})
    proc = subprocess.Popen([ipc], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    proc.stdin.write(load + "\n")
    proc.stdin.flush()
    lines = [proc.stdout.readline()]
    answer = json.loads(lines[0])
    if "ok" in answer:
        picked = addresses_for(answer["ok"]["functions"])
        for at in range(0, len(picked), MAX_PER_REQUEST):
            request = {"cmd": "dwarf_resolve_return_addresses",
                       "args": {"handle": answer["ok"]["handle"],
                                "addresses": picked[at:at + MAX_PER_REQUEST]}}
            proc.stdin.write(json.dumps(request) + "\n")
            proc.stdin.flush()
            lines.append(proc.stdout.readline())
    proc.stdin.close()
    if proc.wait() != 0:
        sys.exit(f"celqor-ipc failed on {image}")
    return "".join(lines)


def main():
    ipc, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for image in sys.argv[3:]:
        with open(os.path.join(out, os.path.basename(image) + ".answers"), "w",
                  encoding="utf-8") as f:
            f.write(capture(ipc, image))


if __name__ == "__main__":
    main()
