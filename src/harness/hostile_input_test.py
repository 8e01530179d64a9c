#!/usr/bin/env python3
"""hostile_input_test.py CELQOR_IPC MAKE_HOSTILE_INPUTS FLAVOUR

Crafted inputs through the headless harness: ELF images that ask for unbounded memory, a flood of
captures on a silent target, NUL bytes in hosts and paths, body files that are no files, and a
large prehashed offline bundle. In the release flavour the harness runs under an address-space
limit of 1 GiB, so that a regression fails here instead of taking the machine's memory; every
request must be answered and the harness must end normally.
"""
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "testing"))
from harness_client import Harness, silent_tcp_target  # noqa: E402

IPC, MAKE, FLAVOUR = sys.argv[1], sys.argv[2], sys.argv[3]
LIMIT = ["prlimit", f"--as={1 << 30}"] if FLAVOUR == "release" else []
failures = []


def fail(name, detail):
    failures.append(f"{name}: {detail}")


def start(*options):
    return Harness(IPC, *options, wrapper=LIMIT, capture_stderr=True)


def finish(harness, lines, timeout=240):
    """Sends the request lines, closes the input and answers (exit status, answers); channel
    messages are left out."""
    done = harness.finish(lines, timeout=timeout)
    return done.returncode, done.answers, done.stderr


def run(lines):
    return finish(start(), lines)


def expect(name, lines, checks):
    """One case: its requests, then one check per answer (a function answering None or a
    problem)."""
    status, answers, err = run(lines)
    if status != 0:
        return fail(name, f"exit status {status}: {err[-300:]}")
    if len(answers) != len(checks):
        return fail(name, f"{len(answers)} answers for {len(checks)} requests")
    for i, (answer, check) in enumerate(zip(answers, checks)):
        problem = check(answer)
        if problem:
            fail(f"{name} #{i}", f"{problem}: {json.dumps(answer)[:300]}")


def error_starting(prefix):
    return lambda a: None if a.get("error", "").startswith(prefix) else f"wanted error {prefix!r}"


def error_is(text):
    return lambda a: None if a.get("error") == text else f"wanted error {text!r}"


def ok_where(test, what):
    return lambda a: None if "ok" in a and test(a["ok"]) else f"wanted {what}"


def load(path):
    return {"cmd": "dwarf_load_elf", "bodyFile": path}


def demangled_as_expected(info):
    wanted = [None, None, None, "foo(int)", None]
    return [f["demangled"] for f in info["functions"]] == wanted


