#!/usr/bin/env python3
"""Writes the PROF-STREAM golden fixtures into testdata/stream/.

Each fixture NAME gets NAME.bin (the stream bytes) and NAME.verify.json / NAME.noverify.json: the
DecodedStream expected with and without CRC verification. The expectations come from the small,
deliberately plain reference decoder below, written independently of the product's decoders; both
the back end's and the page's decoders are tested against these files.
"""
import json
import random
import struct
import sys
import zlib
from pathlib import Path

NAMES = {1: "ENTER", 2: "EXIT", 3: "SWITCH", 4: "EPOCH", 5: "DROP", 6: "SYNC", 7: "SLA_BREACH",
         8: "ISR_ENTER", 9: "ISR_EXIT", 10: "SYNC_WAIT", 11: "SYNC_ACQUIRED", 12: "SYNC_RELEASE",
         13: "SLEEP_ENTER", 14: "SLEEP_EXIT"}
SYNC_PAYLOAD = 0x5354524D
U32 = 0xFFFFFFFF


def event(kind, ctx=0, delta=0, payload=0):
    return struct.pack("<BBHI", kind, ctx, delta, payload)


def frame(seq, events, crc=None):
    body = b"".join(events)
    if crc is None:
        crc = zlib.crc32(body) if body else 0
    return b"STFR" + struct.pack("<HHI", seq, len(events), crc) + body


def reference_decode(data, verify):
    stats = dict(framesReceived=0, framesValid=0, framesCrcError=0, droppedFrames=0,
                 corruptBytesSkipped=0)
    events = []
    t = 0
    prev = None
    p = 0
    n = len(data)

    def add(key, amount):
        stats[key] = min(U32, stats[key] + amount)

    def emit(off):
        nonlocal t
        kind, ctx, delta, payload = struct.unpack_from("<BBHI", data, off)
        t += payload if kind == 4 else delta
        events.append(dict(eventType=kind, eventName=NAMES[kind], ctxId=ctx, deltaTicks=delta,
                           payload=payload, timestampTicks=t))

    while p < n:
        if p + 12 <= n and data[p:p + 4] == b"STFR":
            add("framesReceived", 1)
            seq, count, crc = struct.unpack_from("<HHI", data, p + 4)
            end = p + 12 + 8 * count
            if end > n:
                add("corruptBytesSkipped", n - p)
                break
            if verify and zlib.crc32(data[p + 12:end]) != crc:
                add("framesCrcError", 1)
                add("corruptBytesSkipped", 4)
                p += 4
                continue
            if prev is not None and seq != prev:  # a repeated number is a retransmission
                add("droppedFrames", (seq - prev - 1) % 65536)
            add("framesValid", 1)
            prev = seq
            for off in range(p + 12, end, 8):
                if 1 <= data[off] <= 14:
                    emit(off)
            p = end
            continue
        if n - p < 8:
            add("corruptBytesSkipped", n - p)
            break
        kind = data[p]
        if kind == 0:
            p += 8
        elif 1 <= kind <= 14 and (kind != 6 or struct.unpack_from("<I", data, p + 4)[0] == SYNC_PAYLOAD):
            emit(p)
            p += 8
        else:
            add("corruptBytesSkipped", 1)
            p += 1
    return dict(events=events, stats=stats)


def fixtures():
    yield "empty", b""
    yield "loose_events", b"".join([
        event(1, 1, 10, 0x1000), event(2, 1, 20, 0x1000),
        event(0),                                   # padding unit
        event(6, 0, 0, SYNC_PAYLOAD),               # loose SYNC with its marker payload
        event(4, 0, 7, 1_000_000), event(1, 2, 5, 0x2000),  # EPOCH adds its payload
        event(6, 0, 0, 0),                          # loose SYNC without it: resynchronises bytewise
        b"\xEE\xEE",                                 # junk
        event(14, 3, 65535, 0xFFFFFFFF),
        b"\x01\x02\x03",                             # three trailing bytes
    ])
    yield "frames_sequence_gap", frame(7, [event(1, 0, 1), event(2, 0, 2)]) + \
        frame(10, [event(3, 4, 3, 9)])
    yield "frames_sequence_wrap", frame(65535, [event(1)]) + frame(0, [event(2)])
    yield "frames_repeated_sequence", frame(7, [event(1, 0, 1)]) + frame(7, [event(1, 0, 1)])
    yield "frame_bad_crc", frame(3, [event(1, 0, 4), event(6, 0, 0, 0)], crc=0xDEADBEEF) + \
        frame(4, [event(2, 0, 6)])
    yield "frame_bad_crc_sequence_low_byte_zero", \
        frame(0x0100, [event(1, 0, 4), event(6, 0, 0, 0), event(2, 0, 1)], crc=1)
    yield "frame_empty", frame(1, []) + frame(2, [], crc=5)
    yield "frame_truncated", event(1, 0, 3) + frame(9, [event(1), event(2)])[:-3]
    yield "frame_unknown_types_inside", frame(1, [event(0), event(15), event(255, 1, 9), event(8, 1, 2)])
    rng = random.Random(20261217)
    parts = []
    seq = 100
    for _ in range(300):
        choice = rng.random()
        if choice < 0.6:
            evs = [event(rng.randint(1, 14), rng.randint(0, 7), rng.randint(0, 65535),
                         SYNC_PAYLOAD if rng.random() < 0.5 else rng.randint(0, U32))
                   for _ in range(rng.randint(0, 6))]
            crc = None if rng.random() < 0.9 else rng.randint(0, U32)
            parts.append(frame(seq, evs, crc))
            seq = (seq + rng.choice([1, 1, 1, 2, 0])) % 65536
        elif choice < 0.9:
            parts.append(event(rng.randint(0, 14), rng.randint(0, 7), rng.randint(0, 65535),
                               rng.randint(0, U32)))
        else:
            parts.append(bytes(rng.randint(0, 255) for _ in range(rng.randint(1, 9))))
    yield "mixed_random", b"".join(parts)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "testdata" / "stream"
    out.mkdir(parents=True, exist_ok=True)
    for name, data in fixtures():
        (out / f"{name}.bin").write_bytes(data)
        for verify, suffix in ((True, "verify"), (False, "noverify")):
            text = json.dumps(reference_decode(data, verify), separators=(",", ":"))
            (out / f"{name}.{suffix}.json").write_text(text + "\n")


if __name__ == "__main__":
    main()
