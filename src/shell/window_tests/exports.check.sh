# The files of exports.js in the download folder, one per format, each complete: the binary with its
# length and CRC-32 trailer, the CSV with one line per record, every JSON parsed, both reports ending
# as written.
set -euo pipefail
python3 - "$HOME/Downloads" "$TESTDATA/dump/v5_random_histograms.bin" << 'PY'
import json, os, struct, sys, zlib
downloads, source = sys.argv[1], sys.argv[2]
records = struct.unpack_from("<H", open(source, "rb").read(), 6)[0]
expected = ["win.bin", "win.csv", "win.telemetry.json", "win_audit_report.html", "win.md",
            "win.speedscope.json", "win.perfetto.json"]
present = sorted(os.listdir(downloads))
problems = [f"missing {name} (present: {present})" for name in expected if name not in present]
read = lambda name: open(os.path.join(downloads, name), "rb").read()
if not problems:
    b = read("win.bin")
    n = struct.unpack_from("<H", b, 6)[0]
    if b[:4] != b"PROF" or n != records or len(b) != 36 + 48 * n:
        problems.append(f"binary: {len(b)} bytes for {n} records")
    elif struct.unpack_from("<I", b, len(b) - 4)[0] != zlib.crc32(b[:-4]):
        problems.append("binary: CRC-32 trailer does not match")
    lines = read("win.csv").decode().split("\n")
    if lines[0].split(",")[0] != "function" or len(lines) != records + 2 or lines[-1] != "":
        problems.append(f"csv: {len(lines)} lines for {records} records")
    telemetry = json.loads(read("win.telemetry.json"))
    if telemetry.get("kind") != "profiler_downstream_telemetry" or len(telemetry["records"]) != records:
        problems.append("telemetry: wrong kind or record count")
    if not read("win_audit_report.html").endswith(b"</html>\n"):
        problems.append("html: incomplete")
    if not read("win.md").startswith(b"# Celqor Report\n"):
        problems.append("markdown: wrong start")
    profile = json.loads(read("win.speedscope.json"))
    if profile["profiles"][0]["type"] != "sampled" or not profile["shared"]["frames"]:
        problems.append("speedscope: no frames")
    trace = json.loads(read("win.perfetto.json"))
    if not any(e["ph"] == "X" for e in trace["traceEvents"]):
        problems.append("trace: no complete events")
if problems:
    print("\n".join(problems), file=sys.stderr)
    sys.exit(1)
PY
