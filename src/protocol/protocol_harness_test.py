#!/usr/bin/env python3
"""End to end: every dump fixture through celqor-ipc (request JSON, the real dispatcher and table,
answer JSON), strict and salvage, against the expected files beside the fixture.

usage: protocol_harness_test.py CELQOR_IPC TESTDATA_DIR
"""
import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "testing"))
from harness_client import run_script  # noqa: E402


def main():
    ipc, testdata = sys.argv[1], Path(sys.argv[2]) / "dump"
    requests, expected = [], []
    for fixture in sorted(testdata.glob("*.bin")):
        data = list(fixture.read_bytes())
        for salvage, suffix in ((False, "strict"), (True, "salvage")):
            requests.append(json.dumps({"cmd": "parse_dump_bytes",
                                        "args": {"bytes": data, "salvage": salvage}}))
            text = (testdata / f"{fixture.stem}.{suffix}.json").read_text(encoding="utf-8").strip()
            # An expected failure is stored as {"error": TEXT}, which is also the harness's line.
            line = text if text.startswith('{"error":') else '{"ok":' + text + "}"
            expected.append((f"{fixture.stem}.{suffix}", line))
    # Arguments in another order, and the refusals that come before the decoder.
    requests += ['{"cmd":"parse_dump_bytes","args":{"salvage":true,"bytes":[80,82,79,70,2,0]}}',
                 '{"cmd":"parse_dump_bytes","args":{"bytes":[80,82,79,256],"salvage":false}}',
                 '{"cmd":"parse_dump_bytes","args":{"bytes":[]}}',
                 '{"cmd":"Parse_dump_bytes","args":{}}']
    expected += [("reordered", '{"error":"Dump buffer truncated inside header"}'),
                 ("byte 256", '{"error":"invalid args `bytes` for command `parse_dump_bytes`: '),
                 ("no salvage", '{"error":"invalid args `salvage` for command `parse_dump_bytes`: '
                                'command parse_dump_bytes missing required key salvage"}'),
                 ("case", '{"error":"Command Parse_dump_bytes not found"}')]
    if not expected:
        sys.exit("no dump fixtures in %s" % testdata)
    run = run_script(ipc, requests, capture_stderr=True, timeout=None)
    if run.returncode != 0:
        sys.exit("FAIL: the harness ended with status %d: %s" % (run.returncode, run.stderr[-300:]))
    lines = run.lines
    failures = []
    if len(lines) != len(expected):
        failures.append("expected %d answers, got %d" % (len(expected), len(lines)))
    for (name, want), got in zip(expected, lines):
        if not (got == want or (want.endswith(": ") and got.startswith(want))):
            failures.append("%s:\n  want %s\n  got  %s" % (name, want[:300], got[:300]))
    if failures:
        sys.exit("FAIL\n" + "\n".join(failures))


if __name__ == "__main__":
    main()
