#!/usr/bin/env python3
"""End-to-end run of the update-policy and offline-bundle commands through the headless harness,
with the policy file in a private configuration home and keys made by the minisign tool."""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "testing"))
from harness_client import ask_each  # noqa: E402


def run(harness, requests, env):
    """One request at a time, each answer awaited before the next request is sent."""
    return ask_each(harness, requests, env=env)


def check(label, got, want):
    if got != want:
        print(f"{label}: got {got!r}, want {want!r}")
        return 1
    return 0


def main():
    harness = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        env = {k: v for k, v in os.environ.items() if not k.startswith("ORVIK_")}
        env["XDG_CONFIG_HOME"] = tmp
        policy_file = os.path.join(tmp, "com.orvik.celqor", "update_policy.json")
        default = {"mode": "manual", "channel": "stable", "custom_endpoint": None,
                   "last_check_epoch": None}
        beta = {"mode": "auto", "channel": "beta", "custom_endpoint": None, "last_check_epoch": 5}
        answers = run(harness, [
            {"cmd": "updates_get_policy"},
            {"cmd": "updates_set_policy", "args": {"policy": default}},
        ], env)
        failures += check("default policy", answers, [{"ok": default}, {"ok": default}])
        with open(policy_file, encoding="utf-8") as f:
            failures += check("file layout", f.read(),
                              '{\n  "mode": "manual",\n  "channel": "stable",\n'
                              '  "custom_endpoint": null,\n  "last_check_epoch": null\n}')

        # With the environment forcing "off": a mode the user chose ("auto") is stored; the forced
        # mode that the page sends back unchanged must not become permanent.
        forced = dict(env, ORVIK_UPDATES=" OFF ")
        shown = dict(beta, mode="off")
        answers = run(harness, [
            {"cmd": "updates_set_policy", "args": {"policy": beta}},
            {"cmd": "updates_get_policy"},
            {"cmd": "updates_set_policy", "args": {"policy": shown}},
        ], forced)
        failures += check("forced off", answers, [{"ok": beta}, {"ok": shown}, {"ok": shown}])
        answers = run(harness, [{"cmd": "updates_get_policy"}], env)
        # The mode is the one the user chose, not the forced "off"; the channel and epoch were stored.
        failures += check("override not stored", answers, [{"ok": beta}])

        key = os.path.join(tmp, "k")
        subprocess.run(["minisign", "-G", "-W", "-p", key + ".pub", "-s", key + ".key"],
                       check=True, capture_output=True)
        installer = os.path.join(tmp, "Celqor-Setup.bin")
        with open(installer, "wb") as f:
            f.write(b"\x7fELF" + bytes(range(256)) * 40)
        subprocess.run(["minisign", "-S", "-s", key + ".key", "-m", installer], check=True,
                       capture_output=True)
        with open(key + ".pub", encoding="utf-8") as f:
            pub = f.read()
        args = {"installerPath": installer, "sigPath": installer + ".minisig",
                "expectedPubkeyStr": pub}
        answers = run(harness, [
            {"cmd": "updates_verify_offline_bundle", "args": args},
            {"cmd": "updates_verify_offline_bundle",
             "args": dict(args, installerPath=os.path.join(tmp, "missing.bin"))},
        ], env)
        failures += check("offline bundle", answers, [
            {"ok": {"valid": True, "installer_bytes": 4 + 256 * 40,
                    "message": "Offline update bundle signature verified successfully."}},
            {"error": "Failed to read installer file '" + os.path.join(tmp, "missing.bin") +
                      "': No such file or directory (os error 2)"},
        ])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
