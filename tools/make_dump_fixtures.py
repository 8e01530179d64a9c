#!/usr/bin/env python3
"""Writes the PROF-BIN golden fixtures into testdata/dump/ and seeds into testdata/fuzz/dump/.

Each fixture NAME gets NAME.bin (the dump bytes) and NAME.strict.json / NAME.salvage.json: the
ParsedDump expected without and with salvage mode, or {"error": TEXT} when decoding fails. The
expectations come from the small, deliberately plain reference decoder below, written independently
of the product's decoders; both the back end's and the page's decoders are tested against these
files. JSON is compact with keys in record order; floating-point numbers use the shortest text that
reads back as the same double (fixed or exponent form, whichever is shorter, fixed on a tie; an
integral value in fixed form keeps its exact digits). A decoder whose number texts differ (a
script's shortest round-trip form, say) should compare numbers by value.
"""
import decimal
import math
import random
import struct
import sys
import zlib
from pathlib import Path

U32 = 0xFFFFFFFF
BUCKET_LOW = [0, 16, 64, 256, 1024, 4096, 16384, 65536]
REASONS = ["NONE", "HARDFAULT", "WATCHDOG", "BROWNOUT", "ASSERT", "SLA_BREACH", "USER"]
INVALID_MAGIC = 'Invalid magic signature (expected b"PROF")'


# ---------------------------------------------------------------- reference estimators

def round_half_away(x):
    r = math.floor(x)
    if x - r >= 0.5:
        r += 1
    return r


def to_u32(x):
    r = round_half_away(x) if math.isfinite(x) else (0 if math.isnan(x) else x)
    if not r >= 0:
        return 0
    if r >= U32:
        return U32
    return int(r)


def clipped(i, lo_limit, hi_limit):
    high = BUCKET_LOW[i + 1] - 1 if i < 7 else hi_limit
    return max(float(BUCKET_LOW[i]), lo_limit), min(float(high), hi_limit)


def percentile(counts, mn, mx, p):
    if mx <= mn:
        return mn
    frac = min(max(p, 0.0), 100.0) / 100 if math.isfinite(p) else 0.0
    total = sum(counts)
    if total == 0:
        return mn
    if 0xFFFF in counts:
        est = float(mn) + frac * (float(mx) - float(mn))
    else:
        target = frac * total
        running = 0.0
        for i, c in enumerate(counts):
            if c == 0:
                continue
            if running + c >= target:
                lo, hi = clipped(i, float(mn), float(mx))
                s = min(max((target - running) / c, 0.0), 1.0)
                est = lo if hi < lo else lo + (hi - lo) * s
                break
            running += c
        else:
            return mx
    return min(max(to_u32(est), mn), mx)


def stddev(counts, mn, mx, mean):
    if mx <= mn:
        return 0
    total = sum(counts)
    if total < 2:
        return 0
    width = float(mx) - float(mn) + 1
    fallback = to_u32(math.sqrt((width * width - 1) / 12))
    if 0xFFFF in counts or not math.isfinite(mean) or mean < mn or mean > mx:
        return fallback
    parts = []
    for i, c in enumerate(counts):
        if c == 0:
            continue
        lo, hi = clipped(i, float(mn), float(mx))
        if hi < lo:
            return fallback
        parts.append((c, lo, hi, (lo + hi) / 2))
    m = 0.0
    for c, lo, hi, mid in parts:
        m += c * mid
    m /= total
    v = 0.0
    for c, lo, hi, mid in parts:
        d = mid - m
        span = hi - lo + 1
        v += c * (d * d + (span * span - 1) / 12)
    return to_u32(math.sqrt(v / total))


# ---------------------------------------------------------------- reference decoder

class Failure(Exception):
    pass


def name(addr):
    return "0x%08X" % addr


def text_field(raw):
    cut = raw.find(b"\0")
    return (raw if cut < 0 else raw[:cut]).decode("utf-8", errors="replace")


