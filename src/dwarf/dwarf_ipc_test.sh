#!/usr/bin/env bash
# dwarf_ipc_test.sh CELQOR_IPC FIXTURE_DIR
# The two ELF commands end to end through the real command table: a raw body from a file, a
# resolution against the handle it answered, a JSON body refused, and nothing on standard error.
set -euo pipefail
ipc=$1 fixtures=$2
err=$(mktemp)
trap 'rm -f "$err"' EXIT

coproc IPC { "$ipc" 2>"$err"; }
ask() {  # one request, its answer line (requests wait for the previous answer)
  printf '%s\n' "$1" >&"${IPC[1]}"
  IFS= read -r answer <&"${IPC[0]}"
  printf '%s' "$answer"
}
fail() { echo "FAIL: $*" >&2; exit 1; }

load=$(ask "{\"cmd\":\"dwarf_load_elf\",\"bodyFile\":\"$fixtures/c_gcc.zstd\"}")
[[ $load == '{"ok":{"handle":1,"architecture":"X86_64","hasDwarf":true,"functions":['* ]] ||
  fail "load: ${load:0:200}"
[[ $load == *'"name":"outer","demangled":null,"source":"'*'/inline_c.c:24"}'* ]] ||
  fail "outer's source missing: ${load:0:400}"

# The address of `outer` plus one: looked up at `outer` itself.
outer=$(grep -o '"address":[0-9]*,"size":[0-9]*,"name":"outer"' <<<"$load" | cut -d: -f2 | cut -d, -f1)
resolved=$(ask "{\"cmd\":\"dwarf_resolve_return_addresses\",\"args\":{\"handle\":1,\"addresses\":[0,$((outer + 1))]}}")
[[ $resolved == '{"ok":[{"address":0,"frames":[]},{"address":'$((outer + 1))',"frames":['*'"function":"outer"'* ]] ||
  fail "resolve: $resolved"

json=$(ask '{"cmd":"dwarf_load_elf","args":{}}')
[[ $json == '{"error":"Expected raw ELF bytes in the request body."}' ]] || fail "json body: $json"

missing=$(ask '{"cmd":"dwarf_resolve_return_addresses","args":{"handle":7,"addresses":[1]}}')
[[ $missing == '{"error":"ELF debug data is no longer loaded; reload the ELF."}' ]] ||
  fail "unknown handle: $missing"

exec {IPC[1]}>&-
wait "$IPC_PID"
[[ ! -s $err ]] || fail "standard error: $(head -c 300 "$err")"
echo "ok"
