#!/usr/bin/env python3
"""The update test's release server on 127.0.0.1:PORT, serving the files of DIR.

  update_server.py PORT DIR SIGNALS WATCHED

/latest.json is served as it is. The payload (every other file of DIR) is served twice in a row with
different behaviour: the first request gets the payload with one byte changed (a download whose
signature does not match); the second gets its first MiB, then the rest once the file
SIGNALS/progress-seen.txt exists (the page has shown the progress part-way), at most 30 s later.
Before answering the second request the SHA-256 of WATCHED (the program file an install replaces)
is written to DIR/../watched-before-install.sha256: the refused first download must have left it
as it was. Later payload requests answer 410: a run that sees it had its Restart Now start the old
program again (which re-ran the test script) instead of the installed one. Every request is logged
to DIR/../requests.log.
"""
import hashlib
import http.server
import os
import sys
import time

port, root, signals, watched = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
state_dir = os.path.dirname(os.path.abspath(root))
payload_requests = 0


def log(line):
    with open(os.path.join(state_dir, "requests.log"), "a") as out:
        out.write(line + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_bytes(self, body, first=None):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if first is None:
            self.wfile.write(body)
            return
        self.wfile.write(body[:first])
        self.wfile.flush()
        seen = os.path.join(signals, "progress-seen.txt")
        end = time.monotonic() + 30
        while not os.path.exists(seen) and time.monotonic() < end:
            time.sleep(0.05)
        log("progress signal " + ("seen" if os.path.exists(seen) else "timed out"))
        self.wfile.write(body[first:])

    def do_GET(self):
        global payload_requests
        name = self.path.lstrip("/")
        log("GET " + self.path)
        path = os.path.join(root, name)
        if "/" in name or not os.path.isfile(path):
            self.send_error(404)
            return
        body = open(path, "rb").read()
        if name == "latest.json":
            self.send_bytes(body)
            return
        payload_requests += 1
        if payload_requests == 1:
            changed = bytearray(body)
            changed[len(changed) // 2] ^= 0x01
            self.send_bytes(bytes(changed))
        elif payload_requests == 2:
            digest = hashlib.sha256(open(watched, "rb").read()).hexdigest()
            with open(os.path.join(state_dir, "watched-before-install.sha256"), "w") as out:
                out.write(digest + "\n")
            self.send_bytes(body, first=1 << 20)
        else:
            self.send_error(410)


server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
print("listening", flush=True)
server.serve_forever()