def reference_decode(buf, salvage):
    n = len(buf)
    crash = None
    payload = buf
    if n >= 20 and buf[:4] == b"CRSH":
        reason, ts, plen, hcrc = struct.unpack_from("<HIII", buf, 6)
        if not salvage and zlib.crc32(buf[:16]) != hcrc:
            raise Failure("CRSH header CRC-32 mismatch: calculated 0x%08X, expected 0x%08X"
                          % (zlib.crc32(buf[:16]), hcrc))
        crash = dict(reasonCode=reason,
                     reasonName=REASONS[reason] if reason < len(REASONS) else "UNKNOWN(%d)" % reason,
                     timestamp=ts, payloadLen=plen, headerCrc32=hcrc)
        payload = buf[20:20 + min(plen, n - 20)]
    elif n >= 20 and buf[:4] != b"PROF":
        raise Failure(INVALID_MAGIC)
    pn = len(payload)
    if pn < 6:
        raise Failure("Dump buffer is smaller than minimum binary header prefix")
    if payload[:4] != b"PROF":
        raise Failure(INVALID_MAGIC)
    version = struct.unpack_from("<H", payload, 4)[0]
    if version not in (2, 3, 4, 5):
        raise Failure("Unsupported PROF-BIN version: %d" % version)
    hsize = {2: 16, 3: 24, 4: 28, 5: 32}[version]
    if pn < hsize + 4:
        raise Failure("Dump buffer truncated inside header")
    count, freq, dropped, overflows = struct.unpack_from("<HIHH", payload, 6)
    unmatched = stale = ctx_over = mode = flags = probe = nested = session = 0
    if version >= 3:
        unmatched, stale, ctx_over, mode, flags = struct.unpack_from("<HHHBB", payload, 16)
    if version >= 4:
        probe, nested = struct.unpack_from("<HH", payload, 24)
    if version >= 5:
        session = struct.unpack_from("<I", payload, 28)[0]
    ext = None
    start = hsize
    if version == 5 and flags & 1:
        if pn < hsize + 100:
            raise Failure("Dump buffer truncated inside extended metadata block")
        block = payload[hsize:hsize + 96]
        elf, built = struct.unpack_from("<II", block, 16)
        ext = dict(targetUuid=block[:16].hex().upper(), elfChecksum=elf, buildTimestamp=built,
                   gitCommit=text_field(block[24:64]), compilerFlags=text_field(block[64:96]))
        start += 96
    header = dict(version=version, recordCount=count, frequency=freq, droppedFunctions=dropped,
                  stackOverflows=overflows, unmatchedExits=unmatched, staleFrames=stale,
                  contextOverflows=ctx_over, timeMode=mode,
                  timeModeName={0: "wall", 1: "active"}.get(mode, "unknown(%d)" % mode),
                  headerFlags=flags, headerSize=start, probeOverhead=probe, nestedOverhead=nested,
                  sessionId=session, extMetadata=ext, crashInfo=crash)
    rsize = 48 if version == 5 else 24
    need = start + rsize * count + 4
    cut = False
    if pn < need:
        if not salvage:
            raise Failure("Truncated binary dump: expected %d bytes, got %d bytes" % (need, pn))
        fit = (pn - start) // rsize
        if fit < count:
            count, cut = fit, True
    records = []
    for k in range(count):
        off = start + k * rsize
        if version == 5:
            fn, site, calls, _, total, mn, mx = struct.unpack_from("<IIIIQII", payload, off)
            buckets = list(struct.unpack_from("<8H", payload, off + 32))
        else:
            fn, calls, total, mn, mx = struct.unpack_from("<IIQII", payload, off)
            site, buckets = 0, [0] * 8
        avg = float(total) / float(calls) if calls else 0.0
        records.append(dict(
            fnAddress=fn, callerSite=site, functionName=name(fn),
            callerName="<root>" if site == 0 else name(site), sourceLocation="??:0",
            callCount=calls, totalCycles=total, minCycles=mn, maxCycles=mx, avgCycles=avg,
            jitterCycles=mx - mn if mx >= mn else 0, stddevCycles=stddev(buckets, mn, mx, avg),
            p50Cycles=percentile(buckets, mn, mx, 50), p99Cycles=percentile(buckets, mn, mx, 99),
            buckets=buckets))
    t = start + rsize * count
    # A cut record area has no trailer: the bytes at t are the next record's start.
    if cut or pn - t < 4:
        trailer, valid = 0, False
    else:
        trailer = struct.unpack_from("<I", payload, t)[0]
        calc = zlib.crc32(payload[:t])
        valid = calc == trailer
        if not valid and not salvage:
            raise Failure("CRC-32 checksum mismatch: calculated 0x%08X, expected 0x%08X"
                          % (calc, trailer))
    return dict(header=header, records=records, trailerCrc32=trailer, crcValid=valid)


