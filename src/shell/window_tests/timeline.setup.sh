# A small stream the test's dialog picks: one STFR frame and loose events on two contexts, holding
# nested calls, an interrupt and an SLA breach.
python3 - "$tmp/timeline.stfr" << 'PY'
import struct, sys, zlib
def event(kind, ctx, delta, payload):
    return struct.pack("<BBHI", kind, ctx, delta, payload)
ENTER, EXIT, SLA_BREACH, ISR_ENTER, ISR_EXIT = 1, 2, 7, 8, 9
body = event(ENTER, 1, 5, 0x08001001) + event(ENTER, 1, 5, 0x08002001) + event(EXIT, 1, 10, 0)
frame = b"STFR" + struct.pack("<HHI", 0, 3, zlib.crc32(body)) + body
loose = (event(ISR_ENTER, 0, 1, 7) + event(ISR_EXIT, 0, 4, 7) + event(EXIT, 1, 3, 0) +
         event(SLA_BREACH, 1, 300, 0x08001001))
open(sys.argv[1], "wb").write(frame + loose)
PY
export CELQOR_TEST_PICK=$tmp/timeline.stfr
