#!/usr/bin/env python3
"""bench_hostile.py CELQOR_IPC MAKE_HOSTILE_INPUTS OUT_DIR [ITEM...]

The crafted inputs of the hostile-input review, each run once through celqor-ipc under
/usr/bin/time (wall time, peak resident memory) and an address-space limit of 4 GiB, so that a
build without the bounds fails (or is cut short) instead of taking the machine's memory. Run it with
an older celqor-ipc for the "before" figures. Prints one line per input: seconds, peak RSS, exit
status and the start of the first answer.

Items: demangle, compressed, dwarf, stream, pool, policy, bundle, valid (the large generated image
against llvm-symbolizer-16; needs OUT_DIR/large_image, see tools/bench/dwarf/bench_large_image.sh).
"""
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "testing"))
from harness_client import Harness, silent_tcp_target  # noqa: E402

AS_LIMIT = 4 << 30


def timed(cmd, stdin_text="", env=None, timeout=600, limit=AS_LIMIT):
    """Runs cmd under /usr/bin/time and an address-space limit; answers (seconds, peak RSS in MiB,
    exit status, stdout lines)."""
    full = (["prlimit", f"--as={limit}"] if limit else []) + ["/usr/bin/time", "-f", "TIME %e %M"] + cmd
    try:
        proc = subprocess.run(full, input=stdin_text, capture_output=True, text=True, env=env,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return float(timeout), float("nan"), "timeout", []
    m = re.search(r"TIME ([\d.]+) (\d+)", proc.stderr)
    seconds, rss = (float(m.group(1)), int(m.group(2)) / 1024) if m else (float("nan"), 0.0)
    return seconds, rss, proc.returncode, proc.stdout.splitlines()


def report(name, seconds, rss, status, lines):
    first = lines[0][:100] if lines else "(no answer)"
    print(f"{name}: {seconds:.2f} s, peak RSS {rss:.0f} MiB, exit {status}; {first}", flush=True)


def ipc_run(ipc, name, requests, env=None, timeout=600):
    text = "".join(json.dumps(r) + "\n" for r in requests)
    report(name, *timed([ipc], text, env=env, timeout=timeout))


def demangle(ipc, inputs):
    ipc_run(ipc, "demangle: 3 names of ~220 bytes (12 MB, 25 MB, 10^14 bytes demangled)",
            [{"cmd": "dwarf_load_elf", "bodyFile": os.path.join(inputs, "demangle_bombs.elf")}])


def compressed(ipc, inputs):
    ipc_run(ipc, "compressed: 16 sections declaring 1 GiB each (515 KB file)",
            [{"cmd": "dwarf_load_elf", "bodyFile": os.path.join(inputs, "compressed_bomb.elf")}])
    ipc_run(ipc, "compressed: .debug_names of 400 MiB zeros, unused (13 KB file)",
            [{"cmd": "dwarf_load_elf", "bodyFile": os.path.join(inputs, "names_bomb.elf")}])


def dwarf(ipc, inputs):
    for name, what in [("dwarf_amplification.elf", "256 MiB of one-byte entries, compressed (9 KB)"),
                       ("dense_entries_plain.elf", "60 MB of one-byte entries, plain")]:
        path = os.path.join(inputs, name)
        ipc_run(ipc, f"dwarf: {what}", [{"cmd": "dwarf_load_elf", "bodyFile": path}], timeout=300)
        if name.endswith("plain.elf"):
            report("dwarf: the same through llvm-symbolizer-16 (address 0x10)",
                   *timed(["llvm-symbolizer-16", "--inlining", "--functions=linkage", "--obj=" + path],
                          "0x10\n", timeout=300))


def stream(ipc, _inputs):
    data = list(b"STFR" * 1_200_000)
    ipc_run(ipc, "stream: 4.8 MB of back-to-back rejected frame headers, verifyCrc",
            [{"cmd": "parse_stream_bytes", "args": {"bytes": data, "verifyCrc": True}}])
    ipc_run(ipc, "stream: the same, verifyCrc off (JSON and harness cost alone)",
            [{"cmd": "parse_stream_bytes", "args": {"bytes": data, "verifyCrc": False}}])


def pool(ipc, _inputs):
    """300 captures at once on a target that accepts and stays silent for 1.5 s, under 1 GiB."""
    listener, port = silent_tcp_target(1.5)
    wrapper = ["prlimit", f"--as={1 << 30}", "/usr/bin/time", "-f", "TIME %e %M"]
    # The captures must be in flight together: --concurrent dispatches each as soon as it is read.
    # (A harness from before the option ignores its arguments and always did so.)
    harness = Harness(ipc, "--concurrent", wrapper=wrapper, capture_stderr=True)
    harness.call("tcp_connect", {"endpoint": f"127.0.0.1:{port}"})
    done = harness.finish([{"cmd": "tcp_capture", "args": {"timeoutMs": 1000, "progress": {"$channel": i}}}
                           for i in range(300)], timeout=600)
    m = re.search(r"TIME ([\d.]+) (\d+)", done.stderr)
    report(f"pool: 300 captures on a silent target, 1 GiB address space ({len(done.lines)} answered)",
           float(m.group(1)) if m else float("nan"), int(m.group(2)) / 1024 if m else 0,
           done.returncode, done.lines[-1:])
    listener.close()


def policy(ipc, _inputs):
    for kind in ["fifo", "dev_zero_link", "directory"]:
        with tempfile.TemporaryDirectory() as home:
            conf = os.path.join(home, "com.orvik.celqor")
            os.makedirs(conf)
            path = os.path.join(conf, "update_policy.json")
            if kind == "fifo":
                os.mkfifo(path)
            elif kind == "dev_zero_link":
                os.symlink("/dev/zero", path)
            else:
                os.mkdir(path)
            env = dict(os.environ, XDG_CONFIG_HOME=home)
            report(f"policy: update_policy.json is a {kind}",
                   *timed([ipc], json.dumps({"cmd": "updates_get_policy"}) + "\n", env=env,
                          timeout=10, limit=1 << 30))


def bundle(ipc, inputs):
    with tempfile.TemporaryDirectory() as tmp:
        installer = os.path.join(tmp, "setup.bin")
        with open(installer, "wb") as f:
            f.truncate(1 << 30)
        pub, sec = os.path.join(tmp, "k.pub"), os.path.join(tmp, "k.sec")
        subprocess.run(["minisign", "-G", "-W", "-p", pub, "-s", sec], check=True, capture_output=True)
        subprocess.run(["minisign", "-S", "-s", sec, "-m", installer], check=True, capture_output=True)
        key = open(pub, encoding="utf-8").read().splitlines()[1]
        ipc_run(ipc, "bundle: prehashed installer of 1 GiB",
                [{"cmd": "updates_verify_offline_bundle",
                  "args": {"installerPath": installer, "sigPath": installer + ".minisig",
                           "expectedPubkeyStr": key}}])


def valid(ipc, inputs):
    image = os.path.join(inputs, "large_image")
    if not os.path.exists(image):
        print("valid: no large_image in OUT_DIR (see tools/bench/dwarf/bench_large_image.sh)")
        return
    s, rss, status, lines = timed([ipc], json.dumps({"cmd": "dwarf_load_elf", "bodyFile": image}) + "\n")
    report("valid: dwarf_load_elf of the large generated image", s, rss, status, lines)
    functions = json.loads(lines[0])["ok"]["functions"]
    addresses = "".join("0x%x\n" % f["address"] for f in functions)
    report(f"valid: llvm-symbolizer-16 on the same {len(functions)} addresses",
           *timed(["llvm-symbolizer-16", "--inlining", "--functions=linkage", "--obj=" + image], addresses))


ITEMS = {"demangle": demangle, "compressed": compressed, "dwarf": dwarf, "stream": stream,
         "pool": pool, "policy": policy, "bundle": bundle, "valid": valid}


def main():
    ipc, make, out = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(out, exist_ok=True)
    if not os.path.exists(os.path.join(out, "dense_entries_plain.elf")):
        subprocess.run([make, out, "--large"], check=True)
    for item in sys.argv[4:] or ITEMS:
        ITEMS[item](ipc, out)


if __name__ == "__main__":
    main()
