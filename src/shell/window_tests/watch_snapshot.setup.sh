# A snapshot on disk that the test's dialog picks. Once the page signals that it loaded it, the
# file is rewritten with a second valid snapshot; after the next signal it is cut short.
python3 - "$tmp/watched.bin" "$tmp/second.bin" << 'PY'
import struct, sys, zlib
def dump(records):
    body = b"PROF" + struct.pack("<HHIHHHHHBBHHI", 5, len(records), 1000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7)
    for fn in records:
        body += struct.pack("<IIIIQII8H", fn, 0, 1, 0, 10, 10, 10, *([0] * 8))
    return body + struct.pack("<I", zlib.crc32(body))
open(sys.argv[1], "wb").write(dump([0x08000100]))
open(sys.argv[2], "wb").write(dump([0x08000100, 0x08000200]))
PY
export CELQOR_TEST_PICK=$tmp/watched.bin
(
  until [[ -f $HOME/Downloads/loaded-first.txt ]]; do sleep 0.1; done
  cp "$tmp/second.bin" "$tmp/watched.tmp" && mv "$tmp/watched.tmp" "$tmp/watched.bin"
  until [[ -f $HOME/Downloads/loaded-second.txt ]]; do sleep 0.1; done
  head -c 40 "$tmp/second.bin" > "$tmp/watched.tmp" && mv "$tmp/watched.tmp" "$tmp/watched.bin"
) &
