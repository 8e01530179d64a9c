#!/usr/bin/env bash
# The set-up on a stock Debian 12, where nothing but Debian's own packages is installed:
#   tools/checks/fresh-debian.sh
# makes a minimal Debian 12 root (debootstrap --variant=minbase bookworm, with the security and
# updates suites a Debian 12 install has), clones this checkout's HEAD into root's home there and
# runs, as `make run` and `make test` begin, the set-up (tools/install-deps.sh) and the page build
# (tools/build-ui.sh). Prints each step and, when one fails, which one and the end of its output;
# exits 1 then. Runs as root (debootstrap from Debian is installed when missing); takes minutes and
# a few GB under TMPDIR (default /var/tmp), removed at the end. Not part of make test.
#
# The root gets this machine's network settings, which a Debian installed here would have too: its
# name servers, the certificate authorities its administrator added (/usr/local/share/
# ca-certificates, trusted once Debian's ca-certificates is installed) and the proxy variables.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
mirror=http://deb.debian.org/debian
[[ $(id -u) -eq 0 ]] || { echo "fresh-debian: run as root (debootstrap, chroot)" >&2; exit 2; }

step() { printf '\n=== %s\n' "$*"; }
fail() {
  echo "FAIL: $1" >&2
  [[ -n ${2:-} && -f $2 ]] && { echo "--- last lines of its output:" >&2; tail -n 40 "$2" >&2; }
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/var/tmp}/fresh-debian.XXXXXX")
root=$work/root
cleanup() {
  local mounts
  mounts=$(awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/mounts | sort -r)
  for m in $mounts; do umount "$m" 2> /dev/null || umount -l "$m"; done
  if awk -v r="$root/" 'index($2, r) == 1 { found = 1 } END { exit !found }' /proc/mounts; then
    echo "fresh-debian: $root still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

if ! command -v debootstrap > /dev/null; then
  step "installing Debian's debootstrap on this machine"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap \
    > "$work/apt.log" 2>&1 || fail "apt-get install debootstrap" "$work/apt.log"
fi

step "minimal Debian 12 root (debootstrap --variant=minbase bookworm) in $root"
start=$SECONDS
debootstrap --variant=minbase bookworm "$root" "$mirror" > "$work/debootstrap.log" 2>&1 ||
  fail "debootstrap" "$work/debootstrap.log"
cat > "$root/etc/apt/sources.list" << EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
# Packages' services are not started inside the root.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$root/etc/resolv.conf"
if compgen -G "/usr/local/share/ca-certificates/*.crt" > /dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
fi
mount -t proc proc "$root/proc"
mount -t sysfs -o ro sysfs "$root/sys"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
mount -t tmpfs tmpfs "$root/dev/shm"
echo "made in $((SECONDS - start)) s: $(. "$root/etc/os-release" && echo "$PRETTY_NAME")," \
  "$(chroot "$root" dpkg-query -W -f='.\n' | wc -l) packages"

step "clone of this checkout ($(git -C "$here" log -1 --format='%h %s'))"
[[ -z $(git -C "$here" status --porcelain --untracked-files=no) ]] ||
  echo "(uncommitted changes are not in the clone)"
git clone --quiet --no-hardlinks "$here" "$root/root/celqor"

# In the root, as its administrator, with the environment a login there has.
env_in_root=(env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}"
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
  [[ -n ${!name:-} ]] && env_in_root+=("$name=${!name}")
done
if [[ -n ${NODE_EXTRA_CA_CERTS:-} ]]; then
  # Node.js releases carry their own authorities; a machine whose traffic passes an authority its
  # administrator added names that authority's file for them.
  env_in_root+=("NODE_EXTRA_CA_CERTS=$NODE_EXTRA_CA_CERTS")
fi
in_root() { chroot "$root" "${env_in_root[@]}" bash -c "cd /root/celqor && $1"; }

step "set-up: tools/install-deps.sh"
start=$SECONDS
in_root tools/install-deps.sh 2>&1 | tee "$work/deps.log"
((PIPESTATUS[0] == 0)) || fail "tools/install-deps.sh" "$work/deps.log"
echo "done in $((SECONDS - start)) s; node on PATH: $(in_root 'node --version')," \
  "npm: $(in_root 'npm --version')"
[[ -z $(in_root tools/install-deps.sh 2>&1) ]] ||
  fail "tools/install-deps.sh, run again, is not quiet"

step "page build: tools/build-ui.sh"
start=$SECONDS
in_root tools/build-ui.sh 2>&1 | tee "$work/ui.log"
((PIPESTATUS[0] == 0)) || fail "tools/build-ui.sh" "$work/ui.log"
in_root 'test -f ui/dist/index.html' || fail "tools/build-ui.sh left no ui/dist/index.html"
echo "done in $((SECONDS - start)) s: $(in_root 'ls ui/dist/assets | wc -l') files in ui/dist/assets," \
  "built with $(in_root 'source tools/page-node.sh && page_node_use && command -v node && node --version' |
    paste -sd' ')"

printf '\nfresh Debian 12: set-up and page build passed\n'
