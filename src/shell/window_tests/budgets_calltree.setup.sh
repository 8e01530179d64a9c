# Budgets from a workspace and snapshots that keep or break them: b.bin (picked by every file
# dialog) breaks the budget of 0x08000100, calm.bin keeps it. The script drops calm.bin, the
# workspace and a symbol file, handed to it as texts and bytes.
python3 - "$tmp" > "$tmp/prelude.js" << 'PY'
import json, struct, sys, zlib
def dump(records):
    body = b"PROF" + struct.pack("<HHIHHHHHBBHHI", 5, len(records), 1000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7)
    for fn, max_cycles in records:
        body += struct.pack("<IIIIQII8H", fn, 0, 1, 0, max_cycles, max_cycles, max_cycles, *([0] * 8))
    return body + struct.pack("<I", zlib.crc32(body))
tmp = sys.argv[1]
breaking = dump([(0x08000100, 10), (0x08000200, 10)])
calm = dump([(0x08000100, 3), (0x08000200, 3)])
open(tmp + "/b.bin", "wb").write(breaking)
workspace = {
    "schema_version": 1, "kind": "celqor_workspace",
    "serial": {"port_name": "", "baud_rate": 115200}, "display_unit": "cycles",
    "sla": {"warn_percent": 90, "budgets": {"0x08000100": 5, "motor_isr": 5}},
    "wcet": {"allowance_cycles": 0}, "elf": None,
}
print("const kCalmBytes = new Uint8Array([%s]);" % ",".join(str(b) for b in calm))
print("const kWorkspaceText = %s;" % json.dumps(json.dumps(workspace)))
print("const kSymbolsText = %s;" % json.dumps(json.dumps({"0x08000200": "motor_isr"})))
PY
export CELQOR_TEST_PICK=$tmp/b.bin
