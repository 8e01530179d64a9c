#!/usr/bin/env python3
"""Writes the packet-locator golden cases to testdata/packet/: NAME.bin (captured reply bytes) and
NAME.json (the located packet: {"offset": N, "totalLength": M}, or null). The C++ locator and the
page's copy of it both read these. Also seeds testdata/fuzz/packet/ with a few of the inputs."""
import json
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "testdata" / "packet"
FUZZ = ROOT / "testdata" / "fuzz" / "packet"
HEADER = {2: 16, 3: 24, 4: 28, 5: 32}


def packet(version, count, flags=0, record_fill=0x11):
    header = bytearray(HEADER[version])
    header[0:4] = b"PROF"
    struct.pack_into("<HHI", header, 4, version, count, 72_000_000)
    if version >= 3:
        header[23] = flags
    body = bytes(header)
    if version == 5 and flags & 1:
        body += bytes(96)
    body += bytes([record_fill]) * (count * (48 if version == 5 else 24))
    return body + struct.pack("<I", zlib.crc32(body))


def crsh(payload):
    head = b"CRSH" + struct.pack("<HHII", 0, 1, 1234, len(payload))
    return head + struct.pack("<I", zlib.crc32(head)) + payload


CASES = {
    # A whole version 2 packet without records: 16 + 4 bytes.
    "v2_empty": (packet(2, 0), (0, 20)),
    # Text before the packet: the offset counts it.
    "text_before_v3": (b"boot ok\r\n" + packet(3, 2), (9, 24 + 2 * 24 + 4)),
    # Version 5 with the extended block and 2 records.
    "v5_extended": (packet(5, 2, flags=1), (0, 32 + 96 + 96 + 4)),
    # Version 5 without the flag: no extended block.
    "v5_plain": (packet(5, 1), (0, 32 + 48 + 4)),
    # Version 4 with flag bit 0 set: the flag is not read below version 5.
    "v4_flag_ignored": (packet(4, 1, flags=1), (0, 28 + 24 + 4)),
    # "PROF" with version 7 is skipped; the valid packet after it is found.
    "bad_version_then_v2": (b"PROF\x07\x00\x00\x00" + packet(2, 1), (8, 16 + 24 + 4)),
    # A CRSH crash header in front: the packet starts at the PROF magic.
    "crsh_then_v5": (crsh(packet(5, 1)), (20, 32 + 48 + 4)),
    # Only the header of a packet with 1000 records: the full length is answered anyway.
    "header_only_v3": (packet(3, 1000)[:24], (0, 24 + 1000 * 24 + 4)),
    # 28 bytes: "PROF", version 5 and 22 more: the 32-byte header does not fit.
    "v5_header_incomplete": (packet(5, 0)[:28], None),
    # The first valid candidate's header is incomplete, so a later candidate whose 16-byte header
    # would fit is not looked at.
    "incomplete_hides_later": (packet(5, 0)[:8] + packet(2, 0)[:20], None),
    # Fewer than 8 bytes.
    "too_short": (b"PROF\x02\x00\x00", None),
    # A status line: no magic at all.
    "text_only": (b"profiler running records=3\n", None),
    # Lower-case magic is no magic.
    "lowercase_magic": (b"prof" + packet(2, 0)[4:], None),
}


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    FUZZ.mkdir(parents=True, exist_ok=True)
    for name, (data, answer) in CASES.items():
        (OUT / f"{name}.bin").write_bytes(data)
        expected = None if answer is None else {"offset": answer[0], "totalLength": answer[1]}
        (OUT / f"{name}.json").write_text(json.dumps(expected) + "\n")
    for name in ("v2_empty", "text_before_v3", "v5_extended", "bad_version_then_v2",
                 "incomplete_hides_later"):
        (FUZZ / name).write_bytes(CASES[name][0])


if __name__ == "__main__":
    main()
