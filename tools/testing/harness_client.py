"""A small client of the headless harness (celqor-ipc) for the end-to-end tests.

The harness reads one request per line ({"cmd": NAME, "args": ..., "bodyFile": ..., "pick": ...})
and writes one answer line per request, in request order ({"ok": JSON} or {"error": TEXT}); each
message a progress channel receives is written as {"channel": LABEL, "message": JSON} before its
request's answer.

    with Harness(ipc) as h:                      # one request at a time
        answer, messages = h.call("tcp_connect", {"endpoint": "127.0.0.1:4000"})
    done = run_script(ipc, [request, ...])       # every line written at once
    done.returncode, done.answers, done.lines, done.messages, done.stderr

Test scripts import it with tools/testing/ on their path:
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "testing"))
"""
import json
import socket
import subprocess
import threading
import time
from dataclasses import dataclass, field


class HarnessEnded(Exception):
    """The harness closed its output before answering."""


def request_line(request):
    """The request as one input line: a dict as compact JSON, a string as it stands."""
    text = request if isinstance(request, str) else json.dumps(request)
    return text + "\n"


def is_channel_line(line):
    return '"channel"' in line[:12]


@dataclass
class Finished:
    """What a harness run left: its exit status, the answer lines (raw and parsed), the channel
    messages and, when captured, its standard error."""
    returncode: int
    lines: list
    messages: list = field(default_factory=list)
    stderr: str = ""

    @property
    def answers(self):
        return [json.loads(line) for line in self.lines]


class Harness:
    """One harness process. `wrapper` goes before the program (e.g. a resource limit);
    `capture_stderr` keeps its standard error for the caller instead of passing it through."""

    def __init__(self, ipc, *options, env=None, wrapper=(), capture_stderr=False):
        self.proc = subprocess.Popen([*wrapper, ipc, *options], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE if capture_stderr else None,
                                     text=True, env=env)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.returncode is None:
            self.close()

    def send(self, request):
        self.proc.stdin.write(request_line(request))
        self.proc.stdin.flush()

    def read_line(self):
        """The next answer line as written (without its line feed) and the channel messages
        written before it."""
        messages = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise HarnessEnded("the harness ended before answering")
            if is_channel_line(line):
                messages.append(json.loads(line)["message"])
            else:
                return line.rstrip("\n"), messages

    def read(self):
        """The next answer and the channel messages written before it."""
        line, messages = self.read_line()
        return json.loads(line), messages

    def ask(self, request):
        """Sends one request and waits for its answer: (answer, channel messages)."""
        self.send(request)
        return self.read()

    def ask_line(self, request):
        """Sends one request and answers its answer line as written."""
        self.send(request)
        return self.read_line()[0]

    def call(self, cmd, args=None, **fields):
        """ask() for {"cmd": cmd, "args": args or {}, **fields}."""
        return self.ask({"cmd": cmd, "args": args or {}, **fields})

    def finish(self, requests=(), timeout=30):
        """Writes the remaining requests at once, closes the input and collects everything the
        harness writes until it ends."""
        out, err = self.proc.communicate("".join(request_line(r) for r in requests),
                                         timeout=timeout)
        lines, messages = [], []
        for line in out.splitlines():
            if is_channel_line(line):
                messages.append(json.loads(line)["message"])
            else:
                lines.append(line)
        return Finished(self.proc.returncode, lines, messages, err or "")

    def close(self, timeout=30):
        """Closes the input and waits for the harness to end; answers its exit status."""
        self.proc.stdin.close()
        return self.proc.wait(timeout=timeout)


def run_script(ipc, requests, *options, env=None, wrapper=(), capture_stderr=False, timeout=30):
    """Every request written at once, as a script or pipeline writes them."""
    harness = Harness(ipc, *options, env=env, wrapper=wrapper, capture_stderr=capture_stderr)
    return harness.finish(requests, timeout=timeout)


def ask_each(ipc, requests, env=None):
    """One request at a time, each answer awaited before the next is sent: the answers."""
    with Harness(ipc, env=env) as harness:
        return [harness.ask(request)[0] for request in requests]


def silent_tcp_target(seconds):
    """A TCP listener on 127.0.0.1 that accepts one connection, says nothing for `seconds` and
    then closes it (on a daemon thread). Answers (listener, port); the caller closes the listener."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)

    def serve():
        conn, _ = listener.accept()
        time.sleep(seconds)
        conn.close()

    threading.Thread(target=serve, daemon=True).start()
    return listener, listener.getsockname()[1]