# ---------------------------------------------------------------- JSON text

def number_text(x):
    if x == 0:
        return "0"
    d = decimal.Decimal(repr(x)).normalize()
    sign, digits, exp = d.as_tuple()
    ds = "".join(map(str, digits))
    k = len(ds)
    if exp >= 0:
        # among texts of equal length the one nearest the value wins: an integral double is
        # written with all its exact digits, not its shortest digits padded with zeros
        fixed = str(int(abs(x)))
    elif k > -exp:
        fixed = ds[:k + exp] + "." + ds[k + exp:]
    else:
        fixed = "0." + "0" * (-exp - k) + ds
    e10 = exp + k - 1
    sci = ds[0] + ("." + ds[1:] if k > 1 else "") + "e" + ("-" if e10 < 0 else "+") + "%02d" % abs(e10)
    return ("-" if sign else "") + (fixed if len(fixed) <= len(sci) else sci)


def to_json(v):
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float):
        return number_text(v) if math.isfinite(v) else "null"
    if isinstance(v, str):
        out = ['"']
        for ch in v:
            if ch == '"':
                out.append('\\"')
            elif ch == "\\":
                out.append("\\\\")
            elif ord(ch) < 0x20:
                out.append({"\n": "\\n", "\r": "\\r", "\t": "\\t", "\b": "\\b", "\f": "\\f"}
                           .get(ch, "\\u%04x" % ord(ch)))
            else:
                out.append(ch)
        out.append('"')
        return "".join(out)
    if isinstance(v, list):
        return "[" + ",".join(to_json(x) for x in v) + "]"
    return "{" + ",".join(to_json(k) + ":" + to_json(x) for k, x in v.items()) + "}"


# ---------------------------------------------------------------- dump builders

def header(version, count, freq=168_000_000, dropped=0, overflows=0, unmatched=0, stale=0,
           ctx_over=0, mode=0, flags=0, probe=0, nested=0, session=0):
    out = b"PROF" + struct.pack("<HHIHH", version, count, freq, dropped, overflows)
    if version >= 3:
        out += struct.pack("<HHHBB", unmatched, stale, ctx_over, mode, flags)
    if version >= 4:
        out += struct.pack("<HH", probe, nested)
    if version >= 5:
        out += struct.pack("<I", session)
    return out


def ext_block(uuid, elf, built, commit, cflags):
    return uuid + struct.pack("<II", elf, built) + commit.ljust(40, b"\0")[:40] + \
        cflags.ljust(32, b"\0")[:32]


def rec_v5(fn, site, calls, total, mn, mx, buckets=(0,) * 8, pad=0):
    return struct.pack("<IIIIQII8H", fn, site, calls, pad, total, mn, mx, *buckets)


def rec_v2(fn, calls, total, mn, mx):
    return struct.pack("<IIQII", fn, calls, total, mn, mx)


def sealed(body):
    return body + struct.pack("<I", zlib.crc32(body))


def crash(payload, reason=1, ts=123456, plen=None, crc=None, reserved=b"\xAB\xCD"):
    head = b"CRSH" + reserved + struct.pack("<HII", reason, ts,
                                            len(payload) if plen is None else plen)
    return head + struct.pack("<I", zlib.crc32(head) if crc is None else crc) + payload


