# The snapshot the test drops onto the window, handed to the script as bytes (a drop needs no
# file dialog and no user gesture).
python3 - "$TESTDATA/dump/v5_random_histograms.bin" > "$tmp/prelude.js" << 'PY'
import sys
print("const kSnapshotBytes = new Uint8Array([%s]);" % ",".join(str(b) for b in open(sys.argv[1], "rb").read()))
PY
