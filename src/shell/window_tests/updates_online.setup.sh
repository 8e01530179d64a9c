# A release 1.0.1 of the test's window program on a loopback server, signed with the key the test
# build trusts, and offline bundles signed with the same key. The test runs copies of the launcher
# and of that program from $tmp/bin, since installing the update replaces the running program file;
# the check afterwards compares that copy with the payload and the build's programs with their
# hashes from before the run.
: "${CELQOR_UPDATE_TEST_WINDOW:?} ${CELQOR_UPDATE_TEST_KEY:?} ${CELQOR_UPDATE_TEST_PORT:?}"
: "${CELQOR_PRODUCT_WINDOW:?}"
case $(uname -m) in
  x86_64) platform=linux-x86_64 ;;
  aarch64) platform=linux-aarch64 ;;
  *) echo "no update platform key for $(uname -m)" >&2; exit 1 ;;
esac
sign() {  # file, trusted comment
  minisign -S -s "$CELQOR_UPDATE_TEST_KEY" -m "$1" -x "$1.minisig" -t "$2" > /dev/null
}
mkdir -p "$tmp/bin" "$tmp/serve"
cp "$celqor" "$tmp/bin/celqor"
cp "$CELQOR_UPDATE_TEST_WINDOW" "$tmp/bin/celqor-window"
sha256sum "$celqor" "$CELQOR_UPDATE_TEST_WINDOW" "$CELQOR_PRODUCT_WINDOW" > "$tmp/build.sha256"
sha256sum < "$tmp/bin/celqor-window" | cut -d' ' -f1 > "$tmp/scratch-original.sha256"
celqor=$tmp/bin/celqor
# The test's program reads this dpkg database in place of the system's: it lists the package's own
# files (/usr/...), never these copies, so the updater goes on.
mkdir -p "$tmp/dpkg/info"
printf '%s\n' /. /usr /usr/bin /usr/bin/celqor /usr/libexec/celqor/celqor-window \
  > "$tmp/dpkg/info/celqor.list"
export CELQOR_UPDATE_TEST_PACKAGE_DATABASE=$tmp/dpkg

# The payload: a stand-in program of exactly 3 MiB that, when the restart runs it, records that and
# prints the passing result line; the rest is filler after its exit.
payload=$tmp/serve/celqor-window-1.0.1
printf '%s\n' '#!/bin/sh' 'echo "$0" > "$HOME/restarted-into-update"' \
  "echo '{\"failures\":[]}'" 'exit 0' > "$payload"
head -c $((3145728 - $(stat -c %s "$payload"))) /dev/zero | tr '\0' '#' >> "$payload"
sign "$payload" "celqor 1.0.1 $platform"
python3 - "$tmp/serve/latest.json" "$platform" "$CELQOR_UPDATE_TEST_PORT" "$payload.minisig" \
  "$tmp/prelude.js" << 'PY'
import base64, json, sys
out, platform, port, sig, prelude = sys.argv[1:]
notes = 'Fixes:\n- <b>bold</b> stays text\n- <img src=x onerror="window.__notesRan = 1">\n\t& "quoted"'
manifest = {
    "version": "v1.0.1",
    "notes": notes,
    "pub_date": "2026-12-01T09:00:00Z",
    "platforms": {platform: {
        "url": f"http://127.0.0.1:{port}/celqor-window-1.0.1",
        "signature": base64.b64encode(open(sig, "rb").read()).decode(),
    }},
}
open(out, "w").write(json.dumps(manifest))
open(prelude, "w").write(f"const kNotes = {json.dumps(notes)};\nconst kDate = {json.dumps(manifest['pub_date'])};\n")
PY

# Offline bundles: one signed with the build's offline-bundle key (3,250,585 bytes: "3.10 MB"), and a
# copy of it changed after signing, which keeps the original's signature file. The change inverts
# a byte: writing a fixed one would leave the random bundle as it was once in 256 runs.
bundle=$tmp/Celqor-Setup-1.0.1.bin
head -c 3250585 /dev/urandom > "$bundle"
sign "$bundle" "Celqor-Setup-1.0.1.bin"
python3 - "$bundle" "$tmp/tampered.bin" << 'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[1000] ^= 0xFF
open(sys.argv[2], "wb").write(data)
PY
cp "$bundle.minisig" "$tmp/tampered.bin.minisig"
printf 'const kBundle = "%s";\nconst kBundleSig = "%s";\nconst kTampered = "%s";\nconst kTamperedSig = "%s";\n' \
  "$bundle" "$bundle.minisig" "$tmp/tampered.bin" "$tmp/tampered.bin.minisig" >> "$tmp/prelude.js"

python3 "$here/update_server.py" "$CELQOR_UPDATE_TEST_PORT" "$tmp/serve" "$HOME/Downloads" \
  "$tmp/bin/celqor-window" > "$tmp/server.out" 2>&1 &
for _ in $(seq 100); do
  [[ -s $tmp/server.out ]] && break
  sleep 0.05
done
if [[ $(head -n 1 "$tmp/server.out") != listening ]]; then
  echo "the update server cannot listen on 127.0.0.1:$CELQOR_UPDATE_TEST_PORT: $(cat "$tmp/server.out")" >&2
  exit 1
fi
