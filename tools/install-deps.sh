#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Celqor needs, when missing, and
# the page's npm packages (with a Node.js that runs them: tools/page-node.sh). Idempotent; prints
# nothing when everything is already there. It checks with one dpkg query and one `node --version`,
# and leaves build/.set-up-checked; while neither the installed packages (dpkg's status file) nor
# these scripts changed since, a run makes neither check: make run starts it on every run.
set -euo pipefail
# (Parameter expansions and builtins rather than programs, for the same reason.)
here=${0%/*}/..
[[ $0 == */* ]] || here=..
checked=$here/build/.set-up-checked
fits_checked=""
unchanged=0
if [[ -f $checked && /var/lib/dpkg/status -ot $checked && $0 -ot $checked &&
  $here/tools/page-node.sh -ot $checked ]]; then
  unchanged=1
  # The system's Node.js that was found to fit, if it was.
  read -r fits_checked < "$checked" || true
fi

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
# Debian packs npm apart from nodejs; a Node.js from elsewhere brings its own.
command -v npm > /dev/null || packages+=(npm)

# One query for all of them; a package dpkg has never seen is missing too.
declare -A installed=()
missing=()
if ((!unchanged)); then
  while read -r name status; do
    [[ $status == "install ok installed" ]] && installed[${name%%:*}]=1
  done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2> /dev/null || true)
  for p in "${packages[@]}"; do
    [[ -n ${installed[$p]:-} ]] || missing+=("$p")
  done
fi
if ((${#missing[@]})); then
  sudo=""
  if ((EUID != 0)); then
    if ! command -v sudo > /dev/null; then
      echo "Missing Debian packages; as root, run:" >&2
      echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    >/dev/null
fi

system_fits=""
if [[ -f $here/ui/package-lock.json ]]; then
  source "$here/tools/page-node.sh"
  hash node
  if [[ ! -x $page_node_bin/node && $fits_checked != "${BASH_CMDS[node]}" ]] &&
    ! page_node_system_fits; then
    echo "Fetching Node.js $page_node_version for the page's tools" \
      "(the system's is $(node --version))"
    page_node_fetch
  fi
  # As page_node_use, without asking the system's Node.js again.
  if [[ -x $page_node_bin/node ]]; then
    PATH=$page_node_bin:$PATH
  else
    system_fits=${BASH_CMDS[node]}
  fi

  # The page's packages, when the lock file or the Node.js that installs them changed since the last
  # install.
  stamp=$here/ui/node_modules/.celqor-lock
  installed_with=""
  [[ -f $stamp.node ]] && read -r installed_with < "$stamp.node"
  lock=$here/ui/package-lock.json
  hash node
  if [[ $installed_with != "${BASH_CMDS[node]}" ]] || ! cmp -s "$lock" "$stamp"; then
    # Debian's npm on the pinned Node.js warns of APIs it uses that Node.js deprecates.
    (cd "$here/ui" && NODE_OPTIONS="${NODE_OPTIONS:-} --no-deprecation" \
      npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$lock" "$stamp"
    echo "${BASH_CMDS[node]}" > "$stamp.node"
  fi
fi

if ((!unchanged)); then
  mkdir -p "$here/build"
  echo "$system_fits" > "$checked"
fi