UUID = bytes(range(0xA0, 0xB0))


def v5_records():
    return [
        # the estimators' worked example: counts 4 and 6, minimum 5, maximum 40
        rec_v5(0x08000400, 0, 10, 200, 5, 40, (4, 6, 0, 0, 0, 0, 0, 0)),
        # a saturated bucket: the estimates fall back to the plain range
        rec_v5(0x0800_1235, 0x0800_0411, 70000, 3_500_000_000, 1000, 100000,
               (0, 0, 0, 0, 0xFFFF, 10, 0, 0)),
        # buckets 6 and 7 up to a maximum of 200,000
        rec_v5(0x0800_2000, 0x0800_1241, 10, 1_000_000, 20000, 200000, (0, 0, 0, 0, 0, 0, 2, 8)),
        # only bucket 0 while the minimum is 20: the histogram contradicts the range
        rec_v5(28, 0x2000_0001, 5, 150, 20, 60, (5, 0, 0, 0, 0, 0, 0, 0)),
        # no calls, and a maximum below the minimum
        rec_v5(0xFFFF_FFFF, 0xFFFF_FFFF, 0, 0, 900, 100, (0, 3, 0, 0, 0, 0, 0, 0), pad=0xDEADBEEF),
        # a total above 2^53 and a non-integral average
        rec_v5(0x0800_3000, 4, 3, (1 << 64) - 1, 0, U32, (1, 1, 1, 0, 0, 0, 0, 0)),
    ]


