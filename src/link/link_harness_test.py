#!/usr/bin/env python3
"""End to end through the headless harness: the link commands against fake-target processes on
loopback TCP and on a pseudo-terminal, one request at a time, and a script of dependent lines
written at once (the harness runs each request after the previous one has answered)."""
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "testing"))
from harness_client import Harness as Client, HarnessEnded, run_script  # noqa: E402

IPC, FAKE = sys.argv[1], sys.argv[2]
STATUS = b"profiler running records=3\n"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


class Harness(Client):
    def __init__(self):
        super().__init__(IPC)

    def call(self, cmd, args=None):
        """Answers (answer object, list of channel messages)."""
        try:
            return super().call(cmd, args)
        except HarnessEnded:
            fail(f"harness ended during {cmd}")

    def close(self):
        return super().close(timeout=10)


def start_fake(*options):
    proc = subprocess.Popen([FAKE, *options], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            text=True)
    kind, where = proc.stdout.readline().split()
    return proc, where


def expect(got, want, what):
    if got != want:
        fail(f"{what}: got {got!r}, want {want!r}")


def check_capture(answer, messages, prefix):
    if "ok" not in answer:
        fail(f"capture failed: {answer}")
    data = bytes(answer["ok"])
    expect(data[: len(prefix) + 4], prefix + b"PROF", "capture starts with prefix and magic")
    if not messages:
        fail("no progress messages")
    last = messages[-1]
    expect(list(last.keys()), ["received", "expected"], "CaptureProgress keys")
    expect(last["received"], len(data), "last received")
    expect(last["expected"], len(data), "last expected")


def script_runs_in_order(endpoint):
    """Connect, capture and disconnect written in one go, as a CI pipeline writes them: the capture
    must find the connection made by the line before it."""
    lines = [{"cmd": "tcp_connect", "args": {"endpoint": endpoint}},
             {"cmd": "tcp_capture", "args": {"timeoutMs": 2000, "progress": {"$channel": "c"}}},
             {"cmd": "tcp_disconnect", "args": {}}]
    answers = run_script(IPC, lines, capture_stderr=True, timeout=30).answers
    expect(len(answers), 3, "answers of the script")
    expect(answers[0], {"ok": None}, "script connect")
    if "ok" not in answers[1]:
        fail(f"script capture ran out of order: {answers[1]}")
    expect(answers[2], {"ok": None}, "script disconnect")


def main():
    h = Harness()
    tcp, endpoint = start_fake("--tcp", "--prefix", "hi\n", "--records", "4", "--chunk", "64",
                               "--delay-ms", "5")
    pty, device = start_fake("--pty", "--version", "3", "--records", "2")
    try:
        expect(h.call("tcp_capture", {"timeoutMs": 500, "progress": {"$channel": "c0"}})[0],
               {"error": "TCP socket is not connected"}, "capture before connect")
        expect(h.call("tcp_connect", {"endpoint": "tcp://" + endpoint})[0], {"ok": None}, "connect")
        answer, messages = h.call("tcp_capture", {"timeoutMs": 2000, "progress": {"$channel": "c1"}})
        check_capture(answer, messages, b"hi\n")
        answer, messages = h.call("tcp_target_command", {"command": "prof-status"})
        expect(bytes(answer.get("ok", [])), STATUS, "status reply")
        expect(messages, [], "no progress for a target command")
        expect(h.call("tcp_capture", {"timeoutMs": 50, "progress": {"$channel": "c2"}})[0],
               {"error": "TCP capture timeout must be between 100 and 10000 ms"}, "bad time-out")
        expect(h.call("tcp_disconnect")[0], {"ok": None}, "disconnect")
        expect(h.call("tcp_target_command", {"command": "prof-status"})[0],
               {"error": "TCP socket is not connected"}, "after disconnect")

        expect(h.call("serial_connect", {"portName": device, "baudRate": 115200})[0], {"ok": None},
               "serial connect")
        answer, messages = h.call("serial_capture",
                                  {"timeoutMs": 2000, "progress": {"$channel": "s1"}})
        check_capture(answer, messages, b"")
        expect(h.call("serial_disconnect")[0], {"ok": None}, "serial disconnect")

        answer, _ = h.call("serial_list_ports")
        if not isinstance(answer.get("ok"), list):
            fail(f"serial_list_ports: {answer}")

        script_runs_in_order(endpoint)
    finally:
        h.close()
        for proc in (tcp, pty):
            proc.stdin.close()
            proc.wait(timeout=10)


main()
