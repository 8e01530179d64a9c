#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Celqor needs, when missing, and
# the page's npm packages. Idempotent; prints nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang-14 clang-format-14 libclang-rt-14-dev lld-16 lld llvm-16 llvm-16-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libzstd-dev libbrotli-dev libsimdjson-dev libsodium-dev libudev-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  binutils binutils-powerpc-linux-gnu gcc g++
  xvfb xauth x11-utils imagemagick chromium minisign python3
  librsvg2-bin icnsutils dpkg-dev lintian desktop-file-utils appstream
  nodejs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    >/dev/null
fi

# The page's packages, when the page exists and its lock file changed since the last install.
here=$(cd "$(dirname "$0")/.." && pwd)
if [[ -f "$here/ui/package-lock.json" ]]; then
  stamp="$here/ui/node_modules/.celqor-lock"
  if [[ ! -f "$stamp" ]] || ! cmp -s "$here/ui/package-lock.json" "$stamp"; then
    (cd "$here/ui" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$here/ui/package-lock.json" "$stamp"
  fi
fi
