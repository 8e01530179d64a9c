# Two stand-in targets serving one PROF-BIN packet: on a loopback TCP port (closing its connection
# after the fourth dump, as a target that goes away during live capture) and on a pseudo-terminal.
# The packet's records are functions of the Arm fixture image, their caller sites inside its code,
# and its extended block carries the image's CRC-32, so the image's symbols and caller source lines
# apply. CELQOR_TEST_PICK answers the symbol file picker with that image.
bin=$(cd "$(dirname "$celqor")/.." && pwd)
fixtures=$bin/dwarf/elf_fixtures
"$TESTDATA/../tools/fixtures/build_elf_fixtures.sh" "$TESTDATA/elf" "$fixtures"
cp "$fixtures/thumb" "$tmp/firmware.elf"
readelf -sW "$tmp/firmware.elf" | awk '$4 == "FUNC" { print $8, $2 }' > "$tmp/functions.txt"
python3 - "$tmp/firmware.elf" "$tmp/functions.txt" "$tmp/packet.bin" << 'PY'
import struct, sys, zlib
elf = open(sys.argv[1], "rb").read()
fn = {name: int(value, 16) & ~1 for name, value in (line.split() for line in open(sys.argv[2]))}
# (function, caller site): return addresses inside the callers' code (Thumb bit set).
edges = [("main", 0), ("outer", fn["main"] + 0x10 | 1), ("twice", fn["main"] + 0x18 | 1),
         ("sink", fn["outer"] + 0xA | 1), ("plain", fn["local_helper"] + 0xA | 1)]
header = b"PROF" + struct.pack("<HHIHHHHHBBHHI", 5, len(edges), 168000000, 0, 0, 0, 0, 0, 0, 1, 12, 4, 0x5EED)
ext = bytes(16) + struct.pack("<II", zlib.crc32(elf), 1700000000) + b"0" * 40 + bytes(32)
body = header + ext
for i, (name, caller) in enumerate(edges):
    body += struct.pack("<IIIIQII8H", fn[name], caller, 10 + i, 0, 1000 * (i + 1), 50, 200 + i, *([1] * 8))
open(sys.argv[3], "wb").write(body + struct.pack("<I", zlib.crc32(body)))
PY
# Each target serves until its standard input closes: a FIFO held open by this shell.
start_target() {  # name, options...
  local name=$1
  shift
  mkfifo "$tmp/$name.in"
  "$bin/testing/fake_target/fake-target" "$@" < "$tmp/$name.in" > "$tmp/$name.out" &
  exec {hold}> "$tmp/$name.in"
  for _ in $(seq 100); do [[ -s $tmp/$name.out ]] && break; sleep 0.05; done
}
start_target tcp --tcp --packet "$tmp/packet.bin" --close-after-dumps 4
start_target pty --pty --packet "$tmp/packet.bin"
tcp=$(head -n 1 "$tmp/tcp.out")
pty=$(head -n 1 "$tmp/pty.out")
printf 'const kTcpEndpoint = "%s";\nconst kPtyPath = "%s";\n' "${tcp#tcp }" "${pty#pty }" > "$tmp/prelude.js"
export CELQOR_TEST_PICK=$tmp/firmware.elf