def fixtures():
    one_v2 = rec_v2(0x0800_0100, 3, 300, 100, 100)
    yield "v2_one_record", sealed(header(2, 1) + one_v2)
    yield "v2_zero_calls_and_inverted_range", sealed(header(2, 3, freq=0, dropped=7, overflows=1) +
                                                     rec_v2(28, 0, 0, 0, 0) +
                                                     rec_v2(0x100, 7, 22, 10, 2) +
                                                     rec_v2(0x200, 3, 10, 3, 4))
    # flag bit 0 means nothing before version 5: the records start right after the header
    yield "v3_flag_bit0_no_block", sealed(header(3, 2, unmatched=1, stale=2, ctx_over=3, mode=2,
                                                 flags=0xFF) +
                                          rec_v2(0x10, 1, 5, 5, 5) + rec_v2(0x20, 2, 9, 4, 5))
    yield "v4_overheads", sealed(header(4, 2, mode=1, flags=1, probe=12, nested=30) +
                                 rec_v2(0x0800_0000, 1000, 123457, 100, 150) +
                                 rec_v2(0x0800_0040, 3, 10, 3, 4))
    yield "v4_zero_records", sealed(header(4, 0, probe=1, nested=2))
    yield "v5_records", sealed(header(5, 6, session=0xCAFEBABE, flags=0xFE) + b"".join(v5_records()))
    yield "v5_extended_block", sealed(
        header(5, 2, flags=1, session=42) +
        ext_block(UUID, 0x1234ABCD, 1_700_000_000, b"0123456789abcdef0123456789abcdef01234567",
                  b"-O2 -g -mcpu=cortex-m4 -mthumb -x") +
        b"".join(v5_records()[:2]))
    yield "v5_extended_block_lossy_text", sealed(
        header(5, 1, flags=3, mode=1) +
        ext_block(bytes(16), 0, 0, b"abc\xff\xfedef\xc3\xa9\xe2\x82", b"-Os \"q\"\\\x01\0junk") +
        v5_records()[2])
    yield "v5_extended_block_one_short", (header(5, 0, flags=1) + bytes(96) + bytes(4))[:-1]
    v5 = sealed(header(5, 3, session=7) + b"".join(v5_records()[:3]))
    yield "crsh_good", crash(v5, reason=4, reserved=b"\0\0") + b"bytes after the payload"
    yield "crsh_bad_header_crc", crash(v5, reason=2, crc=0x0BADC0DE)
    yield "crsh_unknown_reason_long_payload_len", crash(v5, reason=7, plen=len(v5) + 500)
    yield "crsh_payload_len_cuts_dump", crash(v5, reason=1, plen=len(v5) - 30)
    yield "crsh_19_bytes", (b"CRSH" + bytes(15))
    yield "crsh_tiny_payload", crash(b"PROF\x05", reason=0)
    five = header(5, 5) + b"".join(v5_records()[:5])
    yield "salvage_cut_in_third_of_five", (sealed(five))[:32 + 2 * 48 + 20]
    yield "salvage_trailer_missing", five
    yield "salvage_trailer_short", five + b"\x01\x02"
    yield "bad_trailer_crc", five + b"\x00\x00\x00\x00"
    yield "bytes_after_trailer", sealed(header(2, 1) + one_v2) + b"PROF\x02\x00garbage"
    yield "invalid_magic", b"PROX" + bytes(30)
    yield "smaller_than_prefix", b"PROF\x02"
    yield "short_not_prof", b"ELF\x7f\x01\x02\x03"
    yield "unsupported_version_6", sealed(header(5, 0)[:4] + b"\x06\x00" + header(5, 0)[6:])
    yield "unsupported_version_1", b"PROF\x01\x00" + bytes(30)
    yield "truncated_inside_header_v3", header(3, 0)[:24] + b"\0\0\0"
    rng = random.Random(20261217)
    recs = []
    for _ in range(40):
        mn = rng.choice([0, 1, 15, 16, 100, 5000, rng.randint(0, 1 << 20)])
        mx = mn + rng.choice([0, 1, 50, 70000, rng.randint(0, 1 << 24)])
        buckets = [rng.choice([0, 0, 1, 2, rng.randint(0, 500), 0xFFFF if rng.random() < .05 else 3])
                   for _ in range(8)]
        calls = rng.randint(0, 1 << 20)
        total = calls * rng.randint(mn, mx) + rng.randint(0, 99)
        recs.append(rec_v5(rng.randint(0, U32), rng.choice([0, rng.randint(0, U32)]), calls,
                           total, mn, mx, buckets))
    yield "v5_random_histograms", sealed(header(5, len(recs), session=99) + b"".join(recs))
    # minimum and maximum on and around the bucket edges, where clipping empties or cuts buckets
    edges = [e + d for e in BUCKET_LOW for d in (-1, 0, 1) if e + d >= 0] + [U32 - 1, U32]
    recs = []
    for _ in range(60):
        mn, mx = sorted(rng.sample(edges, 2)) if rng.random() < 0.9 else (rng.choice(edges),) * 2
        buckets = [rng.choice([0, 0, 1, 2, 7, 65534]) for _ in range(8)]
        calls = sum(buckets) if rng.random() < 0.8 else rng.randint(0, 3)
        total = calls * (mn + (mx - mn) // rng.randint(1, 5))
        recs.append(rec_v5(rng.randint(0, U32), 0, calls, total, mn, mx, buckets))
    yield "v5_random_bucket_edges", sealed(header(5, len(recs)) + b"".join(recs))


FUZZ_SEEDS = ["v2_one_record", "v4_overheads", "v5_extended_block", "crsh_good",
              "salvage_cut_in_third_of_five"]


def main():
    root = Path(__file__).resolve().parent.parent / "testdata"
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "dump"
    out.mkdir(parents=True, exist_ok=True)
    seeds = root / "fuzz" / "dump"
    seeds.mkdir(parents=True, exist_ok=True)
    for fixture, data in fixtures():
        (out / f"{fixture}.bin").write_bytes(data)
        for salvage, suffix in ((False, "strict"), (True, "salvage")):
            try:
                text = to_json(reference_decode(data, salvage))
            except Failure as failure:
                text = to_json({"error": str(failure)})
            (out / f"{fixture}.{suffix}.json").write_text(text + "\n", encoding="utf-8")
        if fixture in FUZZ_SEEDS:
            (seeds / fixture).write_bytes(data)


if __name__ == "__main__":
    main()
