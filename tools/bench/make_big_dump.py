#!/usr/bin/env python3
"""Writes a PROF-BIN version 5 dump of random records for the window benchmarks (not a fixture).

    tools/bench/make_big_dump.py OUT [RECORDS] [--image ELF]     (default 65,535 records, the most a dump holds)

With --image, the records are of ELF's functions: record i is the function i modulo their number,
called from a distinct site inside another function (a few bytes after its start), so every name
and every caller site resolves in that image; the extended block carries the image's CRC-32, so
the build check matches it. Without, addresses follow a fixed pattern that names nothing.
"""
import random
import struct
import subprocess
import sys
import zlib


def image_functions(path: str) -> list[tuple[int, int]]:
    """(address, size) of the image's defined functions, by address, each address once."""
    listing = subprocess.run(["readelf", "-sW", path], check=True, capture_output=True, text=True).stdout
    functions = {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[3] == "FUNC" and fields[6] != "UND" and int(fields[1], 16) != 0:
            size = int(fields[2], 16) if fields[2].startswith("0x") else int(fields[2])
            functions[int(fields[1], 16)] = max(functions.get(int(fields[1], 16), 0), size)
    return sorted(functions.items())


def main() -> None:
    args = sys.argv[1:]
    image = None
    if "--image" in args:
        at = args.index("--image")
        image = args[at + 1]
        del args[at : at + 2]
    out = args[0]
    n = int(args[1]) if len(args) > 1 else 65535
    random.seed(7)
    if image is None:
        edges = [(0x08000000 + 4 * i, 0x08100000 + 8 * i) for i in range(n)]
        ext = b""
    else:
        functions = image_functions(image)
        count = len(functions)
        edges = []
        for i in range(n):
            caller, size = functions[(i * 7919 + 1) % count]
            offset = 1 + i // count
            edges.append((functions[i % count][0], caller + min(offset, max(size - 1, 1))))
        crc = zlib.crc32(open(image, "rb").read())
        ext = bytes(16) + struct.pack("<II", crc, 1700000000) + b"0" * 40 + bytes(32)
    flags = 1 if ext else 0
    body = bytearray(b"PROF" + struct.pack("<HHIHHHHHBBHHI", 5, n, 168000000, 0, 0, 0, 0, 0, 0, flags, 0, 0, 0x1234))
    body += ext
    for fn, caller in edges:
        lo = random.randint(10, 1000)
        hi = lo + random.randint(0, 5000)
        calls = random.randint(1, 100000)
        body += struct.pack("<IIIIQII8H", fn & 0xFFFFFFFF, caller & 0xFFFFFFFF, calls, 0, calls * (lo + hi) // 2,
                            lo, hi, *[random.randint(0, 60000) for _ in range(8)])
    body += struct.pack("<I", zlib.crc32(body))
    with open(out, "wb") as f:
        f.write(body)


if __name__ == "__main__":
    main()
