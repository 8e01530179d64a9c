#!/usr/bin/env bash
# Tests of tools/page-node.sh: which Node.js versions run the page's tools, and the fetch of the
# pinned one, with a stand-in npm that packs a stand-in release: unpacked when its SHA-512 is the
# recorded one; refused, never run and never unpacked when it is not.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/tools/page-node.sh"
failures=0
check() { # NAME EXPECTED ACTUAL
  if [[ $2 == "$3" ]]; then
    echo "ok: $1"
  else
    echo "FAIL: $1: expected $2, got $3"
    failures=$((failures + 1))
  fi
}

while read -r name version expected; do
  got=no
  page_node_fits "$version" && got=yes
  check "fits: $name ($version)" "$expected" "$got"
done << 'TABLE'
debian-12 v18.20.4 no
20-before-19 v20.18.3 no
20.19 v20.19.0 yes
build-machines v20.20.2 yes
odd-21 v21.7.3 no
22.12 v22.12.0 no
22.13 v22.13.0 yes
odd-23 v23.11.1 no
24 v24.0.0 yes
later-major v26.1.0 yes
not-a-version garbage no
TABLE

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The stand-in release: its bin/node answers its version and leaves a mark when run.
make_release() { # DIR VERSION
  mkdir -p "$1/package/bin"
  printf '#!/bin/sh\ntouch "%s/ran"\necho v%s\n' "$tmp" "$2" > "$1/package/bin/node"
  chmod +x "$1/package/bin/node"
  echo license > "$1/package/LICENSE"
  tar -czf "$1/release.tgz" -C "$1" package
}
make_release "$tmp/good" 0.0.1
make_release "$tmp/other" 0.0.2
integrity_of() {
  local hex
  hex=$(sha512sum < "$1" | cut -d' ' -f1)
  echo "sha512-$(printf "$(sed 's/../\\x&/g' <<< "$hex")" | base64 -w0)"
}
# The stand-in npm: `npm pack --ignore-scripts --silent SPEC` copies $NPM_SERVES into the current
# folder and prints its name, as npm prints the tarball it wrote.
mkdir -p "$tmp/path"
cat > "$tmp/path/npm" << 'SH'
#!/bin/sh
[ "$1 $2 $3" = "pack --ignore-scripts --silent" ] || exit 2
cp "$NPM_SERVES" ./served.tgz && echo served.tgz
SH
chmod +x "$tmp/path/npm"

page_node_version=0.0.1
page_node_integrity[$page_node_cpu]=$(integrity_of "$tmp/good/release.tgz")
while read -r name serves expected_status expected_unpacked expected_ran; do
  rm -rf "$tmp/build" "$tmp/ran"
  page_node_bin=$tmp/build/node/v0.0.1/bin
  status=0
  PATH=$tmp/path:$PATH NPM_SERVES=$tmp/$serves/release.tgz page_node_fetch 2> "$tmp/err" ||
    status=$?
  unpacked=no
  [[ -x $page_node_bin/node ]] && unpacked=yes
  ran=no
  [[ -e $tmp/ran ]] && ran=yes
  check "fetch: $name: status" "$expected_status" "$status"
  check "fetch: $name: unpacked" "$expected_unpacked" "$unpacked"
  check "fetch: $name: release run" "$expected_ran" "$ran"
done << 'TABLE'
recorded-hash good 0 yes yes
other-hash other 1 no no
TABLE
grep -q "not the recorded" "$tmp/err" || check "fetch: the refusal says why" yes no

((failures == 0)) || exit 1
