#!/usr/bin/env python3
"""Writes a PROF-BIN version 5 dump of random records for the window benchmarks (not a fixture).

    tools/bench/make_big_dump.py OUT [RECORDS]     (default 65,535 records, the most a dump holds)
"""
import random
import struct
import sys
import zlib


def main() -> None:
    out = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 65535
    random.seed(7)
    body = bytearray(b"PROF" + struct.pack("<HHIHHHHHBBHHI", 5, n, 168000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1234))
    for i in range(n):
        lo = random.randint(10, 1000)
        hi = lo + random.randint(0, 5000)
        calls = random.randint(1, 100000)
        body += struct.pack("<IIIIQII8H", 0x08000000 + 4 * i, 0x08100000 + 8 * i, calls, 0, calls * (lo + hi) // 2,
                            lo, hi, *[random.randint(0, 60000) for _ in range(8)])
    body += struct.pack("<I", zlib.crc32(body))
    with open(out, "wb") as f:
        f.write(body)


if __name__ == "__main__":
    main()
