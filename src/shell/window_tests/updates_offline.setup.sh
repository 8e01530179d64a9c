# An installer signed with a key of this test's own (not the build's offline-bundle key), and a
# copy of it altered after signing.
head -c 200000 /dev/urandom > "$tmp/Celqor-Setup.bin"
minisign -G -W -p "$tmp/test.pub" -s "$tmp/test.key" > /dev/null
minisign -S -s "$tmp/test.key" -m "$tmp/Celqor-Setup.bin" -x "$tmp/Celqor-Setup.bin.minisig" > /dev/null
printf 'const kInstaller = "%s";\nconst kSignature = "%s";\nconst kMissing = "%s";\n' \
  "$tmp/Celqor-Setup.bin" "$tmp/Celqor-Setup.bin.minisig" "$tmp/missing.bin" > "$tmp/prelude.js"
