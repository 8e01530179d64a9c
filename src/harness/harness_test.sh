#!/usr/bin/env bash
# End-to-end check of the harness protocol: answers in request order, error lines for bad input,
# raw bodies, the not-found text, and golden stream fixtures through the real dispatcher.
set -euo pipefail
ipc=$1 testdata=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf 'raw body bytes' > "$tmp/body.bin"
cat > "$tmp/in.jsonl" <<JSON
{"cmd":"parse_stream_bytes","args":{"bytes":[1,2,5,0,7,0,0,0],"verifyCrc":true}}
not json

{"cmd":"parse_stream_byte","args":{}}
{"cmd":"parse_stream_bytes","args":{"bytes":[1],"verifyCrc":1}}
{"cmd":"parse_stream_bytes","bodyFile":"$tmp/body.bin"}
{"cmd":"parse_stream_bytes"}
JSON
"$ipc" < "$tmp/in.jsonl" > "$tmp/out.jsonl"

expected=(
'{"ok":{"events":[{"eventType":1,"eventName":"ENTER","ctxId":2,"deltaTicks":5,"payload":7,"timestampTicks":5}],"stats":{"framesReceived":0,"framesValid":0,"framesCrcError":0,"droppedFrames":0,"corruptBytesSkipped":0}}}'
'{"error":"invalid request line: '
'{"error":"Command parse_stream_byte not found"}'
'{"error":"invalid args `verifyCrc` for command `parse_stream_bytes`: invalid type: integer `1`, expected a boolean"}'
'{"error":"invalid args `bytes` for command `parse_stream_bytes`: command parse_stream_bytes expected a value for key bytes but the IPC call used a bytes payload"}'
'{"error":"invalid args `bytes` for command `parse_stream_bytes`: command parse_stream_bytes missing required key bytes"}'
)
mapfile -t got < "$tmp/out.jsonl"
[[ ${#got[@]} -eq ${#expected[@]} ]] || fail "expected ${#expected[@]} answer lines, got ${#got[@]}"
for i in "${!expected[@]}"; do
  [[ "${got[$i]}" == "${expected[$i]}"* ]] || fail "line $i: ${got[$i]}"
done

# Every golden stream fixture through the harness answers its expected JSON.
: > "$tmp/golden.jsonl"
names=()
for bin in "$testdata"/stream/*.bin; do
  name=$(basename "$bin" .bin)
  names+=("$name")
  bytes=$(od -An -v -tu1 "$bin" | tr -s ' \n' ',' | sed 's/^,//; s/,$//')
  printf '{"cmd":"parse_stream_bytes","args":{"bytes":[%s],"verifyCrc":true}}\n' "$bytes" \
    >> "$tmp/golden.jsonl"
done
mapfile -t answers < <("$ipc" < "$tmp/golden.jsonl")
for i in "${!names[@]}"; do
  want="{\"ok\":$(cat "$testdata/stream/${names[$i]}.verify.json")}"
  [[ "${answers[$i]}" == "$want" ]] || fail "fixture ${names[$i]}"
done
echo "harness: ok"