with tempfile.TemporaryDirectory() as tmp:
    subprocess.run([MAKE, tmp], check=True)
    elf = lambda name: os.path.join(tmp, name)

    # ELF images asking for unbounded memory answer at once, within the limit.
    expect("elf images", [
        load(elf("demangle_bombs.elf")),
        load(elf("compressed_bomb.elf")),
        load(elf("names_bomb.elf")),
        load(elf("dwarf_amplification.elf")),
        load(elf("dwarf_small_dense.elf")),
    ], [
        ok_where(demangled_as_expected, "three names left raw, _Z3fooi demangled"),
        error_is("Cannot read .debug_abbrev: the compressed debug sections declare more than "
                 "536870912 bytes in all"),
        ok_where(lambda info: not info["hasDwarf"], "no DWARF"),
        error_starting("Not enough memory for the DWARF data: reading it needs "),
        ok_where(lambda info: info["hasDwarf"], "DWARF within the budget"),
    ])

    # A resolution keeps its image's DWARF context and with it its share of the budget; opening
    # another image that needs the budget releases the kept context instead of being refused.
    resolve = lambda handle: {"cmd": "dwarf_resolve_return_addresses",
                              "args": {"handle": handle, "addresses": [16]}}
    resolved = ok_where(lambda frames: len(frames) == 1, "one resolved address")
    expect("kept dwarf contexts", [
        load(elf("dwarf_half_budget.elf")), resolve(1),
        load(elf("dwarf_half_budget.elf")), resolve(2), resolve(1),
    ], [
        ok_where(lambda info: info["hasDwarf"], "DWARF within the budget"), resolved,
        ok_where(lambda info: info["hasDwarf"], "DWARF within the budget"), resolved, resolved,
    ])

    # NUL bytes in hosts and paths are refused as such, never cut at the NUL.
    expect("nul bytes", [
        {"cmd": "target_rpc_call",
         "args": {"host": "127.0.0.1\u0000", "port": 9, "method": "m", "params": None}},
        {"cmd": "updates_verify_offline_bundle",
         "args": {"installerPath": "/etc/passwd\u0000x", "sigPath": "/nonexistent",
                  "expectedPubkeyStr": None}},
    ], [
        error_is("Invalid socket address '127.0.0.1\u0000:9': invalid socket address syntax"),
        error_is("Failed to read installer file '/etc/passwd\u0000x': file name contains a NUL "
                 "byte"),
    ])

    # Body files that are no readable files answer an error line; the harness goes on.
    expect("body files", [
        {"cmd": "dwarf_load_elf", "bodyFile": tmp},
        {"cmd": "dwarf_load_elf", "bodyFile": os.path.join(tmp, "absent")},
        {"cmd": "dwarf_load_elf", "bodyFile": tmp + "\u0000x"},
        {"cmd": "parse_stream_bytes", "args": {"bytes": [], "verifyCrc": True}},
    ], [
        error_is(f"cannot read bodyFile {tmp}: Is a directory (os error 21)"),
        error_is(f"cannot read bodyFile {tmp}/absent: No such file or directory (os error 2)"),
        error_is(f"cannot read bodyFile {tmp}\u0000x: file name contains a NUL byte"),
        ok_where(lambda d: d["events"] == [], "an empty stream"),
    ])

    # A flood of captures on a target that accepts and stays silent, then goes away: the pool
    # queues what is beyond its cap, or beyond the threads the address-space limit lets it start,
    # instead of refusing it, and every capture is answered by the capture itself. The captures
    # must be in flight together, hence --concurrent.
    listener, port = silent_tcp_target(1.5)
    proc = start("--concurrent")
    connected, _ = proc.call("tcp_connect", {"endpoint": f"127.0.0.1:{port}"})
    if connected != {"ok": None}:
        fail("capture flood", f"connect answered {connected}")
    captures = [{"cmd": "tcp_capture",
                 "args": {"timeoutMs": 1000, "progress": {"$channel": i}}} for i in range(300)]
    status, answers, err = finish(proc, captures)
    if status != 0 or len(answers) != len(captures) or any("error" not in a for a in answers):
        fail("capture flood", f"exit status {status}, {len(answers)} answers: {err[-300:]}")
    refused = [a["error"] for a in answers if "could not be started" in a.get("error", "")]
    if refused:
        fail("capture flood", f"{len(refused)} captures refused: {refused[0]}")
    listener.close()

    # A prehashed offline bundle of 1 GiB is verified by streaming it through the digest: far
    # less memory than the installer's size.
    installer = os.path.join(tmp, "setup.bin")
    with open(installer, "wb") as f:
        f.truncate(1 << 30)
    pub, sec = os.path.join(tmp, "key.pub"), os.path.join(tmp, "key.sec")
    subprocess.run(["minisign", "-G", "-W", "-p", pub, "-s", sec], check=True,
                   capture_output=True)
    subprocess.run(["minisign", "-S", "-s", sec, "-m", installer], check=True,
                   capture_output=True)
    with open(pub, encoding="utf-8") as f:
        key = f.read().splitlines()[1]
    expect("prehashed bundle", [
        {"cmd": "updates_verify_offline_bundle",
         "args": {"installerPath": installer, "sigPath": installer + ".minisig",
                  "expectedPubkeyStr": key}},
    ], [ok_where(lambda v: v["valid"] and v["installer_bytes"] == 1 << 30, "verified")])

if failures:
    print("FAIL:\n" + "\n".join(failures), file=sys.stderr)
    sys.exit(1)
print("hostile inputs: ok")
