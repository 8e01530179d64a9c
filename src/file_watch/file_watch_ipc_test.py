#!/usr/bin/env python3
"""End-to-end run of the watched-file commands through the headless harness: the harness's "pick"
answers the open dialog."""
import os
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "testing"))
from harness_client import ask_each  # noqa: E402


def run(harness, requests):
    """Sends one request at a time and waits for its answer, so that commands that run on workers
    and commands that run inline happen in request order."""
    return ask_each(harness, requests)


def main():
    harness = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        elf = os.path.join(tmp, "FIRMWARE.ELF")
        with open(elf, "wb") as f:
            f.write(b"abc")
        answers = run(harness, [
            {"cmd": "select_watch_file", "args": {"kind": "elf"}, "pick": elf},
            {"cmd": "select_watch_file", "args": {"kind": "snapshot"}},  # cancelled
            {"cmd": "read_watch_file", "args": {"id": 1, "previousRevision": None}},
            {"cmd": "read_watch_file", "args": {"id": 1, "previousRevision": "4aa3e4b34416e6c9"}},
            {"cmd": "select_watch_file", "args": {"kind": "snapshot"}, "pick": elf},
            {"cmd": "release_watch_file", "args": {"id": 1}},
            {"cmd": "read_watch_file", "args": {"id": 1, "previousRevision": None}},
            {"cmd": "select_watch_file", "args": {"kind": "Elf"}, "pick": elf},
        ])
        expected = [
            {"ok": {"id": 1, "name": "FIRMWARE.ELF", "path": elf}},
            {"ok": None},
            {"ok": {"revision": "4aa3e4b34416e6c9", "bytes": [97, 98, 99]}},
            {"ok": None},
            {"error": "Selected file has an unsupported extension."},
            {"ok": None},
            {"error": "File selection is no longer active."},
            {"error": "Unsupported watched file type."},
        ]
        for i, (got, want) in enumerate(zip(answers, expected)):
            if got != want:
                print(f"request {i}: got {got!r}, want {want!r}")
                failures += 1
        if len(answers) != len(expected):
            print(f"got {len(answers)} answers, want {len(expected)}")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
