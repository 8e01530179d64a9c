#!/usr/bin/env python3
"""dwarf_ipc_test.py CELQOR_IPC FIXTURE_DIR

The two ELF commands end to end through the real command table: a raw body from a file, a
resolution against the handle it answered, a JSON body refused, and nothing on standard error.
"""
import json
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "testing"))
from harness_client import Harness  # noqa: E402


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    ipc, fixtures = sys.argv[1], sys.argv[2]
    harness = Harness(ipc, capture_stderr=True)

    load = harness.ask_line({"cmd": "dwarf_load_elf", "bodyFile": f"{fixtures}/c_gcc.zstd"})
    if not load.startswith('{"ok":{"handle":1,"architecture":"X86_64","hasDwarf":true,'
                           '"functions":['):
        fail(f"load: {load[:200]}")
    if not re.search(r'"name":"outer","demangled":null,"source":".*/inline_c\.c:24"\}', load):
        fail(f"outer's source missing: {load[:400]}")

    # The address of `outer` plus one: looked up at `outer` itself.
    outer = re.search(r'"address":([0-9]*),"size":[0-9]*,"name":"outer"', load)
    if not outer:
        fail(f"outer missing: {load[:400]}")
    address = int(outer.group(1)) + 1
    resolved = harness.ask_line({"cmd": "dwarf_resolve_return_addresses",
                                 "args": {"handle": 1, "addresses": [0, address]}})
    prefix = f'{{"ok":[{{"address":0,"frames":[]}},{{"address":{address},"frames":['
    if not (resolved.startswith(prefix) and '"function":"outer"' in resolved[len(prefix):]):
        fail(f"resolve: {resolved}")

    body = harness.ask_line({"cmd": "dwarf_load_elf", "args": {}})
    if body != '{"error":"Expected raw ELF bytes in the request body."}':
        fail(f"json body: {body}")

    missing = harness.ask_line({"cmd": "dwarf_resolve_return_addresses",
                                "args": {"handle": 7, "addresses": [1]}})
    if missing != '{"error":"ELF debug data is no longer loaded; reload the ELF."}':
        fail(f"unknown handle: {missing}")

    done = harness.finish()
    if done.returncode != 0:
        fail(f"exit status {done.returncode}")
    if done.stderr:
        fail(f"standard error: {done.stderr[:300]}")
    print("ok")


if __name__ == "__main__":
    main()
